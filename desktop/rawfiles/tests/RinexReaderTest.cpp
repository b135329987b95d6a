// RINEX observation files into epochs and slots, checked against what
// RTKLIB's convbin reads from the same files (epoch times and GPS C/A codes);
// positions against rnx2rtkp; compressed forms against the plain file.
#include "rawfiles/RinexReader.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "RinexTestText.h"
#include "core/Exceptions.h"
#include "gnss/TimeScales.h"
#include "gnss/ModelNumerics.h"
#include "platform/Process.h"
#include "platform/ShellFolders.h"
#include "rawfiles/RinexNavReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

using rinextest::ReadText;
using rinextest::Replace;

struct EpochCodes {
    gnss::models::GpsTime time = 0;
    std::map<int, double> c1;  // GPS satellite number -> C/A code, metres
};

// The epochs of a RINEX file as convbin writes them out again (RINEX 3.03).
std::vector<EpochCodes> Convbin(const std::string& file, const fs::path& work) {
    fs::copy_file(file, work / fs::path(file).filename(), fs::copy_options::overwrite_existing);
    int code = 0;
    platform::RunAndWait("convbin",
                         {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", "cv.obs", fs::path(file).filename().string()},
                         platform::SW_HIDE, 60000, work.string(), &code);
    EXPECT_EQ(code, 0);
    std::vector<EpochCodes> out;
    int c1Column = -1;
    bool body = false;
    for (const auto& line : gnsstest::ReadLines((work / "cv.obs").string())) {
        if (!body) {
            if (line.find("SYS / # / OBS TYPES") != std::string::npos && line[0] == 'G') {
                std::istringstream in(line.substr(7, 53));
                std::string c;
                for (int i = 0; in >> c; ++i)
                    if (c == "C1C") c1Column = i;
            }
            body = line.find("END OF HEADER") != std::string::npos;
            continue;
        }
        if (line[0] == '>') {
            EpochCodes e;
            e.time = EncodeGpsTime(std::stoi(line.substr(2, 4)), std::stoi(line.substr(7, 2)), std::stoi(line.substr(10, 2)),
                                   std::stoi(line.substr(13, 2)), std::stoi(line.substr(16, 2)), std::stod(line.substr(18, 11)));
            out.push_back(e);
        } else if (line[0] == 'G' && c1Column >= 0 && !out.empty()) {
            const std::string f = line.size() > 3 + 16u * c1Column ? line.substr(3 + 16 * c1Column, 14) : "";
            if (f.find_first_not_of(' ') != std::string::npos) out.back().c1[std::stoi(line.substr(1, 2))] = std::stod(f);
        }
    }
    return out;
}

void ImportNav(GnssTestDb& db, const std::string& nav) {
    TQVX_RinexNavReader r(nav, db.project.get());
    r.Import();
}

struct Reader {
    explicit Reader(GnssTestDb& db, const std::string& file) : r(file, db.project.get(), db.param.get()) {
        r.SetLogSink([this](const std::string& l) { log.push_back(l); });
    }
    TQVX_RinexReader r;
    std::vector<std::string> log;
};

std::vector<EpochCodes> Stored(GnssTestDb& db, int32_t fileId) {
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.SetRecordset(db.project->OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON "
                                                  "e.EpochID = s.EpochID WHERE e.FileID = ? ORDER BY e.GPSTime, s.SatNum",
                                                  {fileId}),
                   true);
    std::vector<EpochCodes> out;
    while (!e.Read()) {
        EpochCodes c;
        c.time = e.GPSTime;
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            if (gnss::SatSystemOf(s.System) != gnss::SatSystem::Gps || !((s.Present >> 1) & 1u)) continue;
            c.c1[gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(s.Sat))] = s.Items[0].value;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

// Every observation file of the test data, imported after its navigation
// file: convbin's epochs, in its order, with its GPS C/A codes to 1 mm.
TEST(RinexReader, ObservationFilesMatchConvbin) {
    struct Case {
        const char* obs;
        const char* nav;
        int epochs;  // besides convbin's count, the published one where there is one
    } cases[] = {
        {"rinex/07590920.05o", "rinex/07590920.05n", 120},
        {"rinex/30400920.05o", "rinex/30400920.05n", -1},
        {"rinex/14601736.18o", "rinex/14601736.18n", -1},
        // demo.10n holds a record of 1999 only: these two are read without positions
        {"rinex/demo.10o", nullptr, -1},
        {"rinex/demo3.10o", nullptr, -1},
        {"rinex/minimal3.10o", nullptr, -1},  // its navigation file is of another day
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obs);
        GnssTestDb db;
        const fs::path work = db.File("cv");
        fs::create_directories(work);
        const auto reference = Convbin(gnsstest::TestData(c.obs), work);
        if (c.nav) ImportNav(db, gnsstest::TestData(c.nav));
        Reader reader(db, gnsstest::TestData(c.obs));
        reader.r.ComputePositions = c.nav != nullptr;
        reader.r.Import();
        for (const auto& l : reader.log) ADD_FAILURE() << l;
        const auto stored = Stored(db, reader.r.FileID());
        ASSERT_EQ(stored.size(), reference.size());
        if (c.epochs > 0) {
            EXPECT_EQ(static_cast<int>(stored.size()), c.epochs);
        }
        for (size_t i = 0; i < stored.size(); ++i) {
            // an epoch off the whole second is moved onto it, its values by
            // the change of each range over the shift (range rates stay below 1200 m/s)
            const gnss::models::GpsTime aligned = (reference[i].time + gnss::models::kTicksPerSecond / 2) /
                                                  gnss::models::kTicksPerSecond * gnss::models::kTicksPerSecond;
            const double tolerance =
                0.001 + 1200.0 * std::fabs(static_cast<double>(aligned - reference[i].time)) / gnss::models::kTicksPerSecond;
            EXPECT_EQ(stored[i].time, aligned) << i;
            EXPECT_EQ(stored[i].c1.size(), reference[i].c1.size()) << i;
            for (const auto& [prn, value] : reference[i].c1) {
                const auto it = stored[i].c1.find(prn);
                ASSERT_NE(it, stored[i].c1.end()) << i << " G" << prn;
                EXPECT_NEAR(it->second, value, tolerance) << i << " G" << prn;
            }
        }
    }
}

// --- rules of the observation import --------------------------------------------

