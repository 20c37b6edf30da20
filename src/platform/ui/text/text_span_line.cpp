/*
 * Lays out pieces of text as a row of labels and turns clicks and key presses on them into
 * signals. The constructor makes one label for each span and filters that label's events; the
 * filter then finds the span by the label's position. The label list and the span list must
 * therefore keep the same order and length.
 */
#include "platform/ui/text/text_span_line.h"

#include "platform/ui/forms/focus_ring.h"
#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A link piece: a stop for Tab that shows the focus ring while the keyboard
// holds it, as a button does.
class LinkLabel : public PlainLabel {
public:
    explicit LinkLabel(const QString &text, QWidget *parent) : PlainLabel(text, parent)
    {
        // Takes the focus from a click as well as from Tab.
        setFocusPolicy(Qt::StrongFocus);
        // Names a palette role instead of a fixed colour, so the link changes with the palette.
        setForegroundRole(QPalette::Highlight);
        // Room for the ring around the text.
        setContentsMargins(ringRoom, ringRoom, ringRoom, ringRoom);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The label paints first, so the ring lies on top of it.
        PlainLabel::paintEvent(event);
        QPainter painter(this);
        FocusRing::paint(painter, this, palette().color(QPalette::Highlight), ringRoom);
    }

private:
    static constexpr int ringRoom = 4;
};

bool activatesLink(const QKeyEvent *event)
{
    const int key = event->key();
    // The keypad's Enter arrives with KeypadModifier set, so that bit is masked out; Ctrl+Enter or
    // Shift+Space still does not activate the link.
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TextSpanLine::TextSpanLine(const QList<TextSpan> &spans, int pixelSize, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), _spans(spans)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Left alignment skips this stretch and right alignment skips the one after the loop; centred
    // text gets both and sits between them.
    if (!alignment.testFlag(Qt::AlignLeft))
        layout->addStretch();
    for (const TextSpan &span : spans) {
        QLabel *label = span.link.isEmpty() ? new PlainLabel(span.text, this) : new LinkLabel(span.text, this);
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        font.setUnderline(span.underline);
        label->setFont(font);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        layout->addWidget(label);
        _labels.append(label);
    }
    if (!alignment.testFlag(Qt::AlignRight))
        layout->addStretch();
}

QLabel *TextSpanLine::spanLabel(const QString &text) const
{
    for (QLabel *label : _labels) {
        // When two pieces share a text, the first one is returned.
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

bool TextSpanLine::eventFilter(QObject *watched, QEvent *event)
{
    const bool click =
        event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    const bool key = event->type() == QEvent::KeyPress && activatesLink(static_cast<QKeyEvent *>(event));
    // An object that is not a label casts to null, which is not in the list, and gives -1.
    const qsizetype index = _labels.indexOf(qobject_cast<QLabel *>(watched));
    if (!(click || key) || index < 0)
        return QWidget::eventFilter(watched, event);
    if (_spans[index].link.isEmpty())
        Q_EMIT textClicked();
    else
        Q_EMIT linkActivated(_spans[index].link);
    // The event stops here and does not reach the label's own handling.
    return true;
}
