#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The sign-in pages tell the kind of a notice by its colour.
enum class SignInNotice {
    done,    // an action completed
    refused, // the server refused or the request failed
    missing, // input missing before anything was sent
};

QColor signInNoticeColor(SignInNotice kind);

// Shows a snack bar of the default duration in the window of `page`.
void showSignInNotice(QWidget *page, SignInNotice kind, const QString &text);
