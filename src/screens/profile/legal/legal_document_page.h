#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

// The frame of a fixed legal text: an app bar with the title (20 px, extra
// bold) and the back arrow, over one scrolling column with 20 px on every
// side, at most 720 px wide. Subclasses fill the column in their constructor
// from these blocks and end it with _finish(). The texts are the client's
// own; nothing is read from the server.
class LegalDocumentPage : public QWidget {
    Q_OBJECT
public:
    QString pageTitle() const { return _title; }
    // Every block's text in order, one per line, for tests and search.
    QString plainText() const;

protected:
    explicit LegalDocumentPage(const QString &title, QWidget *parent = nullptr);

    // A grey line of 13 px, then 8 px below it an introduction paragraph.
    void _buildSection(const QString &greyLine, const QString &introduction);
    // 24 px of space, then a 1 px line across the column.
    void _buildDivider();
    // 18 px bold, 24 px above and 8 px below.
    void _buildTitle(const QString &title);
    // 15 px, line height 1.6, 8 px above.
    void _buildParagraph(const QString &text);
    // One run: the lead in semibold, a space, the body in regular weight; 12 px above.
    void _buildBoldParagraph(const QString &lead, const QString &body);
    // A grey "  •  " beside the text, which wraps under itself; 8 px from the left, 6 px above.
    void _buildBullet(const QString &text);
    // A divider, a section title and its paragraphs, as every section is laid out.
    void _buildHeading(const QString &title);
    // The 40 px of empty space after the last block.
    void _finish();

private:
    void applyColours();

    QString _title;
    QVBoxLayout *_column;
};
