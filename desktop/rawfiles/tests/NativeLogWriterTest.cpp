// Record sets written as native logs and imported again: the same epoch
// times, satellites, codes (1 mm), phases (1e-4 cycle), Doppler, texts,
// antenna, ephemerides and ionosphere. The sources are a log made by the
// test encoder from the message layouts (no outside reader of these logs
// exists), the RINEX files of station 0759 and a GLONASS file of RTKLIB's
// test data.
#include "rawfiles/NativeLogReader.h"
#include "rawfiles/NativeLogWriter.h"
#include "rawfiles/PhaseOffsets.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "QrlTestEncoder.h"
#include "RinexToQrl.h"
#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "gnss/EphemerisStore.h"
#include "gnss/EventFiles.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"
#include "rawfiles/RinexNavReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

using namespace qvx;

namespace {

std::string SourceLog() {
    std::string s = QrlMessage("QR", "RLOGF QRL test Receiver Log File") + QrlMessage("PM", "rcv/ver/main=\"3.7.1\"") +
                    QrlMessage("PM", "rcv/id=\"ABC123\"") + QrlMessage("RD", Bytes(uint16_t{2012}) + std::string{10, 14, 0});
    for (const char* text : {"_SIT=PILLAR1", "_ANT=TRM55971.00", "_ANH=1.5025", "_ANH=9.9"})
        s += QrlMessage("==", Bytes(uint32_t{36000000}) + std::string(1, '\0') + text);
    const double lambda1 = gnss::kSpeedOfLight / 1575.42e6;
    for (int i = 0; i < 10; ++i) {
        std::string si, rc, r2, pc, dc, ec;
        for (int k = 0; k < 3; ++k) {
            const double range = 21000000.0 + 1000000.0 * k + 0.37 * i;
            si += static_cast<char>(3 + 4 * k);
            rc += Bytes(range / gnss::kSpeedOfLight);
            r2 += Bytes(static_cast<float>(2.25 / gnss::kSpeedOfLight));
            pc += Bytes((range + 0.123 * k) / lambda1 + 1e6);
            dc += Bytes(int32_t{-1234567 * (k + 1)});
            ec += static_cast<char>(40 + k);
        }
        s += QrlMessage("~~", Bytes(static_cast<uint32_t>(36000000 + 1000 * i))) + QrlMessage("SI", si) + QrlMessage("RC", rc) +
             QrlMessage("2R", r2) + QrlMessage("PC", pc) + QrlMessage("DC", dc) + QrlMessage("EC", ec) + QrlMessage("||", "");
    }
    std::string ge(122, '\0');
    ge[0] = 3;
    const int32_t toc = 36000 + 3600;
    const int16_t week = 1710 % 1024;
    const double sqrtA = 5153.712345678, e = 0.0123456789, m0 = 0.25;
    std::memcpy(&ge[8], &toc, 4);
    std::memcpy(&ge[14], &week, 2);
    std::memcpy(&ge[32], &toc, 4);
    std::memcpy(&ge[38], &sqrtA, 8);
    std::memcpy(&ge[46], &e, 8);
    std::memcpy(&ge[54], &m0, 8);
    return s + QrlMessage("GE", ge);
}

// Imports a log into a project; the log lines are returned.
std::vector<std::string> Import(GnssTestDb& db, const std::string& path, bool computePositions = false) {
    db.project->Execute("DROP INDEX [RecID] ON [Epochs]");
    RFileInfo info;
    info.FileName = path;
    info.ShortName = std::filesystem::path(path).filename().string();
    TQVX_QRL_Reader r(info, db.param.get(), db.project.get());
    r.Init();
    r.ComputePositions = computePositions;
    std::vector<std::string> log;
    r.SetLogSink([&log](const std::string& l) { log.push_back(l); });
    r.Import();
    return log;
}

// The log copied into the project's folder under its own name and imported.
std::vector<std::string> ImportCopy(GnssTestDb& db, const std::string& log, bool computePositions = false) {
    const std::string copy = db.File(std::filesystem::path(log).filename().string());
    std::filesystem::copy_file(log, copy);
    return Import(db, copy, computePositions);
}

// The navigation row of a project with the satellite and time of the current row of another.
std::unique_ptr<TXNV_Recordset> SameNavigation(GnssTestDb& db, TXNV_Recordset& row) {
    return db.project->OpenRecordsetBound("SELECT * FROM Navigations WHERE Svprn = ? AND GPSTime = ?",
                                          {row.GetInteger("Svprn"), row.GetValue("GPSTime")});
}

void ImportNav(GnssTestDb& db, const std::string& nav) {
    TQVX_RinexNavReader r(nav, db.project.get());
    r.Import();
}

struct Sat {
    int system = 0;
    double x = 0, y = 0, z = 0;  // the epoch's position, the same for every slot
    gnss::models::ObsSet present = 0;
    double value[19] = {};   // items 1..18
    double lambda[19] = {};  // their wavelengths (phase items), metres
    bool slip[19] = {};      // a phase's loss of lock
};
using Epochs = std::map<gnss::models::GpsTime, std::map<int, Sat>>;

// Items 1..18 in band order: code, phase, Doppler.
int ItemKindOf(int item) { return (item - 1) % 3; }

Epochs Read(GnssTestDb& db, int32_t recID) {
    Epochs out;
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.Init();
    e.SetRecordset(db.project->OpenRecordset(e.BuildSelectSql(recID)), true);
    // a phase as measured (value / lambda its cycles), as the writers read it
    TQVX_MeasuredPhases phases(db.project.get());
    // a GLONASS phase held by no kept channel goes by its ephemeris's
    auto* store = dynamic_cast<TQVX_EphemArray*>(e.Ephemerides());
    bool loaded = false;
    while (!e.Read()) {
        if (store && !loaded)
            loaded = store->Load(e.GPSTime - 7200 * gnss::models::kTicksPerSecond,
                                 e.GPSTime + 86400 * gnss::models::kTicksPerSecond) ||
                     true;
        if (store) store->SelectTime(e.GPSTime);
        phases.Begin(e);
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            Sat& o = out[e.GPSTime][int32_t{s.Sat}];
            o = {s.System, e.Solution.X, e.Solution.Y, e.Solution.Z, s.Present & 0x7FFFEu, {}, {}, {}};
            for (int item = 1; item <= 18; ++item) {
                o.value[item] = s.Items[item - 1].value;
                o.lambda[item] = e.GetSlot(i).ItemWavelength(item);
                if (ItemKindOf(item) == 1 && ((s.Present >> item) & 1u)) {
                    o.value[item] = phases.Cycles(e, i, item) * o.lambda[item];
                    o.slip[item] = (s.Items[item - 1].lossOfLock & 1) != 0;
                }
            }
        }
    }
    return out;
}

