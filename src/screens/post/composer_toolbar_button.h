#pragma once

#include <QAbstractButton>
#include <QString>

// One action of the composer's toolbar: an icon and a label in the accent
// colour, grey while disabled, with a rounded press highlight.
class ComposerToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    ComposerToolbarButton(const QString &iconAsset, const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _icon;
    bool _hovered = false;
};
