#pragma once

#include <QString>

#include <qcorotask.h>

class QWidget;

// Asks the server whether a registration code is right before the
// registration itself is sent. On a refusal or a network failure it tells the
// user why (while `page` is still shown) and answers false.
QCoro::Task<bool> preVerifyOtp(QWidget *page, QString code, QString email);