// Every epoch, satellite and observation of the first set in the second:
// codes to 1 mm, phases to 1e-4 cycle (up to whole cycles that stay the
// same along an arc: the log moves a phase near its code), Doppler to 1e-4 Hz.
void ExpectSameObservations(const Epochs& before, const Epochs& after, bool positions) {
    ASSERT_EQ(after.size(), before.size());
    std::map<std::pair<int, int>, double> arcs;  // (sat, item) -> whole cycles
    for (const auto& [t, sats] : before) {
        SCOPED_TRACE(static_cast<double>(t) / gnss::models::kTicksPerSecond);
        ASSERT_TRUE(after.count(t));
        const auto& a = after.at(t);
        ASSERT_EQ(a.size(), sats.size());
        for (const auto& [sat, o] : sats) {
            ASSERT_TRUE(a.count(sat)) << gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat));
            const Sat& b = a.at(sat);
            EXPECT_EQ(b.present, o.present) << sat;
            for (int item = 1; item <= 18; ++item) {
                if (!((o.present >> item) & 1u)) continue;
                const double lambda = o.lambda[item];
                switch (ItemKindOf(item)) {
                    case 0:
                        EXPECT_NEAR(b.value[item], o.value[item], 0.001) << sat << " item " << item;
                        break;
                    case 1: {
                        // in cycles, each by the wavelength its project holds the phase with
                        const double d = b.value[item] / b.lambda[item] - o.value[item] / lambda;
                        const auto [arc, first] = arcs.emplace(std::pair{sat, item}, std::nearbyint(d));
                        if (o.slip[item] || b.slip[item]) arc->second = std::nearbyint(d);
                        EXPECT_NEAR(d, arc->second, 1e-4) << sat << " item " << item;
                        break;
                    }
                    default:
                        EXPECT_NEAR(b.value[item], o.value[item], 1e-4) << sat << " item " << item;
                }
            }
            if (positions) {
                EXPECT_NEAR(b.x, o.x, 1e-6);
                EXPECT_NEAR(b.y, o.y, 1e-6);
                EXPECT_NEAR(b.z, o.z, 1e-6);
            }
        }
    }
}

