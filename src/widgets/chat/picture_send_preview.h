#pragma once

#include <QDialog>
#include <QImage>
#include <QSize>

#include <qcorotask.h>

class QLabel;
class QPushButton;

// The question a pasted or dropped picture asks before it goes: the picture,
// small, above 取消 and 发送 (Enter sends, Escape cancels). Modal to its
// window; it shows at once with the picture's place, and the small copy,
// made on the thread pool, fills it when ready.
class PictureSendPreview : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize previewBound{320, 240};

    PictureSendPreview(const QImage &picture, QWidget *parent);

    QLabel *pictureView() const { return _picture; }
    QPushButton *sendButton() const { return _send; }
    QPushButton *cancelButton() const { return _cancel; }

    // Opens the preview without blocking; true when the user chose to send.
    static QCoro::Task<bool> ask(QWidget *parent, QImage picture);

private:
    QCoro::Task<> showSmallCopy(QImage picture, QSize size);

    QLabel *_picture;
    QPushButton *_cancel;
    QPushButton *_send;
};
