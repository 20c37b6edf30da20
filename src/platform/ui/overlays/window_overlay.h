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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitHost();
};
