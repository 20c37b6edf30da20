#pragma once

#include <QPointer>
#include <QWidget>

// Holds one content widget centred horizontally, as wide as the space allows
// up to a maximum, always as tall as the space.
class MaxWidthColumn : public QWidget {
    Q_OBJECT
public:
    explicit MaxWidthColumn(int maxWidth, QWidget *parent = nullptr);

    void setContent(QWidget *content);
    QWidget *content() const { return _content; }
    void setMaxWidth(int maxWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    int _maxWidth;
    QPointer<QWidget> _content;
};
