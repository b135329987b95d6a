// The data quality report of a real record set (0759, 2005 day 92, with
// its navigation): the text report holds the figures of the computation,
// the HTML is well formed for xmllint and renders in headless chromium, and
// the JSON beside it is valid for python's json module.
#include "ReportTestSupport.h"

#include "gnss/quality/DataQualityText.h"
#include "project/ObservationRecordset.h"
#include "rawfiles/FileQuality.h"

#include <unistd.h>

#include <filesystem>

namespace qvx {

using namespace gnss::quality;
namespace {

using reporttest::Capture;
using reporttest::ReadFile;
using reporttest::ReportFixture;

class DataQualityReport : public ReportFixture {};

// Runs the report on one imported record set and checks the text, HTML and JSON results in turn.
// The chromium step comes last because it may skip, and by then the other checks have been made.
TEST_F(DataQualityReport, TextHtmlAndJsonOfARecordSet) {
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    f.Import({f.Copy("rinex/07590920.05o", "07590920.05o")});
    const std::vector<TQVX_Recordset*> sets = f.Recordsets();
    ASSERT_EQ(sets.size(), 1u);
    // The expected figures come from a separate ComputeQuality call on the same record set, so the
    // test compares the report with the computation and not with numbers typed in here.
    QualitySource source;
    source.RecID = sets[0]->ID;
    const QualityResult q = ComputeQuality(*f.db.project, *f.db.param, source);
    // These two checks show that the navigation file was taken up and the whole set was read,
    // before any text is compared.
    ASSERT_TRUE(q.OrbitsKnown);
    ASSERT_EQ(q.Epochs, 120);

    auto m = Manager(geographic.get());
    const std::string text = m->DataQualityReport(sets);
    ASSERT_EQ(text, Folder() + "P_25.01.01_0905_DataQualityReport.txt");
    EXPECT_EQ(opened, std::vector<std::string>{text});
    EXPECT_TRUE(errors.empty()) << errors.front();
    const std::string body = Capture("iconv -f UTF-16LE -t UTF-8 '" + text + "'");
    // Position 3 because iconv, told the source is UTF-16LE, keeps the byte-order mark, which
    // takes three bytes in UTF-8.
    EXPECT_EQ(body.find("GNSS Data Quality Report"), 3u);  // after the byte-order mark
    for (const std::string& want : {"MP1 RMS (m)                      " + QualityNumber(q.Mp[0].Rms(), 3),
                                    "Observations present / expected  " + std::to_string(q.PresentObservations()) + " / " +
                                        std::to_string(q.ExpectedObservations())})
        EXPECT_NE(body.find(want), std::string::npos) << want << "\n" << body.substr(0, 3000);

    const std::string html = Folder() + "P_25.01.01_0905_DataQualityReport.html";
    ASSERT_TRUE(std::filesystem::exists(html));
    // The parser of xmllint reports SVG elements as invalid tags, so those messages are filtered
    // out before the remaining errors are counted. The expected "0" is the count printed by grep.
    EXPECT_EQ(Capture("xmllint --html --noout '" + html +
                      "' 2>&1 | grep -v 'Tag svg invalid\\|Tag rect invalid\\|Tag text invalid\\|Tag line invalid\\|Tag g "
                      "invalid' | grep -c error"),
              "0\n");
    const std::string page = ReadFile(html);
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("</HTML>"), std::string::npos);

    const std::string json = Folder() + "JSONReport.json";
    // Loading the file proves that it is valid JSON; the printed line then compares the number of
    // satellites and the caption of the first figure.
    EXPECT_EQ(Capture("/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                      "print(len(d['DataQuality Satellites']), d['DataQuality Data quality'][0]['Figure'])\" '" +
                      json + "' 2>&1"),
              std::to_string(q.Satellites.size()) + " First epoch (GPS)\n");

    // the page in headless chromium: a picture of it, when chromium is there
    const std::string chromium = Capture("command -v chromium || command -v chromium-browser");
    if (chromium.empty()) GTEST_SKIP() << "no chromium on this machine";
    const std::string png = f.db.File("quality.png");
    // Chromium refuses to start as root with its sandbox on, as happens in many containers.
    const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    Capture(
        "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync" +
        sandbox + " --user-data-dir='" + f.db.File("chromium") + "' --window-size=1000,1400 --screenshot='" + png + "' 'file://" +
        html + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(png));
    // The size limit tells a page with content from a blank picture, which compresses to much
    // less.
    EXPECT_GT(std::filesystem::file_size(png), 20000u);
    // Setting this variable to a path keeps the picture for a look by eye, replacing an earlier
    // one.
    if (const char* keep = getenv("MZ_KEEP_SCREENSHOT"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace qvx
