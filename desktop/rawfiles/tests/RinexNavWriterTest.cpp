// Navigation files of a RINEX export: number layout, the fixed values of
// lines 7 and 8, GLONASS frame times, versions per system, and the records
// read back by our navigation reader; meteo files with all ten types.
#include "RinexWriterTestSupport.h"
#include "utils/Text.h"

#include "core/TextRoutines.h"
#include "gnss/EphemerisStore.h"
#include "gnss/BroadcastIono.h"
#include "gnss/Meteo.h"
#include "rawfiles/RinexNavWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;
using namespace rinexwriter;
namespace fs = std::filesystem;

namespace {

// 12:00:00 on a Monday, the second day of the GPS week, so its second of week is 86400 + 43200 =
// 129600. The fixture's records, its load window and the expected texts below are all worked out
// from this time, so moving it means redoing those texts.
const gnss::models::GpsTime kT0 = EncodeGpsTime(2015, 6, 1, 12, 0, 0);

// Builds a Keplerian record whose values have at most 13 significant digits, so that they survive
// being written as text. With kT0, toc and toe are 129600 and tom is 129582. Fields not set here,
// such as the third clock term, keep what ClearEphemData gives them; the first test expects that
// term as zero.
gnss::models::EphemData Kepler(int system, int prn) {
    gnss::models::EphemData e;
    gnss::models::ClearEphemData(e);
    e.SatCode = static_cast<uint8_t>(system);
    e.Svprn = gnss::models::MakeSatNumber(prn, system);
    e.Time = kT0;
    e.toc = e.toe = static_cast<int32_t>(gnss::models::GpsSecondOfWeek(kT0));
    e.tom = e.toe - 18;
    e.TocGpsWeek = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(kT0));
    e.af0 = 1.234567890123e-05;
    e.af1 = -2.5e-12;
    e.iode = 17;
    e.crs = -12.5;
    e.deltan = 4.5e-9;
    e.mo = 1.25;
    e.ecc = 0.0123456789;
    e.roota = 5153.65;
    e.Omega0 = -2.5;
    e.io = 0.95;
    e.omega = 0.5;
    e.Omegadot = -8e-9;
    e.idot = 1e-10;
    e.tgd = -1.1e-8;
    e.galX = -1.2e-8f;
    // Galileo gets a value of its own here, so the read-back test compares iodc against 1 for
    // Galileo and 17 for GPS.
    e.iodc = gnss::SatSystemOf(system) == gnss::SatSystem::Galileo ? 1 : 17;
    return e;
}

// Builds a position, velocity and acceleration record for GLONASS and SBAS, timed 12:15:00, which
// is 15 minutes after kT0 and still inside the one-hour window the fixture loads. A negative tk
// stands for a frame sent before midnight: -300 is 23:55:00 of the day before.
gnss::models::EphemData StateVector(int system, int prn, int tk) {
    gnss::models::EphemData e;
    gnss::models::ClearEphemData(e);
    e.SatCode = static_cast<uint8_t>(system);
    e.Svprn = gnss::models::MakeSatNumber(prn, system);
    e.Time = kT0 + 900 * gnss::models::kTicksPerSecond;
    e.af0 = 3.5e-5;
    e.af1 = 9.1e-13;
    e.Tk = tk;
    e.tom = 43200;
    e.pos[0] = 12345.6789, e.pos[1] = -23456.789, e.pos[2] = 3456.7891;
    e.vel[0] = 1.5, e.vel[1] = -0.25, e.vel[2] = 3.125;
    e.acc[0] = 1e-9, e.acc[1] = -2e-9, e.acc[2] = 3e-9;
    e.freqNum = 3;
    e.Aoi = 2;
    return e;
}

