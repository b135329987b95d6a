// The binary vector output files of a project's static solutions, read
// back by a Python struct reader at the published offsets.
#include "VectorExportFixture.h"

#include "importexport/VectorOutputFile.h"

#include "gnss/SatArray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace qvx {
namespace {

namespace fs = std::filesystem;

using vectortest::Run;

// The reader prints one name=value line for each field. The split is at the first '=', so a value
// may contain more of them, and lines without one are dropped. A failed run is recorded with its
// output but does not stop the test; fields that are missing then read as empty strings.
std::map<std::string, std::string> ReadOFile(const std::string& path) {
    std::string text;
    EXPECT_EQ(Run(std::string("/usr/bin/python3 ") + MZ_VECTOR_TESTS_DIR + "/ofile_reader.py '" + path + "'", text), 0) << text;
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// The interval spans the whole solution, so only the number and the three flags can decide whether
// a satellite is written.
void AddSatellite(TQVX_Solution& s, int number, bool used, bool healthy, bool excluded) {
    auto sat = std::make_unique<TQVX_SatNew>();
    sat->Number = number;
    sat->SetUsed(used);
    sat->SetHealthy(healthy);
    sat->SetExcluded(excluded);
    sat->AddInterval({s.GPSTimeBeg, s.GPSTimeEnd, 30, 0});
    s.GetSatellites().Add(std::move(sat));
}

class VectorOutputFile : public vectortest::VectorProject {};

TEST_F(VectorOutputFile, OneFileForEachStaticSolutionAtThePublishedOffsets) {
    TwoStaticOneKinematic();
    TQVX_Solution* first = Solution(1);
    // Starts from an empty list, so the file can hold only satellites added here. Of the seven, 5,
    // 31, 40, 9 and 12 each have one reason to be left out, which leaves "2 7" and a count of 2.
    first->GetSatellites().Clear();
    AddSatellite(*first, 2, true, true, false);
    AddSatellite(*first, 5, true, true, true);  // excluded by the user
    AddSatellite(*first, 7, true, true, false);
    AddSatellite(*first, 31, true, true, false);   // above PRN 24
    AddSatellite(*first, 40, true, true, false);   // GLONASS
    AddSatellite(*first, 9, false, true, false);   // not used
    AddSatellite(*first, 12, true, false, false);  // unhealthy
    // The writer's own clock: time() reads a coarser one, which can still be
    // in the last second when the file's moment is already in the next.
    const auto unixSeconds = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    const double before = unixSeconds();
    // The writer is installed for the whole process, not for this manager, so it is removed again
    // after the export and later tests start without one.
    InstallVectorFileWriter();
    manager->ExportVectorFile(out.string());
    SetVectorFileWriter({});
    const double after = unixSeconds();

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no set order.
    std::sort(names.begin(), names.end());
    // The extension is the day of the year: 14 February is 31 + 14 = 45, written 045. The
    // kinematic solution K1 gets no file.
    ASSERT_EQ(names, (std::vector<std::string>{"OSITE1SITE2.045", "OSITE1SITE3.045"}));
    EXPECT_TRUE(host.errors.empty());

    auto f = ReadOFile((out / "OSITE1SITE2.045").string());
    EXPECT_EQ(f["size"], "2264");
    EXPECT_EQ(f["magic"], "VECTOR FILE");
    EXPECT_EQ(f["one"], "1");
    EXPECT_EQ(f["product"], "Morvex");
    EXPECT_EQ(f["project"], "Project");
    EXPECT_EQ(f["kind"], "1 3 1");
    EXPECT_EQ(f["interval"], "30.000");
    EXPECT_EQ(f["basesite"], "SITE1");
    EXPECT_EQ(f["baserec"], "R1");
    EXPECT_EQ(f["roversite"], "SITE2");
    EXPECT_EQ(f["block1zero"], "1");
    EXPECT_EQ(f["satcount"], "2");
    EXPECT_EQ(f["sats"], "2 7");
    EXPECT_EQ(f["unusedzero"], "1");
    char expected[128];
    // The reader's output is compared as text, so the expected values are printed with the same
    // number of decimals.
    std::snprintf(expected, sizeof expected, "%.6f %.6f %.6f", first->dX, first->dY, first->dZ);
    EXPECT_EQ(f["dxyz"], expected);
    // The rover must come out at the position of SITE2, the end of the vector that starts at
    // SITE1.
    std::snprintf(expected, sizeof expected, "%.4f %.4f %.4f", xyz[2][0], xyz[2][1], xyz[2][2]);
    EXPECT_EQ(f["rover"], expected);
    EXPECT_EQ(f["roverxyz"], expected);
    EXPECT_EQ(f["meas"], "1200 1180");
    EXPECT_EQ(f["sigmas"], "0.0012000 0.0015000 0.0021000");
    EXPECT_EQ(f["corr"], "0.2500000 -0.1250000 0.5000000");
    EXPECT_EQ(f["ratio"], "3.500");
    EXPECT_EQ(f["fixed"], "9");
    // 2025-02-14 10:00 GPS: week 2353, 468000 s (Python's datetime).
    EXPECT_EQ(f["weeks"], "2353 2353");
    // The GPS week begins on Sunday and this is a Friday: 5 * 86400 + 10 * 3600 = 468000. The end
    // is one hour later.
    EXPECT_EQ(f["sows"], "468000.000 471600.000");
    EXPECT_EQ(f["tail"], "1 1 0 0");
    // The moment of writing: the UTC clock plus the 18 leap seconds since 2017, on the GPS scale.
    const double gpsBefore = before - 315964800 + 18, gpsAfter = after - 315964800 + 18;
    // Week and seconds are joined into one count, so the check also holds when the test runs
    // across a change of week. The week must be the full number, not one that restarts after 1024.
    const double written = std::stod(f["writeweek"]) * 604800 + std::stod(f["writesow"]);
    EXPECT_GE(written, gpsBefore - 1);
    EXPECT_LE(written, gpsAfter + 1);

    // No data of the first file in the second.
    auto g = ReadOFile((out / "OSITE1SITE3.045").string());
    // The size is the same with no satellites as with two, so the satellite table takes a fixed
    // space.
    EXPECT_EQ(g["size"], "2264");
    EXPECT_EQ(g["roversite"], "SITE3");
    // Satellites were added to the first solution only; numbers left over from its file would show
    // here.
    EXPECT_EQ(g["satcount"], "0");
    EXPECT_EQ(g["unusedzero"], "1");
}

TEST_F(VectorOutputFile, LongSiteNamesAreCutAndNamesNeverLeaveTheFolder) {
    AddRecordsets(false);
    db().Execute("UPDATE Site SET SiteName = 'BASEPT12' WHERE SiteID = 1");
    db().Execute("UPDATE Site SET SiteName = '../x/y' WHERE SiteID = 2");
    // AddRecordsets has already loaded the sites under their old names, so they are loaded again
    // after the updates.
    manager->LoadSites();
    AddSolution(VectorOf(1, 2));
    manager->LoadSolutions();
    TQVX_O_Writer writer(*manager, out.string());
    EXPECT_TRUE(writer.WriteAll().empty());
    // The file name keeps all eight characters of BASEPT12, while '../x/y' loses its dots and
    // slashes and becomes xy, which keeps the file inside out.
    EXPECT_TRUE(fs::exists(out / "OBASEPT12xy.045"));
    auto f = ReadOFile((out / "OBASEPT12xy.045").string());
    // Inside the file the name has room for six characters, so the 12 is cut off.
    EXPECT_EQ(f["basesite"], "BASEPT");
    EXPECT_EQ(f["basesite_raw"], "424153455054");  // six characters, no zero after them
}

TEST_F(VectorOutputFile, SolutionWithoutASiteIsNamedAndTheOthersWritten) {
    AddRecordsets();
    // Type 0 makes this a static solution, so it is taken up for export although record set 4 has
    // no site. It is added before the good one, so the export has to carry on past it.
    AddSolution(VectorOf(1, 4), 0, true, "Lost");
    AddSolution(VectorOf(1, 2));
    manager->LoadSolutions();
    InstallVectorFileWriter();
    manager->ExportVectorFile(out.string());
    SetVectorFileWriter({});
    EXPECT_TRUE(fs::exists(out / "OSITE1SITE2.045"));
    // The problem reaches the user as one message through the host that names the solution; the
    // export itself does not throw.
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("Lost"), std::string::npos) << host.errors[0];
}

TEST_F(VectorOutputFile, WithoutAnInstalledWriterTheManagerSaysSo) {
    // Cleared here as well, so the result does not depend on which tests ran before.
    SetVectorFileWriter({});
    EXPECT_THROW(manager->ExportVectorFile(out.string()), ExceptionQVX);
}

}  // namespace
}  // namespace qvx
