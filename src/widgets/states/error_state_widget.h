#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class SvgIconView;

// Stands in for a list that failed to load: an icon, the failure as the user
// should read it and a "重试" button, disabled when there is nothing to retry.
class ErrorStateWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *errorIcon = "assets/icons/error_outline.svg";

    explicit ErrorStateWidget(const QString &message, std::function<void()> onRetry = {},
                              const QString &iconAsset = QString::fromLatin1(errorIcon), QWidget *parent = nullptr);

    SvgIconView *icon() const { return _icon; }
    QLabel *message() const { return _message; }
    QPushButton *retryButton() const { return _retry; }

private:
    void applyColours();

    SvgIconView *_icon;
    QLabel *_message;
    QPushButton *_retry;
};
