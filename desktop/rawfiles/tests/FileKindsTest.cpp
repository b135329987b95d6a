// What a file holds, told from its content under any name: every kind the
// program reads (and RINEX clock files and text, which it refuses), plain
// and packed by Debian's gzip, compress, bzip2 and zip, whose starts this
// process unpacks byte for byte as the programs do.
#include "rawfiles/FileKinds.h"

#include "GnssTestFiles.h"
#include "QrlTestEncoder.h"
#include "RinexTestText.h"
#include "mztest/IsolatedFolder.h"
#include "gnss/files/CmrStream.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

int Shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool Have(const std::string& program) { return Shell("command -v " + program + " >/dev/null 2>&1") == 0; }

std::string CmrFrame() {
    std::string f = {0x02, 0x00, static_cast<char>(0x93), 0x04, 0x01, 0x02, 0x03, 0x04};
    f.push_back(static_cast<char>(cmr::Sum(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()))));
    f.push_back(0x03);
    return f;
}

}  // namespace

TEST(FileKinds, ContentUnderNamesThatSayNothing) {
    struct Case {
        const char* file;  // of the test data, or "" for text
        std::string text;
        GnssFileKind kind;
        double version;
    };
    std::string qrl = qrltest::Header();
    for (uint32_t i = 0; i < 3; ++i) qrl += qrltest::Epoch(36000000 + 1000 * i, {{3, 21000000.25}, {7, 22000000.5}}, true);
    const Case cases[] = {
        {"rinex/07590920.05o", "", GnssFileKind::Observation, 2.10},
        {"rinex/testglo.12o", "", GnssFileKind::Observation, 3.03},
        {"rinex/P43300USA_R_20190012056_17M_15S_MO.crx", "", GnssFileKind::CompactObservation, 3.03},
        {"rinex/07590920.05n", "", GnssFileKind::Navigation, 2.10},
        {"rinex/brdc0910.09g", "", GnssFileKind::Navigation, 2.01},
        {"rinex/BRDC00IGS_R_20201360000_01D_MN.rnx", "", GnssFileKind::Navigation, 3.04},
        {"sp3/igs15904.sp3", "", GnssFileKind::PreciseOrbits, 0},
        {"sp3/minimal.sp3d", "", GnssFileKind::PreciseOrbits, 0},
        {"rtcm3/testglo.rtcm3", "", GnssFileKind::Rtcm3, 0},  // text before its first frame
        {"rtcm3/GMSD7_20121014.rtcm3", "", GnssFileKind::Rtcm3, 0},
        {"ubx/ubx_20080526.ubx", "", GnssFileKind::Ubx, 0},
        {"", qrl, GnssFileKind::NativeLog, 0},
        {"", "garbage" + CmrFrame() + CmrFrame(), GnssFileKind::Cmr, 0},
        {"", "     3.04           C                   G                   RINEX VERSION / TYPE\n", GnssFileKind::Clock, 3.04},
        {"", "     2.11           M                                       RINEX VERSION / TYPE\n", GnssFileKind::Meteo, 2.11},
        {"", "     2.11           X                                       RINEX VERSION / TYPE\n", GnssFileKind::Unknown, 2.11},
        {"", "base on the nail\n", GnssFileKind::Unknown, 0},
        {"", "", GnssFileKind::Empty, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.file ? c.file : c.text.substr(0, 40));
        const std::string content = *c.file ? rinextest::ReadText(gnsstest::TestData(c.file)) : c.text;
        const GnssFileRecognition r = RecogniseContent(content.substr(0, 65536));
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_NEAR(r.RinexVersion, c.version, 1e-9);
        if (c.kind == GnssFileKind::Unknown) EXPECT_FALSE(DescribeGnssFile(r).empty());
    }
    // The CEBR file is compact RINEX 3 inside gzip.
    const GnssFileRecognition cebr = RecogniseGnssFile(gnsstest::TestData("rinex/CEBR00ESP_R_20182000000_01D_30S_MO.crx.gz"));
    EXPECT_EQ(cebr.Kind, GnssFileKind::CompactObservation);
    EXPECT_EQ(cebr.Packing, FilePacking::Gzip);
    EXPECT_EQ(DescribeGnssFile(cebr), "gzip-packed compact RINEX 3.03 observation");
}

// Files packed by the programs: the start this process unpacks is the
// start of the original, byte for byte (a navigation day of 270 KB takes
// compress through every code width; random bytes make it clear its table).
TEST(FileKinds, PackedFilesUnpackLikeThePrograms) {
    mztest::IsolatedFolder dir("filekinds-");
    const fs::path nav = dir.Path() / "nav";
    fs::copy_file(gnsstest::TestData("rinex/brdc1820.10n"), nav);
    std::string noise;
    uint64_t state = 88172645463325252ULL;
    for (int i = 0; i < 300000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        noise.push_back(static_cast<char>(i % 7 == 0 ? 'x' : state & 0xFF));
    }
    const fs::path random = dir.Path() / "random";
    std::ofstream(random, std::ios::binary) << noise;
    struct Case {
        const char* program;
        const char* command;
        FilePacking packing;
    } cases[] = {{"gzip", "gzip -n -c %s > %s.x", FilePacking::Gzip},
                 {"compress", "compress -c %s > %s.x", FilePacking::Compress},
                 {"bzip2", "bzip2 -c %s > %s.x", FilePacking::Bzip2},
                 {"zip", "zip -q -j %s.x %s", FilePacking::Zip}};
    for (const Case& c : cases) {
        if (!Have(c.program)) {
            ADD_FAILURE() << c.program << " is not installed (scripts/packages.txt)";
            continue;
        }
        for (const fs::path& file : {nav, random}) {
            SCOPED_TRACE(std::string(c.program) + " " + file.filename().string());
            char command[512];
            std::snprintf(command, sizeof command, c.command, file.c_str(), file.c_str());
            fs::remove(file.string() + ".x");
            ASSERT_EQ(Shell(command), 0);
            const std::string packed = file.string() + ".x";
            const std::string original = rinextest::ReadText(file.string());
            const std::string head = UnpackedHead(packed, c.packing, original.size());
            EXPECT_EQ(head.size(), original.size());
            EXPECT_TRUE(head == original) << "first difference at byte "
                                          << std::mismatch(head.begin(), head.end(), original.begin()).first - head.begin();
            const GnssFileRecognition r = RecogniseGnssFile(packed);
            EXPECT_EQ(r.Packing, c.packing);
            EXPECT_EQ(r.Kind, file == nav ? GnssFileKind::Navigation : GnssFileKind::Unknown);
        }
    }
    // a zip of two files is no one file
    ASSERT_EQ(Shell("cd '" + dir.Path().string() + "' && zip -q two.zip nav random"), 0);
    const GnssFileRecognition two = RecogniseGnssFile((dir.Path() / "two.zip").string());
    EXPECT_EQ(two.Kind, GnssFileKind::Unknown);
    EXPECT_EQ(DescribeGnssFile(two), "a zip archive of 2 files");
    EXPECT_EQ(two.ArchiveFiles, 2);
}
