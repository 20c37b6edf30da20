#pragma once

#include "models/message.h"

#include <QWidget>

#include <functional>

class QLabel;

// The delivery state under one of the user's own messages: the failure text
// (with a retry button when the failure can be retried), the upload percentage
// once the upload has reported one, a small spinner while it is on its way,
// or a double tick that turns blue once the other user has read it. Recycled
// rows rebind it with setMessage.
class SendStatusIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 firstLocalId = 1'000'000'000'000;

    explicit SendStatusIcon(QWidget *parent = nullptr);

    // `onRetry` empty: no retry button, even for a failure that could be retried.
    void setMessage(const Message &message, std::function<void()> onRetry);

    // What the line says, for a failure or an upload; empty for the spinner and the tick.
    QString text() const;
    enum class Kind { failed, uploading, sending, delivered };
    Kind kind() const { return _kind; }
    bool tickIsRead() const { return _read; }
    QWidget *retryButton() const { return _retry; }
    QWidget *spinner() const { return _spinner; }

    // "上传中 " and the progress in whole percent, to the nearest.
    static QString uploadText(const std::optional<double> &progress);

private:
    Kind _kind = Kind::delivered;
    bool _uploadReported = false; // the upload has said how far it is
    bool _read = false;
    QLabel *_label;
    QWidget *_retry;
    QWidget *_spinner;
    QWidget *_tick;
    std::function<void()> _onRetry;
};
