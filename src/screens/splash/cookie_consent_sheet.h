#pragma once

#include <QWidget>

class QPushButton;

// The content of the cookie question: accepting closes its sheet with true,
// the privacy-policy button closes it with false, like declining.
class CookieConsentSheet : public QWidget {
    Q_OBJECT
public:
    static const QString title; // "Cookie 偏好设置"

    explicit CookieConsentSheet(QWidget *parent = nullptr);

    QPushButton *acceptButton() const { return _accept; }
    QPushButton *privacyButton() const { return _privacy; }

private:
    void finish(bool accepted);

    QPushButton *_accept;
    QPushButton *_privacy;
};
