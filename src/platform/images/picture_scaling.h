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