namespace {

std::string Pad(std::string s, size_t n = 60) {
    s.resize(n, ' ');
    return s;
}

std::string Field(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%14.3f  ", v);
    return b;
}

// A RINEX 2.11 file with C1 L1 D1 S1 P2: an epoch of four satellites, a
// flag-6 epoch, an epoch listing G02 twice.
std::string Rinex211() {
    std::string t = Pad("     2.11           OBSERVATION DATA    G (GPS)") + "RINEX VERSION / TYPE\n";
    t += Pad("     5    C1    L1    D1    S1    P2") + "# / TYPES OF OBSERV\n";
    t += Pad("  2005     4     2     0     0    0.0000000     GPS") + "TIME OF FIRST OBS\n";
    t += Pad("") + "END OF HEADER\n";
    auto epoch = [&](int second, const std::vector<int>& prns) {
        char b[96];
        std::snprintf(b, sizeof b, " 05  4  2  0  0 %2d.0000000  0%3d", second, static_cast<int>(prns.size()));
        std::string l = b;
        for (int p : prns) {
            char s[8];
            std::snprintf(s, sizeof s, "G%02d", p);
            l += s;
        }
        t += l + "\n";
        for (int p : prns)
            t += Field(20000000.0 + p * 1000 + second) + Field(105000000.0 + p) + Field(-1234.5) + Field(45.0) +
                 Field(20000002.0 + p * 1000) + "\n";
    };
    epoch(0, {1, 2, 3, 4});
    t += " 05  4  2  0  0  5.5000000  5  2\n";
    t += Pad("       *** EXTERNAL EVENT XA") + "COMMENT\n";
    t += Pad("       camera 1") + "COMMENT\n";
    t += " 05  4  2  0  0 10.0000000  6  1\n";
    t += Pad("cycle slip records would follow") + "COMMENT\n";
    epoch(20, {1, 2, 2, 3});
    return t;
}

// RINEX 3.03 with BeiDou C2I S2I C6I S6I C7I S7I.
std::string Rinex303() {
    std::string t = Pad("     3.03           OBSERVATION DATA    C") + "RINEX VERSION / TYPE\n";
    t += Pad("C    6 C2I S2I C6I S6I C7I S7I") + "SYS / # / OBS TYPES\n";
    t += Pad("  2019     1     1     0     0    0.0000000     GPS") + "TIME OF FIRST OBS\n";
    t += Pad("") + "END OF HEADER\n";
    t += "> 2019 01 01 00 00  0.0000000  0  1\n";
    t += "C06" + Field(38000000.0) + Field(41.0) + Field(38000001.0) + Field(42.0) + Field(38000002.0) + Field(43.0) + "\n";
    return t;
}

struct ReadBack {
    std::vector<std::vector<ObsSlotRecord>> epochs;
    std::vector<gnss::models::GpsTime> times;
};

ReadBack ReadAll(GnssTestDb& db, int32_t fileId) {
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.SetRecordset(db.project->OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON "
                                                  "e.EpochID = s.EpochID WHERE e.FileID = ? ORDER BY e.GPSTime, s.SatNum",
                                                  {fileId}),
                   true);
    ReadBack out;
    while (!e.Read()) {
        out.times.push_back(e.GPSTime);
        std::vector<ObsSlotRecord> row;
        for (int i = 0; i < e.SlotCount(); ++i) row.push_back(e.Slot(i));
        out.epochs.push_back(row);
    }
    return out;
}

bool Has(const ObsSlotRecord& s, int item) { return (s.Present >> item) & 1u; }

}  // namespace

// C1 without P1: L1 in item 2, D1 in 3, S1 in the band-1 strength; a flag-6
// epoch is logged "Bad Epoch header" and skipped; a repeated satellite is
// dropped and logged.
TEST(RinexReader, Rinex2ItemsAndBadEpochs) {
    GnssTestDb db;
    const std::string path = db.File("t.05o");
    std::ofstream(path, std::ios::binary) << Rinex211();
    Reader reader(db, path);
    reader.r.ComputePositions = false;
    reader.r.Import();
    const ReadBack b = ReadAll(db, reader.r.FileID());
    ASSERT_EQ(b.epochs.size(), 2u);
    const ObsSlotRecord& s = b.epochs[0][0];
    EXPECT_TRUE(Has(s, 1) && Has(s, 2) && Has(s, 3) && Has(s, 10));
    EXPECT_FALSE(Has(s, 4) || Has(s, 5) || Has(s, 6));
    EXPECT_NEAR(s.Items[0].value, 20001000.0, 0.01);
    EXPECT_EQ(s.Items[0].quality, 45);  // S1: the signal-to-noise of band 1
    TQVX_FileHeader h(db.project.get(), db.param.get());
    ASSERT_TRUE(h.LoadByFileID(reader.r.FileID()));
    EXPECT_TRUE(h.SatObs[1] & (1u << 19));
    EXPECT_EQ(b.epochs[1].size(), 3u);
    int bad = 0, duplicate = 0;
    for (const auto& l : reader.log) {
        bad += l.find("ReadEpoch: Bad Epoch header") != std::string::npos;
        duplicate += l.find("Duplicate satellite G02") != std::string::npos;
    }
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(duplicate, 1);
    // the flag-5 record: a free event XA and camera event 00000 at 00:00:05.5
    auto fe = db.project->OpenRecordset("SELECT * FROM FreeEvents");
    ASSERT_FALSE(fe->Eof());
    EXPECT_EQ(fe->GetInteger("ev"), 12);
    auto ev = db.project->OpenRecordset("SELECT * FROM [Events]");
    ASSERT_FALSE(ev->Eof());
    EXPECT_EQ(ev->GetString("EventName"), "00000");
    EXPECT_EQ(ev->GetInt64("GPSTime"), EncodeGpsTime(2005, 4, 2, 0, 0, 5.5));
    auto eh = db.project->OpenRecordset("SELECT * FROM [EventsHeader]");
    ASSERT_FALSE(eh->Eof());
    EXPECT_EQ(eh->GetInt64("GPSTimeBeg"), EncodeGpsTime(2005, 4, 1, 23, 58, 25));
}

