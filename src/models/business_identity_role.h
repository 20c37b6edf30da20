#pragma once

#include <QJsonObject>
#include <QString>

// One identity role that the server offers for application.
struct BusinessIdentityRole {
    QString name;
    QString label;
    QString description;

    // Any present, non-null value is taken in its text form; missing or null gives "".
    static BusinessIdentityRole fromJson(const QJsonObject &json);
};
