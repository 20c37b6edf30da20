#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

// A picture held in memory (a picked or cropped file's bytes), scaled to
// cover the whole box and clipped to it, or to the inscribed circle when
// round. Bytes that cannot be decoded show a dark box.
class BytePictureView : public QWidget {
public:
    BytePictureView(const QByteArray &bytes, bool round, QWidget *parent = nullptr);

    bool isDecoded() const { return !_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _image;
    bool _round;
};
