#pragma once

#include <QWidget>

// A layer over the whole of a window (or another host widget): it follows the
// host's size and stays above the host's other children. Sheets, the drawer
// and the progress barrier are built on it.
class WindowOverlay : public QWidget {
    Q_OBJECT
public:
    explicit WindowOverlay(QWidget *host);

    QWidget *host() const { return parentWidget(); }
    // The desktop's back action reached this overlay: it closes when it may be
    // dismissed and otherwise stays, and nothing beneath it moves either way.
    virtual void answerBack() {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitHost();
};
