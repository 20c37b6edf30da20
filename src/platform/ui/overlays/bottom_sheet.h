#pragma once

#include "platform/async/task_helpers.h"
#include "platform/ui/overlays/window_overlay.h"

#include <QColor>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

struct BottomSheetOptions {
    bool dismissible = true; // a click on the dimmed area or Escape closes it
    bool draggable = false;  // dragging the handle down far enough closes it
    bool showHandle = true;
    double maxHeightFraction = 0.9;
    int maxWidth = 640; // centred in wide windows
    int cornerRadius = 20;
    // A colour of the look (`&AppColors::surface`), taken again after every
    // change of the look; none: the theme's page background.
    std::function<QColor()> background{};
    QColor scrim{0, 0, 0, 100}; // over the page beneath
    // When set, the panel takes this share of the window's height whatever its
    // content, and dragging the handle resizes it between minHeightFraction
    // and maxHeightFraction (pulling well below the minimum closes it).
    std::optional<double> initialHeightFraction{};
    double minHeightFraction = 0.5;
};

// A modal panel rising from the bottom of the window over a dimmed page.
// Whoever opened it awaits the value it was closed with (null when dismissed).
// It takes the keyboard's focus while open, handing it to the content's focus
// proxy (a search field) when the content names one, and gives it back to
// where it was (a composer) when it closes.
class BottomSheet : public WindowOverlay {
    Q_OBJECT
public:
    BottomSheet(QWidget *anchor, QWidget *content, const BottomSheetOptions &options);

    static QCoro::Task<QVariant> open(QWidget *anchor, QWidget *content, const BottomSheetOptions &options = {});
    // The sheet that holds this widget, for content that closes its own sheet.
    static BottomSheet *of(const QWidget *widget);

    ~BottomSheet() override;

    void dismiss(const QVariant &result = {});
    void answerBack() override;
    QCoro::Task<QVariant> result() const { return _result.wait(); }
    QWidget *panel() const { return _panel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placePanel(int dragOffset = 0);
    bool handleDrag(QEvent *event);
    bool resizeByDrag(QEvent *event);
    bool endDrag(double dismissBeyond);

    BottomSheetOptions _options;
    QWidget *_panel;
    QWidget *_handle = nullptr;
    QPointer<QWidget> _focusBefore;
    Pending<QVariant> _result;
    int _dragStartY = -1;
    int _dragOffset = 0;
    double _heightFraction = 0.0;
    double _dragStartFraction = 0.0;
};