std::string FileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Message {
    std::string id, body;  // the body without its checksum trailer
};

// The messages of a written log, each ended by CR LF.
std::vector<Message> Messages(const std::string& log) {
    std::vector<Message> out;
    size_t at = 0;
    while (at + 5 <= log.size()) {
        Message m{log.substr(at, 2), {}};
        const size_t length = std::stoul(log.substr(at + 2, 3), nullptr, 16);
        const int trailer = ChecksumTrailerSize(ChecksumKind(IdIndex(m.id)));
        m.body = log.substr(at + 5, length - static_cast<size_t>(trailer));
        EXPECT_EQ(log.substr(at + 5 + length, 2), "\r\n") << m.id << " at " << at;
        out.push_back(m);
        at += 5 + length + 2;
    }
    EXPECT_EQ(at, log.size());
    return out;
}

template <class T>
T Field(const std::string& body, size_t offset) {
    T v;
    std::memcpy(&v, body.data() + offset, sizeof v);
    return v;
}

void WriteLog(GnssTestDb& db, int32_t recID, const std::string& out) { qrltest::WriteQrl(*db.project, *db.param, recID, out); }

}  // namespace

TEST(NativeLogWriter, RecordSetRoundTrip) {
    GnssTestDb first;
    const std::string source = first.File("source.qrl");
    std::ofstream(source, std::ios::binary) << SourceLog();
    Import(first, source);
    const int32_t rec = qrltest::MakeRecordset(*first.project, *first.param, 1);
    const auto before = Read(first, rec);
    ASSERT_EQ(before.size(), 10u);
    // The first height text holds; the site names the file.
    TQVX_FileHeader h1(first.project.get(), first.param.get());
    ASSERT_TRUE(h1.LoadByFileID(1));
    EXPECT_EQ(h1.MarkerName, "PILLAR1");
    ASSERT_TRUE(h1.Antenna);
    EXPECT_DOUBLE_EQ(h1.Antenna->Height, 1.5025);

    const std::string out = first.File("out.qrl");
    WriteLog(first, rec, out);
    // Every message ends with CR LF and the log opens with its description.
    const std::string written = FileText(out);
    EXPECT_EQ(written.rfind("QR", 0), 0u);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");

    GnssTestDb second;
    ImportCopy(second, out);
    ExpectSameObservations(before, Read(second, 0), false);
    TQVX_FileHeader h2(second.project.get(), second.param.get());
    ASSERT_TRUE(h2.LoadByFileID(1));
    EXPECT_DOUBLE_EQ(h2.Antenna->Height, 1.5025);
    EXPECT_EQ(h2.Receiver.ReceiverNumber, "ABC123");
    EXPECT_EQ(h2.Receiver.ReceiverFirmwareVersion, "3.7.1");
    // The GPS ephemeris, to the layout's precision.
    auto nav = second.project->OpenRecordset("SELECT * FROM Navigations");
    ASSERT_FALSE(nav->Eof());
    EXPECT_NEAR(nav->GetDouble("roota"), 5153.712345678, 1e-9);
    EXPECT_NEAR(nav->GetDouble("ecc"), 0.0123456789, 1e-12);
    nav->MoveNext();
    EXPECT_TRUE(nav->Eof());

    // Cancelling through the progress report ends the run.
    TQVX_QRL_Writer w(first.File("cancelled.qrl"), first.project.get(), first.param.get());
    w.Open(first.File("cancelled.qrl"));
    w.Prepare(rec);
    w.OnProgress = [](double, const std::string&) { return false; };
    EXPECT_THROW(w.WriteLog(), ExcCancelledByUser);
}

