#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

// One piece of a line of text; a piece with a link is drawn in the accent
// colour and answers a click with that link.
struct TextSpan {
    QString text;
    QString link{};
    bool underline = false;
};

// A short line made of plain pieces and links, such as an agreement line.
// A click on a link announces the link; a click on any other piece
// announces a click on the text. Each link is a Tab stop with a focus ring,
// and Enter or Space on it announces it as a click does.
class TextSpanLine : public QWidget {
    Q_OBJECT
public:
    TextSpanLine(const QList<TextSpan> &spans, int pixelSize, Qt::Alignment alignment, QWidget *parent = nullptr);

    // The label that shows the piece with this text, for tests and layout.
    QLabel *spanLabel(const QString &text) const;

Q_SIGNALS:
    void linkActivated(const QString &link);
    void textClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QLabel *> _labels;
    QList<TextSpan> _spans;
};