// A Windows writer's DOS end-of-file mark (Ctrl-Z): after the last line every
// epoch is read; inside the file the text ends at it, the epochs before it
// kept and the lines after it told by the mark's line (before, the import
// waited for ever on a mark inside the file).
TEST(RinexReader, DosEndOfFileMark) {
    std::ifstream in(gnsstest::TestData("rinex/07590920.05o"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;  // the line end before the 61st epoch line
    for (int n = 0; n < 61; ++n) at = text.find("\n 05  4  2", at + 1);
    ASSERT_NE(at, std::string::npos);
    const long markLine = std::count(text.begin(), text.begin() + static_cast<long>(at) + 1, '\n') + 1;
    struct Case {
        const char* name;
        std::string text;
        size_t epochs;
        std::string told;  // of the lines after the mark
    } cases[] = {
        {"after the last line", text + "\x1a", 120, ""},
        {"CR LF, after the last line", text + "\r\n\x1a", 120, ""},
        {"inside the file", text.substr(0, at + 1) + "\x1a\n" + text.substr(at + 1), 60,
         "line " + std::to_string(markLine) +
             ": the text ends at a DOS end-of-file mark (Ctrl-Z): the lines after it are not read"},
        {"after an epoch's last value", text.substr(0, at) + "\x1a" + text.substr(at), 60,
         "line " + std::to_string(markLine - 1) + ": the text ends at a DOS end-of-file mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GnssTestDb db;
        const std::string path = db.File("0759.05o");
        std::ofstream(path, std::ios::binary) << c.text;
        Reader reader(db, path);
        reader.r.ComputePositions = false;
        reader.r.Import();
        EXPECT_EQ(Stored(db, reader.r.FileID()).size(), c.epochs);
        const bool told = std::any_of(reader.log.begin(), reader.log.end(),
                                      [](const std::string& l) { return l.find("DOS end-of-file mark") != std::string::npos; });
        EXPECT_EQ(told, !c.told.empty());
        if (!c.told.empty()) {
            EXPECT_TRUE(std::any_of(reader.log.begin(), reader.log.end(), [&](const std::string& l) {
                return l.find(c.told) != std::string::npos;
            })) << testing::PrintToString(reader.log);
        }
        // and in the file's account, which the import's summary shows
        const std::vector<std::string>& notes = reader.r.Account().Notes;
        EXPECT_EQ(
            std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return !c.told.empty() && n.find(c.told) == 0; }),
            !c.told.empty())
            << testing::PrintToString(notes);
    }
}

// RINEX 3.03 BeiDou: S7I in item 22, S6I in 21 (the strength items of bands 4 and 3).
TEST(RinexReader, Rinex3BeidouStrengths) {
    GnssTestDb db;
    const std::string path = db.File("t.19o");
    std::ofstream(path, std::ios::binary) << Rinex303();
    Reader reader(db, path);
    reader.r.ComputePositions = false;
    reader.r.Import();
    const ReadBack b = ReadAll(db, reader.r.FileID());
    ASSERT_EQ(b.epochs.size(), 1u);
    const ObsSlotRecord& s = b.epochs[0][0];
    EXPECT_TRUE(Has(s, 1) && Has(s, 7) && Has(s, 10));
    EXPECT_EQ(s.Items[6].quality, 42);
    EXPECT_EQ(s.Items[9].quality, 43);
    TQVX_FileHeader h(db.project.get(), db.param.get());
    ASSERT_TRUE(h.LoadByFileID(reader.r.FileID()));
    EXPECT_TRUE(h.SatObs[8] & (1u << 22));
    EXPECT_TRUE(h.SatObs[8] & (1u << 21));
    EXPECT_EQ(h.OriginalFileVersion, 303);
}

// A cycle-slip record (flag 6) written whole, its satellites and their
// observations included, is passed over as one record with one line in the
// log, in RINEX 2.11 and 3.03; the epochs around it keep their satellites.
// (Its satellite lines were read as epoch lines, each logged as a bad one.)
TEST(RinexReader, CycleSlipRecordsArePassedOverWhole) {
    std::string v2 = Pad("     2.11           OBSERVATION DATA    G (GPS)") + "RINEX VERSION / TYPE\n";
    v2 += Pad("     2    C1    L1") + "# / TYPES OF OBSERV\n";
    v2 += Pad("  2005     4     2     0     0    0.0000000     GPS") + "TIME OF FIRST OBS\n";
    v2 += Pad("") + "END OF HEADER\n";
    std::string v3 = Pad("     3.03           OBSERVATION DATA    G") + "RINEX VERSION / TYPE\n";
    v3 += Pad("G    2 C1C L1C") + "SYS / # / OBS TYPES\n";
    v3 += Pad("  2005     4     2     0     0    0.0000000     GPS") + "TIME OF FIRST OBS\n";
    v3 += Pad("") + "END OF HEADER\n";
    for (const auto& [second, flag] : {std::pair{0, 0}, std::pair{0, 6}, std::pair{1, 0}}) {
        char b[96];
        std::snprintf(b, sizeof b, " 05  4  2  0  0 %2d.0000000  %d  2G01G02\n", second, flag);
        v2 += b;
        std::snprintf(b, sizeof b, "> 2005 04 02 00 00 %2d.0000000  %d  2\n", second, flag);
        v3 += b;
        for (const int p : {1, 2}) {
            const std::string values = Field(20000000.0 + p) + Field(105000000.0 + p);
            v2 += values + "\n";
            v3 += (p == 1 ? "G01" : "G02") + values + "\n";
        }
    }
    for (const auto& [name, text] : {std::pair{"t.05o", v2}, std::pair{"t3.05o", v3}}) {
        SCOPED_TRACE(name);
        GnssTestDb db;
        const std::string path = db.File(name);
        std::ofstream(path, std::ios::binary) << text;
        Reader reader(db, path);
        reader.r.ComputePositions = false;
        reader.r.Import();
        const ReadBack b = ReadAll(db, reader.r.FileID());
        ASSERT_EQ(b.epochs.size(), 2u);
        EXPECT_EQ(b.times[1] - b.times[0], gnss::models::kTicksPerSecond);
        for (const auto& epoch : b.epochs) {
            ASSERT_EQ(epoch.size(), 2u);
            EXPECT_NEAR(epoch[1].Items[0].value, 20000002.0, 0.001);
        }
        const auto bad = std::count_if(reader.log.begin(), reader.log.end(),
                                       [](const std::string& l) { return l.find("ReadEpoch:") != std::string::npos; });
        EXPECT_EQ(bad, 1);
    }
}

// Files that are no RINEX, of an unknown kind or version, or with bad type
// lines or header times are refused with the program's message.
TEST(RinexReader, Refusals) {
    struct Case {
        std::string first;  // replaces the version line
        std::string extra;  // header lines added
        const char* message;
    } cases[] = {
        {"not a rinex file", "", "The file is not rinex one"},
        {Pad("     2.11           X") + "RINEX VERSION / TYPE", "", "Unknown rinex file type X"},
        {Pad("     2.13           OBSERVATION DATA") + "RINEX VERSION / TYPE", "", "Unsupportable rinex version 2.13"},
        {"", Pad("     3    C1    L1") + "# / TYPES OF OBSERV", "Invalid ObsTypes record"},
        {"", Pad("  2005     4     2     0") + "TIME OF FIRST OBS", "Invalid time"},
        // a factor that cannot be divided out, named by its line (the lines
        // counted from the first: they were one ahead, the first line having
        // been read once to tell the file's kind)
        {"", Pad("     7     2    L1    L2") + "OBS SCALE FACTOR",
         "line 2: bad OBS SCALE FACTOR: the factor is none of 1, 10, 100 and 1000"},
    };
    for (const auto& c : cases) {
        GnssTestDb db;
        std::string text = Rinex211();
        if (!c.first.empty()) text.replace(0, text.find('\n'), c.first);
        if (!c.extra.empty()) text.insert(text.find('\n') + 1, c.extra + "\n");
        const std::string path = db.File("t.05o");
        std::ofstream(path, std::ios::binary) << text;
        Reader reader(db, path);
        try {
            reader.r.Import();
            ADD_FAILURE() << c.message;
        } catch (const ExceptionQVX& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

namespace {

std::string Dump(GnssTestDb& db, int32_t fileId) {
    const ReadBack b = ReadAll(db, fileId);
    std::ostringstream out;
    out.precision(12);
    for (size_t i = 0; i < b.epochs.size(); ++i) {
        out << b.times[i] << ':';
        for (const auto& s : b.epochs[i]) {
            out << ' ' << s.Sat << '/' << s.Present;
            for (int item = 1; item <= 18; ++item)
                if (Has(s, item)) out << ',' << s.Items[item - 1].value << '/' << int{s.Items[item - 1].quality};
        }
        out << '\n';
    }
    auto e =
        db.project->OpenRecordsetBound("SELECT GPSTime, X, Y, Z, Rms FROM Epochs WHERE FileID = ? ORDER BY GPSTime", {fileId});
    for (; !e->Eof(); e->MoveNext()) out << e->GetDouble("X") << ' ' << e->GetDouble("Y") << ' ' << e->GetDouble("Z") << '\n';
    return out.str();
}

// The unpacking folders of this test go to a folder of its own, so that
// tests running beside it do not change the count.
class PrivateTemp {
public:
    explicit PrivateTemp(const std::string& dir) {
        fs::create_directories(dir);
        setenv("MZ_TEMP_DIR", dir.c_str(), 1);
    }
    ~PrivateTemp() { unsetenv("MZ_TEMP_DIR"); }
};

size_t TempFolders() {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(platform::UserTempDir()))
        n += entry.path().filename().string().rfind("rnx-", 0) == 0;
    return n;
}

}  // namespace

// One file plain, .gz, .bz2, .Z and .zip: the same epochs and slots, and no
// temporary folder left behind.
TEST(RinexReader, CompressedFormsGiveTheSameRows) {
    GnssTestDb work;
    const fs::path dir = work.File("packed");
    fs::create_directories(dir);
    const std::string name = "07590920.05o";
    fs::copy_file(gnsstest::TestData("rinex/" + name), dir / name);
    auto run = [&](const std::string& program, const std::vector<std::string>& args) {
        int code = 0;
        platform::RunAndWait(program, args, platform::SW_HIDE, 60000, dir.string(), &code);
        ASSERT_EQ(code, 0) << program;
    };
    run("gzip", {"-k", name});
    run("bzip2", {"-k", name});
    run("zip", {"-q", name + ".zip", name});
    fs::copy_file(dir / name, dir / "z.05o");
    run("compress", {"-f", "z.05o"});
    const PrivateTemp temp(work.File("tmp"));
    const size_t before = TempFolders();
    std::string plain;
    for (const std::string& file : {name, name + ".gz", name + ".bz2", std::string("z.05o.Z"), name + ".zip"}) {
        SCOPED_TRACE(file);
        GnssTestDb db;
        ImportNav(db, gnsstest::TestData("rinex/07590920.05n"));
        Reader reader(db, (dir / file).string());
        if (file == name)
            reader.r.Import();
        else
            ReadCompressedFile(reader.r, (dir / file).string());
        const std::string dump = Dump(db, reader.r.FileID());
        if (file == name)
            plain = dump;
        else
            EXPECT_EQ(dump, plain);
        EXPECT_GT(dump.size(), 1000u);
    }
    EXPECT_EQ(TempFolders(), before);
    GnssTestDb db;
    Reader reader(db, (dir / name).string());
    EXPECT_THROW(ReadCompressedFile(reader.r, (dir / name).string()), ExceptionQVX);
}

// Compact RINEX 3 restored by crx2rnx: every epoch from 20:56:45 to 21:14:00
// at 15 s, as convbin reads the restored file; each satellite's code minus
// phase stays smooth; the name may end in .crx or .??d.
TEST(RinexReader, CompactRinexImports) {
    GnssTestDb work;
    const fs::path dir = work.File("crx");
    fs::create_directories(dir);
    const std::string crx = gnsstest::TestData("rinex/P43300USA_R_20190012056_17M_15S_MO.crx");
    fs::copy_file(crx, dir / "p4330010.19d");
    for (const std::string& file : {crx, (dir / "p4330010.19d").string()}) {
        SCOPED_TRACE(file);
        GnssTestDb db;
        Reader reader(db, file);
        reader.r.ComputePositions = false;
        ReadHatanaka(reader.r, file);
        const ReadBack b = ReadAll(db, reader.r.FileID());
        ASSERT_EQ(b.times.size(), 70u);
        EXPECT_EQ(b.times.front(), EncodeGpsTime(2019, 1, 1, 20, 56, 45));
        EXPECT_EQ(b.times.back(), EncodeGpsTime(2019, 1, 1, 21, 14, 0));
        bool first = false;
        for (const auto& s : b.epochs.front())
            for (int item = 1; item <= 18; ++item)
                first |= Has(s, item) && std::fabs(s.Items[item - 1].value - 39967809.791) < 0.0015;
        EXPECT_TRUE(first);
        // code minus phase of band 1 per GPS satellite, epoch to epoch
        std::map<int, double> last;
        double worst = 0;
        for (const auto& epoch : b.epochs)
            for (const auto& s : epoch) {
                if (gnss::SatSystemOf(s.System) != gnss::SatSystem::Gps || !Has(s, 1) || !Has(s, 2)) continue;
                const double d = s.Items[0].value - s.Items[1].value;
                if (last.count(int32_t{s.Sat})) worst = std::max(worst, std::fabs(d - last[int32_t{s.Sat}]));
                last[int32_t{s.Sat}] = d;
            }
        EXPECT_LT(worst, 5.0);
        TQVX_FileHeader h(db.project.get(), db.param.get());
        ASSERT_TRUE(h.LoadByFileID(reader.r.FileID()));
        EXPECT_EQ(fs::path(h.FileName).filename(), fs::path(file).filename());
    }
}

// Stand-alone positions of the imported epochs against rnx2rtkp -p 0 -m 5
// with broadcast ionosphere and Saastamoinen troposphere (set in its
// configuration: its command line leaves both off) on the same files:
// within 5 m horizontally at every epoch both solve.
TEST(RinexReader, PositionsAgreeWithRnx2rtkp) {
    for (const std::string base : {"07590920", "30400920"}) {
        SCOPED_TRACE(base);
        GnssTestDb db;
        const fs::path work = db.File("pos");
        fs::create_directories(work);
        for (const char* ext : {".05o", ".05n"}) fs::copy_file(gnsstest::TestData("rinex/" + base + ext), work / (base + ext));
        std::ofstream(work / "spp.conf") << "pos1-ionoopt =brdc\npos1-tropopt =saas\nout-timeform =tow\n";
        int code = 0;
        platform::RunAndWait("rnx2rtkp",
                             {"-k", "spp.conf", "-p", "0", "-m", "5", "-e", "-o", "ref.pos", base + ".05o", base + ".05n"},
                             platform::SW_HIDE, 60000, work.string(), &code);
        ASSERT_EQ(code, 0);
        std::map<gnss::models::GpsTime, Point3D> reference;
        for (const auto& line : gnsstest::ReadLines((work / "ref.pos").string())) {
            if (line.empty() || line[0] == '%') continue;
            std::istringstream in(line);
            int week;
            double tow;
            Point3D p;
            in >> week >> tow >> p.X >> p.Y >> p.Z;
            reference[gnss::models::WeekSecondsToGpsTime(week, tow)] = p;
        }
        ImportNav(db, gnsstest::TestData("rinex/" + base + ".05n"));
        Reader reader(db, gnsstest::TestData("rinex/" + base + ".05o"));
        reader.r.Import();
        auto e = db.project->OpenRecordsetBound("SELECT GPSTime, X, Y, Z FROM Epochs WHERE FileID = ? ORDER BY GPSTime",
                                                {reader.r.FileID()});
        int both = 0;
        double worst = 0, sum2 = 0;
        for (; !e->Eof(); e->MoveNext()) {
            const gnss::models::GpsTime t = e->GetInt64("GPSTime");
            const Point3D p{e->GetDouble("X"), e->GetDouble("Y"), e->GetDouble("Z")};
            const auto it = reference.find(t);
            if (p.X == 0 || it == reference.end()) continue;
            double lat, lon, h;
            XyzToBlhDeg(6378137.0, 6356752.314245179, p, lat, lon, h);
            const Mat3 R = EnuMatrix(lat, lon);
            const double d[3] = {p.X - it->second.X, p.Y - it->second.Y, p.Z - it->second.Z};
            const double east = R[0][0] * d[0] + R[0][1] * d[1] + R[0][2] * d[2];
            const double north = R[1][0] * d[0] + R[1][1] * d[1] + R[1][2] * d[2];
            const double horizontal = std::hypot(east, north);
            worst = std::max(worst, horizontal);
            sum2 += horizontal * horizontal;
            ++both;
        }
        EXPECT_GT(both, 100);
        EXPECT_LT(worst, 5.0);
        std::printf("%s: %d epochs both solve, horizontal difference max %.2f m, rms %.2f m\n", base.c_str(), both, worst,
                    std::sqrt(sum2 / std::max(both, 1)));
    }
}

// Occupation events (flag 3 static, 2 kinematic) split the file into
// occupations with their marker names and antenna heights.
TEST(RinexReader, OccupationEvents) {
    GnssTestDb db;
    std::string t = Rinex211();
    const std::string event = " 05  4  2  0  0  0.0000000  3  2\n" + Pad("PILLAR 7") + "MARKER NAME\n" +
                              Pad("        1.5000        0.0000        0.0000") + "ANTENNA: DELTA H/E/N\n";
    t.insert(t.find("END OF HEADER\n") + 14, event);
    t += " 05  4  2  0  0 15.0000000  2  0\n";
    t += " 05  4  2  0  0 30.0000000  0  1G01\n" + Field(20001030.0) + Field(105000001.0) + Field(-1234.5) + Field(45.0) +
         Field(20001032.0) + "\n";
    const std::string path = db.File("t.05o");
    std::ofstream(path, std::ios::binary) << t;
    Reader reader(db, path);
    reader.r.ComputePositions = false;
    reader.r.Import();
    EXPECT_TRUE(reader.r.HasOccupations());
    auto rs = db.project->OpenRecordset("SELECT * FROM Occupations ORDER BY BegTime");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("Name"), "PILLAR 7");
    EXPECT_TRUE(rs->GetBoolean("static"));
    EXPECT_DOUBLE_EQ(rs->GetDouble("AntennaHeight"), 1.5);
    EXPECT_EQ(rs->GetInt64("BegTime"), EncodeGpsTime(2005, 4, 2, 0, 0, 0));
    EXPECT_EQ(rs->GetInt64("EndTime"), EncodeGpsTime(2005, 4, 2, 0, 0, 15));
    rs->MoveNext();
    ASSERT_FALSE(rs->Eof());
    EXPECT_FALSE(rs->GetBoolean("static"));
    EXPECT_EQ(rs->GetInt64("EndTime"), EncodeGpsTime(2005, 4, 2, 0, 0, 30));
}

// A compact file cut short: crx2rnx refuses it, the import fails with a
// message, nothing is written and the temporary folder goes.
TEST(RinexReader, TruncatedCompactFileFails) {
    GnssTestDb db;
    const std::string whole = gnsstest::TestData("rinex/P43300USA_R_20190012056_17M_15S_MO.crx");
    const std::string cut = db.File("cut.crx");
    {
        std::ifstream in(whole, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << text.substr(0, text.size() / 2);
    }
    const PrivateTemp temp(db.File("tmp"));
    const size_t before = TempFolders();
    Reader reader(db, cut);
    reader.r.ComputePositions = false;
    EXPECT_THROW(ReadHatanaka(reader.r, cut), ExceptionQVX);
    auto rs = db.project->OpenRecordset("SELECT Count(*) AS n FROM Epochs");
    EXPECT_EQ(rs->GetDouble("n"), 0);
    EXPECT_EQ(TempFolders(), before);
}

// A packed SP3 file goes to the SP3 reader: IGS final orbits, 96 epochs of
// 32 satellites.
TEST(RinexReader, PackedSp3GoesToTheSp3Reader) {
    GnssTestDb db;
    const fs::path dir = db.File("sp3");
    fs::create_directories(dir);
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/sp3/igs15904.sp3", dir / "igs15904.sp3");
    int code = 0;
    platform::RunAndWait("gzip", {"igs15904.sp3"}, platform::SW_HIDE, 60000, dir.string(), &code);
    ASSERT_EQ(code, 0);
    Reader reader(db, (dir / "igs15904.sp3.gz").string());
    ReadCompressedFile(reader.r, (dir / "igs15904.sp3.gz").string());
    auto rs = db.project->OpenRecordset("SELECT Count(*) AS n FROM PreciseNav_Pos");
    EXPECT_EQ(rs->GetDouble("n"), 96 * 32);
}

// Times: the epochs of a file tagged in another time system reach GPS time
// (GLO tags are UTC, 13 leap seconds behind in 2005; BDT 14 s behind; a name
// of no time system is taken for GPS time, told); with an interval of 0.2 s
// an epoch at .199 s moves to .2 s.
TEST(RinexReader, EpochTimes) {
    for (const auto& [system, behind] : {std::pair{"GPS", 0}, {"GLO", 13}, {"BDT", 14}, {"GAL", 0}, {"XYZ", 0}}) {
        SCOPED_TRACE(system);
        GnssTestDb db;
        std::string t = Rinex211();
        Replace(t, "0.0000000     GPS", std::string("0.0000000     ") + system);
        const std::string path = db.File("t.05o");
        std::ofstream(path, std::ios::binary) << t;
        Reader reader(db, path);
        reader.r.ComputePositions = false;
        reader.r.Import();
        const ReadBack b = ReadAll(db, reader.r.FileID());
        ASSERT_FALSE(b.times.empty());
        EXPECT_EQ(b.times.front(), EncodeGpsTime(2005, 4, 2, 0, 0, 0) + behind * gnss::models::kTicksPerSecond);
        const auto& notes = reader.r.Account().Notes;
        const bool told = std::find(notes.begin(), notes.end(),
                                    "TIME OF FIRST OBS names the time system 'XYZ', which RINEX does not give: its "
                                    "epochs taken for GPS time") != notes.end();
        EXPECT_EQ(told, std::string(system) == "XYZ");
    }
    {
        GnssTestDb db;
        std::string t = ReadText(gnsstest::TestData("rinex/07590920.05o"));
        Replace(t, "    30.0000                                                 INTERVAL",
                "     0.2000                                                 INTERVAL");
        Replace(t, " 05  4  2  0  0 30.0000000  0", " 05  4  2  0  0 30.1990000  0");
        const std::string path = db.File("t.05o");
        std::ofstream(path, std::ios::binary) << t;
        ImportNav(db, gnsstest::TestData("rinex/07590920.05n"));
        Reader reader(db, path);
        reader.r.Import();
        const ReadBack b = ReadAll(db, reader.r.FileID());
        ASSERT_GE(b.times.size(), 2u);
        EXPECT_EQ(b.times[1], EncodeGpsTime(2005, 4, 2, 0, 0, 30.2));
    }
}

// Without navigation every epoch stays at its own time: positions off, or
// on with no ephemeris in the project (said once in the log). The published
// count of the file is 120 epochs.
TEST(RinexReader, EpochsWithoutNavigationAreKept) {
    struct Case {
        bool positions;
        bool nav;
        bool noNavigationLine;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, false}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "positions " << c.positions << " nav " << c.nav);
        GnssTestDb db;
        if (c.nav) ImportNav(db, gnsstest::TestData("rinex/07590920.05n"));
        Reader reader(db, gnsstest::TestData("rinex/07590920.05o"));
        reader.r.ComputePositions = c.positions;
        reader.r.Import();
        const ReadBack b = ReadAll(db, reader.r.FileID());
        ASSERT_EQ(b.times.size(), 120u);
        // the receiver's epochs run up to 5 ms late; with a position they are
        // moved onto the second, without one (and no Doppler) they stay
        const bool aligned = c.positions && c.nav;
        for (size_t i = 0; i < b.times.size(); ++i) {
            const gnss::models::GpsTime grid =
                EncodeGpsTime(2005, 4, 2, 0, 0, 0) + static_cast<gnss::models::GpsTime>(i) * 30 * gnss::models::kTicksPerSecond;
            if (aligned)
                EXPECT_EQ(b.times[i], grid) << i;
            else
                EXPECT_TRUE(b.times[i] >= grid && b.times[i] <= grid + 50) << i;
        }
        int lines = 0, unaligned = 0;
        for (const auto& l : reader.log) {
            lines += l.find("No navigation data for 07590920.05o") != std::string::npos;
            unaligned += l.find(": 101 epochs kept at their measured time") != std::string::npos;
        }
        EXPECT_EQ(lines, c.noNavigationLine ? 1 : 0);
        EXPECT_EQ(unaligned, aligned ? 0 : 1);
    }
}

namespace {

// Row counts of a closed project file, as the sqlite3 shell reads them.
std::string SqliteCounts(const std::string& file) {
    const std::string command = "sqlite3 -readonly '" + file +
                                "' 'SELECT (SELECT count(*) FROM RinexFiles), (SELECT count(*) FROM Epochs), "
                                "(SELECT count(*) FROM SatHeader), (SELECT count(*) FROM SatHeader WHERE EpochID NOT IN "
                                "(SELECT EpochID FROM Epochs))'";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char b[256];
        while (std::fgets(b, sizeof b, p)) out += b;
        pclose(p);
    }
    return out;
}

}  // namespace

