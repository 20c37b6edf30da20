/*
 * Draws one text in two weights over a few wrapped lines and reports the height it needs.
 * Measuring and painting both go through layOut, so the height given to the parent layout matches
 * what is painted at the same width. Lines are painted as laid out, except when text is left over:
 * the last line is then put together by hand, bold part first, and ends in an ellipsis.
 */
#include "screens/notifications/notification_headline.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int pixelSize = 14;
constexpr double lineSpacing = 1.4;

QFont headlineFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

NotificationHeadline::NotificationHeadline(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void NotificationHeadline::setParts(const QString &name, const QString &title)
{
    _name = name;
    _title = title;
    // The height depends on the text, so the parent layout has to ask again; a new colour needs no
    // more than a repaint.
    updateGeometry();
    update();
}

void NotificationHeadline::setColour(const QColor &colour)
{
    _colour = colour;
    update();
}

int NotificationHeadline::lineHeight() const
{
    // 14 * 1.4 is 19.6, rounded up to 20, so one to three lines give a height of 20, 40 or 60
    // pixels.
    return int(std::ceil(pixelSize * lineSpacing));
}

void NotificationHeadline::layOut(QTextLayout &layout, int width, int &lines, bool &cut) const
{
    QFont bold = headlineFont(font());
    bold.setBold(true);
    QTextCharFormat boldFormat;
    boldFormat.setFont(bold);
    layout.setText(text());
    layout.setFont(headlineFont(font()));
    layout.setFormats({QTextLayout::FormatRange{0, int(_name.size()), boldFormat}});
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    lines = 0;
    cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Tested after createLine: a fourth valid line proves that text is left over, while a text
        // of exactly three lines ends at the invalid line and stays uncut.
        if (lines == maxLines) {
            cut = true;
            break;
        }
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, lines * lineHeight()));
        ++lines;
    }
    layout.endLayout();
}

int NotificationHeadline::lineCountFor(int width) const
{
    QTextLayout layout;
    int lines = 0;
    bool cut = false;
    layOut(layout, width, lines, cut);
    return qMax(1, lines);
}

int NotificationHeadline::heightForWidth(int width) const
{
    return lineCountFor(width) * lineHeight();
}

QSize NotificationHeadline::sizeHint() const
{
    return QSize(200, heightForWidth(200));
}

QSize NotificationHeadline::minimumSizeHint() const
{
    return QSize(40, lineHeight());
}

void NotificationHeadline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(_colour);
    QTextLayout layout;
    int lines = 0;
    bool cut = false;
    layOut(layout, width(), lines, cut);
    const int baselineShift = (lineHeight() - int(QFontMetricsF(headlineFont(font())).height())) / 2;
    const int drawn = cut ? lines - 1 : lines;
    for (int i = 0; i < drawn; ++i)
        layout.lineAt(i).draw(&painter, QPointF(0, baselineShift));
    if (!cut || lines == 0)
        return;
    // The last line holds what remains, cut to the width with an ellipsis.
    const QTextLine last = layout.lineAt(lines - 1);
    const int start = last.textStart();
    const QString rest = text().mid(start);
    QFont plain = headlineFont(font());
    QFont bold = plain;
    bold.setBold(true);
    // The name can run into the last line: with 30 characters and a line starting at 25, 5 are
    // still bold; with a line starting at 40, none are.
    const qsizetype boldLeft = qMax<qsizetype>(0, _name.size() - start);
    const QString boldRest = rest.left(boldLeft);
    const QString plainRest = rest.mid(boldLeft);
    const double y = last.y() + baselineShift + QFontMetricsF(plain).ascent();
    double x = 0;
    if (!boldRest.isEmpty()) {
        const QString shown = QFontMetricsF(bold).elidedText(boldRest + plainRest, Qt::ElideRight, width());
        painter.setFont(bold);
        painter.drawText(QPointF(x, y), shown.left(qMin(shown.size(), boldRest.size())));
        // For a bold rest "Alice", "Ali…" means the ellipsis fell inside the name and nothing
        // follows; a longer result means the name fits, and the title is cut to the width left
        // after it.
        if (shown.size() <= boldRest.size())
            return;
        x += QFontMetricsF(bold).horizontalAdvance(boldRest);
    }
    painter.setFont(plain);
    painter.drawText(QPointF(x, y), QFontMetricsF(plain).elidedText(plainRest, Qt::ElideRight, int(width() - x)));
}
