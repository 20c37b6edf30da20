#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ToggleSwitch;

// The form of a new announcement: a title of at most 200 characters with a
// counter, the content and whether it is pinned. "发布" only announces the
// wish (publishRequested): whoever opened the dialog sends it and closes the
// dialog once the server accepted, so a refusal leaves the input in place.
class CommunityAnnouncementDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int titleLimit = 200;

    explicit CommunityAnnouncementDialog(QWidget *parent);

    QLineEdit *titleField() const { return _title; }
    QPlainTextEdit *contentField() const { return _content; }
    ToggleSwitch *pinSwitch() const { return _pin; }
    QPushButton *publishButton() const { return _publish; }
    QPushButton *cancelButton() const { return _cancel; }

Q_SIGNALS:
    void publishRequested();

private:
    QLineEdit *_title;
    QPlainTextEdit *_content;
    ToggleSwitch *_pin;
    QPushButton *_publish;
    QPushButton *_cancel;
};