// The reader alone given a file a second time: the project refuses every
// epoch (its unique key), and the file leaves no row behind, not even its
// header row or the slots of the refused epochs.
TEST(RinexReader, FileReadTwiceLeavesTheRowsOfOnce) {
    GnssTestDb db;
    const std::string obs = gnsstest::TestData("rinex/07590920.05o");
    std::string once, twice;
    {
        Reader reader(db, obs);
        reader.r.ComputePositions = false;
        reader.r.Import();
        EXPECT_GT(reader.r.FileID(), 0);
    }
    const std::string path = db.File("p.wqa");
    db.project.reset();
    once = SqliteCounts(path);
    EXPECT_EQ(once, "1|120|948|0\n");  // the file lists 948 satellites in its 120 epochs
    db.project = TXNV_Database::Create(path, "");
    {
        Reader reader(db, obs);
        reader.r.ComputePositions = false;
        try {
            reader.r.Import();
            ADD_FAILURE() << "a second read is refused";
        } catch (const ExceptionQVX& e) {
            EXPECT_NE(std::string(e.what()).find("07590920.05o: the project refused all 120 epochs"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(reader.r.FileID(), 0);
    }
    db.project.reset();
    EXPECT_EQ(SqliteCounts(path), once);
}

// Without a position an epoch off the second is moved by its Doppler: each
// range changes by -lambda x D over the shift. An epoch with a satellite
// without Doppler stays at its measured time.
TEST(RinexReader, EpochsWithDopplerAlignWithoutPositions) {
    std::string t = Pad("     2.11           OBSERVATION DATA    G (GPS)") + "RINEX VERSION / TYPE\n";
    t += Pad("     3    C1    L1    D1") + "# / TYPES OF OBSERV\n";
    t += Pad("     1.000") + "INTERVAL\n";
    t += Pad("  2005     4     2     0     0    0.0000000     GPS") + "TIME OF FIRST OBS\n";
    t += Pad("") + "END OF HEADER\n";
    t += " 05  4  2  0  0  0.0000000  0  1G01\n" + Field(21000000.0) + Field(110000000.0) + Field(-1234.5) + "\n";
    t += " 05  4  2  0  0 30.3000000  0  1G01\n" + Field(21000000.0) + Field(110000000.0) + Field(-1234.5) + "\n";
    t += " 05  4  2  0  1  0.3000000  0  2G01G02\n" + Field(21000000.0) + Field(110000000.0) + Field(-1234.5) + "\n" +
         Field(22000000.0) + Field(115000000.0) + "\n";
    GnssTestDb db;
    const std::string path = db.File("d.05o");
    std::ofstream(path, std::ios::binary) << t;
    Reader reader(db, path);
    reader.r.ComputePositions = false;
    reader.r.Import();
    const ReadBack b = ReadAll(db, reader.r.FileID());
    ASSERT_EQ(b.times.size(), 3u);
    EXPECT_EQ(b.times[1], EncodeGpsTime(2005, 4, 2, 0, 0, 30));
    EXPECT_EQ(b.times[2], EncodeGpsTime(2005, 4, 2, 0, 1, 0.3));
    const double lambda = gnss::kSpeedOfLight / 1575420000.0;
    // -lambda x D = +234.92 m/s over -0.3 s
    EXPECT_NEAR(b.epochs[1][0].Items[0].value, 21000000.0 + lambda * 1234.5 * -0.3, 0.001);
    EXPECT_NEAR(b.epochs[2][0].Items[0].value, 21000000.0, 0.001);
}

// 0759's receiver tags its epochs up to 5 ms late; an epoch left with three
// satellites has no position of its own and moves onto the grid from the
// last position that passed, as the epoch with all eight moves from its own:
// the same ranges within a millimetre, the receiver's tag kept. Left at its
// measured time it would cut the file's record set there.
TEST(RinexReader, AnEpochWithoutPositionAlignsFromTheLastOne) {
    const std::string real = ReadText(gnsstest::TestData("rinex/07590920.05o"));
    const std::string whole = " 05  4  2  0 45  0.0040000  0  8G 1G 4G 7G11G19G20G24G28\n";
    const size_t at = real.find(whole);
    ASSERT_NE(at, std::string::npos);
    // the first three satellites' lines of that epoch only
    size_t end = at + whole.size();
    for (int line = 0; line < 3; ++line) end = real.find('\n', end) + 1;
    size_t rest = end;
    for (int line = 0; line < 5; ++line) rest = real.find('\n', rest) + 1;
    const std::string cut = real.substr(0, at) + " 05  4  2  0 45  0.0040000  0  3G 1G 4G 7\n" +
                            real.substr(at + whole.size(), end - at - whole.size()) + real.substr(rest);
    const gnss::models::GpsTime t = EncodeGpsTime(2005, 4, 2, 0, 45, 0);
    std::map<std::string, ReadBack> read;
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"whole", real}, {"cut", cut}}) {
        GnssTestDb db;
        const std::string path = db.File(name + ".05o");
        std::ofstream(path, std::ios::binary) << text;
        ImportNav(db, gnsstest::TestData("rinex/07590920.05n"));
        Reader reader(db, path);
        reader.r.Import();
        read[name] = ReadAll(db, reader.r.FileID());
        dao::Variant tag, x;
        db.project->QueryValueBound("SELECT TimeTag FROM Epochs WHERE GPSTime = ?", {dao::Currency{t}}, 0, tag);
        db.project->QueryValueBound("SELECT X FROM Epochs WHERE GPSTime = ?", {dao::Currency{t}}, 0, x);
        ASSERT_FALSE(tag.IsNull()) << name << ": no epoch at 00:45:00 on the grid";
        EXPECT_NEAR(tag.AsDouble(), 0.004, 1e-9) << name;
        EXPECT_EQ(x.IsNull() || x.AsDouble() == 0, name == "cut") << name;
    }
    for (const auto& [name, b] : read) {
        ASSERT_EQ(b.times.size(), 120u) << name;
        for (size_t i = 0; i < b.times.size(); ++i)
            EXPECT_EQ(b.times[i] % (30 * gnss::models::kTicksPerSecond), 0) << name << " " << i;
    }
    const auto epochAt = [&](const ReadBack& b) {
        return b.epochs[static_cast<size_t>(std::find(b.times.begin(), b.times.end(), t) - b.times.begin())];
    };
    const std::vector<ObsSlotRecord> all = epochAt(read["whole"]), three = epochAt(read["cut"]);
    ASSERT_EQ(all.size(), 8u);
    ASSERT_EQ(three.size(), 3u);
    for (const ObsSlotRecord& s : three) {
        const auto same = std::find_if(all.begin(), all.end(), [&](const ObsSlotRecord& a) { return a.Sat == s.Sat; });
        ASSERT_NE(same, all.end());
        int items = 0;
        for (int item = 1; item <= 18; ++item) {
            if (!Has(*same, item)) continue;
            ++items;
            ASSERT_TRUE(Has(s, item)) << s.Sat << " item " << item;
            EXPECT_NEAR(s.Items[item - 1].value, same->Items[item - 1].value, 0.001) << s.Sat << " item " << item;
        }
        EXPECT_GE(items, 2) << s.Sat;  // code and phase at least
    }
}

