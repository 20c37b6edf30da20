#pragma once

#include <QWidget>

class QLabel;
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

    QLabel *iconLabel() const { return _icon; }

private:
    void applyColours();
    void finish(bool accepted);

    QLabel *_icon;
    QLabel *_heading;
    QLabel *_text;
    QPushButton *_accept;
    QPushButton *_privacy;
};
