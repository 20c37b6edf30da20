#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track in the palette's highlight (the accent)
// while on and its midlight grey while off, with a white knob at the matching
// end; faded while disabled. A click flips it (QAbstractButton's checkable
// behaviour) and emits toggled.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;
};
