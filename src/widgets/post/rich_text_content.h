#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTextCursor;
class QTextDocument;

// A post text with its topics ("#" and a name) and mentions ("@" and a user
// name) highlighted and clickable; everything else is drawn as plain text,
// never interpreted. A name runs over ASCII letters, digits, "_" and the basic
// CJK ideographs. With a line limit the text is cut after that many lines,
// ending in "…" when asked to, else simply clipped. Dragging over the text
// selects it (a drag is no click) and Ctrl+C copies the selection.
class RichTextContent : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QFont font{};
        QColor color{};          // none: the widget's text colour (WindowText), which follows its palette
        double lineHeight = 1.0; // a multiple of the font's own line height
    };

    // One piece of the text: plain, a topic or a mention. `text` includes the sign.
    struct Run {
        enum class Kind { Plain, Topic, Mention };
        Kind kind = Kind::Plain;
        QString text;
        // The name without its sign; empty for plain runs.
        QString name() const { return kind == Kind::Plain ? QString() : text.mid(1); }
        bool operator==(const Run &) const = default;
    };

    // Topics and mentions where the caller gives no style of its own: accent
    // blue, 15 px, medium weight, line height 1.45.
    static Style defaultHighlightStyle();

    RichTextContent(const QString &text, Style style, Style highlightStyle, std::optional<int> maxLines, bool ellipsis,
                    std::function<void(const QString &topic)> onTopicTap,
                    std::function<void(const QString &userName)> onMentionTap = {}, QWidget *parent = nullptr);
    ~RichTextContent() override;

    // The text drawn at the current width (cut and ended in "…" where the limit applies).
    QString shownText() const;
    bool isCut() const;
    // Calls the topic or mention action of the run at `position`; false when there is none.
    bool activateAt(QPoint position);
    // The text the user selected by dragging; empty when none.
    QString selectedText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A click on the text outside every topic and mention.
    void textClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // `style` with the widget's text colour where it names none.
    Style withTextColour(Style style) const;
    int positionAt(QPoint point) const;
    QTextCursor selection() const;
    std::unique_ptr<QTextDocument> buildDocument(qsizetype length, bool withEllipsis, int width) const;
    int lineCount(const QTextDocument &document) const;
    int heightOfLines(const QTextDocument &document, int lines) const;
    void relayout(int width) const;
    QString anchorAt(QPoint position) const;

    QList<Run> _runs;
    qsizetype _length = 0;
    Style _style;
    Style _highlight;
    std::optional<int> _maxLines;
    bool _ellipsis;
    std::function<void(const QString &)> _onTopicTap;
    std::function<void(const QString &)> _onMentionTap;
    mutable std::unique_ptr<QTextDocument> _shown;
    mutable bool _cut = false;
    mutable int _laidOutWidth = -1;
    // Layouts ask the height at a few widths in turn (the preferred one, the
    // row's); the text never changes, so each is measured once.
    mutable QVarLengthArray<std::pair<int, int>, 4> _heights;
    mutable std::optional<int> _idealWidth;
    bool _pressed = false;
    bool _dragging = false;
    QPoint _pressPoint;
    int _selectionAnchor = -1; // document positions; equal when nothing is selected
    int _selectionEnd = -1;
    static QList<Run> _parseText(const QString &text);
    friend class RichTextContentTestAccess;
};