// Takes the records through the project database instead of handing them to the writer: they are
// stored first, then loaded into the epoch's stores, and the writer reads them from there. Loading
// before the records are written would leave the stores without them.
struct NavFixture {
    NavFixture() {
        TQVX_Ephem w(db.project.get(), db.param.get());
        w.PrepareForWrite();
        // One record for each of four systems, so a navigation file of one system holds exactly
        // one record and the tests can count its lines.
        for (const auto& e : {Kepler(1, 5), Kepler(3, 11), StateVector(2, 7, -300), StateVector(4, 20, 0)}) {
            w.Data = e;
            w.WriteRecord();
        }
        w.EndWrite();
        TQVX_Iono iono(db.project.get(), db.param.get());
        iono.Data.Time = kT0;
        const float alpha[4] = {1.1176e-08f, 7.4506e-09f, -5.9605e-08f, -5.9605e-08f};
        const float beta[4] = {90112, 0, -196608, -65536};
        std::copy(alpha, alpha + 4, iono.Data.alpha);
        std::copy(beta, beta + 4, iono.Data.beta);
        iono.Write();
        epoch = std::make_unique<TQVX_Epoch>(db.project.get(), db.param.get(), true);
        epoch->Ephemerides()->Load(kT0 - 3600 * gnss::models::kTicksPerSecond, kT0 + 3600 * gnss::models::kTicksPerSecond);
        epoch->IonoStore()->LoadAround(kT0, kT0);
        writer = std::make_unique<TQVX_RinexWriter>(db.project.get(), db.param.get());
        folder = db.File("nav");
        fs::create_directories(folder);
        writer->SetBaseName(folder + "/NAVS152a.15");
        writer->Epoch = epoch.get();
        writer->SystemsWritten = 0xFFFF;
        writer->Facts.FirstTime = kT0;
        writer->Facts.LastTime = kT0 + 3600 * gnss::models::kTicksPerSecond;
        writer->Facts.LeapSeconds = 17;
        // MakeSatNumber takes the satellite's number first and the system second, the reverse of
        // Kepler and StateVector: this is GLONASS satellite 7, the one stored above.
        writer->Facts.SatsPresent.set(gnss::models::MakeSatNumber(7, 2));
    }
    // The version is a settings code, not a RINEX number: 3 heads GPS and GLONASS files 2.10 but
    // Galileo files 2.11, 4 stands for 2.12 and 8 for RINEX 3. Each call makes a new writer and
    // closes it before the file is read. When no file was created the result is empty and the
    // member file still names the previous one.
    std::vector<std::string> Write(int version, int system) {
        writer->Settings.Version = static_cast<uint8_t>(version);
        auto nav = CreateNavigationWriter(*writer, system);
        nav->WriteNavFile();
        nav->Close();
        if (nav->CreatedFiles.empty()) return {};
        file = nav->CreatedFiles.front();
        return Lines(file);
    }
    // Declared first and so destroyed last: epoch and writer are built on raw pointers into it.
    // The writer also points at epoch and, declared after it, goes before it.
    GnssTestDb db;
    std::unique_ptr<TQVX_Epoch> epoch;
    std::unique_ptr<TQVX_RinexWriter> writer;
    std::string folder, file;
};

// Index of the first line after the header. Without an END OF HEADER line it is the line count, as
// if no record followed.
size_t Body(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("END OF HEADER") != std::string::npos) return i + 1;
    return lines.size();
}

}  // namespace