// 07590920.05o (TRIMBLE 5700, firmware 1.24, C1 L1 L2 P2 at 30 s) with
// its navigation file: the log imports with the RINEX reader's epochs,
// satellites, codes, phases and positions. Its firmware is below 3.7.0, so
// the reader takes the older quarter-cycle table: L2 comes back to 1e-4
// cycle only when the writer shifted it by the same table.
TEST(NativeLogWriter, RinexRecordSetRoundTrip) {
    GnssTestDb first;
    const std::string out = first.File("0759.qrl");
    const int32_t rec = qrltest::WriteQrlFromRinex(*first.project, *first.param, gnsstest::TestData("rinex/07590920.05o"),
                                                   gnsstest::TestData("rinex/07590920.05n"), out);
    const auto before = Read(first, rec);
    ASSERT_EQ(before.size(), 120u);  // convbin's epoch count of the file (RinexReader tests)
    TQVX_FileHeader h1(first.project.get(), first.param.get());
    ASSERT_TRUE(h1.LoadByFileID(1));
    // The fixture with its own scratch project writes the same bytes.
    const std::string scratch = first.File("scratch.qrl");
    qrltest::WriteQrlFromRinex(gnsstest::TestData("rinex/07590920.05o"), gnsstest::TestData("rinex/07590920.05n"), scratch,
                               MZ_PROJECT_TEMPLATE, MZ_PARAM_TEMPLATE);
    EXPECT_EQ(FileText(scratch), FileText(out));

    GnssTestDb second;
    for (const auto& l : ImportCopy(second, out)) EXPECT_NE(l.find("Loaded: "), std::string::npos) << l;
    const auto after = Read(second, 0);
    ExpectSameObservations(before, after, true);
    EXPECT_EQ(after.begin()->first, EncodeGpsTime(2005, 4, 2, 0, 0, 0));
    EXPECT_EQ(after.rbegin()->first, EncodeGpsTime(2005, 4, 2, 0, 59, 30));

    TQVX_FileHeader h2(second.project.get(), second.param.get());
    ASSERT_TRUE(h2.LoadByFileID(1));
    EXPECT_EQ(h2.MarkerName, "0759");
    // The log's first date text follows its first epoch time; the file still
    // begins at that epoch.
    EXPECT_EQ(h2.GPSTimeBeg, h1.GPSTimeBeg);
    EXPECT_EQ(h2.GPSTimeEnd, h1.GPSTimeEnd);
    EXPECT_DOUBLE_EQ(h2.ObsInterval, 30.0);
    EXPECT_EQ(h2.Receiver.ReceiverType, "TRIMBLE 5700");
    EXPECT_EQ(h2.Receiver.ReceiverFirmwareVersion, "1.24");
    EXPECT_EQ(h2.Receiver.ReceiverNumber, h1.Receiver.ReceiverNumber);
    ASSERT_TRUE(h2.Antenna);
    EXPECT_EQ(h2.Antenna->ID, "TRM29659.00");
    EXPECT_DOUBLE_EQ(h2.Antenna->Height, h1.Antenna->Height);

    // Positions computed from the log's own ephemerides and ionosphere agree
    // with the RINEX import's (which had the navigation file's).
    GnssTestDb third;
    ImportCopy(third, out, true);
    const auto computed = Read(third, 0);
    ASSERT_EQ(computed.size(), before.size());
    for (const auto& [t, sats] : before) {
        const Sat& a = sats.begin()->second;
        const Sat& b = computed.at(t).begin()->second;
        EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y, a.z - b.z), 0.2) << static_cast<double>(t) / gnss::models::kTicksPerSecond;
    }

    // Each GPS ephemeris of the log is one of the navigation file's, to the
    // precision of its fields (f64 orbit, f32 clock and harmonics).
    auto nav = second.project->OpenRecordset("SELECT * FROM Navigations ORDER BY Svprn, GPSTime");
    int count = 0;
    gnss::models::SatSet sats;
    for (; !nav->Eof(); nav->MoveNext(), ++count) {
        const int sv = nav->GetInteger("Svprn");
        sats.set(static_cast<size_t>(sv));
        auto ref = SameNavigation(first, *nav);
        ASSERT_FALSE(ref->Eof()) << sv;
        for (const char* f : {"roota", "ecc", "mo", "Omega0", "io", "omega"})
            EXPECT_NEAR(nav->GetDouble(f), ref->GetDouble(f), 1e-15 * std::max(1.0, std::fabs(ref->GetDouble(f)))) << f;
        for (const char* f : {"af0", "af1", "deltan", "Omegadot", "idot", "crc", "crs", "cuc", "cus", "cic", "cis"})
            EXPECT_NEAR(nav->GetDouble(f), ref->GetDouble(f), 1e-7 * std::fabs(ref->GetDouble(f)) + 1e-30) << f;
        for (const char* f : {"toe", "iode", "iodc", "TocGPSWeek", "TocSecsOfWeek"})
            EXPECT_EQ(nav->GetInteger(f), ref->GetInteger(f)) << f;
    }
    // every satellite of the first epoch has its ephemeris
    for (const auto& [sat, o] : before.begin()->second) EXPECT_TRUE(sats.test(static_cast<size_t>(sat))) << sat;
    EXPECT_GE(count, static_cast<int>(before.begin()->second.size()));

    // The ionosphere of the navigation file's header.
    auto io1 = first.project->OpenRecordset("SELECT * FROM Iono");
    auto io2 = second.project->OpenRecordset("SELECT * FROM Iono");
    ASSERT_FALSE(io1->Eof());
    ASSERT_FALSE(io2->Eof());
    for (const char* f : {"alpha0", "alpha1", "alpha2", "alpha3", "beta0", "beta1", "beta2", "beta3", "tot", "wn", "GPSTime"})
        EXPECT_EQ(io2->GetDouble(f), io1->GetDouble(f)) << f;
    io2->MoveNext();
    EXPECT_TRUE(io2->Eof());
}

