// Record sets sent as RTCM 3 streams: station 0759 (RINEX 2.10, GPS L1 C1
// L2 P2, with its navigation) and the first hour of the IGS station CEBR
// (RINEX 3.03: GPS, GLONASS, Galileo, BeiDou, SBAS) written as MSM7 and MSM4
// and read back equal to the record set to the message's resolution; convbin
// reads the written stream as our reader does; station and ephemeris
// messages at their intervals.
#include "mztest/RinexTables.h"
#include "RinexToQrl.h"
#include "RinexWriterTestSupport.h"

#include "gnss/EphemerisStore.h"
#include "gnss/TimeScales.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmEphemeris.h"
#include "gnss/files/RtcmStation.h"
#include "rawfiles/GlonassRecords.h"
#include "rawfiles/NativeLogReader.h"
#include "rawfiles/PhaseOffsets.h"
#include "rawfiles/RinexNavReader.h"
#include "rawfiles/RtcmStreamReader.h"
#include "rawfiles/RtcmWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace qvx;
using namespace rinexwriter;
namespace fs = std::filesystem;

namespace {

bool HaveConvbin() { return std::system("command -v convbin >/dev/null 2>&1") == 0; }

// CEBR's first hour (120 epochs at 30 s) as plain RINEX 3.03: gzip -d and
// our crx2rnx, the body cut after 00:59:30.
std::string CebrFirstHour(GnssTestDb& db) {
    const fs::path dir = db.File("cebr");
    fs::create_directories(dir);
    const std::string name = "CEBR00ESP_R_20182000000_01D_30S_MO.crx.gz";
    fs::copy_file(gnsstest::TestData("rinex/" + name), dir / name);
    EXPECT_EQ(RunTool("gzip", {"-d", name}, dir.string()), 0);
    EXPECT_EQ(RunTool(std::string(MZ_TOOL_DIR) + "/crx2rnx", {"CEBR00ESP_R_20182000000_01D_30S_MO.crx"}, dir.string()), 0);
    std::ifstream in(dir / "CEBR00ESP_R_20182000000_01D_30S_MO.rnx");
    const std::string out = (dir / "CEBR2000.18o").string();
    std::ofstream o(out);
    std::string l;
    while (std::getline(in, l)) {
        if (l.rfind("> 2018 07 19 01 00", 0) == 0) break;
        o << l << "\n";
    }
    return out;
}

struct Obs {
    double v = 0;
    int lli = 0;
    int q = 0;
};
// time → satellite → item → value
using Slots = std::map<gnss::models::GpsTime, std::map<int, std::map<int, Obs>>>;

// The GLONASS channels of a file's observations into its slots, as the
// writers put them where no ephemeris gives one.
void PutFileChannels(GnssTestDb& db, TQVX_CustomEpoch& e, std::map<int32_t, std::map<gnss::models::SatNumber, int>>& files) {
    auto f = files.find(e.FileID);
    if (f == files.end()) f = files.emplace(e.FileID, LoadGlonassChannels(*db.project, e.FileID)).first;
    for (int i = 0; i < e.SlotCount(); ++i) {
        ObsSlotRecord& s = e.Slot(i);
        const auto k = f->second.find(static_cast<gnss::models::SatNumber>(s.Sat));
        if (gnss::SatSystemOf(s.System) == gnss::SatSystem::Glonass && k != f->second.end())
            s.GlonassK = static_cast<int8_t>(k->second);
    }
}

// Each epoch of the rows `where` picks, as a writer reads it: the
// navigation of its time selected, the file's GLONASS channels in its slots
// where no ephemeris gives one, and `phases` begun on it.
template <class Fn>
void ForEachWriterEpoch(GnssTestDb& db, const std::string& where, const std::vector<dao::Variant>& args, Fn&& fn) {
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.Init();
    e.SetRecordset(db.project->OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON "
                                                  "e.EpochID = s.EpochID WHERE " +
                                                      where + " ORDER BY e.GPSTime, s.SatNum",
                                                  args),
                   true);
    TQVX_MeasuredPhases phases(db.project.get());
    auto* store = dynamic_cast<TQVX_EphemArray*>(e.Ephemerides());
    bool loaded = false;
    std::map<int32_t, std::map<gnss::models::SatNumber, int>> channels;
    while (!e.Read()) {
        if (store && !loaded) {
            store->Load(e.GPSTime - 7200 * gnss::models::kTicksPerSecond, e.GPSTime + 86400 * gnss::models::kTicksPerSecond);
            loaded = true;
        }
        if (store) store->SelectTime(e.GPSTime);
        PutFileChannels(db, e, channels);
        phases.Begin(e);
        fn(e, phases);
    }
}

