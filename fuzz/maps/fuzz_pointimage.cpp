// PointImage blobs of LayerProps rows come from project files: any bytes
// must decode or be refused, and a decoded picture must survive the
// picture routines of the map objects.
#include "maps/MapDrawing.h"
#include "maps/Styles.h"

#include <QImage>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage image =
        qvx::CreateGraphicForStream("symbol.png", QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (image.isNull() || image.width() > 512 || image.height() > 512) return 0;
    qvx::Bitmap32 bmp = qvx::MakeBitmap32(64, 64, 0xFFFFFFFF);
    qvx::DrawPngAt(-3, 5, qvx::InvertPng(image), bmp);
    (void)qvx::SamePicture(image, qvx::SwapPngChannels(image, 2));
    (void)qvx::RotateBitmap32(image.convertToFormat(QImage::Format_ARGB32), 30);
    return 0;
}
