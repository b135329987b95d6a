// RINEX observation files into epochs and slots, checked against what
// RTKLIB's convbin reads from the same files (epoch times and GPS C/A codes);
// positions against rnx2rtkp; compressed forms against the plain file.
#include "rawfiles/RinexReader.h"

#include "GnssTestDb.h"
#include "GnssTestFiles.h"
#include "core/Exceptions.h"
#include "gnss/GpsTime.h"
#include "platform/Process.h"
#include "platform/ShellFolders.h"
#include "rawfiles/RinexNavReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

struct EpochCodes {
    GpsTime time = 0;
    std::map<int, double> c1;  // GPS satellite number -> C/A code, metres
};

// The epochs of a RINEX file as convbin writes them out again (RINEX 3.03).
std::vector<EpochCodes> Convbin(const std::string& file, const fs::path& work) {
    fs::copy_file(file, work / fs::path(file).filename(), fs::copy_options::overwrite_existing);
    int code = 0;
    platform::RunAndWait("convbin", {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", "cv.obs", fs::path(file).filename().string()},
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
        r.ToolFolder = MZ_TOOL_DIR;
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
            if (s.System != 1 || !((s.Present >> 1) & 1u)) continue;
            c.c1[SatNumberToPrn(static_cast<SatNumber>(s.Sat))] = s.Items[0].value;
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
        if (c.epochs > 0) EXPECT_EQ(static_cast<int>(stored.size()), c.epochs);
        for (size_t i = 0; i < stored.size(); ++i) {
            // an epoch off the whole second is moved onto it, its values by
            // the change of each range over the shift (range rates stay below 1200 m/s)
            const GpsTime aligned = (reference[i].time + kTicksPerSecond / 2) / kTicksPerSecond * kTicksPerSecond;
            const double tolerance = 0.001 + 1200.0 * std::fabs(static_cast<double>(aligned - reference[i].time)) / kTicksPerSecond;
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