// The slots' values, a phase in cycles as measured (as the writers read it),
// GLONASS too: by its ephemeris, else the channel the file gave.
Slots ReadSlots(GnssTestDb& db, const std::string& where, const std::vector<dao::Variant>& args) {
    Slots out;
    ForEachWriterEpoch(db, where, args, [&](TQVX_Epoch& e, TQVX_MeasuredPhases& phases) {
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            for (int item = 1; item <= 18; ++item)
                if ((s.Present >> item) & 1u) {
                    const ObsItemValue& v = s.Items[static_cast<size_t>(item - 1)];
                    const double value = gnss::models::ItemKind(item) == 2 ? phases.Cycles(e, i, item) : v.value;
                    out[e.GPSTime][static_cast<int>(s.Sat)][item] = {value, v.lossOfLock & 3,
                                                                     gnss::models::ItemKind(item) == 1 ? v.quality : 0};
                }
        }
    });
    return out;
}

// The stream of a record set into a file.
std::string WriteStream(GnssTestDb& db, int32_t rec, int type, const std::string& name,
                        TQVX_RtcmRecordsetStream** keep = nullptr) {
    RtcmStreamSettings s;
    s.MsmType = type;
    s.StationId = 759;
    TQVX_RtcmRecordsetStream w(db.project.get(), db.param.get(), rec, s);
    const std::string path = db.File(name);
    w.WriteFile(path);
    (void)keep;
    return path;
}

// A native log imported into a fresh project, its epochs unpositioned;
// returns the first file id it made.
int32_t ImportLog(GnssTestDb& db, const std::string& path, const std::string& name) {
    RFileInfo info;
    info.FileName = path;
    info.ShortName = name;
    TQVX_QRL_Reader reader(info, db.param.get(), db.project.get());
    reader.Init();
    reader.ComputePositions = false;
    reader.SetLogSink([](const std::string&) {});
    reader.Import();
    return reader.FileIds().empty() ? 0 : reader.FileIds()[0];
}

// A stream file imported into a fresh project; returns its file id.
int32_t ImportStream(GnssTestDb& db, const std::string& path, gnss::models::GpsTime fileTime) {
    RFileInfo info;
    info.FileName = path;
    info.ShortName = fs::path(path).filename().string();
    info.Size = static_cast<int64_t>(fs::file_size(path));
    info.FileTime = gnss::models::GpsTimeToDateTime(fileTime);
    TQVX_QRL_RTCM_StreamReader reader(info, db.project.get(), db.param.get());
    reader.Init();
    return reader.ImportFile();
}

struct Tolerance {
    double code, phase;
};

// The read-back slots equal the record set's: every satellite, item and
// value, a phase (as measured) up to whole cycles that stay the same while
// the lock holds (the stream moves a phase by whole cycles to its
// satellite's range, as a receiver does), the
// loss of lock on phases equal but at a signal's first observation (a
// stream starts every lock there), the signal strength equal.
// Items a stream cannot carry: notSent(sat, item).
using NotSent = std::function<bool(int sat, int item)>;

