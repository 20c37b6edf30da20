#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class SvgIconView;

// Stands in for a list that has nothing to show: a faint icon, a title and,
// when there is one, a line explaining why.
class EmptyStateWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultIconSize = 64;

    EmptyStateWidget(const QString &iconAsset, const QString &title, std::optional<QString> subtitle = std::nullopt,
                     double iconSize = defaultIconSize, QWidget *parent = nullptr);

    SvgIconView *icon() const { return _icon; }
    QLabel *title() const { return _title; }
    // Null when no subtitle (or an empty one) was given.
    QLabel *subtitle() const { return _subtitle; }

private:
    void applyColours();

    SvgIconView *_icon;
    QLabel *_title;
    QLabel *_subtitle = nullptr;
};
