#pragma once

#include <QColor>
#include <QWidget>

// A small pill with a count or word in white, hidden while its text is empty.
class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(const QColor &color, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    QString _text;
};
