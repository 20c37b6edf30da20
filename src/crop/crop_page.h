#pragma once

#include "crop/crop_config.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class PlainLabel;

// Frames part of a picture with a fixed-size frame that starts centred at
// 80 % of the picture in the configured ratio and answers that part as PNG
// bytes at the picture's own resolution (parts of the frame off the picture
// come out transparent). A drag that begins outside the frame moves the frame
// with the pointer; one that begins inside leaves it. "取消" answers nothing;
// "确定" and the crop button answer the PNG, and a failed crop shows "裁剪失败: "
// and keeps the page. The picture is decoded on a worker thread behind a
// spinner. Shown in a bottom sheet by open(). UI thread only.
class CropPage : public QWidget {
    Q_OBJECT
public:
    enum class _DragMode { none, crop, image };

    struct DisplayFit {
        double scale = 0;
        QRectF picture; // the displayed picture in the crop area
        QRectF frame(const QRectF &cropRect) const;
    };

    CropPage(QByteArray imageBytes, CropConfig config, QWidget *parent = nullptr);

    // Shows the page in a bottom sheet over `anchor` and answers what it closed with.
    static QCoro::Task<std::optional<QByteArray>> open(QWidget *anchor, QByteArray imageBytes, CropConfig config);
    static QString cropInfoText(const QRectF &cropRect, std::optional<double> aspectRatio);
    static DisplayFit displayFit(QSizeF area, QSize picture);
    // The part of the picture under the frame, one pixel per picture pixel; nothing below one pixel.
    static std::optional<QImage> cropImage(const QImage &picture, const QRectF &cropRect);

    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const QRectF &cropRect() const { return _cropRect; }
    QRectF cropArea() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> _loadImage(QByteArray bytes);
    void _build();
    QWidget *_buildTopBar();
    QWidget *_buildBottomBar();
    void _close(const std::optional<QByteArray> &result);

    CropConfig _config;
    QImage _picture;
    bool _loading = true;
    std::optional<QString> _error;
    QRectF _cropRect;
    _DragMode _dragMode = _DragMode::none;
    QPointF _lastFocal;
    QWidget *_loadingBox = nullptr;
    QWidget *_area = nullptr;
    PlainLabel *_info = nullptr;
    static QRectF _initCropRect(QSize picture, std::optional<double> aspectRatio);
    QString _cropInfoText() const { return cropInfoText(_cropRect, _config.aspectRatio); }
    void _onScaleStart(QPointF focal);
    void _onScaleUpdate(QPointF focal);
    void _onScaleEnd();
    QCoro::Task<> _doCrop();
    std::optional<QByteArray> _cropImage() const;
    friend class CropPageTestAccess;
};
