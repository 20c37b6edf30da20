#pragma once

#include <QString>

// Where the client finds its backend. The build settings give the defaults;
// the environment variables of the same names override them at run time
// (development against a local backend, tests against the fake one).
namespace AppConfig {

QString apiBaseUrl();
QString wsUrl();
QString appVersion();
int buildNumber();
// Where users write to the operator (the legal texts name it).
QString supportEmail();
// Whether this build has the deployment console switched on (off on the desktop).
bool deploymentConsoleEnabled();
// Whether notifications reach this build through the handset makers' push
// channels, which have system settings of their own (phones only, never the desktop).
bool handsetPushChannels();

} // namespace AppConfig
