// Pictures: PNG channel and alpha handling, tinting, rotation, reading
// and writing picture files (the old file replaced only once the new one is
// complete).
#include "maps/MapDrawing.h"

#include "DrawingParts.h"
#include "utils/DurableReplace.h"

namespace qvx {
// Transforms, composes, loads and saves pictures, mostly pixel by pixel on 32-bit ARGB data. The
// pixel routines first convert to Format_ARGB32 so that a scan line can be read as 32-bit words,
// and they rely on QImage's copy-on-write to leave the source untouched. Drawing goes either
// straight into the target's scan lines or through QPainter where blending or resampling is
// needed. Loading and saving take the file format from the name's extension, and saving writes to
// a temporary path before replacing the target.
inline namespace bitmap32 {

using namespace drawingparts;

Bitmap32 InvertPng(const Bitmap32& src) {
    Bitmap32 out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
        // Alpha is kept and the three colour bytes are complemented: 0x80FF0000 becomes
        // 0x8000FFFF.
        for (int x = 0; x < out.width(); ++x) line[x] = (line[x] & 0xFF000000u) | (0xFFFFFFu - (line[x] & 0xFFFFFFu));
    }
    return out;
}

// Mode 0 exchanges green and red, mode 1 blue and green; modes 2 and 3 rotate the three channels
// in opposite directions, so each undoes the other. Mode 2 turns 0x112233 into 0x331122. Other
// modes leave the pixels as they are, and alpha is kept in every mode.
Bitmap32 SwapPngChannels(const Bitmap32& src, int mode) {
    Bitmap32 out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // colour bytes in memory order: b0 blue, b1 green, b2 red
            const uint32_t v = line[x];
            uint32_t b0 = v & 0xFF, b1 = (v >> 8) & 0xFF, b2 = (v >> 16) & 0xFF;
            switch (mode) {
                case 0:
                    std::swap(b1, b2);
                    break;
                case 1:
                    std::swap(b0, b1);
                    break;
                case 2: {
                    const uint32_t t = b0;
                    b0 = b1;
                    b1 = b2;
                    b2 = t;
                } break;
                case 3: {
                    const uint32_t t = b2;
                    b2 = b1;
                    b1 = b0;
                    b0 = t;
                } break;
                default:
                    break;
            }
            line[x] = (v & 0xFF000000u) | (b2 << 16) | (b1 << 8) | b0;
        }
    }
    return out;
}

// Parts of the picture outside the bitmap are skipped row by row and pixel by pixel, so x and y
// may be negative. The rows of bmp are written as 32-bit words, so it has to be in a 32-bit
// format.
void DrawPngAt(int x, int y, const Bitmap32& png, Bitmap32& bmp) {
    const QImage src = png.convertToFormat(QImage::Format_ARGB32);
    for (int sy = 0; sy < src.height(); ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= bmp.height()) continue;
        const auto* s = reinterpret_cast<const uint32_t*>(src.constScanLine(sy));
        auto* d = reinterpret_cast<uint32_t*>(bmp.scanLine(ty));
        for (int sx = 0; sx < src.width(); ++sx) {
            const int tx = x + sx;
            if (tx < 0 || tx >= bmp.width()) continue;
            const uint32_t a = s[sx] >> 24;
            if (a == 0) continue;
            if (a == 255) {
                d[tx] = s[sx];
                continue;
            }
            // Blend moves the alpha byte too, so it is forced back to opaque afterwards.
            d[tx] = Blend(d[tx], s[sx], a / 255.0) | 0xFF000000u;
        }
    }
}

namespace {

// A layer draws its symbol once for every point on screen, and a painter
// set up for each of them costs far more than the few pixels it writes.
// Symbols whose pixels are either opaque or fully transparent, put on an
// opaque part of the bitmap, come out of the painter's source-over as the
// symbol's opaque pixels copied and the rest left alone: they are written
// here directly. Anything else (partial alpha, a see-through background,
// other formats or pixel ratios) goes through the painter as before.
bool CopyBinaryAlphaPicture(Bitmap32& bmp, const QImage& picture, int left, int top) {
    // Returning false means nothing has been written and the caller must draw the picture itself;
    // true means the job is done.
    if (bmp.format() != QImage::Format_ARGB32 || picture.format() != QImage::Format_ARGB32) return false;
    if (bmp.devicePixelRatio() != 1.0 || picture.devicePixelRatio() != 1.0) return false;
    // The wider type lets -l and width - l be computed without overflow for extreme positions.
    const long long l = left, t = top;
    // Visible range in picture coordinates: a 10 pixel wide picture at left = -3 starts at column
    // 3, and at left = 95 on a 100 pixel wide bitmap it ends before column 5.
    const int x0 = static_cast<int>(std::clamp(-l, 0LL, static_cast<long long>(picture.width())));
    const int y0 = static_cast<int>(std::clamp(-t, 0LL, static_cast<long long>(picture.height())));
    const int x1 = static_cast<int>(std::clamp(bmp.width() - l, 0LL, static_cast<long long>(picture.width())));
    const int y1 = static_cast<int>(std::clamp(bmp.height() - t, 0LL, static_cast<long long>(picture.height())));
    // No overlap counts as done, since the painter would draw nothing either.
    if (x0 >= x1 || y0 >= y1) return true;
    // Checking is a separate pass ahead of writing. If both were done at once, a late refusal
    // would leave the picture half copied and the painter would then draw over it.
    for (int sy = y0; sy < y1; ++sy) {
        const auto* s = reinterpret_cast<const uint32_t*>(picture.constScanLine(sy));
        const auto* d = reinterpret_cast<const uint32_t*>(bmp.constScanLine(top + sy));
        for (int sx = x0; sx < x1; ++sx) {
            const uint32_t a = s[sx] >> 24;
            if (a == 255) continue;
            if (a != 0 || (d[left + sx] >> 24) != 255) return false;
        }
    }
    for (int sy = y0; sy < y1; ++sy) {
        const auto* s = reinterpret_cast<const uint32_t*>(picture.constScanLine(sy));
        auto* d = reinterpret_cast<uint32_t*>(bmp.scanLine(top + sy));
        for (int sx = x0; sx < x1; ++sx)
            if ((s[sx] >> 24) == 255) d[left + sx] = s[sx];
    }
    return true;
}

}  // namespace

