#include "platform/ui/text/text_span_line.h"

#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>

TextSpanLine::TextSpanLine(const QList<TextSpan> &spans, int pixelSize, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), _spans(spans)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!alignment.testFlag(Qt::AlignLeft))
        layout->addStretch();
    for (const TextSpan &span : spans) {
        auto *label = new PlainLabel(span.text, this);
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        font.setUnderline(span.underline);
        label->setFont(font);
        if (!span.link.isEmpty())
            label->setForegroundRole(QPalette::Highlight);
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
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

bool TextSpanLine::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    const qsizetype index = _labels.indexOf(qobject_cast<QLabel *>(watched));
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    if (_spans[index].link.isEmpty())
        Q_EMIT textClicked();
    else
        Q_EMIT linkActivated(_spans[index].link);
    return true;
}
