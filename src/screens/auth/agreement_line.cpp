/*
 * Builds one centred line whose two legal titles each carry a route, and a click on a title pushes
 * that route by name.
 */
#include "screens/auth/agreement_line.h"

#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/text_span_line.h"
#include "routes/app_routes.h"

TextSpanLine *makeAgreementLine(const QString &lead, bool underlineLinks, int pixelSize, QWidget *parent)
{
    auto *line = new TextSpanLine(
        {
            {lead},
            {QStringLiteral("《用户协议》"), AppRoutes::termsOfService, underlineLinks},
            {QStringLiteral("和")},
            {QStringLiteral("《隐私政策》"), AppRoutes::privacyPolicy, underlineLinks},
        },
        pixelSize, Qt::AlignHCenter, parent);
    // The navigator is looked up at click time, so the line can be built before it has a parent;
    // if none is found, the click does nothing.
    QObject::connect(line, &TextSpanLine::linkActivated, line, [line](const QString &route) {
        if (Navigator *navigator = Navigator::of(line))
            navigator->pushNamed(route);
    });
    return line;
}
