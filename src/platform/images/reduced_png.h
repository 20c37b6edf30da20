#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

// Reads the PNG file the device holds, from its start, row by row into a picture of `size` (as
// stored, unturned), each of its pixels the average of the stored pixels it covers. The whole
// frame never lies in memory: a PNG of any size is read with the memory of the result and one
// stored row, where the toolkit's decoder holds the whole frame before it scales. Null when the
// bytes are no PNG this reads, an interlaced one among them (its passes need the whole frame).
QImage readReducedPng(QIODevice *device, QSize size);
