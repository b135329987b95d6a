/*
 * Turns the bytes of a RIFF WAVE file into 16 kHz mono 16-bit samples. The file reader loads
 * everything into memory and hands it to the decoder, which walks the chunks, checks the format,
 * averages the channels into doubles and resamples them. Format checks come before any sample is
 * read, because the sample conversion relies on them for its byte widths. Failures return false
 * with a reason in the error text.
 */
#include "WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qvx::wav {
namespace {

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
constexpr uint32_t kTargetRate = 16000;
constexpr size_t kMaxSamples = 16000u * 60u * 30u;  // half an hour of voice note

// Scales one sample to about -1..1. Float reads four bytes, so the caller must have checked for 32
// bits; a NaN or infinity becomes 0 so it cannot spread through the filter sums.
double Sample(const uint8_t* p, uint16_t format, uint16_t bits) {
    if (format == kFloat) {
        float f;
        std::memcpy(&f, p, 4);
        return std::isfinite(f) ? std::clamp(static_cast<double>(f), -1.0, 1.0) : 0.0;
    }
    switch (bits) {
        case 8:
            return (p[0] - 128) / 128.0;
        case 16:
            return static_cast<int16_t>(U16(p)) / 32768.0;
        case 24:
            // The three bytes fill the top of the word so that their sign bit lands in bit 31:
            // bytes 00 00 80 give 0x80000000, which is -1.0.
            return static_cast<int32_t>(static_cast<uint32_t>(p[0] << 8 | p[1] << 16 | static_cast<uint32_t>(p[2]) << 24)) /
                   2147483648.0;
        default:
            return static_cast<int32_t>(U32(p)) / 2147483648.0;
    }
}

}  // namespace

bool DecodeMono16k(const uint8_t* data, size_t size, std::vector<int16_t>& out, std::string& error) {
    out.clear();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    for (size_t pos = 12; pos + 8 <= size;) {
        const uint32_t len = U32(data + pos + 4);
        const uint8_t* body = data + pos + 8;
        const size_t avail = std::min<size_t>(len, size - pos - 8);
        if (std::memcmp(data + pos, "fmt ", 4) == 0 && avail >= 16) {
            format = U16(body);
            channels = U16(body + 2);
            rate = U32(body + 4);
            bits = U16(body + 14);
            // The extensible format keeps the real format code in the first two bytes of its
            // SubFormat GUID, at offset 24.
            if (format == kExtensible && avail >= 26) format = U16(body + 24);
        } else if (std::memcmp(data + pos, "data", 4) == 0) {
            samples = body;
            sampleBytes = avail;  // a truncated last chunk keeps what is there
        }
        // Chunks are padded to an even length that len does not count: a len of 5 advances 8 + 5 +
        // 1 = 14 bytes.
        const size_t step = 8 + static_cast<size_t>(len) + (len & 1u);
        if (step > size - pos) break;
        pos += step;
    }
    const bool knownBits =
        (format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) || (format == kFloat && bits == 32);
    if (!knownBits || channels == 0 || channels > 16 || rate < 1000 || rate > 384000) {
        error = "unsupported WAVE encoding";
        return false;
    }
    if (!samples) {
        error = "WAVE file without data";
        return false;
    }
    const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8u);
    // Integer division drops an incomplete last frame: 10 bytes of 16-bit stereo hold 2 frames.
    const size_t frames = sampleBytes / frameBytes;
    std::vector<double> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        double s = 0;
        for (uint16_t c = 0; c < channels; ++c) s += Sample(samples + f * frameBytes + c * (bits / 8u), format, bits);
        mono[f] = s / channels;
    }
    // Windowed-sinc resampling, low-passed below the lower Nyquist frequency
    // so that higher rates do not fold noise into the voice band.
    const double ratio = static_cast<double>(rate) / kTargetRate;
    const size_t n = std::min(kMaxSamples, static_cast<size_t>(static_cast<double>(frames) / ratio));
    const double cutoff = 0.95 * std::min(1.0, 1.0 / ratio);  // in cycles per input sample x 2
    // The filter widens as the cutoff falls: 48000 Hz gives ratio 3, cutoff about 0.317 and half
    // 26, while 8000 Hz gives cutoff 0.95 and half 9.
    const int half = static_cast<int>(std::ceil(8.0 / cutoff));
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) * ratio;
        const long centre = static_cast<long>(std::floor(t));
        double acc = 0, norm = 0;
        for (long k = centre - half + 1; k <= centre + half; ++k) {
            if (k < 0 || k >= static_cast<long>(frames)) continue;
            const double x = t - static_cast<double>(k);
            const double arg = M_PI * x * cutoff;
            const double sinc = std::fabs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
            const double window = 0.5 + 0.5 * std::cos(M_PI * x / half);
            const double w = sinc * window;
            acc += w * mono[static_cast<size_t>(k)];
            norm += w;
        }
        // Dividing by the weights actually used keeps the level steady at both ends, where taps
        // outside the recording are skipped.
        const double v = norm != 0 ? acc / norm : 0.0;
        out[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    return true;
}

bool ReadMono16k(const std::string& path, std::vector<int16_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeMono16k(bytes.data(), bytes.size(), out, error);
}

}  // namespace qvx::wav
