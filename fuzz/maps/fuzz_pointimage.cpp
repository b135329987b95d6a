// PointImage blobs of LayerProps rows come from project files: any bytes
// must decode or be refused, and a decoded picture must survive the
// picture routines of the map objects.
#include "maps/Drawing.h"
#include "maps/Styles.h"

#include <QImage>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage image = QImage::fromData(data, static_cast<int>(size), "PNG");
    if (image.isNull() || image.width() > 512 || image.height() > 512) return 0;
    qvx::Bitmap32 bmp = qvx::MakeBitmap32(64, 64, 0xFFFFFFFF);
    qvx::DrawPngAt(-3, 5, qvx::InvertPng(image), bmp);
    (void)qvx::SamePicture(image, qvx::SwapPngChannels(image, 2));
    return 0;
}
