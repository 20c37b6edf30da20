#pragma once

#include <QString>

// The running client's version and build number, as the package states them.
struct PackageInfo {
    QString version;
    QString buildNumber; // text, as package metadata carries it
};

PackageInfo packageInfo();
