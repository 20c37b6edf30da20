#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>

class QVariantAnimation;

// The tab area of the home screen. Each tab keeps one layer for the life of
// the screen, so switching never rebuilds a tab. Only the active layer is
// shown; in the wide layout a switch cross-fades and slides the incoming tab
// in from the side it lies on while the outgoing one drifts the other way.
class HomeTabStack : public QWidget {
    Q_OBJECT
public:
    static constexpr int layerCount = 4;
    static constexpr std::chrono::milliseconds switchDuration{280};

    explicit HomeTabStack(QWidget *parent = nullptr);

    // Takes the tab's view into its layer; a layer is filled once.
    void setTab(int index, QWidget *view);
    QWidget *tab(int index) const;

    void setAnimated(bool animated);
    // The same index changes nothing; a new switch restarts the transition with the new pair.
    void setActiveIndex(int index);
    int activeIndex() const { return _activeIndex; }
    int previousIndex() const { return _previousIndex; }
    int direction() const { return _direction; }
    bool isTransitionRunning() const;
    // The transition's eased progress, 0 to 1.
    double progress() const;
    QVariantAnimation *transition() const { return _animation; }
    bool takesInput() const;

    // How a layer is drawn now: its opacity and its horizontal shift in pixels.
    double layerOpacity(int index) const;
    int layerShift(int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLayers();
    void placeLayer(int index, bool visible, double opacity, int shift);

    std::array<QPointer<QWidget>, layerCount> _layers{};
    QVariantAnimation *_animation;
    QWidget *_inputShield;
    bool _animated = false;
    int _activeIndex = 0;
    int _previousIndex = -1;
    int _direction = 1;
};