namespace {

// A RINEX 2.11 file of many epochs; every 97th lists its first satellite
// twice and every 500th is followed by an external event record.
std::string LongRinex211(int epochs) {
    std::string t = Pad("     2.11           OBSERVATION DATA    G (GPS)") + "RINEX VERSION / TYPE\n";
    t += Pad("     2    C1    L1") + "# / TYPES OF OBSERV\n";
    t += Pad("  2005     4     2     0     0    0.0000000     GPS") + "TIME OF FIRST OBS\n";
    t += Pad("") + "END OF HEADER\n";
    for (int i = 0; i < epochs; ++i) {
        const int h = i / 3600, m = i / 60 % 60, sec = i % 60;
        std::vector<int> prns{1, 2, 3, 4, 5};
        if (i % 97 == 0) prns.insert(prns.begin(), 1);
        char b[96];
        std::snprintf(b, sizeof b, " 05  4  2 %2d %2d %2d.0000000  0%3d", h, m, sec, static_cast<int>(prns.size()));
        t += b;
        for (int p : prns) {
            char s[8];
            std::snprintf(s, sizeof s, "G%02d", p);
            t += s;
        }
        t += "\n";
        for (int p : prns) t += Field(20000000.0 + p * 1000 + i) + Field(105000000.0 + p + i) + "\n";
        if (i % 500 == 250) {
            std::snprintf(b, sizeof b, " 05  4  2 %2d %2d %2d.5000000  5  1\n", h, m, sec);
            t += b;
            t += Pad("       *** EXTERNAL EVENT XA") + "COMMENT\n";
        }
    }
    return t;
}

}  // namespace

