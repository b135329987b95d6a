// The observation report: the grid's columns and widths, the time lines of
// the L1 and L2 codes, a real record set's lines against the stored epochs
// (sqlite3 and python), and the HTML form checked by xmllint.
#include "ReportTestSupport.h"

#include "gnss/FileHeader.h"
#include "gnss/TimeScales.h"
#include "gnss/SatArray.h"
#include "project/ObservationRecordset.h"
#include "reports/ObservationGrid.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace qvx {
namespace {

using reporttest::Capture;
using reporttest::ReadFile;
using reporttest::ReportFixture;
using reporttest::Shell;

// A tick is a ten-thousandth of a second: the short-span test below counts 20 ticks as 2 ms, and
// the Python script scales the stored seconds by 10000.
constexpr int64_t kS = gnss::models::kTicksPerSecond;

TEST(ObservationGrid, ColumnsOfTheSpan) {
    // A start other than zero shows that columns follow the distance from the grid's begin, not
    // the absolute time.
    const gnss::models::GpsTime t0 = EncodeGpsTime(2024, 5, 1, 10, 0, 0);
    struct Case {
        // begin, end and at are tick offsets from t0; width and column are the expected results.
        // For 61 s in a 60 s column, 61/60 - 0.5 = 0.517 rounds to column 1, while 59 s gives
        // 0.483 and stays in column 0.
        int64_t begin, end, width;
        int64_t at;
        int column;
    } cases[] = {
        {0, 4200 * kS, 60 * kS, 59 * kS, 0},     // 10:00:59 of 10:00 to 11:10
        {0, 4200 * kS, 60 * kS, 61 * kS, 1},     // 10:01:01
        {0, 4200 * kS, 60 * kS, 4200 * kS, 70},  // the end: column 70, not shown
        {0, 4200 * kS, 60 * kS, 9000 * kS, 70},  // past the end: clamped
        {0, 4200 * kS, 60 * kS, -5 * kS, 0},     // before the start: clamped
        {0, 34, 1, 34, 34},                      // under 35 units: one unit wide
        {0, 0, 1, 0, 0},                         // an empty span
        {0, 105, 2, 105, 52},                    // 1.5 rounds to 2 (halves to even)
    };
    for (const Case& c : cases) {
        TObservationGrid g(t0 + c.begin, t0 + c.end);
        EXPECT_EQ(g.Width(), c.width) << c.end;
        EXPECT_EQ(g.Column(t0 + c.at), c.column) << c.end << " " << c.at;
    }
}

TEST(ObservationGrid, CodesOfL1AndL2) {
    TObservationGrid g(0, 4200 * kS);
    // Each kind sets the bit of its own number, so kind 4 is 1u << 4; Mark takes these bits and
    // RowText tests them against a mask.
    const uint32_t C1 = 1u << 1, P1 = 1u << 4, L2 = 1u << 11, P2 = 1u << 10;  // kinds 1, 4, 11, 10
    // Epochs 30 s apart run from 0 to 2070 s on 60 s columns. The last gives 2070/60 - 0.5 = 34,
    // so columns 0 to 34 fill and 35 dashes are expected.
    for (int64_t s = 0; s < 2100; s += 30) {
        g.Mark(s * kS, 5, C1);  // G05: C1 in the first half only
        g.Mark(s * kS, 7, P1);  // P1 only
        g.Mark(s * kS, 9, L2);  // L2 carrier only
        g.Mark(s * kS, 11, P2);
    }
    EXPECT_EQ(g.RowText(5, TObservationGrid::kL1Mask), std::string(35, '-') + std::string(35, ' '));
    EXPECT_EQ(g.RowText(7, TObservationGrid::kL1Mask), std::string(35, '-') + std::string(35, ' '));
    // The carrier bit is not part of kL2Mask, so a satellite with the L2 carrier alone keeps a
    // blank row.
    EXPECT_EQ(g.RowText(9, TObservationGrid::kL2Mask), std::string(70, ' '));
    EXPECT_EQ(g.RowText(11, TObservationGrid::kL2Mask), std::string(35, '-') + std::string(35, ' '));
    EXPECT_EQ(g.RowText(5, TObservationGrid::kL2Mask), std::string(70, ' '));
    g.Mark(0, 300, C1);  // no such satellite number: nothing
    EXPECT_EQ(g.RowText(0, TObservationGrid::kL1Mask), std::string(70, ' '));
}

class ObservationReport : public ReportFixture {
protected:
    // The record set's satellites: the numbers its epochs hold, over its whole span.
    void SatellitesFromEpochs(TQVX_Recordset& r) {
        TQVX_SatArrayNew& sats = *r.Satellites;
        // Emptied first, so that numbers already present from the import are not entered twice.
        sats.Clear();
        auto nums = f.db.project->OpenRecordsetBound(
            "SELECT DISTINCT s.SatNum FROM Epochs e INNER JOIN SatHeader s ON e.EpochID = s.EpochID WHERE e.RecID = ? ORDER BY 1",
            {r.ID});
        for (; !nums->Eof(); nums->MoveNext()) {
            auto sat = std::make_unique<TQVX_SatNew>();
            sat->Number = nums->GetInteger("SatNum");
            // The raw pointer is taken before the move, which leaves sat null; the interval is
            // then added to the object the array holds.
            auto* added = sat.get();
            sats.Add(std::move(sat));
            SatInterval span;
            // One interval covers the whole recording and hides any gaps, so the dashes expected
            // below have to come from the stored epochs.
            span.Begin = r.GPSTimeBeg;
            span.End = r.GPSTimeEnd;
            added->AddInterval(span);
        }
    }
};

TEST_F(ObservationReport, TimeLinesOfARealRecordSet) {
    f.Import({f.Copy("rinex/07590920.05o", "07590920.05o")});
    const std::vector<TQVX_Recordset*> sets = f.Recordsets();
    ASSERT_EQ(sets.size(), 1u);
    TQVX_Recordset* r = sets[0];
    SatellitesFromEpochs(*r);
    TQVX_SatArrayNew& sats = *r->Satellites;
    ASSERT_GT(sats.Count(), 3);
    auto m = Manager(geographic.get());
    const std::string path = m->ObservationReport({r}, 0);
    ASSERT_EQ(path, Folder() + "P_25.01.01_0905_ObservationReport.txt");
    EXPECT_EQ(opened, std::vector<std::string>{path});
    EXPECT_EQ(ReadFile(path).substr(0, 2), "\xFF\xFE");
    // Naming UTF-16LE explicitly makes iconv keep the byte-order mark, which becomes three bytes
    // in UTF-8; the title is therefore expected at offset 3.
    const std::string text = Capture("iconv -f UTF-16LE -t UTF-8 '" + path + "'");
    EXPECT_EQ(text.find("GNSS Observation Report"), 3u);  // after the byte-order mark
    EXPECT_NE(text.find(WPadRight("Session name: ", 30) + "07590920"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find(std::string(110, '=')), std::string::npos);
    // GPS time with the date (the file's TIME OF FIRST OBS, 2005-04-02 00:00:00 GPS).
    EXPECT_NE(text.find(WPadRight("Begin time: ", 30) + "2005-04-02 00:00:00"), std::string::npos) << text.substr(0, 2000);

    // The columns of each satellite's rows, computed apart from the program:
    // W = round((end - begin) / 70), column = round((t - begin) / W - 0.5), halves to even.
    const std::string script =
        "import sqlite3,sys\n"
        "db=sqlite3.connect(sys.argv[1]); rec=int(sys.argv[2])\n"
        "b,e=db.execute('SELECT GPSTimeBeg,GPSTimeEnd FROM Recordset WHERE RecID=?',(rec,)).fetchone()\n"
        "b=round(b*10000); e=round(e*10000); w=max(1,round((e-b)/70))\n"
        "rows={}\n"
        "for t,sat in db.execute('SELECT e.GPSTime,s.SatNum FROM Epochs e JOIN SatHeader s ON e.EpochID=s.EpochID WHERE "
        "e.RecID=?',(rec,)):\n"
        "  c=min(70,max(0,round((round(t*10000)-b)/w-0.5)))\n"
        "  rows.setdefault(sat,[' ']*71)[c]='-'\n"
        "for sat in sorted(rows): print(sat, ''.join(rows[sat][:70]))\n";
    const std::string scriptFile = f.db.File("columns.py");
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before Python starts.
    std::ofstream(scriptFile) << script;
    // The script reads the project database itself and shares no code with the grid. Its error
    // output is joined in, so a failure shows up in the text.
    const std::string expected =
        Capture("/usr/bin/python3 '" + scriptFile + "' '" + f.db.File("p.wqa") + "' " + std::to_string(r->ID) + " 2>&1");
    int checked = 0;
    for (const std::string& line : SplitToStrings(expected, "\n", true)) {
        // A line is the satellite number, one space and 70 columns that may themselves begin with
        // spaces, so it is cut at the first space only.
        const size_t space = line.find(' ');
        const int sat = std::stoi(line.substr(0, space));
        const std::string name = gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat));
        if (sats.IndexOfSat(sat) < 0) continue;
        // The script marks a column for any stored epoch of the satellite, whatever was measured,
        // while the L1 row needs an L1 code. The match thus also expects such a code in each
        // marked column.
        EXPECT_NE(text.find(name + " L1 " + line.substr(space + 1)), std::string::npos)
            << name << "\n"
            << line << "\n"
            << text.substr(text.find(name + " L1"), 80);
        ++checked;
    }
    // Guards against a loop that compared nothing, for instance because the satellites were all
    // skipped.
    EXPECT_GT(checked, 3) << expected;
}