TEST(RinexNavWriter, NumbersAndFixedValues) {
    // Numbers as RINEX writes them (D exponent, 13 significant digits, 19 columns).
    const struct {
        double v;
        int digits, width;
        const char* text;
    } numbers[] = {
        {1.234567890123e-05, 13, 19, " 1.234567890123D-05"},
        {-1.0, 13, 19, "-1.000000000000D+00"},
        {0.0, 13, 19, " 0.000000000000D+00"},
        {86100, 13, 19, " 8.610000000000D+04"},
        {1.1176e-08, 5, 12, "  1.1176D-08"},
    };
    // The digits count the one before the decimal point: 5 digits of 1.1176e-08 give 1.1176D-08,
    // ten characters, padded on the left to 12.
    for (const auto& n : numbers) EXPECT_EQ(NavNumber(n.v, n.digits, n.width), n.text);

    NavFixture f;
    auto gps = f.Write(3, 1);
    ASSERT_FALSE(gps.empty());
    EXPECT_EQ(fs::path(f.file).filename(), "NAVS152a.15n");
    EXPECT_EQ(gps[0].substr(0, 41), "     2.10           N: GPS NAV DATA      ");
    size_t b = Body(gps);
    ASSERT_EQ(gps.size(), b + 8);
    // The satellite and time take 22 columns, followed by three clock terms of 19 columns each.
    EXPECT_EQ(gps[b], " 5 15  6  1 12  0  0.0 1.234567890123D-05-2.500000000000D-12 0.000000000000D+00");
    EXPECT_EQ(gps[b + 6].substr(0, 22), "    2.000000000000D+00");
    EXPECT_EQ(gps[b + 7].substr(22, 19), " 4.000000000000D+00");

    auto gal = f.Write(3, 3);
    ASSERT_FALSE(gal.empty());
    EXPECT_EQ(gal[0].substr(0, 9), "     2.11");
    b = Body(gal);
    // Under its 2.11 heading the Galileo record has the RINEX 3 layout: a 23-column start with a
    // four-digit year, and continuation lines with four blanks, which puts their second value at
    // column 23.
    EXPECT_EQ(gal[b].substr(0, 23), "E11 2015 06 01 12 00 00");
    EXPECT_EQ(gal[b + 5].substr(23, 19), " 5.130000000000D+02");  // data sources of I/NAV E1-B
    EXPECT_EQ(gal[b + 6].substr(0, 23), "    -1.000000000000D+00");
    // A positive number fills 19 columns with a leading blank, so 18 characters after trimming
    // mean that one number stands on the line.
    EXPECT_EQ(text::Trim(gal[b + 7]).size(), 18u);  // transmission time only

    auto glo = f.Write(3, 2);
    ASSERT_FALSE(glo.empty());
    EXPECT_EQ(glo[0].substr(0, 41), "     2.10           GLONASS NAV DATA     ");
    EXPECT_NE(HeaderValue(glo, "CORR TO SYSTEM TIME"), "");
    b = Body(glo);
    // In RINEX 2 the frame time is counted within the day: tk of -300 s becomes 86400 - 300 =
    // 86100. It is the third value of the first line, at 22 + 2 x 19 = 60; the longer RINEX 3
    // start moves it to 61.
    EXPECT_EQ(glo[b].substr(60, 19), " 8.610000000000D+04");
    // RINEX 3 counts the frame time from the start of the week
    glo = f.Write(8, 2);
    b = Body(glo);
    EXPECT_EQ(HeaderValue(glo, "CORR TO SYSTEM TIME"), "");
    EXPECT_EQ(glo[b].substr(0, 3), "R07");
    EXPECT_EQ(glo[b].substr(61, 19), " 8.610000000000D+04");  // Monday: one day and tk -300 s

    // A record whose satellite number belongs to no system is logged and skipped.
    {
        gnss::models::EphemData bad = Kepler(1, 5);
        bad.Svprn = 205;  // between QZSS J10 (202) and BeiDou C01 (211)
        TQVX_Ephem w(f.db.project.get(), f.db.param.get());
        w.PrepareForWrite();
        w.Data = bad;
        w.WriteRecord();
        w.EndWrite();
        // The store was filled before the bad record existed, so it has to be loaded again for the
        // writer to meet it.
        f.epoch->Ephemerides()->Load(kT0 - 3600 * gnss::models::kTicksPerSecond, kT0 + 3600 * gnss::models::kTicksPerSecond);
        std::vector<std::string> log;
        f.writer->SetLogSink([&](const std::string& l) { log.push_back(l); });
        const auto lines = f.Write(3, 1);
        // Eight lines after the header are the good GPS record alone.
        EXPECT_EQ(lines.size(), Body(lines) + 8);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("Bad USI: 205"), std::string::npos);
        // The sink holds a reference to log, which ends with this block, and the writer is used
        // again below.
        f.writer->SetLogSink({});
    }
    // Ionosphere lines: ION ALPHA / ION BETA up to 2.11, IONOSPHERIC CORR from 2.12
    EXPECT_EQ(text::Trim(HeaderValue(gps, "ION ALPHA")), "1.1176D-08  7.4506D-09 -5.9605D-08 -5.9605D-08");
    const auto gps212 = f.Write(4, 1);
    EXPECT_EQ(HeaderValue(gps212, "ION ALPHA"), "");
    EXPECT_EQ(text::Trim(HeaderValue(gps212, "IONOSPHERIC CORR")), "GPSA   1.1176D-08  7.4506D-09 -5.9605D-08 -5.9605D-08");
    EXPECT_EQ(HeaderValue(f.Write(4, 2), "CORR TO SYSTEM TIME"), "");
    // No QZSS ephemeris: no file.
    EXPECT_TRUE(f.Write(8, 7).empty());
    // An empty result could also come from an empty file, so the disk is checked too.
    EXPECT_FALSE(fs::exists(f.folder + "/NAVS152a.15q"));
}

