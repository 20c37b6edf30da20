#pragma once

#include <QWidget>

class ViewerCloseButton;

// The frame of the full-screen picture viewers: a black page with the close
// button at the top left (12 pixels from the edges). The close button and
// Escape pop the viewer's route. Subclasses lay their content beneath and
// their counter beside the button.
class FullScreenViewer : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenViewer(QWidget *parent = nullptr);

    ViewerCloseButton *closeButton() const { return _close; }
    // Pops the viewer's route when it is the navigator's current page.
    void closeViewer();
    // Closes once control is back in the event loop, after the current frame.
    void closeSoon();

protected:
    static constexpr int margin = 12;

    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Places the content and the counter; the close button is placed already.
    virtual void layoutContent() = 0;
    // Gives the keyboard to the content once the viewer is on screen.
    virtual void focusContent() { setFocus(); }

private:
    ViewerCloseButton *_close;
};
