#include "platform/ui/text/look_text_colour.h"

#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QEvent>
#include <QWidget>

namespace {

// Keeps one widget's text in the look's colour: after every change of the
// look, and after every polish, since a style sheet polishing the widget (the
// first time it is shown, or when a parent's sheet changes) puts back the
// inherited palette.
class LookTextColour : public QObject {
public:
    explicit LookTextColour(QWidget *widget) : QObject(widget), _widget(widget)
    {
        widget->installEventFilter(this);
        followTheme(this, [this] { apply(); });
    }

    static LookTextColour *of(QWidget *widget)
    {
        for (QObject *child : widget->children())
            if (auto *follower = dynamic_cast<LookTextColour *>(child))
                return follower;
        return nullptr;
    }

    void setSource(std::function<QColor()> lookColour)
    {
        _lookColour = std::move(lookColour);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _widget && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        if (!_lookColour)
            return;
        const QColor colour = _lookColour();
        if (_widget->palette().color(QPalette::WindowText) != colour)
            setTextColor(_widget, colour);
    }

    QWidget *_widget;
    std::function<QColor()> _lookColour;
};

} // namespace

void setTextColor(QWidget *widget, std::function<QColor()> lookColour)
{
    LookTextColour *follower = LookTextColour::of(widget);
    if (!follower)
        follower = new LookTextColour(widget);
    follower->setSource(std::move(lookColour));
}