void DrawPictureCentred(Bitmap32& bmp, const QImage& picture, double x, double y) {
    if (picture.isNull() || bmp.isNull()) return;
    // The position is truncated toward zero and the half size is an integer division: x = 50.7
    // with a picture 15 wide gives left = 50 - 7 = 43.
    const int left = static_cast<int>(x) - picture.width() / 2, top = static_cast<int>(y) - picture.height() / 2;
    if (CopyBinaryAlphaPicture(bmp, picture, left, top)) return;
    QPainter p(&bmp);
    p.drawImage(QPoint(left, top), picture);
}

Bitmap32 RotateBitmap32(const Bitmap32& src, double angleDeg) {
    const double a = angleDeg * M_PI / 180.0, c = std::fabs(std::cos(a)), sn = std::fabs(std::sin(a));
    const int w = src.width(), h = src.height();
    // Size of the box around the rotated picture, measured between the outer pixels' centres,
    // hence w - 1 and h - 1. At 90 degrees a 101 by 51 picture gives 50 by 100. The absolute sine
    // and cosine make it hold for any angle, and the size is kept at 1 or more below.
    const int dw = static_cast<int>(std::lround(c * (w - 1) + sn * (h - 1)));
    const int dh = static_cast<int>(std::lround(sn * (w - 1) + c * (h - 1)));
    Bitmap32 dst = MakeBitmap32(std::max(dw, 1), std::max(dh, 1), 0x00FFFFFF);
    QPainter p(&dst);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);  // linear resampling
    // Painter transforms apply to the drawing in reverse order: the source is centred on the
    // origin, turned, then moved to the middle of the result. Positive angles turn clockwise in
    // Qt, so the minus sign makes angleDeg counter-clockwise.
    p.translate(dst.width() / 2.0, dst.height() / 2.0);
    p.rotate(-angleDeg);
    p.drawImage(QPointF(-w / 2.0, -h / 2.0), src);
    return dst;
}

namespace {
QImage ToPng(const Bitmap32& bmp, bool invertAlpha, bool opaqueZero) {
    QImage out = bmp.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            uint32_t a = line[x] >> 24;
            // Fully transparent becomes opaque under either flag, so opaqueZero changes the result
            // only when invertAlpha is off. Inverting alone maps 255 to 0 and 100 to 155.
            if (opaqueZero && a == 0)
                a = 255;
            else if (invertAlpha)
                a = 255 - a;
            line[x] = (a << 24) | (line[x] & 0xFFFFFFu);
        }
    }
    return out;
}
}  // namespace

QImage Bitmap32ToPng(const Bitmap32& bmp, bool invertAlpha) { return ToPng(bmp, invertAlpha, false); }
QImage Bitmap32ToPngOpaque(const Bitmap32& bmp, bool invertAlpha) { return ToPng(bmp, invertAlpha, true); }

QImage TintPng(const QImage& source, uint32_t argb, bool vertical, bool whole, double fraction) {
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    QImage dst = src;
    // Number of rows or columns, counted from the top or left, that take the tint. With whole set,
    // fraction is ignored.
    const long limit = whole ? (vertical ? src.height() : src.width())
                             : std::lround(std::clamp(fraction, 0.0, 1.0) * (vertical ? src.height() : src.width()));
    const uint32_t ca = argb >> 24;
    for (int y = 0; y < src.height(); ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        auto* d = reinterpret_cast<uint32_t*>(dst.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const uint32_t sa = s[x] >> 24;
            const uint32_t a = std::min<uint32_t>(255, (d[x] >> 24) + sa);  // destination starts as the source
            // The source alpha is doubled, capped at 255, and averaged with the tint's alpha: 100
            // with a tint alpha of 255 gives (200 + 255) / 2 = 227.5, rounded to 228. This applies
            // outside the region too.
            const uint32_t alpha = static_cast<uint32_t>(std::lround((a + ca) / 2.0));
            const bool inRegion = (vertical ? y : x) < limit;
            // The tint colour replaces pixels whose alpha is below 130; more solid ones keep their
            // own colour.
            const uint32_t rgb = (inRegion && sa < 130) ? (argb & 0xFFFFFFu) : (s[x] & 0xFFFFFFu);
            d[x] = (alpha << 24) | rgb;
        }
    }
    return dst;
}

