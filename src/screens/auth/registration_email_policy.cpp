/*
 * Decides which addresses may register and words the label, help and error texts. The check and
 * all three texts read one shared setting, so a domain added there changes both what is accepted
 * and what the help text lists.
 */
#include "screens/auth/registration_email_policy.h"

const RegistrationEmailSetting &registrationEmailSetting()
{
    static const RegistrationEmailSetting setting{
        QStringLiteral("网易"),
        {QStringLiteral("163.com"), QStringLiteral("126.com"), QStringLiteral("yeah.net")},
    };
    return setting;
}

bool isAllowedRegistrationEmail(const QString &text)
{
    const QStringList parts = text.trimmed().toLower().split(QLatin1Char('@'));
    if (parts.size() != 2 || parts.front().isEmpty())
        return false;
    return registrationEmailSetting().domains.contains(parts.back());
}

QString registrationEmailLabel()
{
    return registrationEmailSetting().providerName + QStringLiteral("邮箱");
}

QString registrationEmailHelp()
{
    QStringList domains;
    for (const QString &domain : registrationEmailSetting().domains)
        domains.append(QLatin1Char('@') + domain);
    return QStringLiteral("仅支持 ") + domains.join(QStringLiteral("、")) + QStringLiteral(" 注册");
}

QString registrationEmailError()
{
    return QStringLiteral("目前仅支持 ") + registrationEmailSetting().providerName + QStringLiteral(" 邮箱体系注册");
}
