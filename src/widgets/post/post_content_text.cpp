/*
 * Shows a caption as two renderings of the same text, one cut to a few lines and one whole, of
 * which one is visible at a time. Clicks on either text and releases on the toggle line both end
 * in toggle(), which swaps the two, fades the new one in, renames the toggle line and emits
 * expandedChanged.
 */
#include "widgets/post/post_content_text.h"

#include "platform/ui/motion/fade_in.h"
#include "platform/ui/text/plain_label.h"
#include "widgets/post/rich_text_content.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

constexpr int fadeMs = 200;

RichTextContent::Style captionStyle(QColor color, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(13);
    font.setWeight(weight);
    return {font, color, 1.4};
}

} // namespace

PostContentText::PostContentText(const QString &text, std::function<void(const QString &)> onTopicTap,
                                 std::function<void(const QString &)> onMentionTap, QWidget *parent)
    : QWidget(parent)
{
    const auto plain = captionStyle(Qt::white, QFont::Normal);
    const auto highlight = captionStyle(QColor::fromRgba(0xFF8ED1FC), QFont::Medium);
    _collapsed = new RichTextContent(text, plain, highlight, collapsedLines, true, onTopicTap, onMentionTap);
    // No line limit here, so the whole text is laid out; it starts hidden to match _expanded being
    // false.
    _expandedText = new RichTextContent(text, plain, highlight, std::nullopt, false, onTopicTap, onMentionTap);
    _expandedText->hide();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(_collapsed);
    column->addWidget(_expandedText);
    for (RichTextContent *rendering : {_collapsed, _expandedText})
        connect(rendering, &RichTextContent::textClicked, this, &PostContentText::toggle);
    // size() counts UTF-16 units: 100 get no toggle line, 101 do. _toggle stays null for the
    // shorter text, so later uses test it first.
    if (text.size() > toggleAbove) {
        _toggle = new PlainLabel(QStringLiteral("展开更多"));
        setFontStyle(_toggle, 11);
        setTextColor(_toggle, QColor(255, 255, 255, qRound(255 * 0.7)));
        _toggle->setCursor(Qt::PointingHandCursor);
        column->addWidget(_toggle);
    }
}

RichTextContent *PostContentText::shownText() const
{
    return _expanded ? _expandedText : _collapsed;
}

void PostContentText::toggle()
{
    _expanded = !_expanded;
    _collapsed->setVisible(!_expanded);
    _expandedText->setVisible(_expanded);
    // _expanded is already flipped here, so shownText() is the rendering just made visible.
    fadeIn(shownText(), fadeMs);
    if (_toggle)
        _toggle->setText(_expanded ? QStringLiteral("收起") : QStringLiteral("展开更多"));
    Q_EMIT expandedChanged(_expanded);
}

// Clicks on the toggle line (the texts report their own).
void PostContentText::mousePressEvent(QMouseEvent *event)
{
    const bool onToggle = _toggle && _toggle->geometry().contains(event->position().toPoint());
    // Accepting the press makes Qt send the release here too; a press elsewhere is ignored and
    // passes on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton && onToggle);
}

void PostContentText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _toggle && _toggle->geometry().contains(event->position().toPoint()))
        toggle();
}
