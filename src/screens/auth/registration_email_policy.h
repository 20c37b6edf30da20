#pragma once

#include <QString>
#include <QStringList>

// Registration is open to the addresses of one public mail provider only.
struct RegistrationEmailSetting {
    QString providerName;
    QStringList domains; // lower case, matched exactly
};

const RegistrationEmailSetting &registrationEmailSetting();

// Exactly one "@", something before it, and an allowed domain after it
// (no subdomains); case and surrounding spaces do not matter.
bool isAllowedRegistrationEmail(const QString &text);

QString registrationEmailLabel();
QString registrationEmailHelp();
QString registrationEmailError();
