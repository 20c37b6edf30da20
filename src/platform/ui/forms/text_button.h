#pragma once

#include <QAbstractButton>

// A flat button that is only its text, in the accent colour (the tertiary
// text colour while disabled).
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TextButton(const QString &text, QWidget *parent = nullptr);

    void setTextStyle(int pixelSize, QFont::Weight weight);
    // The smallest size the button takes, whatever its text.
    void setMinimumButtonSize(QSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize _minimum{0, 0};
};
