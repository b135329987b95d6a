// One observation file in the forms others write it (plain, compact, gzipped,
// both), imported into a project: every form stores the same epochs with the
// same values; a damaged compact file is refused by name and what an earlier
// file stored stays.
#include "ManagerFixture.h"

#include "gnss/Epoch.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/files/Gzip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace qvx;
using managertest::Fixture;

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The project's epochs with every slot's values, in time order.
struct Stored {
    std::vector<gnss::models::GpsTime> times;
    std::string dump;
    int slotCount = 0;
};

Stored ReadStored(Fixture& f) {
    TQVX_Epoch e(f.db.project.get(), f.db.param.get(), true);
    e.SetRecordset(f.db.project->OpenRecordset("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON "
                                               "e.EpochID = s.EpochID ORDER BY e.GPSTime, s.SatNum"),
                   true);
    Stored out;
    std::ostringstream text;
    text.precision(12);
    while (!e.Read()) {
        out.times.push_back(e.GPSTime);
        text << e.GPSTime << ':';
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            ++out.slotCount;
            text << ' ' << int{s.Sat} << '/' << s.Present;
            for (int item = 1; item <= 18; ++item)
                if ((s.Present >> item) & 1u) text << ',' << s.Items[item - 1].value;
        }
        text << '\n';
    }
    out.dump = text.str();
    return out;
}

// The epoch records of a plain RINEX 3 file: its lines that begin with '>'.
int EpochLines(const std::string& plain) {
    std::istringstream in(ReadText(plain));
    int n = 0;
    for (std::string line; std::getline(in, line);) n += !line.empty() && line[0] == '>';
    return n;
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

}  // namespace

// P43300USA (georinex's compact RINEX 3.03 file), its plain form by crx2rnx,
// and each gzipped by Debian's gzip; ESBC (convbin's RINEX 3.04, gzipped as
// published) and its plain form by gunzip. Each form imported alone into a
// project of its own stores the plain file's epochs, slot for slot and value
// for value; the counts are those of the plain file's epoch records.
TEST(CompactPackedImport, EveryFormStoresThePlainFilesEpochs) {
    if (!Have("gzip")) GTEST_SKIP() << "Debian's gzip is not installed";
    struct Form {
        const char* name;
        std::string command;  // makes the form from the test data in the folder, run there
    };
    struct Set {
        const char* plain;
        std::vector<Form> forms;
        int epochs;  // the plain file's epoch records
        gnss::models::GpsTime first;
    };
    const std::string crx = managertest::TestFile("rinex/P43300USA_R_20190012056_17M_15S_MO.crx");
    const std::string esbc = managertest::TestFile("rinex/esbc_base_304.obs.gz");
    const std::vector<Set> sets = {
        {"p433.rnx",
         {{"p433.crx", "cp '" + crx + "' p433.crx"},
          {"p4330010.19d.gz", "cp '" + crx + "' p4330010.19d && gzip -9n p4330010.19d"},
          {"p433.rnx.gz", "gzip -9n -c p433.rnx > p433.rnx.gz"}},
         70,
         EncodeGpsTime(2019, 1, 1, 20, 56, 45)},
        {"esbc.rnx", {{"esbc.obs.gz", "cp '" + esbc + "' esbc.obs.gz"}}, 0, EncodeGpsTime(2020, 6, 25, 0, 0, 0)},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.plain);
        Fixture plain;
        const fs::path dir = plain.db.File("forms");
        fs::create_directories(dir);
        const std::string path = (dir / set.plain).string();
        if (std::string(set.plain) == "p433.rnx")
            Shell("cd '" + dir.string() + "' && cp '" + crx + "' x.crx && '" MZ_TOOL_DIR "/crx2rnx' x.crx && mv x.rnx p433.rnx");
        else
            Shell("gzip -dc '" + esbc + "' > '" + path + "'");
        const int records = EpochLines(path);
        if (set.epochs > 0) EXPECT_EQ(records, set.epochs);
        plain.manager->ImportGnssFiles({path}, true);
        ASSERT_TRUE(plain.record.errors.empty()) << plain.record.errors[0];
        const Stored expected = ReadStored(plain);
        ASSERT_EQ(static_cast<int>(expected.times.size()), records);
        EXPECT_EQ(expected.times.front(), set.first);
        EXPECT_GT(expected.slotCount, records * 5);
        for (const Form& form : set.forms) {
            SCOPED_TRACE(form.name);
            Fixture f;
            const fs::path own = f.db.File("forms");
            fs::create_directories(own);
            fs::copy_file(path, own / set.plain);
            Shell("cd '" + own.string() + "' && " + form.command);
            f.manager->ImportGnssFiles({(own / form.name).string()}, true);
            ASSERT_TRUE(f.record.errors.empty()) << f.record.errors[0];
            const Stored got = ReadStored(f);
            EXPECT_EQ(got.times.size(), expected.times.size());
            EXPECT_EQ(got.slotCount, expected.slotCount);
            EXPECT_EQ(got.dump, expected.dump);
            // the file row keeps the name the user gave, not the restored or unpacked copy's
            EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles WHERE FileName = '" + (own / form.name).string() + "'"), 1);
        }
    }
}

