// The three readers of legacy RTCM 3 observations (the desktop's import,
// its NTRIP recording and mzrtk) give the same epochs from the same bytes:
// real streams in the orders receivers and converters send them, against
// the epochs Debian's convbin reads from them.
#include "StreamDecode.h"

#include "EngineModel.h"
#include "gnss/Epoch.h"
#include "gnss/TimeScales.h"
#include "gnss/files/RtcmBits.h"
#include "rawfiles/RtcmParser.h"
#include "receivers/NtripClient.h"

#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace qvx;

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as no bytes; for testglo that shows as a failure at the
// asserted count of 186 epochs.
Bytes Read(const std::string& name) {
    std::ifstream f(std::string(MZ_TESTDATA_DIR) + "/rtcm3/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The checked frames of a stream, in order.
std::vector<Bytes> Frames(const Bytes& b) {
    std::vector<Bytes> out;
    for (size_t at = 0; at < b.size();) {
        bool incomplete = false;
        const size_t n = rtcm::FrameAt(b.data() + at, b.size() - at, incomplete);
        // A length of 0 covers garbage as well as a frame cut off at the end. Both are stepped
        // over one byte at a time, so the search finds the next frame wherever it starts, and a
        // truncated last frame is dropped.
        if (n == 0) {
            ++at;
            continue;
        }
        out.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return out;
}

// The message number is the first 12 bits behind the three-byte frame header: bytes 0x3E 0xC0 give
// 0x3E0 | 0xC = 1004. The frame must be a checked one, which has at least six bytes, so index 4
// exists.
int Number(const Bytes& frame) { return (frame[3] << 4) | (frame[4] >> 4); }

Bytes Join(const std::vector<Bytes>& frames) {
    Bytes out;
    for (const Bytes& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

// An epoch as "seconds after the start: GPS and GLONASS satellites".
std::string Sig(gnss::models::GpsTime t, gnss::models::GpsTime start, int gps, int glonass) {
    // Eight GPS and six GLONASS satellites five seconds after the start give "5:g8r6". The test
    // cuts this text at ':' and 'r' to make its GLONASS-only reference, so the two must change
    // together.
    return std::to_string((t - start) / gnss::models::kTicksPerSecond) + ":g" + std::to_string(gps) + "r" +
           std::to_string(glonass);
}

std::vector<std::string> Desktop(const Bytes& bytes, gnss::models::GpsTime start) {
    std::vector<std::string> out;
    TQVX_Epoch epoch(nullptr, nullptr, true);
    RFileInfo info;
    info.FileName = info.ShortName = "stream.rtcm3";
    TQVX_RTCM_Parser parser(2, nullptr, nullptr, &epoch, info, start);
    parser.OnEpoch = [&](TQVX_CustomEpoch& e) {
        int gps = 0, glonass = 0;
        for (int i = 0; i < e.SlotCount(); ++i) {
            // Slots of other systems count for neither number.
            gps += e.Slot(i).System == 1;
            glonass += e.Slot(i).System == 2;
        }
        out.push_back(Sig(e.GPSTime, start, gps, glonass));
    };
    for (size_t at = 0; at < bytes.size();) {
        // A piece is never larger than the room the parser reports. The loop advances only while
        // that room is above zero, so it relies on AddData using up what it was given.
        const int n = std::min<int>({4096, parser.FreeSpace(), static_cast<int>(bytes.size() - at)});
        parser.AddData(bytes.data() + at, n);
        at += static_cast<size_t>(n);
    }
    std::vector<int32_t> ids;
    // Finish runs before out is returned, so an epoch handed on only at the stream's end is still
    // counted.
    parser.Finish(ids);
    return out;
}

std::vector<std::string> Ntrip(const Bytes& bytes, gnss::models::GpsTime start) {
    std::vector<std::string> out;
    RNTRIPSourceData entry;
    entry.Mountpoint = "M";
    entry.NavSys = 2;
    TQVX_RTCM_Buffer buffer(entry, start);
    buffer.OnDecoded = [&](RStreamMessage&& m) {
        if (!m.StoreEpoch) return;
        int gps = 0;
        // Numbers above 32 in the GPS block are not GPS satellites and would spoil the comparison
        // with convbin's G lines.
        for (int i = 0; i < m.Gps.Count; ++i) gps += m.Gps.Sats[static_cast<size_t>(i)].Id <= 32;
        // The time comes from the GPS block even when the stream has no GPS messages, so that case
        // passes only if the field holds the instant of a GLONASS-only epoch too.
        out.push_back(Sig(m.Gps.Time, start, gps, m.Glonass.Count));
    };
    // Pieces of 1024 bytes take no notice of frame borders, so frames split across two writes are
    // exercised as well.
    for (size_t at = 0; at < bytes.size(); at += 1024)
        buffer.Write(bytes.data() + at, static_cast<int>(std::min<size_t>(1024, bytes.size() - at)));
    buffer.Finish();
    return out;
}

std::vector<std::string> Mzrtk(const Bytes& bytes, gnss::models::GpsTime start) {
    std::vector<std::string> out;
    // Legacy messages carry only a time of week or of day; the start supplies the date they are
    // resolved near.
    const double seconds = static_cast<double>(start) / gnss::models::kTicksPerSecond;
    const mzrtk::DecodedStream d =
        mzrtk::DecodeStream(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), seconds);
    for (const mzb::ObsEpoch& e : d.Obs.Epochs) {
        int gps = 0, glonass = 0;
        for (const mzb::SatObs& s : e.Sats) {
            gps += mzb::detail::SystemOf(s.Prn) == 1;
            glonass += mzb::detail::SystemOf(s.Prn) == 2;
        }
        // The epoch's time is a double in seconds. Rounding, not truncating, keeps it from falling
        // one tick short and being printed as the second before.
        out.push_back(Sig(std::llround(e.Time * gnss::models::kTicksPerSecond), start, gps, glonass));
    }
    return out;
}

// The epochs convbin writes of a stream (-tr: its date), GPS and GLONASS
// satellites counted as above; empty when convbin is missing.
std::vector<std::string> Convbin(const Bytes& bytes, const std::string& tr, gnss::models::GpsTime start) {
    mztest::IsolatedFolder dir("legacypaths-");
    const std::string in = (dir.Path() / "in.rtcm3").string(), obs = (dir.Path() / "out.obs").string();
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string cmd = "convbin -r rtcm3 -tr " + tr + " -v 3.03 -o '" + obs + "' '" + in + "' >/dev/null 2>&1";
    // A failed run also returns no epochs, which the test's check for an empty expectation
    // reports.
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream f(obs);
    std::vector<std::string> out;
    std::string line;
    gnss::models::GpsTime t = 0;
    int gps = 0, glonass = 0;
    bool body = false, open = false;
    // An epoch is complete only when the next header or the end of the file is reached, hence the
    // further call after the loop. Before the first header open is false, so no empty epoch is
    // written.
    const auto close = [&] {
        if (open) out.push_back(Sig(t, start, gps, glonass));
    };
    while (std::getline(f, line)) {
        if (!body) {
            body = line.find("END OF HEADER") != std::string::npos;
            continue;
        }
        if (line.rfind("> ", 0) == 0) {
            close();
            // RINEX 3 epoch lines have fixed columns: in "> 2009 12 18 23 10  0.0000000" the year
            // starts at 2, the minute at 16 and the seconds fill the 11 characters from 18.
            t = EncodeGpsTime(std::stoi(line.substr(2, 4)), std::stoi(line.substr(7, 2)), std::stoi(line.substr(10, 2)),
                              std::stoi(line.substr(13, 2)), std::stoi(line.substr(16, 2)), std::stod(line.substr(18, 11)));
            gps = glonass = 0;
            open = true;
        } else {
            gps += line[0] == 'G';
            glonass += line[0] == 'R';
        }
    }
    close();
    return out;
}

bool HaveConvbin() { return std::system("command -v convbin >/dev/null 2>&1") == 0; }

}  // namespace

TEST(LegacyEpochPaths, SameEpochsFromTheSameBytes) {
    if (!HaveConvbin()) GTEST_SKIP() << "convbin (rtklib) is not installed: scripts/deps";
    const std::vector<Bytes> testglo = Frames(Read("testglo.rtcm3"));
    // the 0759 hour as 1004 and empty 1012 (str2str), behind its MSM stream's 1005
    std::vector<Bytes> legacy0759 = Frames(Read("0759_0920_legacy.rtcm3"));
    for (const Bytes& f : Frames(Read("07590920_msm7.rtcm3")))
        if (Number(f) == 1005) {
            // Only the first 1005 is taken. The insertion changes legacy0759, not the list being
            // walked, so the loop's iterators stay valid.
            legacy0759.insert(legacy0759.begin(), f);
            break;
        }
    std::vector<Bytes> gloOnly, gloFirst;
    for (const Bytes& f : testglo)
        if (Number(f) != 1004) gloOnly.push_back(f);
    // each 1012 sent before the 1004 of its instant
    gloFirst = testglo;
    // Both the swap and the extra step belong to the if. The step passes over the 1004 just moved
    // back; without it, 1004 1012 1012 would carry the 1004 on behind the second 1012. Writing i +
    // 1 < size also keeps an empty list from underflowing.
    for (size_t i = 0; i + 1 < gloFirst.size(); ++i)
        if (Number(gloFirst[i]) == 1004 && Number(gloFirst[i + 1]) == 1012) std::swap(gloFirst[i], gloFirst[i + 1]), ++i;

    const gnss::models::GpsTime glo = EncodeGpsTime(2009, 12, 18, 23, 10, 0);
    const gnss::models::GpsTime hour = EncodeGpsTime(2005, 4, 2, 1, 0, 0);
    const std::vector<std::string> reference = Convbin(Join(testglo), "2009/12/18 23:00:00", glo);
    // The fixed count stops the test if convbin reads less of the recording than expected, since
    // every testglo case is measured against this list.
    ASSERT_EQ(reference.size(), 186u);
    std::vector<std::string> gloReference;
    // "5:g8r6" becomes "5:g0r6": the same instants and GLONASS counts, with GPS set to none.
    for (const std::string& s : reference) gloReference.push_back(s.substr(0, s.find(':')) + ":g0" + s.substr(s.find('r')));
    struct Case {
        const char* what;
        Bytes bytes;
        gnss::models::GpsTime start;
        std::vector<std::string> expected;
    };
    // The reordered stream is held to convbin's reading of the recorded order, so the order of
    // messages within an instant must not change the result.
    const Case cases[] = {
        // 1004 with the flag set, 1012 of the same instant clearing it
        {"testglo as recorded", Join(testglo), glo, reference},
        // the old import wrote no epoch of GLONASS alone
        {"testglo without its GPS messages", Join(gloOnly), glo, gloReference},
        // mzrtk took the 1012 for a whole epoch and lost the GPS behind it
        {"testglo with GLONASS sent first", Join(gloFirst), glo, reference},
        // the NTRIP recording waited for a GLONASS block of the GPS instant and stored none
        {"0759 hour from str2str", Join(legacy0759), hour, Convbin(Join(legacy0759), "2005/04/02 00:00:00", hour)},
    };
    for (const Case& c : cases) {
        // Without this, a reader that gives nothing would match an empty reference and pass.
        ASSERT_FALSE(c.expected.empty()) << c.what;
        EXPECT_EQ(Desktop(c.bytes, c.start), c.expected) << c.what;
        EXPECT_EQ(Ntrip(c.bytes, c.start), c.expected) << c.what;
        EXPECT_EQ(Mzrtk(c.bytes, c.start), c.expected) << c.what;
    }
}
