#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// Wraps one message row of a chat and, when the row becomes the highlighted
// one, flashes a yellow background behind it that fades out over 1.5 s, then
// reports the end of the flash once. A row that stays highlighted flashes
// once; clearing the highlight mid-flash stops it without a report.
// UI thread only; owns the row it wraps.
class MessageHighlightWrapper : public QWidget {
    Q_OBJECT

public:
    static constexpr int flashMs = 1500;

    MessageHighlightWrapper(QWidget *child, bool highlight, std::function<void()> onHighlightEnd,
                            QWidget *parent = nullptr);

    void setHighlight(bool highlight);
    bool isFlashing() const { return _isFlashing; }
    // The yellow's strength, 1 at the start of a flash and 0 at its end (0 when not flashing).
    double flashStrength() const;
    // The running fade, for driving it without waiting.
    QVariantAnimation &flashAnimation() { return _animation; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startFlash();

    std::function<void()> _onHighlightEnd;
    QVariantAnimation _animation;
    bool _isFlashing = false;
};
