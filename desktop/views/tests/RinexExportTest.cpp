// "Export to RINEX" of the two stations of 2005 day 92: the base names, the
// files re-imported into a new project to the same epochs and observations,
// and RTKLIB's rnx2rtkp static baseline 0759-3040 on the exported pair
// against the one on the original files (within 1 cm); folders and version
// codes that write nothing.
#include "RinexWriterTestSupport.h"
#include "TwoStations.h"
#include "platform/Process.h"
#include "project/ObservationRecordset.h"
#include "views/RecordsetExport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

std::string HeaderXYZ(const std::string& path) {
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        if (l.find("APPROX POSITION XYZ") != std::string::npos) return l.substr(0, 60);
    return {};
}

// The last static baseline (ECEF metres, rover less the base position of
// the base file's header, which rnx2rtkp is given) of rnx2rtkp.
std::array<double, 3> StaticBaseline(const std::string& folder, const std::string& rover, const std::string& base,
                                     const std::vector<std::string>& navs) {
    std::istringstream xyz(HeaderXYZ(folder + "/" + base));
    std::string x, y, z;
    xyz >> x >> y >> z;
    std::vector<std::string> args{"-p", "3", "-e", "-r", x, y, z, "-o", "static.pos", rover, base};
    args.insert(args.end(), navs.begin(), navs.end());
    int code = -1;
    platform::RunAndWait("rnx2rtkp", args, platform::SW_HIDE, 120000, folder, &code);
    EXPECT_EQ(code, 0);
    std::array<double, 3> last{};
    std::ifstream in(folder + "/static.pos");
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '%') continue;
        std::istringstream f(l);
        std::string date, time;
        f >> date >> time >> last[0] >> last[1] >> last[2];
    }
    const double at[3] = {std::stod(x), std::stod(y), std::stod(z)};
    for (int i = 0; i < 3; ++i) last[i] -= at[i];
    return last;
}

struct Exported : managertest::TwoStations {
    Exported() {
        props.ProjectName = "Day92";
        out = db.File("export");
        fs::create_directories(out);
    }
    std::string Write(const std::string& name, int version = 3) {
        // L1 phase from C/A, as the export window chooses it for these files.
        RRnxWriterSettings settings = rinexwriter::SettingsFor(version);
        settings.CAPhaseDoppler = true;
        return ExportRecordsetToRinexFolder(*manager, Rec(name)->ID, out, settings, {});
    }
    std::string out;
};

TEST(ExportToRinex, BaseNamesReimportAndRtklibBaseline) {
    Exported p;
    const std::string a = p.Write("0759"), b = p.Write("3040");
    EXPECT_EQ(fs::path(a).filename(), "0759092a.05");
    EXPECT_EQ(fs::path(b).filename(), "3040092a.05");
    ASSERT_TRUE(fs::exists(a + "o") && fs::exists(a + "n") && fs::exists(b + "o"));
    // The navigation file of the first takes its letter: the next export is b.
    EXPECT_EQ(fs::path(p.Write("0759")).filename(), "0759092b.05");

    // The exported files make the same record sets in a new project.
    managertest::Fixture again;
    again.manager->ImportNavigationFiles({a + "n", b + "n"});
    again.Import({a + "o", b + "o"});
    ASSERT_EQ(again.Recordsets().size(), 2u);
    const char* perFile = "SELECT Count(*) FROM Epochs WHERE FileID IN (SELECT FileID FROM Recordset WHERE Name = '%s')";
    for (const char* name : {"0759", "3040"}) {
        char sql[200];
        std::snprintf(sql, sizeof sql, perFile, name);
        EXPECT_EQ(again.Count(sql), p.Count(sql)) << name;
    }
    EXPECT_EQ(again.Count("SELECT Count(*) FROM SatHeader"), p.Count("SELECT Count(*) FROM SatHeader"));

    // rnx2rtkp static, 3040 against 0759, on the originals and on the exports.
    const std::string work = p.db.File("rtk");
    fs::create_directories(work);
    for (const char* f : {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"})
        fs::copy_file(managertest::TestFile(std::string("rinex/") + f), work + "/" + f);
    for (const std::string& f : {a + "o", a + "n", b + "o", b + "n"})
        fs::copy_file(f, work + "/" + fs::path(f).filename().string());
    const auto original = StaticBaseline(work, "30400920.05o", "07590920.05o", {"07590920.05n", "30400920.05n"});
    const auto exported = StaticBaseline(work, "3040092a.05o", "0759092a.05o", {"0759092a.05n", "3040092a.05n"});
    ASSERT_GT(std::hypot(original[0], original[1], original[2]), 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(exported[i], original[i], 0.01) << i;
}

TEST(ExportToRinex, NothingWrittenForBadFoldersVersionsOrFullLetters) {
    Exported p;
    const int32_t id = p.Rec("0759")->ID;
    const auto settings = rinexwriter::SettingsFor(3);
    EXPECT_EQ(ExportRecordsetToRinexFolder(*p.manager, id, "  ", settings, {}), "");
    EXPECT_EQ(ExportRecordsetToRinexFolder(*p.manager, id, p.out + "/missing", settings, {}), "");
    auto bad = settings;
    bad.Version = 12;
    EXPECT_THROW(ExportRecordsetToRinexFolder(*p.manager, id, p.out, bad, {}), std::exception);
    EXPECT_TRUE(fs::is_empty(p.out));
    for (char l = 'a'; l <= 'z'; ++l) std::ofstream(p.out + "/0759092" + l + ".05N") << "";
    try {
        ExportRecordsetToRinexFolder(*p.manager, id, p.out, settings, {});
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("0759"), std::string::npos) << e.what();
    }
    EXPECT_EQ(p.manager->ProgressWindow(), nullptr);
}

}  // namespace

namespace {

// "Export to QRL": the native log of 0759 imports again to the same epochs.
TEST(ExportToQrl, NativeLogReimportsToTheSameEpochs) {
    Exported p;
    const std::string path = p.out + "/0759.qrl";
    ExportRecordsetToQrl(*p.manager, p.Rec("0759")->ID, path);
    ASSERT_GT(fs::file_size(path), 1000u);
    EXPECT_EQ(p.manager->ProgressWindow(), nullptr);
    managertest::Fixture again;
    again.Import({path}, ImportKind::NativeLog);
    ASSERT_EQ(again.Recordsets().size(), 1u);
    const char* epochs = "SELECT Count(*) FROM Epochs";
    EXPECT_EQ(again.Count(epochs),
              p.Count("SELECT Count(*) FROM Epochs WHERE FileID = (SELECT FileID FROM Recordset WHERE Name = '0759')"));
}

}  // namespace