namespace {

// RINEX 2.11 from receiver firmware 2.3.4 with C1 and L1 of R01 (no
// ephemeris in brdc0910.09g, so its frequency number is unknown), R02 (k = 1)
// and R03 (k = 5), and C1, L1, C5 and L5 of G05, every 10 s from the start
// (2009-04-01 00:15:00 GPS time unless given).
std::string GlonassRinex(int epochs, gnss::models::GpsTime start = EncodeGpsTime(2009, 4, 1, 0, 15, 0)) {
    auto pad = [](std::string s) {
        s.resize(60, ' ');
        return s;
    };
    std::string t = pad("     2.11           OBSERVATION DATA    M (MIXED)") + "RINEX VERSION / TYPE\n";
    t += pad("GLO1") + "MARKER NAME\n";
    t += pad("4711                TESTRCV             2.3.4") + "REC # / TYPE / VERS\n";
    t += pad("                    TRM41249.00") + "ANT # / TYPE\n";
    t += pad("  2000000.0000  3000000.0000  5000000.0000") + "APPROX POSITION XYZ\n";
    t += pad("        1.2340        0.0000        0.0000") + "ANTENNA: DELTA H/E/N\n";
    t += pad("     4    C1    L1    C5    L5") + "# / TYPES OF OBSERV\n";
    t += pad("    10.000") + "INTERVAL\n";
    const gnss::models::GpsCalendarTime c0 = gnss::models::DecodeGpsTime(start);
    char first[128];
    std::snprintf(first, sizeof first, "  %4d    %2d    %2d    %2d    %2d   %10.7f     GPS", c0.year, c0.month, c0.day, c0.hour,
                  c0.minute, c0.seconds);
    t += pad(first) + "TIME OF FIRST OBS\n";
    t += pad("") + "END OF HEADER\n";
    const int ks[] = {0, 1, 5};
    for (int i = 0; i < epochs; ++i) {
        const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(start + 10 * gnss::models::kTicksPerSecond * i);
        char b[128];
        std::snprintf(b, sizeof b, " %02d %2d %2d %2d %2d %10.7f  0  4G05R01R02R03\n", c.year % 100, c.month, c.day, c.hour,
                      c.minute, c.seconds);
        t += b;
        const double gps = 21300000.0 + 456.789 * i;
        std::snprintf(b, sizeof b, "%14.3f  %14.3f  %14.3f  %14.3f  \n", gps, gps / (gnss::kSpeedOfLight / 1575.42e6), gps + 1.5,
                      gps / (gnss::kSpeedOfLight / 1176.45e6) + 0.5);
        t += b;
        for (int p = 0; p < 3; ++p) {
            const double range = 19100000.0 + 1000000.0 * p + 123.456 * i;
            const double lambda = gnss::kSpeedOfLight / (1602e6 + ks[p] * 0.5625e6);
            std::snprintf(b, sizeof b, "%14.3f  %14.3f  \n", range, range / lambda + 0.25 * p);
            t += b;
        }
    }
    return t;
}

}  // namespace

