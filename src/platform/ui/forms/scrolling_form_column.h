#pragma once

#include <QMargins>
#include <QScrollArea>

class QVBoxLayout;

// A scrollable column for a form page: its content keeps a comfortable width
// on a wide window, sits centred, and scrolls when the window is too short.
class ScrollingFormColumn : public QScrollArea {
    Q_OBJECT
public:
    ScrollingFormColumn(QMargins margins, bool centreVertically, QWidget *parent = nullptr);

    QVBoxLayout *column() const { return _column; }

    static constexpr int maxContentWidth = 440;

private:
    QVBoxLayout *_column;
};
