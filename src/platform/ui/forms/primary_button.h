#pragma once

#include <QPointer>

#include <QAbstractButton>

class ProgressRing;

// The wide call-to-action button of a form: white text on the accent colour,
// rounded. While busy it is disabled and shows a small white progress ring in
// place of its text; a disabled button is drawn at half strength. A faded
// button is drawn lighter but can still be pressed. A button busy with the
// focus keeps it: the focus waits on the button's parent, where no key acts,
// instead of passing to the next control, and comes back when it is done (a
// refused sign-in leaves the focus on 登录, not on the link after it).
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString &text, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    void setFaded(bool faded);
    bool isFaded() const { return _faded; }
    // Diameter of the busy ring in logical pixels.
    void setRingDiameter(int diameter);
    // Corner radius; negative (the default) rounds the ends fully.
    void setCornerRadius(int radius);
    void setLabelPixelSize(int pixelSize);

    // The share of the accent colour the button is drawn with now.
    qreal fillOpacity() const;
    const ProgressRing *ring() const { return _ring; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeRing();

    void holdFocusWhileBusy(bool busy);

    ProgressRing *_ring;
    QPointer<QWidget> _focusHolder; // set while the focus waits out the busy time
    Qt::FocusReason _focusReason = Qt::OtherFocusReason;
    bool _busy = false;
    bool _faded = false;
    int _cornerRadius = -1;
};
