/*
 * Passes a fixed title to PlaceholderPage and adds nothing else.
 */
#include "screens/profile/push_diagnostics_screen.h"

PushDiagnosticsScreen::PushDiagnosticsScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("推送诊断"), parent) {}
