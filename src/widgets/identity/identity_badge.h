#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

// A pill with one identity label in the accent blue, shown after a user's
// name. A missing, blank or "普通用户" label shows nothing and takes no space.
class IdentityBadge : public QWidget {
    Q_OBJECT
public:
    static const QMarginsF defaultPadding; // 6 across, 1.5 up and down

    explicit IdentityBadge(const std::optional<QString> &label, QMarginsF padding = defaultPadding,
                           QMargins margin = {}, QWidget *parent = nullptr);

    // The trimmed label, or the empty text when nothing is shown.
    QString shownLabel() const { return _label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
    QMarginsF _padding;
    QMargins _margin;
};
