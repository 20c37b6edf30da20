#pragma once

#include <QByteArray>

#include <qcorotask.h>

// Bounds the width of a picture before upload and re-encodes it as PNG.
// Never fails: when anything goes wrong the input bytes come back unchanged.
class ImageCompressor {
public:
    ImageCompressor() = delete;

    static constexpr int maxWidth = 1920;

    static QCoro::Task<QByteArray> compressImage(QByteArray bytes);
};