// A compact file with a damaged number among its observations, plain or
// gzipped, is refused by its name and the line, after a good file of the same
// run: the good file's rows stay, the damaged ones leave none.
TEST(CompactPackedImport, DamagedCompactFileRefusedByName) {
    Fixture f;
    const std::string good = f.Copy("rinex/07590920.05o", "07590920.05o");
    std::string text = ReadText(managertest::TestFile("rinex/P43300USA_R_20190012056_17M_15S_MO.crx"));
    // the third line after the first epoch's: a satellite's observations
    size_t at = text.find("\n>", text.find("END OF HEADER"));
    ASSERT_NE(at, std::string::npos);
    for (int k = 0; k < 3; ++k) at = text.find('\n', at + 1);
    text.replace(at + 1, 4, "9x9 ");
    const long line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at) + 1, '\n') + 1;
    const std::string bad = f.db.File("bad.crx");
    std::ofstream(bad, std::ios::binary) << text;
    // and gzipped, as stations publish them: named as given, not as unpacked
    const std::string badPacked = f.db.File("bad2.crx.gz");
    std::ofstream(badPacked, std::ios::binary) << gnss::files::Gzip(text);
    f.manager->ImportGnssFiles({good, bad, badPacked}, true);
    ASSERT_EQ(f.record.errors.size(), 1u);
    const std::string& message = f.record.errors[0];
    EXPECT_EQ(message.rfind("1 file imported, 2 refused:\n", 0), 0u) << message;
    for (const char* name : {"bad.crx", "bad2.crx.gz"})
        EXPECT_NE(message.find("\n" + std::string(name) + ": refused: damaged compact RINEX: line " + std::to_string(line) +
                               ": bad number '9x9'"),
                  std::string::npos)
            << message;
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles WHERE FileName = '" + good + "'"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), 120);  // 07590920.05o's, as convbin reads it
}

// The restored text counts against the run's unpacking budget as it is
// written: a compact file that restores to more than the budget leaves is
// refused by name, before it is read, and leaves no rows.
TEST(CompactPackedImport, RestoringPastTheBudgetRefused) {
    Fixture f;
    const std::string crx = f.Copy("rinex/P43300USA_R_20190012056_17M_15S_MO.crx", "p433.crx");
    f.manager->UnpackBudget = 256 * 1024;  // the file restores to 356,313 bytes
    f.manager->ImportGnssFiles({crx}, true);
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0],
              "0 files imported, 1 refused:\np433.crx: refused: restoring it passes the job's unpacking budget of 262144 bytes");
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), 0);
}