// GPS, Galileo, GLONASS and SBAS records read back by our navigation reader.
TEST(RinexNavWriter, RecordsReadBack) {
    for (int version : {3, 8}) {
        SCOPED_TRACE(version);
        NavFixture f;
        // Importing into a second, empty project makes sure that the records compared come from
        // the files and not from the fixture.
        GnssTestDb second;
        for (int system : {1, 3, 2, 4}) {
            // 2.11 Galileo records keep the RINEX 3 first line, and RINEX 2
            // SBAS files are no kind our reader takes
            if (version == 3 &&
                (gnss::SatSystemOf(system) == gnss::SatSystem::Galileo || gnss::SatSystemOf(system) == gnss::SatSystem::Sbas))
                continue;
            ASSERT_FALSE(f.Write(version, system).empty()) << system;
            TQVX_RinexNavReader r(f.file, second.project.get());
            r.SetLogSink([](const std::string& l) { ADD_FAILURE() << l; });
            r.Import();
        }
        TQVX_EphemArray store(second.project.get(), second.param.get());
        store.Load(kT0 - 3600 * gnss::models::kTicksPerSecond, kT0 + 3600 * gnss::models::kTicksPerSecond);
        // Code 3 leaves GPS and GLONASS after the two skips above; code 8 has all four.
        ASSERT_EQ(store.RecordCount(), version == 3 ? 2 : 4);
        for (const gnss::models::EphemData& a : store.Records()) {
            // The expected record is built again from the system code. Any code other than 1, 2 or
            // 3 is compared with the SBAS record.
            gnss::models::EphemData e = a.SatCode == 1   ? Kepler(1, 5)
                                        : a.SatCode == 3 ? Kepler(3, 11)
                                        : a.SatCode == 2 ? StateVector(2, 7, -300)
                                                         : StateVector(4, 20, 0);
            EXPECT_EQ(a.Svprn, e.Svprn);
            EXPECT_EQ(a.Time, e.Time) << int{a.SatCode};
            EXPECT_DOUBLE_EQ(a.af0, e.af0);
            if (a.SatCode == 1 || a.SatCode == 3) {
                EXPECT_DOUBLE_EQ(a.roota, e.roota);
                EXPECT_DOUBLE_EQ(a.ecc, e.ecc);
                EXPECT_DOUBLE_EQ(a.Omegadot, e.Omegadot);
                EXPECT_EQ(a.toe, e.toe);
                EXPECT_EQ(a.iodc, e.iodc);
                EXPECT_DOUBLE_EQ(a.tgd, e.tgd);
            } else {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_DOUBLE_EQ(a.pos[k], e.pos[k]) << int{a.SatCode};
                    EXPECT_DOUBLE_EQ(a.vel[k], e.vel[k]);
                }
                if (a.SatCode == 2) {
                    EXPECT_EQ(a.freqNum, 3);
                }
            }
        }
    }
}