void SoftenColourKey(QImage& png, uint32_t argb) {
    png = png.convertToFormat(QImage::Format_ARGB32);
    // Neighbours are compared in this untouched copy, as png.scanLine detaches before writing.
    // Reading the picture being changed would count pixels already softened as different from the
    // key.
    const QImage src = png;
    for (int y = 0; y < src.height(); ++y) {
        auto* d = reinterpret_cast<uint32_t*>(png.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            if (reinterpret_cast<const uint32_t*>(src.constScanLine(y))[x] != argb) continue;
            int others = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < src.width() && ny < src.height() &&
                        reinterpret_cast<const uint32_t*>(src.constScanLine(ny))[nx] != argb)
                        ++others;
                }
            // Alpha grows by 25 for each neighbour that differs from the key: none gives 0, three
            // give 75 and all eight give 200. Positions outside the picture are not counted, so
            // key areas stay transparent along the border.
            d[x] = (static_cast<uint32_t>(std::min(200, 25 * others)) << 24) | (d[x] & 0xFFFFFFu);
        }
    }
}

QImage CreateGraphicForFile(const std::string& path, std::string* error) {
    const char* format = GraphicFormatOf(path);
    // An unknown extension gives a null image and leaves error unset; a message is stored only
    // when a known format fails to load.
    if (!format) return {};
    QImage image;
    if (!image.load(QString::fromStdString(path), format) && error) *error = "Can't read the picture " + path;
    return image;
}

// Alpha and green stay in place, so 0x80112233 becomes 0x80332211 and a second call restores it.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

// The extension runs from the last dot and is compared in upper case, so "a.b.Png" gives "PNG".
// The result is a string literal that callers need not free, or null when there is no known
// extension.
const char* GraphicFormatOf(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    // toupper needs a value in the unsigned char range; a plain char from a non-ASCII name could
    // be negative.
    for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (ext == ".JPG" || ext == ".JPEG") return "JPEG";
    if (ext == ".PNG") return "PNG";
    if (ext == ".TIFF" || ext == ".TIF") return "TIFF";
    if (ext == ".GIF") return "GIF";
    if (ext == ".BMP") return "BMP";
    return nullptr;
}

QImage CreateGraphicForStream(const std::string& name, const QByteArray& data, std::string* error) {
    const char* format = GraphicFormatOf(name);
    if (!format) return {};
    QImage image;
    if (!image.loadFromData(data, format) && error) *error = "Can't read the picture " + name;
    return image;
}

bool SaveGraphicToFile(const QImage& picture, const std::string& path) {
    const char* format = GraphicFormatOf(path);
    if (!format || picture.isNull()) return false;
    // JPEG and BMP keep no alpha: flatten onto white first.
    QImage out = picture;
    // The painter is confined to this block so that it has finished with the image before the
    // image is saved.
    if (std::string_view(format) == "JPEG" || std::string_view(format) == "BMP") {
        out = QImage(picture.size(), QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        p.drawImage(0, 0, picture);
    }
    try {
        // The old file is replaced only once the new one is complete.
        durable::Replacement tmp(path);
        // The format is passed explicitly, so the temporary path's extension does not matter. When
        // writing fails, this returns before Commit.
        if (!out.save(QString::fromStdString(tmp.Path().string()), format)) return false;
        std::error_code ec;
        return tmp.Commit(ec);
    } catch (const std::system_error&) {
        return false;
    }
}

bool SaveChartImage(const std::function<QImage()>& renderWithTitle,
                    const std::function<std::string(const std::string& filter, const std::string& defaultExt)>& choosePath) {
    const std::string path = choosePath(
        "Bitmap images (*.bmp)|*.bmp|JPEG images (*.jpg, *.jpeg)|*.jpg;*.jpeg|PNG images (*.png)|*.png|TIFF images "
        "(*.tif)|*.tif|GIF images "
        "(*.gif)|*.gif",
        ".bmp");
    if (path.empty()) return false;
    // Rendering starts only after a path has been chosen, so cancelling costs no drawing. The
    // extension in that path selects the format; false stands for a cancelled choice as well as a
    // failed save.
    return SaveGraphicToFile(renderWithTitle(), path);
}

}  // namespace bitmap32
}  // namespace qvx
