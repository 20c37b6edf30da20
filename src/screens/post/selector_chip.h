#pragma once

#include <QAbstractButton>
#include <QString>

// The face of a composer menu: a pill with a thin border holding an icon, the
// current choice and a small downward arrow. A click reports that the menu
// should open.
class SelectorChip : public QAbstractButton {
    Q_OBJECT
public:
    SelectorChip(const QString &iconAsset, const QString &label, QWidget *parent = nullptr);

    void setIcon(const QString &iconAsset);
    void setLabel(const QString &label);
    QString label() const { return text(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
};
