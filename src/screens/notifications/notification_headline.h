#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QTextLayout;

// A notification's first text: the sender's name in bold, a space and the
// title (the title alone without a name), wrapped over at most three lines
// and cut with an ellipsis. Both parts are drawn as plain text.
class NotificationHeadline : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLines = 3;

    explicit NotificationHeadline(QWidget *parent = nullptr);

    void setParts(const QString &name, const QString &title);
    void setColour(const QColor &colour);
    QString text() const { return _name.isEmpty() ? _title : _name + QLatin1Char(' ') + _title; }
    // How many lines the text takes at this width (at most maxLines).
    int lineCountFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out at that width; the last kept line is cut to fit with the ellipsis.
    void layOut(QTextLayout &layout, int width, int &lines, bool &cut) const;
    int lineHeight() const;

    QString _name;
    QString _title;
    QColor _colour;
};