// The epochs are read on a worker thread and written here: the log lines
// come in file order, every event record is written between the epochs it
// stands between, and the rows are those of the file.
TEST(RinexReader, LongFileKeepsTheOrderOfLinesEventsAndRows) {
    GnssTestDb db;
    const std::string path = db.File("long.05o");
    const int epochs = 3000;
    std::ofstream(path, std::ios::binary) << LongRinex211(epochs);
    Reader reader(db, path);
    reader.r.ComputePositions = false;
    reader.r.Import();
    const ReadBack b = ReadAll(db, reader.r.FileID());
    ASSERT_EQ(b.times.size(), static_cast<size_t>(epochs));
    for (size_t i = 0; i < b.times.size(); ++i) {
        ASSERT_EQ(b.times[i],
                  EncodeGpsTime(2005, 4, 2, 0, 0, 0) + static_cast<gnss::models::GpsTime>(i) * gnss::models::kTicksPerSecond);
        ASSERT_EQ(b.epochs[i].size(), 5u);
        EXPECT_NEAR(b.epochs[i][0].Items[0].value, 20001000.0 + static_cast<double>(i), 0.01);
    }
    std::vector<std::string> duplicates;
    for (const auto& l : reader.log)
        if (l.find("Duplicate satellite G01 in epoch") != std::string::npos) duplicates.push_back(l.substr(l.find("in epoch")));
    ASSERT_EQ(duplicates.size(), static_cast<size_t>((epochs + 96) / 97));
    for (size_t k = 1; k < duplicates.size(); ++k) {
        const double before = std::stod(duplicates[k - 1].substr(9)), after = std::stod(duplicates[k].substr(9));
        EXPECT_NEAR(after - before, 97.0, 1e-6) << k;
    }
    // the event records, written as they were read, between their epochs
    auto events = db.project->OpenRecordset("SELECT EventName, GPSTime FROM [Events] ORDER BY EventID");
    int n = 0;
    for (; !events->Eof(); events->MoveNext(), ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "%5.5d", n);
        EXPECT_EQ(events->GetString("EventName"), name);
        EXPECT_EQ(events->GetInt64("GPSTime"), EncodeGpsTime(2005, 4, 2, 0, 0, 0) +
                                                   (250 + 500 * n) * gnss::models::kTicksPerSecond +
                                                   gnss::models::kTicksPerSecond / 2);
    }
    EXPECT_EQ(n, epochs / 500);
    EXPECT_EQ(reader.r.EpochsWritten(), epochs);
}