// GLONASS: NE carries the broadcast ephemerides back to their records, SI
// the frequency numbers of the ephemeris store. R01, whose frequency number
// is unknown, is listed as 255 with no slot number, so R02 and R03 keep
// their numbers and values. The firmware is below 3.7.0, whose quarter-cycle
// table has no shift for L5: G05's L5 comes back to 1e-4 cycle only when the
// writer shifted it by the table the reader takes.
TEST(NativeLogWriter, GlonassAndL5RoundTrip) {
    GnssTestDb first;
    ImportNav(first, gnsstest::TestData("rinex/brdc0910.09g"));
    const std::string obs = first.File("glo10910.09o");
    std::ofstream(obs, std::ios::binary) << GlonassRinex(21);
    const int32_t rec =
        qrltest::MakeRecordset(*first.project, *first.param, qrltest::ImportRinex(*first.project, *first.param, obs, ""));
    auto before = Read(first, rec);
    ASSERT_EQ(before.size(), 21u);
    for (auto& [t, sats] : before) {
        ASSERT_EQ(sats.size(), 4u);
        ASSERT_TRUE((sats.at(5).present >> 14) & 1u);
        sats.erase(gnss::models::MakeSatNumber(1, 2));
    }
    const std::string out = first.File("glo1.qrl");
    WriteLog(first, rec, out);
    const auto messages = Messages(FileText(out));
    int si = 0, ne = 0;
    for (const auto& m : messages) {
        if (m.id == "SI") {
            ++si;
            EXPECT_EQ(m.body, std::string("\x05\xFF\x2E\x32", 4));  // G05, 255, 45 + 1, 45 + 5
        }
        if (m.id == "NN") {
            EXPECT_EQ(m.body, std::string("\x02\x03", 2));
        }
        if (m.id == "NE") {
            ++ne;
            EXPECT_EQ(m.body.size(), 87u);
        }
    }
    EXPECT_EQ(si, 1);
    // at 00:15:00, 00:16:40 and 00:18:20 (the 100-s writes), R02 and R03 each time
    EXPECT_EQ(ne, 6);

    GnssTestDb second;
    ImportCopy(second, out);
    ExpectSameObservations(before, Read(second, 0), false);

    auto nav = second.project->OpenRecordset("SELECT * FROM Navigations ORDER BY Svprn, GPSTime");
    int count = 0;
    for (; !nav->Eof(); nav->MoveNext(), ++count) {
        const int sv = nav->GetInteger("Svprn");
        EXPECT_TRUE(sv == gnss::models::MakeSatNumber(2, 2) || sv == gnss::models::MakeSatNumber(3, 2)) << sv;
        auto ref = SameNavigation(first, *nav);
        ASSERT_FALSE(ref->Eof()) << sv << " " << nav->GetDouble("GPSTime");
        for (const char* f : {"Sat_X", "Sat_Y", "Sat_Z"}) EXPECT_EQ(nav->GetDouble(f), ref->GetDouble(f)) << f;
        for (const char* f :
             {"Sat_Xdot", "Sat_Ydot", "Sat_Zdot", "Sat_Xdot2", "Sat_Ydot2", "Sat_Zdot2", "af0", "af1", "minusTauC"})
            EXPECT_NEAR(nav->GetDouble(f), ref->GetDouble(f), 1e-7 * std::fabs(ref->GetDouble(f)) + 1e-30) << f;
        for (const char* f : {"freq_num", "health", "Aoi", "flags", "Tk", "toe", "TocSecsOfWeek", "TocGPSWeek", "LeapSec"})
            EXPECT_EQ(nav->GetInteger(f), ref->GetInteger(f)) << f;
    }
    EXPECT_EQ(count, 2);
}