TEST_F(ObservationReport, HtmlIsCompleteAndTwoInAMinuteGetTwoFiles) {
    f.Import({f.Copy("rinex/07590920.05o", "07590920.05o")});
    TQVX_Recordset* r = f.Recordsets().at(0);
    SatellitesFromEpochs(*r);
    // 1 selects the HTML form and 0, set further down, the UTF-16 text.
    f.params.FTReport = 1;
    auto m = Manager(geographic.get());
    const std::string a = m->ObservationReport({r}, 0);
    // The same request again straight away must get a new name, or the first report would be
    // overwritten.
    const std::string b = m->ObservationReport({r}, 0);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    for (const std::string& p : {a, b}) {
        // With --noout xmllint prints nothing but its complaints, so empty output means the page
        // parsed without any.
        EXPECT_EQ(Capture("xmllint --html --noout '" + p + "' 2>&1"), "") << p;
        const std::string page = ReadFile(p);
        EXPECT_NE(page.find("</HTML>"), std::string::npos);
        // The first and last closing tag being at the same place proves there is exactly one.
        EXPECT_EQ(page.find("</HTML>"), page.rfind("</HTML>")) << "one document a file";
        EXPECT_NE(page.find("07590920"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::exists(Folder() + "Logo.png"));

    // The page's tracking table holds the text report's rows, '.' for untracked columns.
    f.params.FTReport = 0;
    const std::string text = Capture("iconv -f UTF-16LE -t UTF-8 '" + m->ObservationReport({r}, 0) + "'");
    const std::string page = ReadFile(a);
    EXPECT_NE(page.find("Satellite tracking"), std::string::npos);
    int rows = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The report ends its lines with CR LF and getline removes just the LF; a CR left behind
        // would make a row 78 long and fail the length test below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A tracking row is a three-character satellite name, " L1 " or " L2 ", and 70 columns: 77
        // characters. Other lines are passed over.
        if (line.size() != 7 + 70 || (line.substr(3, 4) != " L1 " && line.substr(3, 4) != " L2 ")) continue;
        std::string bar = line.substr(7);
        std::replace(bar.begin(), bar.end(), ' ', '.');
        EXPECT_NE(page.find(bar), std::string::npos) << line;
        ++rows;
    }
    EXPECT_GT(rows, 10);
}

TEST_F(ObservationReport, ASpanUnderOneColumnUnitStillWrites) {
    // This record set is built by hand and never imported, so the project holds no epochs for it.
    TQVX_Recordset r(f.db.project.get(), f.db.param.get());
    r.Name = "SHORT";
    r.GPSTimeBeg = EncodeGpsTime(2024, 1, 1, 0, 0, 0);
    r.GPSTimeEnd = r.GPSTimeBeg + 20;  // 2 ms: W rounds to 0 and is taken as 1
    auto sat = std::make_unique<TQVX_SatNew>();
    sat->Number = 5;
    SatInterval span;
    span.Begin = r.GPSTimeBeg;
    span.End = r.GPSTimeEnd;
    sat->AddInterval(span);
    r.Satellites->Add(std::move(sat));
    auto m = Manager(geographic.get());
    const std::string path = m->ObservationReport({&r}, 0);
    ASSERT_FALSE(path.empty());
    const std::string text = Capture("iconv -f UTF-16LE -t UTF-8 '" + path + "'");
    // The satellite is listed although nothing was tracked: its interval alone draws no dashes,
    // and the row stays 70 spaces.
    EXPECT_NE(text.find("G05 L1 " + std::string(70, ' ')), std::string::npos);
}

TEST_F(ObservationReport, NothingWithoutRecordSetsOrDisplaySystem) {
    auto m = Manager(nullptr);
    EXPECT_EQ(m->ObservationReport({}, 0), "");
    TQVX_Recordset r(f.db.project.get(), f.db.param.get());
    // Here a record set is given, so the missing display system alone must stop the report.
    EXPECT_EQ(m->ObservationReport({&r}, 0), "");
    // A refused report leaves nothing behind, neither a partly written file nor the logo.
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

}  // namespace
}  // namespace qvx
