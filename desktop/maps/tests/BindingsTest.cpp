// The convex-volume and speech libraries through their run-time bindings,
// against qhull's own qconvex and espeak-ng's synthesised speech.
#include "maps/LibraryBindings.h"

#include "WavReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// Gives a full path inside the build tree; the loader refuses a bare library name, as
// FewFlatAndMissing checks.
std::string BinLibrary(const char* name) { return std::string(MZ_BINARY_DIR) + "/bin/" + name; }

// The process id in the name keeps test runs at the same time apart. Repeated calls return the
// same directory, since create_directories accepts one that exists.
fs::path TempDir() {
    fs::path d = fs::temp_directory_path() / ("maps_bindings_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

// If the shell can't be started the result is empty, and the exit status is not looked at, so
// callers judge success by the text.
std::string Run(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// qconvex FA: "Total volume: v" of points written in its input format.
double QconvexVolume(const std::vector<Vec3>& pts) {
    const fs::path in = TempDir() / "points.txt";
    {
        // The inner block closes the file, and so flushes it, before qconvex reads it.
        std::ofstream f(in);
        // 17 significant digits carry a double through text unchanged, so both sides compute from
        // the same points.
        f.precision(17);
        // The dimension, then the number of points, then one point a line.
        f << "3\n" << pts.size() << "\n";
        for (const Vec3& p : pts) f << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
    const std::string out = Run("qconvex FA < " + in.string() + " 2>&1");
    const auto at = out.find("Total volume:");
    // A volume can't be negative, so -1 marks a failed run and trips the caller's ASSERT_GT.
    if (at == std::string::npos) return -1;
    // "Total volume:" is 13 characters long; stod skips the blanks after it.
    return std::stod(out.substr(at + 13));
}

// Writes a 44-byte header and 16-bit PCM. The samples are interleaved, so 800 stereo frames are
// 1600 samples or 3200 bytes, and the RIFF size is 3236. Numbers are written in the machine's byte
// order, which must be little-endian, as WAV requires.
void WriteWav(const fs::path& path, const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels) {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

}  // namespace

TEST(ConvexVolume, BoxAndAgreementWithQconvex) {
    const std::string lib = BinLibrary("libconvex_library.so");
    // A 2 x 3 x 4 box placed at Earth-centred coordinates, corners plus inner points.
    const Vec3 o{2800000.5, 1200000.25, 5500000.75};
    // The offsets end in .5, .25 and .75, which doubles hold exactly even at this size. The
    // corners are therefore exact, and the tight tolerance on 24 tests the library and not
    // rounding of the input.
    std::vector<Vec3> box;
    for (double x : {0.0, 2.0})
        for (double y : {0.0, 3.0})
            for (double z : {0.0, 4.0}) box.push_back({o[0] + x, o[1] + y, o[2] + z});
    // These three points lie inside the box, so they must not change the hull or its volume.
    for (double t : {0.5, 1.0, 1.5}) box.push_back({o[0] + t, o[1] + t, o[2] + t});
    const TVolumeResult r = ComputeConvexVolume(box, lib);
    ASSERT_TRUE(r.Computed) << r.Message;
    EXPECT_NEAR(r.Volume, 24.0, 1e-9);
    EXPECT_EQ(r.Message, "24");

    // A fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937 gen(20261227);
    std::uniform_real_distribution<double> d(-50, 50);
    for (int set = 0; set < 4; ++set) {
        std::vector<Vec3> pts;
        // The sets have 30, 70, 110 and 150 points, spread unevenly over the axes: y spans half
        // the range of x, and z twice.
        for (int i = 0; i < 30 + set * 40; ++i) pts.push_back({d(gen), d(gen) * 0.5, d(gen) * 2});
        const double ref = QconvexVolume(pts);
        ASSERT_GT(ref, 0) << "qconvex (qhull-bin) not usable";
        const TVolumeResult v = ComputeConvexVolume(pts, lib);
        ASSERT_TRUE(v.Computed);
        EXPECT_NEAR(v.Volume, ref, ref * 1e-6) << set;  // qconvex prints 6-7 digits
    }
}

TEST(ConvexVolume, FewFlatAndMissing) {
    const std::string lib = BinLibrary("libconvex_library.so");
    struct Case {
        std::vector<Vec3> pts;
        bool computed;
        std::string message;
    } cases[] = {
        {{}, false, "Need more points"},
        {{{0, 0, 0}, {1, 0, 0}}, false, "Need more points"},
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true, "0"},                        // three points: no volume
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 0}}, true, "0"},  // coplanar
        {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, true, "0"},             // one place
    };
    for (const Case& c : cases) {
        const TVolumeResult r = ComputeConvexVolume(c.pts, lib);
        EXPECT_EQ(r.Computed, c.computed);
        EXPECT_EQ(r.Message, c.message);
    }
    // A proper tetrahedron with a volume of 1/6, so a refusal below comes from the library and not
    // from the points.
    const std::vector<Vec3> four{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // A missing library, a library without the export and a relative path are never called.
    const TVolumeResult missing = ComputeConvexVolume(four, (TempDir() / "libconvex_library.so").string());
    EXPECT_FALSE(missing.Computed);
    EXPECT_NE(missing.Message.find("Can't load"), std::string::npos);
    // This library exists for another purpose; the message has to name the function that was not
    // found in it.
    const TVolumeResult noExport = ComputeConvexVolume(four, BinLibrary("libRecognizeSound.so"));
    EXPECT_FALSE(noExport.Computed);
    EXPECT_NE(noExport.Message.find("CountVolumeOfConvex"), std::string::npos);
    // The system loader would search its own directories for a bare name, so the binding must
    // refuse it before loading.
    EXPECT_FALSE(LoadConvexLibrary("libconvex_library.so"));
    EXPECT_EQ(ConvexFunction(), nullptr);
    EXPECT_NE(ConvexLibraryError().find("not absolute"), std::string::npos);
    FreeConvexLibrary();
}

TEST(Speech, WavDecodingToSixteenKilohertzMono) {
    // 8 kHz stereo doubles in length; 16 kHz mono stays; 48 kHz thirds.
    struct Case {
        uint32_t rate;
        uint16_t channels;
        size_t frames, expect;
    } cases[] = {{8000, 2, 800, 1600}, {16000, 1, 1000, 1000}, {48000, 1, 4800, 1600}};
    for (const Case& c : cases) {
        // A constant signal keeps its level through mixing and resampling, so the middle sample
        // must still be about 1000; the tolerance of 1 allows for rounding.
        std::vector<int16_t> s(c.frames * c.channels, 1000);
        const fs::path p = TempDir() / "tone.wav";
        WriteWav(p, s, c.rate, c.channels);
        std::vector<int16_t> out;
        std::string error;
        ASSERT_TRUE(wav::ReadMono16k(p.string(), out, error)) << error;
        EXPECT_EQ(out.size(), c.expect);
        EXPECT_NEAR(out[out.size() / 2], 1000, 1);
    }
    const std::string bad[] = {"", "RIFF", "RIFF\x10\0\0\0WAVEjunk",
                               std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x55\0\x01\0", 24)};
    // Rejected input must also explain itself. The last entry stops inside its format chunk, and
    // its format tag differs from the 1 that WriteWav writes.
    for (const std::string& b : bad) {
        std::vector<int16_t> out;
        std::string error;
        EXPECT_FALSE(wav::DecodeMono16k(reinterpret_cast<const uint8_t*>(b.data()), b.size(), out, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Speech, SpokenWordsSilenceAndOtherLocales) {
    const std::string lib = BinLibrary("libRecognizeSound.so");
    if (!fs::exists(lib)) GTEST_SKIP() << "pocketsphinx not installed";
    const fs::path dir = TempDir();
    const fs::path spoken = dir / "spoken.wav";
    ASSERT_EQ(std::system(("espeak-ng -v en-us -w " + spoken.string() + " 'one two three' 2>/dev/null").c_str()), 0)
        << "espeak-ng missing";
    const std::u16string text = RecognizeSpeech(spoken.u16string(), u"en-US", lib);
    const std::string t(text.begin(), text.end());
    // One recognised word is enough, since the exact wording of synthesised speech depends on the
    // recogniser's model.
    EXPECT_TRUE(t.find("one") != std::string::npos || t.find("two") != std::string::npos || t.find("three") != std::string::npos)
        << t;

    const fs::path quiet = dir / "quiet.wav";
    // Two seconds of silence at 16 kHz: a valid file with nothing to recognise.
    WriteWav(quiet, std::vector<int16_t>(16000 * 2, 0), 16000, 1);
    EXPECT_EQ(RecognizeSpeech(quiet.u16string(), u"en-US", lib), u"");
    // The recording that gave words for en-US gives none here, so the locale alone makes the
    // difference.
    EXPECT_EQ(RecognizeSpeech(spoken.u16string(), u"ru-RU", lib), u"");
    const fs::path notWav = dir / "note.mp3";
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read.
    std::ofstream(notWav) << "ID3 not a wave";
    EXPECT_EQ(RecognizeSpeech(notWav.u16string(), u"en-US", lib), u"");
    // A missing library recognises nothing, silently.
    EXPECT_EQ(RecognizeSpeech(spoken.u16string(), u"en-US", (dir / "libRecognizeSound.so").string()), u"");

    // Ids without a locale give an empty name: 3082 maps to es-ES, but 1034 and 0 map to nothing.
    struct L {
        int id;
        std::u16string name;
    } locales[] = {{1033, u"en-US"}, {1049, u"ru-RU"}, {3082, u"es-ES"}, {2052, u"zh-CN"}, {1034, u""}, {0, u""}};
    for (const L& l : locales) EXPECT_EQ(SpeechLocaleOfLanguage(l.id), l.name) << l.id;
}