// GLONASS ephemerides over the start of a four-year cycle (2016-01-01 UTC):
// the day numbers of NE count from the cycle of their own date, as the reader
// takes them after the new date, so the records after midnight keep their
// times instead of landing four years on.
TEST(NativeLogWriter, GlonassEphemeridesOverACycleStart) {
    GnssTestDb first;
    {
        TQVX_Ephem w(first.project.get(), first.param.get());
        w.PrepareForWrite();
        for (int i = 0; i < 3; ++i) {
            gnss::models::EphemData& e = w.Data;
            gnss::models::ClearEphemData(e);
            e.Svprn = gnss::models::MakeSatNumber(2, 2);
            e.SatCode = 2;
            e.freqNum = 1;
            e.Time = EncodeGpsTime(2015, 12, 31, 23, 45, 0) + 9000000 * i;  // 23:45, 00:00, 00:15 UTC
            e.Tk = static_cast<int32_t>(gnss::models::GpsSecondOfDay(e.Time - 30 * gnss::models::kTicksPerSecond));
            e.toe = static_cast<int32_t>(gnss::models::GpsSecondOfDay(e.Time));
            e.toc = static_cast<int32_t>(gnss::models::GpsSecondOfWeek(e.Time));
            e.TocGpsWeek = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(e.Time));
            e.LeapSec = 17;
            e.pos[0] = 9364.73925781 + i;
            e.vel[1] = 2.39853191376;
            e.af0 = 2.06762924790e-05;
            ASSERT_TRUE(w.WriteRecord());
        }
        w.EndWrite();
    }
    const std::string obs = first.File("glo13650.15o");
    std::ofstream(obs, std::ios::binary) << GlonassRinex(19, EncodeGpsTime(2015, 12, 31, 23, 58, 0));
    const int32_t rec =
        qrltest::MakeRecordset(*first.project, *first.param, qrltest::ImportRinex(*first.project, *first.param, obs, ""));
    auto before = Read(first, rec);
    ASSERT_EQ(before.size(), 19u);
    for (auto& [t, sats] : before) {
        sats.erase(gnss::models::MakeSatNumber(1, 2));
        sats.erase(gnss::models::MakeSatNumber(3, 2));
    }
    const std::string out = first.File("glo1.qrl");
    WriteLog(first, rec, out);

    GnssTestDb second;
    ImportCopy(second, out);
    ExpectSameObservations(before, Read(second, 0), false);
    auto nav = second.project->OpenRecordset("SELECT * FROM Navigations ORDER BY GPSTime");
    int count = 0, afterMidnight = 0;
    for (; !nav->Eof(); nav->MoveNext(), ++count) {
        const gnss::models::GpsTime t = nav->GetInt64("GPSTime");
        auto ref = SameNavigation(first, *nav);
        EXPECT_FALSE(ref->Eof()) << static_cast<double>(t) / gnss::models::kTicksPerSecond;
        if (t >= EncodeGpsTime(2016, 1, 1, 0, 0, 0)) ++afterMidnight;
    }
    EXPECT_GE(count, 2);
    EXPECT_GE(afterMidnight, 1);
}

