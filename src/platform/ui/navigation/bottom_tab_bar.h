#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class Badge;
class SvgIconView;

struct TabBarItem {
    QString selectedAsset{};
    QString unselectedAsset{};
    QString name{}; // shown while the pointer rests on the tab
};

// A row of icon-only tabs along the bottom of a narrow window. The current
// tab shows its selected asset in the selected colour; a tab may carry a badge.
class BottomTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconSize = 26;

    BottomTabBar(const QList<TabBarItem> &items, QWidget *parent = nullptr);

    void setCurrentIndex(int index);
    int currentIndex() const { return _current; }
    void setColors(const QColor &selected, const QColor &unselected);
    void setBadgeText(int index, const QString &text);

    int count() const { return int(_items.size()); }
    QWidget *tab(int index) const;
    SvgIconView *icon(int index) const;
    Badge *badge(int index) const;

Q_SIGNALS:
    // Also for the current tab: tapping it again is the caller's to interpret.
    void tabSelected(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void placeBadge(int index);

    struct Tab {
        TabBarItem item;
        QWidget *area;
        SvgIconView *icon;
        Badge *badge;
    };
    QList<Tab> _items;
    int _current = 0;
    QColor _selected;
    QColor _unselected;
};
