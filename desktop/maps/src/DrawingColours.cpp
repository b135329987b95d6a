// Colour scales: the rainbow of a fraction and the distinct colours of
// numbered objects.
#include "maps/MapDrawing.h"

#include "DrawingParts.h"

namespace qvx {
// Computes colours with red in the low byte, either along a continuous scale or as a repeatable
// series. RainbowColor blends linearly within six equal bands from purple to red. GetDistinctColor
// replays a fixed pseudo-random sequence from its start on each call and rejects candidates that
// are too bright or too close to earlier ones, so a number keeps its colour between calls.
inline namespace bitmap32 {

using namespace drawingparts;

uint32_t RainbowColor(double x) {
    if (x < 0 || x > 1) return 0;
    const double s = 6 * x;
    // The whole part picks the band and f is the position in it. For x = 0.5, s is 3, so band 3
    // with f = 0 gives pure green; x = 1 gives k = 6 and lands in the default, pure red.
    const int k = static_cast<int>(s);
    const double f = s - k;
    auto c = [](double v) { return static_cast<uint32_t>(std::lround(v)); };
    uint32_t r = 0, g = 0, b = 0;
    switch (k) {
        case 0:
            r = c((1 - f) * 128);
            g = 0;
            b = c((0.5 + f / 2) * 255);
            break;
        case 1:
            r = 0;
            g = c(f * 255);
            b = 255;
            break;
        case 2:
            r = 0;
            g = 255;
            b = c((1 - f) * 255);
            break;
        case 3:
            r = c(f * 255);
            g = 255;
            b = 0;
            break;
        case 4:
            r = 255;
            g = c((1 - f / 2) * 255);
            b = 0;
            break;
        case 5:
            r = 255;
            g = c((0.5 - f / 2) * 255);
            b = 0;
            break;
        default:
            r = 255;
            g = 0;
            b = 0;
            break;
    }
    return r | (g << 8) | (b << 16);
}

namespace {
// A private linear congruential generator, so that the distinct colours
// never disturb or depend on anybody else's random sequence.
class ColourRandom {
public:
    explicit ColourRandom(uint32_t seed) : state_(seed) {}
    uint32_t Below(uint32_t range) {
        state_ = state_ * 134775813u + 1u;
        // The high half of the 64-bit product scales the state to 0 .. range - 1: state 0x80000000
        // with range 10 gives 5.
        return static_cast<uint32_t>((static_cast<uint64_t>(state_) * range) >> 32);
    }

private:
    uint32_t state_;
};

double Brightness(uint32_t c) { return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3.0 / 255.0; }
double ColourDistance(uint32_t a, uint32_t b) {
    double s = 0;
    for (int sh : {0, 8, 16}) {
        // The cast makes the subtraction floating point; in unsigned arithmetic a negative
        // difference would wrap.
        const double d = (((a >> sh) & 0xFF) - static_cast<double>((b >> sh) & 0xFF)) / 255.0;
        s += d * d;
    }
    return std::sqrt(s);
}
}  // namespace

uint32_t GetDistinctColor(int n) {
    ColourRandom rnd(24351);
    std::vector<uint32_t> colours;
    // Each colour depends on those before it, so the series is rebuilt up to n. A negative n gives
    // the first colour.
    for (int i = 0; i <= std::max(n, 0); ++i) {
        uint32_t c = rnd.Below(0xFFFFFF);
        if (i > 0) {
            // If 100 candidates fail, the one drawn last is taken untested, which bounds the
            // search.
            for (int attempt = 0; attempt < 100; ++attempt) {
                bool ok = Brightness(c) < 0.7 && ColourDistance(c, colours.back()) > 0.5;
                for (size_t j = 0; ok && i >= 2 && j < colours.size(); ++j) ok = ColourDistance(c, colours[j]) > 0.1;
                if (ok) break;
                c = rnd.Below(0xFFFFFF);
            }
        }
        colours.push_back(c);
    }
    return colours.back();
}

}  // namespace bitmap32
}  // namespace qvx