void ExpectSameSlots(const Slots& original, const Slots& back, Tolerance tol, const std::string& what,
                     const NotSent& notSent = {}) {
    ASSERT_EQ(back.size(), original.size()) << what;
    int failures = 0, compared = 0;
    std::set<std::pair<int, int>> seen;
    std::map<std::pair<int, int>, double> cycles;  // the whole cycles of each phase track
    for (const auto& [t, sats] : original) {
        auto e = back.find(t);
        ASSERT_NE(e, back.end()) << what << " epoch " << t;
        for (const auto& [sat, items] : sats) {
            auto s = e->second.find(sat);
            if (s == e->second.end()) {
                ADD_FAILURE() << what << " " << gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat))
                              << " missing at " << t;
                if (++failures > 20) return;
                continue;
            }
            size_t expected = items.size();
            for (const auto& [item, v] : items) {
                auto b = s->second.find(item);
                if (notSent && notSent(sat, item)) {
                    EXPECT_EQ(b, s->second.end());
                    --expected;
                    continue;
                }
                const bool first = seen.insert({sat, item}).second;
                bool ok = b != s->second.end();
                if (ok) {
                    double d = std::fabs(b->second.v - v.v);
                    if (gnss::models::ItemKind(item) == 2) {
                        // phases in cycles, the tolerance in metres of the band's nominal carrier
                        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
                        const double lambda = gnss::models::CarrierWavelength(system, item, 0);
                        const double k = std::nearbyint(b->second.v - v.v);
                        auto [track, fresh] = cycles.emplace(std::pair{sat, item}, k);
                        if (v.lli & 1) track->second = k;  // a new lock, new cycles
                        ok = track->second == k;
                        d = std::fabs(b->second.v - v.v - k) * (lambda > 0 ? lambda : 1);
                    }
                    ok = ok && (gnss::models::ItemKind(item) == 1   ? d <= tol.code
                                : gnss::models::ItemKind(item) == 2 ? d <= tol.phase
                                                                    : d <= 0.0005 * std::fabs(v.v) + 0.001);
                    if (gnss::models::ItemKind(item) == 2 && !first) ok = ok && b->second.lli == v.lli;
                    if (gnss::models::ItemKind(item) == 1) ok = ok && b->second.q == v.q;
                }
                if (!ok) {
                    ADD_FAILURE() << what << " " << gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat))
                                  << " item " << item << " at " << GpsTimeToStr(gnss::models::tsGPS, t) << ": "
                                  << (b == s->second.end() ? NAN : b->second.v) << " lli "
                                  << (b == s->second.end() ? -1 : b->second.lli) << ", record set " << v.v << " lli " << v.lli;
                    if (++failures > 20) return;
                }
                ++compared;
            }
            if (s->second.size() != expected) {
                ADD_FAILURE() << what << " " << gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat))
                              << " holds " << s->second.size() << " items, the record set " << items.size();
                if (++failures > 20) return;
            }
        }
        if (e->second.size() != sats.size()) ADD_FAILURE() << what << " satellites at " << t;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace

