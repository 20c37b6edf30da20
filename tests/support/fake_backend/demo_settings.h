#pragma once

#include <QString>

class FakeBackend;

// The demo account's settings, kept while the backend runs: the notification
// switches (answered under "settings"), the five privacy settings, the
// password change (the current password must be `password`; the account keeps
// signing in with it) and the account deletion.
void installDemoSettings(FakeBackend &backend, const QString &password);
