#include "platform/images/reduced_png.h"

#include <QIODevice>

#include <csetjmp>
#include <vector>

#include <png.h>

namespace {

void readFromDevice(png_structp png, png_bytep data, size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char *>(data), qint64(length)) != qint64(length))
        png_error(png, "the file ends early");
}

void failRead(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Sums the stored rows, in 8-bit RGBA, into the pixels of the reduced picture that cover them, and
// writes each row of the picture once its stored rows are all summed. Colours are summed weighted
// by their opacity, so that a transparent pixel's colour does not bleed into its neighbours.
class RowAverager {
public:
    RowAverager(QSize stored, QImage &target)
        : _stored(stored), _target(target), _sums(std::size_t(target.width()) * 4), _columns(target.width())
    {
        for (int x = 0; x < stored.width(); ++x) {
            _columnOf.push_back(int(qint64(x) * target.width() / stored.width()));
            ++_columns[std::size_t(_columnOf.back())];
        }
    }

    void add(int y, const png_byte *rgba)
    {
        const int row = int(qint64(y) * _target.height() / _stored.height());
        if (row != _row)
            flush();
        _row = row;
        ++_rows;
        for (int x = 0; x < _stored.width(); ++x) {
            const png_byte *pixel = rgba + std::size_t(x) * 4;
            quint64 *sum = &_sums[std::size_t(_columnOf[std::size_t(x)]) * 4];
            const quint64 alpha = pixel[3];
            sum[0] += pixel[0] * alpha;
            sum[1] += pixel[1] * alpha;
            sum[2] += pixel[2] * alpha;
            sum[3] += alpha;
        }
    }

    void flush()
    {
        if (_rows == 0)
            return;
        auto *line = reinterpret_cast<QRgb *>(_target.scanLine(_row));
        for (int x = 0; x < _target.width(); ++x) {
            quint64 *sum = &_sums[std::size_t(x) * 4];
            const quint64 count = quint64(_columns[std::size_t(x)]) * quint64(_rows);
            const quint64 alpha = sum[3];
            line[x] = alpha == 0 ? qRgba(0, 0, 0, 0)
                                 : qRgba(int(sum[0] / alpha), int(sum[1] / alpha), int(sum[2] / alpha),
                                         int((alpha + count / 2) / count));
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }
        _rows = 0;
    }

private:
    QSize _stored;
    QImage &_target;
    std::vector<quint64> _sums; // red, green, blue (times alpha) and alpha per reduced column
    std::vector<int> _columns;  // stored columns per reduced column
    std::vector<int> _columnOf; // the reduced column of each stored one
    int _row = 0;
    int _rows = 0; // stored rows summed into the current reduced row
};

struct Header {
    QSize size;
    bool alpha = false;
};

// The steps libpng may jump out of on a fault, kept free of anything with a destructor: the jump
// back skips every frame between. False when the file cannot be read.
bool readHeader(png_structp png, png_infop info, Header *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return false;
    const png_byte colourType = png_get_color_type(png, info);
    header->alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    header->size = QSize(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    return png_get_rowbytes(png, info) == std::size_t(header->size.width()) * 4;
}

bool readRows(png_structp png, int height, png_byte *row, RowAverager *averager)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        averager->add(y, row);
    }
    return true;
}

} // namespace

QImage readReducedPng(QIODevice *device, QSize size)
{
    if (!device || size.isEmpty() || !device->seek(0))
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failRead, ignoreWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    QImage reduced;
    Header header;
    if (info) {
        png_set_read_fn(png, device, readFromDevice);
        if (readHeader(png, info, &header) && !header.size.isEmpty()) {
            const QSize target = size.boundedTo(header.size);
            reduced = QImage(target, header.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            if (!reduced.isNull()) {
                std::vector<png_byte> row(std::size_t(header.size.width()) * 4);
                RowAverager averager(header.size, reduced);
                if (readRows(png, header.size.height(), row.data(), &averager))
                    averager.flush();
                else
                    reduced = QImage();
            }
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return reduced;
}