// 0759 (RINEX 2.10 of a Trimble 5700, 120 epochs at 30 s, with its GPS
// navigation file) as MSM7 and MSM4 with 1005, 1033 and 1019, read back.
// MSM7 sends codes to 2^-29 ms (0.56 mm) and phases to 2^-31 ms (0.14 mm),
// MSM4 codes to 2^-24 ms (18 mm) and phases to 2^-29 ms; the project keeps
// codes to 0.1 mm.
TEST(RtcmWriter, StationRecordSetRoundTrip) {
    GnssTestDb db;
    const int32_t rec = ImportRecordset(db, gnsstest::TestData("rinex/07590920.05o"), gnsstest::TestData("rinex/07590920.05n"));
    const Slots original = ReadSlots(db, "e.RecID = ?", {rec});
    ASSERT_EQ(original.size(), 120u);
    struct Case {
        int type;
        Tolerance tol;
    } cases[] = {{7, {0.0008, 0.0003}}, {4, {0.0095, 0.0004}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string path = WriteStream(db, rec, c.type, "0759_" + std::to_string(c.type) + ".rtcm3");
        GnssTestDb back;
        const int32_t id = ImportStream(back, path, EncodeGpsTime(2005, 4, 3, 0, 0, 0));
        ASSERT_NE(id, 0);
        ExpectSameSlots(original, ReadSlots(back, "e.FileID = ?", {id}), c.tol, "MSM" + std::to_string(c.type));
        // the station, receiver and antenna as 1005 and 1033 carried them
        TQVX_FileHeader h(back.project.get(), back.param.get());
        ASSERT_TRUE(h.LoadByFileID(id));
        EXPECT_NEAR(h.ApproxX, -3976219.5082, 1e-4);
        EXPECT_NEAR(h.ApproxZ, 3652512.9849, 1e-4);
        EXPECT_EQ(h.Receiver.ReceiverType, "TRIMBLE 5700");
        EXPECT_EQ(h.Receiver.ReceiverFirmwareVersion, "1.24");
        // the navigation file's records of the observed satellites, each once
        dao::Variant sent, kept;
        db.project->QueryValueBound("SELECT Count(*) FROM Navigations", {}, 0, kept);
        back.project->QueryValueBound("SELECT Count(*) FROM Navigations", {}, 0, sent);
        EXPECT_GT(sent.AsInt32(), 10);
        EXPECT_LE(sent.AsInt32(), kept.AsInt32());
    }
}

// CEBR's first hour (GPS C1C C1W C2W C2L C5Q, GLONASS, Galileo C1C C5Q C7Q
// C8Q, BeiDou C2I C7I, SBAS) as MSM7, read back band by band under the
// signals the file was read with.
TEST(RtcmWriter, MultiSystemRecordSetRoundTrip) {
    GnssTestDb db;
    const int32_t rec = ImportRecordset(db, CebrFirstHour(db));
    const Slots original = ReadSlots(db, "e.RecID = ?", {rec});
    ASSERT_EQ(original.size(), 120u);
    const std::string path = WriteStream(db, rec, 7, "cebr.rtcm3");
    GnssTestDb back;
    const int32_t id = ImportStream(back, path, EncodeGpsTime(2018, 7, 19, 12, 0, 0));
    ASSERT_NE(id, 0);
    // Not sent: GLONASS L3 (MSM has no signal of it). No navigation file of
    // CEBR's day: the header's GLONASS SLOT / FRQ # gives each satellite's
    // carrier, so its phases go in cycles and its Doppler as range rate.
    const NotSent glonass = [](int sat, int item) {
        return gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)) == 2 &&
               gnss::models::ItemBand(item) == 5;
    };
    ExpectSameSlots(original, ReadSlots(back, "e.FileID = ?", {id}), {0.0008, 0.0003}, "CEBR MSM7", glonass);
    // the channels the stream sends are the header's
    std::map<gnss::models::SatNumber, int> header;
    {
        std::ifstream in(db.File("cebr/CEBR2000.18o"));
        for (std::string l; std::getline(in, l) && l.find("END OF HEADER") == std::string::npos;)
            if (l.find("GLONASS SLOT / FRQ #") != std::string::npos)
                for (size_t at = 4; at + 7 <= 60 && l[at] == 'R'; at += 7)
                    header[gnss::models::MakeSatNumber(std::stoi(l.substr(at + 1, 2)), 2)] = std::stoi(l.substr(at + 3, 3));
    }
    ASSERT_EQ(header.size(), 25u);
    std::map<gnss::models::SatNumber, int> observed;
    for (const auto& [t, sats] : original)
        for (const auto& [sat, items] : sats)
            if (gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)) == 2)
                observed[static_cast<gnss::models::SatNumber>(sat)] = header.at(static_cast<gnss::models::SatNumber>(sat));
    EXPECT_EQ(LoadGlonassChannels(*back.project, id), observed);
    const std::string log = db.File("cebr.qrl");
    qrltest::WriteQrl(*db.project, *db.param, rec, log);
    GnssTestDb fromLog;
    const int32_t logId = ImportLog(fromLog, log, "cebr.qrl");
    ASSERT_NE(logId, 0);
    // the log lists each GLONASS satellite by its channel: kept with the file
    // as the receiver's, so the satellites' phases come back in the cycles
    // measured with no navigation in the project
    EXPECT_EQ(LoadGlonassChannels(*fromLog.project, logId), observed) << "native log";
    const Slots logSlots = ReadSlots(fromLog, "e.FileID = ?", {logId});
    ASSERT_EQ(logSlots.size(), original.size());
    int glonassPhases = 0, cycleSteps = 0;
    for (const auto& [t, sats] : original)
        for (const auto& [sat, items] : sats) {
            if (gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)) != 2) continue;
            const auto& back = logSlots.at(t);
            const auto s = back.find(sat);
            ASSERT_NE(s, back.end()) << "native log R" << sat;
            for (const auto& [item, v] : items) {
                const auto b = s->second.find(item);
                if (gnss::models::ItemKind(item) != 2 || b == s->second.end() || !std::isfinite(b->second.v)) continue;
                ++glonassPhases;
                cycleSteps += std::fabs(b->second.v - v.v) > 0.01;
            }
        }
    EXPECT_GT(glonassPhases, 3000) << "native log";
    EXPECT_EQ(cycleSteps, 0) << "native log GLONASS phases off the cycles read";
    std::map<int, int> systems;
    for (const auto& [t, sats] : original)
        for (const auto& [sat, items] : sats)
            ++systems[gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat))];
    for (int system : {1, 2, 3, 4, 8}) EXPECT_GT(systems[system], 100) << system;
}

