/*
 * Imports NGS-style antenna files into the fixture's parameter database and checks the stored
 * antennas by loading them back by ID. One test takes the real file and compares an antenna's
 * exported text with the block it came from. The other writes small files to cover repeated IDs, a
 * block cut short and a malformed number. Expected values are in metres, the files' numbers in
 * millimetres.
 */
#include "importexport/AntinfoImport.h"

#include "CoordSysTestSupport.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "gnss/Antenna.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace qvx {
namespace {

const std::string kNgs = std::string(MZ_TESTDATA_DIR) + "/antenna/ngs_abs.pcv";

class AntinfoImport : public test::CoordSysFixture {
protected:
    // Reads the first row without testing for one, so the query must return a row, as Count(*)
    // does even when nothing matches.
    int Count(const std::string& sql, const dao::Variant& arg) {
        auto rs = param_->OpenRecordsetBound(sql, {arg});
        dao::Variant v;
        rs->GetVal(0, v);
        return v.AsInt32();
    }
    std::vector<std::string> Lines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) {
            // getline removes only the newline, so the carriage return of a CRLF file has to be
            // taken off here.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            out.push_back(l);
        }
        return out;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Numbers of a fixed-column line, for comparing what the export wrote with the file.
std::vector<double> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> out;
    // Stops at the first token that is not a number. Spacing and trailing zeros do not matter to
    // the comparison, only the values.
    for (double v; in >> v;) out.push_back(v);
    return out;
}

TEST_F(AntinfoImport, NgsFileGivesEveryAntennaWithItsOffsetsInMetres) {
    // 1614 lines: an 11-line header and 229 blocks of 7 lines (wc -l, grep -c "NGS (").
    EXPECT_EQ(ImportAntinfoFile(kNgs, *param_), 229);
    const std::string id = "AERAT2775_150   NONE";
    TQVX_Antenna a(param_.get());
    a.CalibrType = 1;
    a.LoadByID(id);
    EXPECT_TRUE(a.UserDefined);
    EXPECT_EQ(a.ShortName, id);
    EXPECT_EQ(a.Comment, "L1/L2");
    EXPECT_NEAR(a.NorthL1(), 0.0007, 1e-12);
    EXPECT_NEAR(a.EastL1(), 0.0004, 1e-12);
    EXPECT_NEAR(a.UpL1(), 0.0645, 1e-12);
    EXPECT_NEAR(a.UpL2(), 0.0612, 1e-12);
    const TAntennaCalibration& l1 = a.Calibration(1, 0);
    ASSERT_EQ(l1.nzen, 19);
    EXPECT_EQ(l1.zen2, 90);
    // With 5 degree steps, index 1 is zenith 5 and index 16 is zenith 80.
    EXPECT_NEAR(l1.noazi[1], 0.0006, 1e-12);
    EXPECT_NEAR(l1.noazi[16], -0.0015, 1e-12);
    // The relative set stays empty, as do the other slots.
    EXPECT_EQ(a.Calibration(0, 0).nzen, 0);
    EXPECT_EQ(a.Calibration(1, 2).nzen, 0);

    // The .pcv export of the antenna windows gives back the block's numbers.
    const std::vector<std::string> file = Lines(kNgs);
    // rfind with position 0 can match only at the start of the line, which makes this a prefix
    // test.
    const auto at = std::find_if(file.begin(), file.end(), [&](const std::string& l) { return l.rfind(id, 0) == 0; });
    ASSERT_NE(at, file.end());
    std::istringstream exported(a.CalibrationText());
    std::string line;
    // The export's first line is read past without a check; only the six number lines after it are
    // compared.
    std::getline(exported, line);
    // Six lines follow the name in a block: an offset line and two pattern lines for each of two
    // frequencies.
    for (int k = 1; k <= 6; ++k) {
        ASSERT_TRUE(std::getline(exported, line));
        EXPECT_EQ(Numbers(line), Numbers(*(at + k))) << "line " << k;
    }
}

TEST_F(AntinfoImport, ReimportsGetNumberedIdsAndOffsetsSigned) {
    const std::string header(11, '\n');
    const std::string block =
        "TEST ANT            test antenna\n"
        "       1.0       2.0      -1.5\n"
        "   0.0   0.1   0.2   0.3   0.4   0.5   0.6   0.7   0.8   0.9\n"
        "   1.0   1.1   1.2   1.3   1.4   1.5   1.6   1.7   1.8\n"
        "       0.0       0.0       3.0\n"
        "   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n"
        "   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n";
    // The extra newline leaves an empty line after the block, which must not count as another
    // antenna.
    const std::string path = Write("one.pcv", header + block + "\n");
    // Each run adds one antenna, the later ones under a numbered ID, so nothing stored earlier is
    // overwritten.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ImportAntinfoFile(path, *param_), 1);
    for (const std::string id : {"TEST ANT", "TEST ANT (1)", "TEST ANT (2)"})
        EXPECT_EQ(Count("SELECT Count(*) FROM Antenna WHERE ID = ?", id), 1) << id;
    TQVX_Antenna a(param_.get());
    a.LoadByID("TEST ANT (2)");
    // The minus sign must survive the import: -1.5 mm is -0.0015 m.
    EXPECT_NEAR(a.UpL1(), -0.0015, 1e-12);
    EXPECT_NEAR(a.NoaziL1(18), 0.0018, 1e-12);
    EXPECT_EQ(UniqueAntennaID(*param_, "O'Brien \"x\""), "O'Brien \"x\"");  // bound, not spliced

    // A block cut short: the antennas before it stay, the reader's error ends the run.
    const std::string cut = Write("cut.pcv", header + block + block.substr(0, block.find("   1.0   1.1")));
    // Taken before the failing import, so that the check after it sees exactly the one antenna
    // that run stored.
    const int before = Count("SELECT Count(*) FROM Antenna WHERE UserDefined <> ?", false);
    try {
        ImportAntinfoFile(cut, *param_);
        FAIL() << "no error";
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Reading after EOF");
    }
    EXPECT_EQ(Count("SELECT Count(*) FROM Antenna WHERE UserDefined <> ?", false), before + 1);
    // A malformed number ends it with the conversion error.
    std::string bad = block;
    // The replacement is as long as the original, so the columns do not shift and only the number
    // itself is bad.
    bad.replace(bad.find("-1.5"), 4, "-x.5");
    EXPECT_THROW(ImportAntinfoFile(Write("bad.pcv", header + bad), *param_), EConvertError);
}

}  // namespace
}  // namespace qvx
