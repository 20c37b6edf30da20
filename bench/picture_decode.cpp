#include "memory_photos.h"
#include "platform/images/picture_scaling.h"

#include <QBuffer>
#include <QImageReader>

#include <benchmark/benchmark.h>

// A camera's photo (6000 x 4000 JPEG, the largest a full decode still gets past the toolkit's
// allocation limit) read whole, as pictures were read before, beside the reduced reads the client
// makes now: within the chat's 1200 px bound (what is sent) and a bubble's small copy.

namespace {

const QByteArray &cameraPhoto()
{
    static const QByteArray photo = benchPhoto(3, QSize(6000, 4000));
    return photo;
}

QImage read(QSize target)
{
    QBuffer buffer;
    buffer.setData(cameraPhoto());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return target.isValid() ? readUpright(reader, target) : reader.read();
}

void decode(benchmark::State &state, QSize target)
{
    cameraPhoto();
    for (auto _ : state) {
        const QImage image = read(target);
        benchmark::DoNotOptimize(image.constBits());
        if (image.isNull())
            state.SkipWithError("the photo did not decode");
    }
}

void WholeFrame(benchmark::State &state)
{
    decode(state, {});
}

void WithinTheChatBound(benchmark::State &state)
{
    decode(state, QSize(1200, 800));
}

void BubbleCopy(benchmark::State &state)
{
    decode(state, QSize(360, 240));
}

} // namespace

BENCHMARK(WholeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(WithinTheChatBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BubbleCopy)->Unit(benchmark::kMillisecond);