// Free events go out as "name=value" texts at their own times, before the
// first epoch that is not earlier, and import again as free events; a text
// is cut to 201 characters. A slant antenna height keeps its "S", and its
// point whatever the decimal separator.
TEST(NativeLogWriter, FreeEventTexts) {
    GnssTestDb db;
    ImportNav(db, gnsstest::TestData("rinex/brdc0910.09g"));
    const std::string obs = db.File("glo10910.09o");
    std::ofstream(obs, std::ios::binary) << GlonassRinex(4);
    const int32_t file = qrltest::ImportRinex(*db.project, *db.param, obs, "");
    const int32_t rec = qrltest::MakeRecordset(*db.project, *db.param, file);
    db.project->ExecuteBound("UPDATE Recordset SET AntennaHeight = 1.4175, AntennaSlant = True WHERE RecID = ?", {rec});
    const gnss::models::GpsTime t0 = EncodeGpsTime(2009, 4, 1, 0, 15, 0);
    const std::string longText(250, 'x');
    struct Event {
        gnss::models::GpsTime t;
        const char* text;
    } events[] = {
        {t0 - 50000, "_SIT=PILLAR 7"},            // before the first epoch
        {t0 + 100000, "_DSC=on the 10-s epoch"},  // at the second epoch
        {t0 + 155000, "_HHH=between"},
        {t0 + 400000, "_ENT=after the last"},  // past the last epoch: not written
    };
    for (const auto& e : events) {
        TQVX_FreeEvent ev(db.project.get(), db.param.get());
        ev.FileID = file;
        ev.ParseText(e.text);
        ev.Time = e.t;
        ev.Write();
    }
    {
        TQVX_FreeEvent ev(db.project.get(), db.param.get());
        ev.FileID = file;
        ev.ParseText("_DSC=" + longText);
        ev.Time = t0 + 160000;
        ev.Write();
    }
    const std::string out = db.File("events.qrl");
    {
        // The height text keeps its point under a decimal comma.
        const FormatSettings saved = CurrentFormatSettings();
        FormatSettings comma = saved;
        comma.decimalSeparator = ',';
        SetFormatSettings(comma);
        WriteLog(db, rec, out);
        SetFormatSettings(saved);
    }
    std::vector<std::pair<uint32_t, std::string>> texts;
    std::vector<std::string> order;
    for (const auto& m : Messages(FileText(out))) {
        if (m.id == "==") {
            EXPECT_EQ(m.body[4], '\0');
            texts.emplace_back(Field<uint32_t>(m.body, 0), m.body.substr(5));
            order.push_back(m.body.substr(5, 4));
        }
        if (m.id == "~~") order.push_back("~~" + std::to_string(Field<uint32_t>(m.body, 0)));
    }
    // The header's antenna texts at the first epoch, then the events.
    const uint32_t ms0 = 900000;
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {ms0, "_ANT=TRM41249.00"},     {ms0, "_ANH=1.417500S"},
        {ms0 - 5000, "_SIT=PILLAR 7"}, {ms0 + 10000, "_DSC=on the 10-s epoch"},
        {ms0 + 15500, "_HHH=between"}, {ms0 + 16000, "_DSC=" + longText.substr(0, 196)},
    };
    EXPECT_EQ(texts, expected);
    const std::vector<std::string> sequence = {"_ANT",     "_ANH", "_SIT", "~~900000", "_DSC",
                                               "~~910000", "_HHH", "_DSC", "~~920000", "~~930000"};
    EXPECT_EQ(order, sequence);

    GnssTestDb second;
    ImportCopy(second, out);
    auto rows = second.project->OpenRecordset("SELECT * FROM FreeEvents ORDER BY GPSTime, EventID");
    std::vector<std::pair<uint32_t, std::string>> read;
    for (; !rows->Eof(); rows->MoveNext())
        read.emplace_back(static_cast<uint32_t>(gnss::models::GpsTimeOfDay(rows->GetInt64("GPSTime")) / 10),
                          rows->GetString("evstr") + "=" + rows->GetString("param"));
    std::vector<std::pair<uint32_t, std::string>> sorted = expected;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(read, sorted);
    TQVX_FileHeader h(second.project.get(), second.param.get());
    ASSERT_TRUE(h.LoadByFileID(1));
    EXPECT_EQ(h.MarkerName, "PILLAR 7");
    ASSERT_TRUE(h.Antenna);
    EXPECT_DOUBLE_EQ(h.Antenna->Height, 1.4175);
    EXPECT_TRUE(h.Antenna->Slant);
}

TEST(NativeLogWriter, EmptyRecordSetIsRefused) {
    GnssTestDb db;
    const std::string out = db.File("none.qrl");
    TQVX_QRL_Writer w(out, db.project.get(), db.param.get());
    w.Open(out);
    w.Prepare(99);
    EXPECT_THROW(w.WriteLog(), ExceptionQVX);
}