// Station messages every 10 s and each satellite's ephemeris when it first
// applies and again a minute later, as the settings ask.
TEST(RtcmWriter, StationAndEphemerisIntervals) {
    GnssTestDb db;
    const int32_t rec = ImportRecordset(db, gnsstest::TestData("rinex/07590920.05o"), gnsstest::TestData("rinex/07590920.05n"));
    RtcmStreamSettings s;
    s.MsmType = 4;
    s.StationInterval = 60;
    s.EphemerisInterval = 300;
    TQVX_RtcmRecordsetStream w(db.project.get(), db.param.get(), rec, s);
    std::vector<uint8_t> frames;
    gnss::models::GpsTime t = 0;
    std::map<int, int> counts;
    std::map<int, gnss::models::GpsTime> lastEphemeris;
    int epochs = 0;
    while (w.Next(frames, t)) {
        ++epochs;
        rtcm::ForEachFrame(frames.data(), frames.size(), [&](std::span<const uint8_t> p) {
            const int n = rtcm::MessageNumber(p);
            ++counts[n];
            if (n == 1005) {
                RtcmStationBlock st;
                EXPECT_TRUE(rtcm::DecodeStation(p, st));
                EXPECT_NEAR(st.X, -3976219.5082, 1e-4);
            }
            if (n == 1019) {
                const int prn = static_cast<int>(rtcm::GetBits(p.data(), 12, 6));
                if (lastEphemeris.count(prn)) EXPECT_GE(t - lastEphemeris[prn], 300 * gnss::models::kTicksPerSecond - 1) << prn;
                lastEphemeris[prn] = t;
            }
        });
    }
    EXPECT_EQ(epochs, 120);
    // 120 epochs at 30 s: a station message every other epoch
    EXPECT_EQ(counts[1005], 60);
    EXPECT_EQ(counts[1033], 60);
    EXPECT_EQ(counts[1013], 60);
    EXPECT_EQ(counts[1074], 120);
    EXPECT_GT(counts[1019], 10);
}

