#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class RichTextContent;

// The caption of a post in the enhanced viewer: white text with its topics
// and mentions in light blue, cut to three lines until the user opens it. A
// click outside a topic or mention opens or closes it; a text longer than 100
// characters also shows "展开更多" / "收起" below.
class PostContentText : public QWidget {
    Q_OBJECT
public:
    static constexpr int collapsedLines = 3;
    static constexpr qsizetype toggleAbove = 100;

    PostContentText(const QString &text, std::function<void(const QString &)> onTopicTap,
                    std::function<void(const QString &)> onMentionTap, QWidget *parent = nullptr);

    bool isExpanded() const { return _expanded; }
    void toggle();
    // The rendering on show, and the toggle line (null for a short text).
    RichTextContent *shownText() const;
    QLabel *toggleLine() const { return _toggle; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    RichTextContent *_collapsed;
    RichTextContent *_expandedText;
    QLabel *_toggle = nullptr;
    bool _expanded = false;
};
