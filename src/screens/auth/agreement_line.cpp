#include "screens/auth/agreement_line.h"

#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/text_span_line.h"

TextSpanLine *makeAgreementLine(const QString &lead, bool underlineLinks, int pixelSize, QWidget *parent)
{
    auto *line = new TextSpanLine(
        {
            {lead},
            {QStringLiteral("《用户协议》"), QStringLiteral("/terms_of_service"), underlineLinks},
            {QStringLiteral("和")},
            {QStringLiteral("《隐私政策》"), QStringLiteral("/privacy_policy"), underlineLinks},
        },
        pixelSize, Qt::AlignHCenter, parent);
    QObject::connect(line, &TextSpanLine::linkActivated, line, [line](const QString &route) {
        if (Navigator *navigator = Navigator::of(line))
            navigator->pushNamed(route);
    });
    return line;
}