// convbin reads the written streams as our reader does: every code, phase
// and loss-of-lock digit of its RINEX equal to our export of the stream
// imported (convbin -r rtcm3 -tr <first epoch> -v 3.04, RTKLIB 2.4.3).
TEST(RtcmWriter, ConvbinReadsTheWrittenStreamsAsWeDo) {
    if (!HaveConvbin()) GTEST_SKIP() << "convbin (rtklib) is not installed";
    struct Case {
        const char* what;
        std::string obs, nav;
        const char* first;
        gnss::models::GpsTime fileTime;
    } cases[] = {
        {"0759", gnsstest::TestData("rinex/07590920.05o"), gnsstest::TestData("rinex/07590920.05n"), "2005/04/02 00:00:00",
         EncodeGpsTime(2005, 4, 3, 0, 0, 0)},
        {"CEBR", "", "", "2018/07/19 00:00:00", EncodeGpsTime(2018, 7, 19, 12, 0, 0)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        GnssTestDb db;
        if (c.obs.empty()) c.obs = CebrFirstHour(db);
        const int32_t rec = ImportRecordset(db, c.obs, c.nav);
        const std::string path = WriteStream(db, rec, 7, std::string(c.what) + ".rtcm3");
        const std::string ref = db.File("ref");
        fs::create_directories(ref);
        ASSERT_EQ(std::system(("cd '" + ref + "' && convbin -r rtcm3 -tr " + c.first + " -v 3.04 -o ref.obs '" + path +
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0);
        const rinextables::ObsTable theirs = rinextables::ReadObs(ref + "/ref.obs");
        GnssTestDb back;
        const int32_t id = ImportStream(back, path, c.fileTime);
        const std::string out = Export(back, MakeRecordset(back, id), SettingsFor(9), back.File("out"));
        const rinextables::ObsTable ours = rinextables::ReadObs(out);
        ASSERT_EQ(theirs.size(), 120u);
        ASSERT_EQ(ours.size(), theirs.size());
        int compared = 0, failures = 0;
        for (const auto& [time, sats] : theirs)
            for (const auto& [sat, codes] : sats)
                for (const auto& [code, v] : codes) {
                    const auto& mine = ours.at(time);
                    auto s = mine.find(sat);
                    // GLONASS satellites whose channel the stream could not give (CEBR has no
                    // navigation file here) are left out of our export
                    if (s == mine.end() && sat[0] == 'R') continue;
                    ASSERT_NE(s, mine.end()) << sat << " " << time;
                    auto m = s->second.find(code);
                    ASSERT_NE(m, s->second.end()) << sat << " " << code << " " << time;
                    const bool same = std::fabs(m->second.v - v.v) <= 0.0011 && (code[0] != 'L' || m->second.lli == v.lli);
                    if (!same && ++failures <= 20)
                        ADD_FAILURE() << sat << " " << code << " " << time << ": ours " << m->second.v << " lli " << m->second.lli
                                      << ", convbin " << v.v << " lli " << v.lli;
                    ++compared;
                }
        EXPECT_GT(compared, 3000);
    }
}

namespace {

struct Phase {
    double cycles = 0;
    bool slip = false;
    bool withCa = false;  // the slot has a C/A code, which the native log's phases are relative to
};
// (satellite, item) → time → the phase as measured
using Phases = std::map<std::pair<int, int>, std::map<gnss::models::GpsTime, Phase>>;

// Every phase of the epochs as the writers read it (a GLONASS phase
// without a kept channel is held by its ephemeris's).
Phases MeasuredPhases(GnssTestDb& db, const std::string& where, const std::vector<dao::Variant>& args) {
    Phases out;
    ForEachWriterEpoch(db, where, args, [&](TQVX_Epoch& e, TQVX_MeasuredPhases& phases) {
        for (int i = 0; i < e.SlotCount(); ++i)
            for (int band = 1; band <= 6; ++band) {
                const int item = gnss::models::ObsSlotIndex(band, 2);
                const double c = phases.Cycles(e, i, item);
                if (std::isfinite(c))
                    out[{int{e.Slot(i).Sat}, item}][e.GPSTime] = {c, (e.Slot(i).Items[item - 1].lossOfLock & 1) != 0,
                                                                  ((e.Slot(i).Present >> 1) & 1u) != 0};
            }
    });
    return out;
}

// Along each arc (no loss of lock in either) the phases read back differ
// from the record set's by the same whole cycles; every phase of the
// record set is read back.
void ExpectSameArcs(const Phases& original, const Phases& back, const std::string& what) {
    int compared = 0, failures = 0;
    for (const auto& [key, track] : original) {
        const auto b = back.find(key);
        ASSERT_NE(b, back.end()) << what << " " << gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(key.first))
                                 << " item " << key.second;
        double cycles = NAN;
        for (const auto& [t, p] : track) {
            const auto q = b->second.find(t);
            ASSERT_NE(q, b->second.end()) << what << " "
                                          << gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(key.first))
                                          << " item " << key.second << " at " << GpsTimeToStr(gnss::models::tsGPS, t);
            const double d = q->second.cycles - p.cycles;
            if (std::isnan(cycles) || p.slip || q->second.slip) cycles = std::nearbyint(d);
            ++compared;
            if (std::fabs(d - cycles) > 0.002) {
                ADD_FAILURE() << what << " " << gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(key.first))
                              << " item " << key.second << " at " << GpsTimeToStr(gnss::models::tsGPS, t) << ": steps by "
                              << d - cycles << " cycles without a loss of lock";
                if (++failures > 10) return;
                cycles = std::nearbyint(d);
            }
        }
    }
    EXPECT_GT(compared, 1000) << what;
}

}  // namespace

