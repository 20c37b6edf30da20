#pragma once

#include <QWidget>

// One line of plain text cut with an ellipsis when it does not fit, for
// names and titles in rows of fixed width.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    // The text as currently drawn, ellipsis included.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};
