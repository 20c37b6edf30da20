#pragma once

#include <QImage>
#include <QSize>

class QImageReader;

// Smooth scaling that keeps a picture's colours. The toolkit scales a 1-bit
// picture in its own two-colour format, with the decoder's scaled read as
// well: an orange and blue drawing comes out black or white. Palette and
// 1-bit pictures are therefore turned into 32-bit colour (with their alpha
// channel when they have one) before they are scaled.
QImage inFullColour(const QImage &image);
QImage smoothlyScaled(const QImage &image, QSize size, Qt::AspectRatioMode mode);
QImage smoothlyScaledToWidth(const QImage &image, int width);

// Reads the reader's next picture with its stored size scaled to `size`, as
// QImageReader::setScaledSize does: a full-colour one is scaled by
// the decoder while it reads, which saves memory; any other one is read whole
// and scaled afterwards. An invalid size reads the picture as it is.
QImage readScaled(QImageReader &reader, QSize size);

// The most pixels a picture is decoded with: 64 MB in 32-bit colour, well within the toolkit's
// allocation limit, which refuses a camera's 8000 x 6000 photo decoded whole.
constexpr qint64 decodedPixelBudget = 4096LL * 4096;
// `size` halved until it holds no more than decodedPixelBudget pixels.
QSize withinDecodeBudget(QSize size);
// The size the reader's picture shows at, read from its header: the stored size turned as its
// orientation tag turns it. Invalid when the header cannot be read.
QSize uprightSize(QImageReader &reader);
// Reads the reader's picture upright (the orientation tag applied) at `target`, an upright size
// (the picture's own when invalid), never above the budget. The decoder shrinks the picture while
// reading where it can, so a large photo never lies in memory whole. Null for bytes that are no
// picture.
QImage readUpright(QImageReader &reader, QSize target = {});

// The size a picture of `source` pixels is decoded at for `bound`: the smallest size, aspect kept,
// that still covers the bound (a 0 side of the bound is free). Never larger than the source; no
// bound keeps the source.
QSize coveringSize(QSize source, QSize bound);
// The picture in `bytes`, upright, read no larger than it must be to cover `bound` (see
// coveringSize) nor than the budget. Null for bytes that are no picture.
QImage readUprightCovering(const QByteArray &bytes, QSize bound = {});