// A RINEX 2.11 hour of ESBC (GPS, GLONASS, Galileo) imported before its
// navigation: the GLONASS phases are held in metres by channel 0 and the
// import re-centres them on their codes every minute or two. The RTCM 3
// stream (read by our reader and by convbin) and the native log (read by our
// reader) carry each phase as measured: along every arc the same whole
// cycles from the record set's, GLONASS by its satellite's carrier.
TEST(RtcmWriter, StreamAndLogCarryThePhasesAsMeasured) {
    GnssTestDb db;
    const fs::path obs = db.File("esbc2110.20o");
    fs::copy_file(gnsstest::TestData("rinex/esbc_base_211.obs.gz"), db.File("esbc2110.20o.gz"));
    ASSERT_EQ(RunTool("gzip", {"-d", "esbc2110.20o.gz"}, db.File("")), 0);
    const int32_t rec = ImportRecordset(db, obs.string());
    {
        TQVX_RinexNavReader nav(gnsstest::TestData("rinex/esbc_nav_hour.rnx"), db.project.get());
        nav.Import();
    }
    // the import did re-centre stored phases mid-track
    dao::Variant recentred;
    db.project->QueryValueBound(
        "SELECT Count(*) FROM PhaseOffsets WHERE Band < 7 AND GpsTimeBeg > "
        "(SELECT Min(GPSTime) FROM Epochs WHERE RecID = ?)",
        {rec}, 0, recentred);
    ASSERT_GT(recentred.AsInt32(), 10);
    const Phases original = MeasuredPhases(db, "e.RecID = ?", {rec});

    const std::string stream = WriteStream(db, rec, 7, "esbc.rtcm3");
    {
        GnssTestDb back;
        const int32_t id = ImportStream(back, stream, EncodeGpsTime(2020, 6, 25, 12, 0, 0));
        ASSERT_NE(id, 0);
        ExpectSameArcs(original, MeasuredPhases(back, "e.FileID = ?", {id}), "stream");
    }
    if (HaveConvbin()) {
        const std::string out = db.File("esbc_convbin.obs");
        ASSERT_EQ(
            RunTool("convbin", {"-r", "rtcm3", "-v", "3.04", "-tr", "2020/06/25", "00:00:00", "-od", "-os", "-o", out, stream},
                    db.File("")),
            0);
        GnssTestDb back;
        const int32_t id = ImportRecordset(back, out);
        ExpectSameArcs(original, MeasuredPhases(back, "e.RecID = ?", {id}), "convbin");
    }
    const std::string log = db.File("esbc.qrl");
    qrltest::WriteQrl(*db.project, *db.param, rec, log);
    {
        GnssTestDb back;
        const int32_t file = ImportLog(back, log, "esbc.qrl");
        ASSERT_NE(file, 0);
        Phases sent;
        // the log carries GPS and GLONASS phases beside a C/A code
        for (const auto& [key, track] : original)
            if (gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(key.first)) <= 2)
                for (const auto& [t, p] : track)
                    if (p.withCa) sent[key][t] = p;
        ExpectSameArcs(sent, MeasuredPhases(back, "e.FileID = ?", {file}), "native log");
    }
}
