#pragma once

#include <QLabel>

#include <chrono>

class QTimer;

// The strip that a pull-to-refresh list shows at its top: nothing while
// idle, "刷新中..." while the refresh runs, then "刷新成功" or "刷新失败"
// for 600 ms. It lies over the top of the list it is given as parent.
class RefreshStatusNotice : public QLabel {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds resultShownFor{600};

    explicit RefreshStatusNotice(QWidget *list);

    void begin();
    void finish(bool succeeded);

private:
    void showText(const QString &text);
    void applyColours();

    QTimer *_hide;
};
