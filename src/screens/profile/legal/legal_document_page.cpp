/*
 * Turns the blocks a subclass asks for into labels and lines in one scrolling column. The
 * constructor sets up the app bar and the column, the _build methods append to its end, so call
 * order is reading order, and _finish() closes the page and starts the colouring. Blocks get no
 * colour when built: object names and dynamic properties mark them, and applyColours() and
 * plainText() find them again by those marks.
 */
#include "screens/profile/legal/legal_document_page.h"

#include "config/theme_palette.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/profile/settings/settings_page_body.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Line height 1.6 needs the rich-text engine; the texts are the client's own
// and are escaped all the same.
QString paragraphHtml(const QString &lead, const QString &body)
{
    // The paragraph's own margin is zeroed so that the column's spacers set the distance between
    // blocks.
    QString html = QStringLiteral("<p style=\"line-height:160%; margin:0;\">");
    if (!lead.isEmpty())
        html += QStringLiteral("<span style=\"font-weight:600;\">") + lead.toHtmlEscaped() + QStringLiteral("</span> ");
    return html + body.toHtmlEscaped() + QStringLiteral("</p>");
}

QLabel *paragraphLabel(const QString &lead, const QString &body)
{
    auto *label = new QLabel(paragraphHtml(lead, body));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // text() would return the markup, so the readable form is kept beside it: lead "1.1" and body
    // "abc" give "1.1 abc".
    label->setProperty("plainText", lead.isEmpty() ? body : lead + QLatin1Char(' ') + body);
    setFontStyle(label, 15);
    return label;
}

} // namespace

LegalDocumentPage::LegalDocumentPage(const QString &title, QWidget *parent)
    : QWidget(parent), _title(title), _column(nullptr)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new AppBar(title);
    // The title label belongs to the bar and has to be looked up; if none is found, the bar's own
    // font stays.
    if (auto *label = bar->findChild<PlainLabel *>())
        setFontStyle(label, 20, QFont::ExtraBold);
    page->addWidget(bar);
    auto *body = new SettingsPageBody;
    bar->followScrolling(body);
    _column = body->column();
    // No bottom margin, because _finish() adds the space there.
    _column->setContentsMargins(20, 20, 20, 0);
    page->addWidget(body, 1);
}

QString LegalDocumentPage::plainText() const
{
    QStringList lines;
    // Bullet markers and dividers do not carry this name, so they add no lines.
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("legalBlock")))
        lines << label->property("plainText").toString();
    return lines.join(QLatin1Char('\n'));
}

void LegalDocumentPage::_buildSection(const QString &greyLine, const QString &introduction)
{
    auto *grey = new PlainLabel(greyLine);
    grey->setObjectName(QStringLiteral("legalBlock"));
    grey->setProperty("plainText", greyLine);
    grey->setProperty("grey", true);
    setFontStyle(grey, 13);
    _column->addWidget(grey);
    _column->addSpacing(8);
    QLabel *intro = paragraphLabel({}, introduction);
    intro->setObjectName(QStringLiteral("legalBlock"));
    _column->addWidget(intro);
}

void LegalDocumentPage::_buildDivider()
{
    _column->addSpacing(24);
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("legalDivider"));
    line->setFixedHeight(1);
    _column->addWidget(line);
}

void LegalDocumentPage::_buildTitle(const QString &title)
{
    _column->addSpacing(24);
    auto *label = new PlainLabel(title);
    label->setObjectName(QStringLiteral("legalBlock"));
    label->setProperty("plainText", title);
    label->setProperty("sectionTitle", true);
    label->setWordWrap(true);
    setFontStyle(label, 18, QFont::Bold);
    _column->addWidget(label);
    _column->addSpacing(8);
}

void LegalDocumentPage::_buildParagraph(const QString &text)
{
    _column->addSpacing(8);
    QLabel *label = paragraphLabel({}, text);
    label->setObjectName(QStringLiteral("legalBlock"));
    _column->addWidget(label);
}

void LegalDocumentPage::_buildBoldParagraph(const QString &lead, const QString &body)
{
    _column->addSpacing(12);
    QLabel *label = paragraphLabel(lead, body);
    label->setObjectName(QStringLiteral("legalBlock"));
    _column->addWidget(label);
}

void LegalDocumentPage::_buildBullet(const QString &text)
{
    _column->addSpacing(6);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);
    auto *marker = new PlainLabel(QStringLiteral("  •  "));
    marker->setProperty("grey", true);
    setFontStyle(marker, 15);
    // Top alignment keeps the marker beside the first line when the text wraps.
    row->addWidget(marker, 0, Qt::AlignTop);
    QLabel *label = paragraphLabel({}, text);
    label->setObjectName(QStringLiteral("legalBlock"));
    // Replaces the value paragraphLabel() set, since the marker is a separate label that
    // plainText() does not visit.
    label->setProperty("plainText", QStringLiteral("• ") + text);
    row->addWidget(label, 1);
    _column->addLayout(row);
}

// Counting the spacers alone, 24 + 1 + 24 px come before the title; below it the title's 8 px and
// a paragraph's own 8 px add up to 16.
void LegalDocumentPage::_buildHeading(const QString &title)
{
    _buildDivider();
    _buildTitle(title);
}

void LegalDocumentPage::_finish()
{
    _column->addSpacing(40);
    _column->addStretch();
    // Has to follow the last block: applyColours() colours what it finds in the page at that
    // moment, so a label added later would wait for the next run.
    followTheme(this, [this] { applyColours(); });
}

void LegalDocumentPage::applyColours()
{
    for (QLabel *label : findChildren<QLabel *>()) {
        // Labels directly inside the app bar stay as the bar coloured them.
        if (label->parentWidget() && qobject_cast<AppBar *>(label->parentWidget()))
            continue;
        // A label without the property reads as false and gets the primary colour.
        setTextColor(label, label->property("grey").toBool() ? AppColors::textTertiary() : AppColors::textPrimary());
    }
    const QString line = QStringLiteral("background: %1; border: none;").arg(AppColors::borderLight().name());
    for (QFrame *divider : findChildren<QFrame *>(QStringLiteral("legalDivider")))
        divider->setStyleSheet(line);
}