// A meteo file of all ten types: nine on the first type line, the tenth on
// a second; records continue after eight values; our reader takes the same samples.
TEST(RinexMeteoWriter, AllTenTypesReadBack) {
    GnssTestDb db;
    TQVX_Meteo m(db.project.get());
    m.FileID = 1;
    m.MarkerName = "METS";
    // Sets bits 1 to 10, the bit number being the type; bit 0 stays clear.
    for (int t = 1; t <= 10; ++t) m.ObsTypes = static_cast<uint16_t>(m.ObsTypes | (1u << t));
    for (int i = 0; i < 3; ++i) {
        m.SetCurrentTime(kT0 + i * 300 * gnss::models::kTicksPerSecond);
        // Each type and epoch has its own value, so a swapped column or record shows: type 3 in
        // the second epoch is 301.5. The halves are exact in a float.
        for (int t = 1; t <= 10; ++t) m.Current[static_cast<size_t>(t)] = static_cast<float>(100 * t + i + 0.5);
        // One value is missing in the middle epoch; the other nine must still come back under
        // their own types.
        if (i == 1) m.Current[mtHR] = NAN;
        m.Write();
    }
    m.Beg = kT0;
    m.End = kT0 + 600 * gnss::models::kTicksPerSecond;
    m.SaveHeader();

    TQVX_RinexWriter w(db.project.get(), db.param.get());
    const std::string folder = db.File("met");
    fs::create_directories(folder);
    w.SetBaseName(folder + "/METS152a.15");
    w.Facts.FileID = 1;
    w.Facts.MarkerName = "METS";
    TQVX_RinexMeteo writer(w);
    writer.WriteMeteoFile();
    writer.Close();
    const std::string file = folder + "/METS152a.15m";
    const auto lines = Lines(file);
    EXPECT_EQ(lines[0].substr(20, 19), "METEOROLOGICAL DATA");
    int typeLines = 0;
    for (const auto& l : lines) typeLines += l.find("# / TYPES OF OBSERV") != std::string::npos;
    EXPECT_EQ(typeLines, 2);

    GnssTestDb second;
    TQVX_RinexNavReader r(file, second.project.get());
    r.FileID = 1;
    r.SetLogSink([](const std::string& l) { ADD_FAILURE() << l; });
    r.Import();
    TQVX_Meteo back(second.project.get());
    back.LoadHeader(back.FindMeteoID(1));
    EXPECT_EQ(back.ObsTypes, m.ObsTypes);
    // The query gives one row for each value, and the order by time and then type keeps the rows
    // of an epoch together.
    back.SetRecordset(second.project->OpenRecordset(
                          "SELECT MeteoObs.GPSTime, MeteoData.Type, MeteoData.Data FROM MeteoObs INNER JOIN MeteoData ON "
                          "MeteoObs.ObsID = MeteoData.ObsID ORDER BY MeteoObs.GPSTime, MeteoData.Type"),
                      true);
    int records = 0;
    // ReadNext returns true at the end of the data, hence the negation.
    while (!back.ReadNext()) {
        EXPECT_EQ(back.CurrentTime, kT0 + records * 300 * gnss::models::kTicksPerSecond);
        for (int t = 1; t <= 10; ++t) {
            if (records == 1 && t == mtHR) continue;
            EXPECT_NEAR(back.Current[static_cast<size_t>(t)], 100 * t + records + 0.5, 1e-4) << t;
        }
        ++records;
    }
    // Without this count a recordset with no rows would pass, as the checks in the loop would not
    // run.
    EXPECT_EQ(records, 3);
}