// Cancel pressed while the worker reads ahead: the import ends with the
// cancellation, the worker is gone, and once the caller rolled its
// transaction back the same reader imports the file again in full.
TEST(RinexReader, CancelStopsTheWorkerAndAnotherImportRunsInFull) {
    GnssTestDb db;
    const std::string path = db.File("long.05o");
    std::ofstream(path, std::ios::binary) << LongRinex211(3000);
    for (const int at : {0, 1, 40, 99}) {
        SCOPED_TRACE(at);
        Reader reader(db, path);
        reader.r.ComputePositions = false;
        int reports = 0;
        reader.r.OnProgress = [&](double fraction, const std::string&) {
            ++reports;
            const int percent = progress::Percent(fraction);
            return !(percent >= at && at > 0 ? true : at == 0 && reports == 1);
        };
        db.project->BeginTrans();
        EXPECT_THROW(reader.r.Import(), ExcCancelledByUser);
        db.project->Rollback();
        reader.r.OnProgress = nullptr;
        db.project->BeginTrans();
        reader.r.Import();
        EXPECT_EQ(ReadAll(db, reader.r.FileID()).times.size(), 3000u);
        db.project->Rollback();
    }
}

// A failure of the worker's steps (here the navigation of the first epoch
// cannot be loaded) comes to the caller as the file's refusal.
TEST(RinexReader, WorkerFailureReachesTheCaller) {
    GnssTestDb db;
    const std::string path = db.File("long.05o");
    std::ofstream(path, std::ios::binary) << LongRinex211(600);
    db.project->Execute("DROP TABLE Navigations");
    Reader reader(db, path);
    reader.r.ComputePositions = true;
    try {
        reader.r.Import();
        ADD_FAILURE() << "the import went through";
    } catch (const ExcCancelledByUser&) {
        ADD_FAILURE() << "cancelled";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("long.05o"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Navigations"), std::string::npos) << e.what();
    }
}
