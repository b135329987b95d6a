/*
 * Runs the report manager and its writers and checks the files they leave behind. A typical test
 * fills a manager's item list, calls WriteReport with a kind number and reads the file at the
 * returned path or at the one the opener recorded. The style comes from f.params.FReport and
 * FTReport, which have to be set before the write. A few tests leave WriteReport out and drive the
 * header, HTML or table writers directly. The results are judged by byte comparison and by iconv,
 * xmllint and python3 run through the shell.
 */
#include "ReportTestSupport.h"
#include "utils/Text.h"

#include "core/TextRoutines.h"
#include "project/Stop.h"
#include "reports/HtmlReport.h"

#include <QImage>

namespace qvx {
namespace {

using reporttest::ReadFile;
using reporttest::ReportFixture;

using ReportManager = ReportFixture;

TEST_F(ReportManager, PrefixAndKindFromMenuTag) {
    auto m = Manager(geographic.get());
    // Project P and the fixed clock of 2025-01-01 09:05:30 give this prefix. The seconds are left
    // out, so reports written within one minute share it.
    EXPECT_EQ(m->FileNamePrefix(), Folder() + "P_25.01.01_0905_");
    // Tags and kinds are not the same numbers throughout: 0 and 5 stay as they are, while 6
    // becomes 7 and 9 becomes 10.
    for (auto [tag, kind] : {std::pair{0, 0}, {5, 5}, {6, 7}, {9, 10}}) EXPECT_EQ(TQVX_ReportManager::KindFromMenuTag(tag), kind);
}

TEST_F(ReportManager, CoordinateCaptionsFollowTheReportsSystem) {
    // A project that displays latitude and longitude (kind 1), a report in
    // UTM: the columns are easting and northing, not longitude and latitude.
    TQVX_YQVCoordSys utm;
    ASSERT_NO_THROW(utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_54N", "", "", ""));
    const struct {
        TQVX_YQVCoordSys* system;
        int kind;
        std::string x, y;
    } cases[] = {{&utm, 1, "Easting", "Northing"}, {geographic.get(), 2, "Longitude", "Latitude"}};
    // In both cases the kind disagrees with the system, so a caption taken from the kind would
    // fail.
    for (const auto& c : cases) {
        auto m = Manager(c.system, c.kind);
        TQVX_MemTable t;
        m->AddXYZFieldDefs(t);
        m->SetCoordinateCaptions(t);
        // Only the start of the trimmed caption is compared, which leaves room for a unit after
        // the name.
        EXPECT_EQ(text::Trim(t.FindField("X")->Caption()).substr(0, c.x.size()), c.x) << c.kind;
        EXPECT_EQ(text::Trim(t.FindField("Y")->Caption()).substr(0, c.y.size()), c.y) << c.kind;
    }
}

TEST_F(ReportManager, NothingWithoutCoordinateSystemOrItems) {
    auto m = Manager(nullptr);
    // The list has one entry, so the empty path below comes from the missing coordinate system and
    // not from an empty list. The entry is null and must not be reached.
    m->Items(4).push_back(nullptr);
    EXPECT_EQ(m->WriteReport(4), "");
    auto m2 = Manager(geographic.get());
    // With a coordinate system but empty lists each of these kinds returns an empty path, and the
    // folder stays empty too: no JSON file is left either.
    for (int kind : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16}) EXPECT_EQ(m2->WriteReport(kind), "") << kind;
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
    EXPECT_TRUE(opened.empty());
    EXPECT_THROW(m2->Items(17), std::exception);
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

using reporttest::Capture;
using reporttest::ReadFile;
using reporttest::ReportFixture;
using reporttest::Shell;

// Three stops with known times and positions, owned by the fixture. Managers only get raw pointers
// to them, so a manager must not be used after the fixture's stops are gone.
class Reports : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        // Stops at two places, listed out of time order.
        const double xyz[3][3] = {
            {2849000.0, 2185000.0, 5253000.0}, {2849100.0, 2185100.0, 5252900.0}, {2849050.0, 2185050.0, 5252950.0}};
        // The start offsets put the second stop first, then the first, then the third, so list
        // order and time order differ.
        const int64_t begins[3] = {300, 100, 2000};  // seconds
        for (int i = 0; i < 3; ++i) {
            auto s = std::make_unique<TQVX_Stop>(f.db.project.get(), f.db.param.get());
            s->ID = i + 1;
            // The first name holds markup characters, which the text report must keep and the HTML
            // report must escape.
            s->StopName = i == 0 ? "a<b&c" : "S" + std::to_string(i);
            s->X = xyz[i][0], s->Y = xyz[i][1], s->Z = xyz[i][2];
            // Times count 10000 ticks to the second. The first stop begins at 1400000300 s, which
            // is 14000003000000 ticks, and lasts 600 s.
            s->GPSTimeBeg = (1'400'000'000 + begins[i]) * 10000LL;
            s->GPSTimeEnd = s->GPSTimeBeg + 600 * 10000LL;
            stops.push_back(std::move(s));
        }
    }
    std::unique_ptr<TQVX_ReportManager> StopsManager(TQVX_YQVCoordSys* cs, int kind = 1) {
        auto m = Manager(cs, kind);
        // The stops go in as listed, unsorted, so any ordering in the output is the report's own
        // work.
        for (auto& s : stops) m->Items(4).push_back(s.get());
        return m;
    }
    std::vector<std::unique_ptr<TQVX_Stop>> stops;
};

// Splits a UTF-16LE report into UTF-8 lines. Text after the last CR LF is dropped, so a line
// counts only when it is properly ended.
std::vector<std::string> Utf16Lines(const std::string& bytes) {
    EXPECT_GE(bytes.size(), 2u);
    std::u16string text;
    // Starts at 2 to step over the byte order mark. The low byte comes first: 41 01 becomes
    // 0x0141. The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the
    // high half.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    const std::string utf8 = text::Utf16ToUtf8(text);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t p; (p = utf8.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(utf8.substr(start, p - start));
    return lines;
}

TEST_F(Reports, TextReportsOfOneMinuteGetSuffixes) {
    std::vector<std::string> paths;
    // The clock is the same for all three managers, so the names collide and the files already
    // there force the suffixes: none, then _0, then _1.
    for (int i = 0; i < 3; ++i) paths.push_back(StopsManager(geographic.get())->WriteReport(4));
    const std::string base = Folder() + "P_25.01.01_0905_StopReport";
    EXPECT_EQ(paths, (std::vector<std::string>{base + ".txt", base + "_0.txt", base + "_1.txt"}));
    EXPECT_EQ(opened, paths);  // each opened through the opener
    const std::string bytes = ReadFile(paths[0]);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the byte order mark of UTF-16LE.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // iconv decodes it; every line ends in CR LF.
    EXPECT_EQ(Shell("iconv -f UTF-16LE -t UTF-8 '" + paths[0] + "' > '" + paths[0] + ".utf8'"), 0);
    const std::string decoded = ReadFile(paths[0] + ".utf8");
    EXPECT_NE(decoded.find("a<b&c"), std::string::npos);
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), '\n'), std::count(decoded.begin(), decoded.end(), '\r'));
    // The JSON report is written along with the text one, under a fixed name without prefix or
    // suffix.
    EXPECT_TRUE(std::filesystem::exists(Folder() + "JSONReport.json"));
}

TEST_F(Reports, StopsComeOutInTimeOrderNumbered) {
    const std::string path = StopsManager(geographic.get())->WriteReport(4);
    const std::vector<std::string> lines = Utf16Lines(ReadFile(path));
    // 12 header lines, caption, dash, three stops.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], WPadRight("Program: ", 30) + "Morvex Zava");
    const std::string s1 = lines[14], s2 = lines[15], s3 = lines[16];
    EXPECT_EQ(s1.substr(0, 2), " 1");
    EXPECT_NE(s1.find("S1"), std::string::npos);
    EXPECT_NE(s2.find("a<b&c"), std::string::npos);
    EXPECT_NE(s3.find("S2"), std::string::npos);
    EXPECT_EQ(s3.substr(0, 2), " 3");
}

TEST_F(Reports, FailedStopsReportKeepsTheTimeMode) {
    f.props.TimeMode = 0;
    auto m = StopsManager(geographic.get());
    // The manager's mode differs from the project's 0, so a mode left behind by the failed write
    // would show up in the last checks.
    m->TimeMode = 3;
    m->Database = nullptr;  // the row filling fails inside the writer
    // The failure does not reach the caller as an exception: the path is empty and the message
    // goes to ShowError.
    EXPECT_EQ(m->WriteReport(4), "");
    ASSERT_EQ(errors.size(), 1u);  // the failure is shown
    EXPECT_EQ(errors[0], "No project database");
    EXPECT_EQ(f.props.TimeMode, 0);
    EXPECT_TRUE(opened.empty());
}

TEST_F(Reports, EightBitTextForNationalStyles) {
    f.params.FReport = 5;
    stops[1]->StopName = "Łódź";
    const std::string path = StopsManager(geographic.get())->WriteReport(4);
    const std::string bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    // Eight-bit text carries no byte order mark.
    EXPECT_NE(bytes.substr(0, 2), "\xFF\xFE");
    // "Łódź" in CP1250.
    EXPECT_NE(bytes.find("\xA3\xF3\x64\x9F"), std::string::npos);
    // The caption line stands at offset 0, so this style has no header lines above it.
    EXPECT_EQ(bytes.find("Point Name ;Point Time ;"), 0u);
}

TEST_F(Reports, HtmlReportsGoToFoldersOfTheirOwnAndPassXmllint) {
    f.params.FTReport = 1;
    std::vector<std::string> folders;
    for (int i = 0; i < 3; ++i) StopsManager(geographic.get())->WriteReport(4);
    const std::string name = "P_25.01.01_0905_StopsReport";
    // The folder takes the suffix, and the page and its picture repeat the folder's full name.
    for (const std::string n : {name, name + "_0", name + "_1"}) {
        const std::string html = Folder() + n + "/" + n + ".html";
        ASSERT_TRUE(std::filesystem::exists(html)) << html;
        // the pictures are drawn once a run: every folder gets the same whole pictures
        for (const auto& [png, side] : {std::pair{"Logo.png", 96}, std::pair{"Background_Logo.png", 256}}) {
            const std::string path = Folder() + n + "/" + png;
            const QImage image(QString::fromStdString(path), "PNG");
            // A missing or cut-off PNG fails to load and has width 0, so the size check also
            // proves that the file is whole.
            EXPECT_EQ(image.width(), side) << path;
            EXPECT_EQ(image.height(), side) << path;
            EXPECT_EQ(ReadFile(path), ReadFile(Folder() + name + "/" + png)) << path;
        }
        EXPECT_TRUE(std::filesystem::exists(Folder() + n + "/" + n + ".png"));
        // xmllint's HTML parser stays silent.
        EXPECT_EQ(Shell("xmllint --html --noout '" + html + "' 2> '" + html + ".lint'"), 0);
        EXPECT_EQ(ReadFile(html + ".lint"), "");
        const std::string text = ReadFile(html);
        EXPECT_NE(text.find("a&lt;b&amp;c"), std::string::npos);
        EXPECT_EQ(text.find("a<b"), std::string::npos);
        // The page begins with the tag itself, with no byte order mark or doctype before it, and
        // its lines end in CR LF.
        EXPECT_EQ(text.substr(0, 8), "<HTML>\r\n");
    }
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2], Folder() + name + "_1/" + name + "_1.html");
}

// A project file's name may hold quotes: the report's picture link stays one
// attribute. xmllint's HTML parser reads the page as a browser would.
TEST_F(Reports, ProjectNameWithQuotesCannotAddAttributes) {
    f.params.FTReport = 1;
    // Written raw into a quoted attribute, the first double quote would end the value and the rest
    // would be read as the attributes onerror and y.
    f.props.ProjectName = "x\" onerror=\"document.title='PWNED-img'\" y=\"";
    StopsManager(geographic.get())->WriteReport(4);
    ASSERT_EQ(opened.size(), 1u);
    const std::string html = opened[0];
    const std::string folder = std::filesystem::path(html).parent_path().string();
    // The expected link is computed from the page's own name by SafePictureName, and the file on
    // disk and the src attribute must both agree with it.
    const std::string picture = SafePictureName(std::filesystem::path(html).stem().string()) + ".png";
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + picture)) << picture;
    // The page under a name the shell takes as it is.
    const std::string page = Folder() + "page.html";
    std::filesystem::copy_file(html, page);
    // The query is wrapped in single quotes for the shell, so it may hold only double quotes
    // itself.
    const auto xpath = [&](const std::string& query) {
        return Capture("xmllint --html --xpath '" + query + "' '" + page + "' 2>/dev/null");
    };
    EXPECT_EQ(xpath("count(//img[@onerror])"), "0\n");
    EXPECT_EQ(xpath("count(//img[@y])"), "0\n");
    // The filter leaves out the logo pictures, and string() yields the src of the first image that
    // remains.
    EXPECT_EQ(xpath("string(//img[@alt=\"Circuit layout\"][not(contains(@src,\"Logo\"))]/@src)"), picture + "\n");
}

TEST_F(Reports, JsonReportIsCompactStringsOnly) {
    // A quote, a slash and a tab each need their own escape in the JSON text; the slash is escaped
    // as well, though JSON does not demand it.
    f.props.Coordinator = "a \"quoted\" / slashed\tline";
    const std::string path = StopsManager(geographic.get())->WriteReport(4);
    const std::string json = ReadFile(Folder() + "JSONReport.json");
    ASSERT_GE(json.size(), 2u);
    EXPECT_EQ(json.substr(json.size() - 2), "\r\n");
    EXPECT_NE(json.find("a \\\"quoted\\\" \\/ slashed\\tline"), std::string::npos);
    // Loads with python's json; every value of every member is a string.
    const std::string check = Folder() + "check.py";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // python starts. It expects each member to be a list of objects, and Title_Cap and Title to
    // come first in that order.
    std::ofstream(check) << "import json,sys\n"
                            "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                            "assert list(d)[:2]==['Title_Cap','Title'], list(d)\n"
                            "assert all(isinstance(v,str) for m in d.values() for o in m for v in o.values())\n"
                            "assert d['Title'][0]['Program']=='Morvex Zava'\n";
    EXPECT_EQ(Shell("/usr/bin/python3 '" + check + "' '" + Folder() + "JSONReport.json'"), 0);
    // A document without members still gives a valid object and the closing CR LF.
    TJsonDocument empty;
    SaveJson(Folder() + "empty.json", empty);
    EXPECT_EQ(ReadFile(Folder() + "empty.json"), "{}\r\n");
}

TEST_F(Reports, HeaderLinesByStyleAndTimeMode) {
    auto m = Manager(geographic.get(), 1, 2);
    std::vector<std::string> lines;
    m->WriteHeader(lines);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], WPadRight("Program: ", 30) + "Morvex Zava");
    EXPECT_EQ(lines[6], std::string(30, ' '));
    EXPECT_EQ(lines[11], std::string(30, ' '));
    EXPECT_EQ(lines[5], WPadRight("Processed: ", 30) + "2025-01-01 09:05:30");
    // Time mode 4 puts a time zone line at index 11, which makes 13 lines out of 12.
    m->TimeMode = 4;
    lines.clear();
    m->WriteHeader(lines);
    EXPECT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[11].substr(0, 11), "Time zone: ");

    f.params.FReport = 1;
    m->Utm32 = true;
    lines.clear();
    m->WriteHeader(lines);
    // In this style the whole header is one string with line breaks inside, so the list has one
    // entry. Utm32 chooses between zones 32 and 33.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("#REFSYS=UTM:32\r\n", 0), 0u);
    m->Utm32 = false;
    lines.clear();
    m->WriteHeader(lines);
    EXPECT_EQ(lines[0].rfind("#REFSYS=UTM:33\r\n", 0), 0u);

    f.params.FReport = 2;
    lines.clear();
    m->WriteHeader(lines);
    const std::string box = lines[0];
    size_t start = 0, n = 0;
    // Walks the CR LF pairs inside the single string; p - start is the length of a line without
    // its ending. Each of the six lines must be 103 characters wide or the box would be ragged.
    for (size_t p; (p = box.find("\r\n", start)) != std::string::npos; start = p + 2, ++n)
        EXPECT_EQ(p - start, 103u) << box.substr(start, p - start);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(box.substr(0, 103), std::string(103, '='));
}

TEST_F(Reports, HtmlPiecesAsWritten) {
    const std::string path = Folder() + "pieces.html";
    {
        THTMLFile h(path, false);
        h.BeginCell(0, haMiddle, 3);
        h.BeginTable(kHtmlPlain, 0, haNone);
        h.BeginTable(kHtmlFramed, 0, haCenter);
        // Empty text is written as a dash.
        h.WriteText("");
        h.WriteText("Sites", false, 3, true, true);
        // Two caption and value pairs share a row, so 13 pairs need 7 rows, the last with one
        // pair, and 12 pairs need 6.
        std::vector<std::string> caps(13, "c"), vals(13, "v");
        h.WriteReportHeader(caps, vals);
        h.Close();
    }
    const std::string text = ReadFile(path);
    EXPECT_EQ(
        text.rfind("<TD colspan=3  align=middle>\r\n<TABLE>\r\n<TABLE border=1 cellPadding=4 cellSpacing=2 Align=center>\r\n-\r\n"
                   "<I><B><FONT size=+3>Sites</FONT></B></I>\r\n",
                   0),
        0u);
    // 13 header lines: 7 rows, the first opened with the logo cell.
    const size_t header = text.find("<TD ROWSPAN=8");
    ASSERT_NE(header, std::string::npos);
    size_t rows = 0;
    // Stepping p by one moves past the match just found, so the next search cannot find it again.
    for (size_t p = header; (p = text.find("</TR>", p)) != std::string::npos; ++p) ++rows;
    EXPECT_EQ(rows, 7u);
    std::vector<std::string> caps12(12, "c"), vals12(12, "v");
    {
        THTMLFile h(path, false);
        h.WriteReportHeader(caps12, vals12);
        h.Close();
    }
    const std::string t12 = ReadFile(path);
    rows = 0;
    // Counting from the start of the file works because the second writer replaced the earlier
    // content at this path.
    for (size_t p = 0; (p = t12.find("</TR>", p)) != std::string::npos; ++p) ++rows;
    EXPECT_EQ(rows, 6u);
}

TEST_F(Reports, GeographicHtmlHemispheresAndNone) {
    TQVX_MemTable t;
    TQVX_ReportManager::AddXYZFieldDefs(t);
    t.Append();
    // A negative X gives W, yet the number keeps its minus sign in the cell beside it.
    t.Set("X", "-7.25"), t.Set("Y", "0"), t.Set("Z", "10");
    t.Append();
    t.Set("X", "None"), t.Set("Y", "None"), t.Set("Z", "None");
    const std::string path = Folder() + "geo.html";
    {
        THTMLFile h(path, false);
        h.WriteDataSet(t, true, true);
        h.Close();
    }
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("<TD align=right>\r\n W \r\n</TD>\r\n<TD align=left>\r\n-7.25\r\n</TD>"), std::string::npos);
    EXPECT_NE(text.find(" S \r\n"), std::string::npos);  // latitude 0 is south, as written
    // "None" gives an empty hemisphere cell and the report goes on.
    EXPECT_NE(text.find("<TD align=right>\r\n \r\n</TD>\r\n<TD align=left>\r\nNone"), std::string::npos);
}

// The HTML table written with the number texts of the text table holds the
// same bytes as one that formats every number itself: moved columns, a hidden
// one, Nulls, a row of Nulls only (left out of the text) and every kind of cell.
TEST_F(Reports, HtmlTableWithTheTextTablesNumbersIsTheSame) {
    TQVX_MemTable t;
    t.AddField("N", TMemFieldType::Integer);
    t.AddField("Hidden", TMemFieldType::Float).Visible = false;
    t.AddField("F", TMemFieldType::Float).DisplayFormat = "0.000";
    t.AddField("G", TMemFieldType::Float);
    t.AddField("C", TMemFieldType::Currency);
    t.AddField("T", TMemFieldType::Text);
    t.AddField("B", TMemFieldType::Boolean);
    t.AddField("X", TMemFieldType::Float).DisplayFormat = "0.00";
    // G moves to the front, so the display order differs from the order in which the fields were
    // added. A cell text matched by the wrong index would end up in another column.
    t.SetFieldIndex("G", 0);
    const struct {
        dao::Variant n, f, g, c, t, b, x;
    } rows[] = {
        {7, 2.5, 1.0 / 3, dao::Currency{12345}, "Rover", true, -7.125},
        {dao::Variant(), -0.0004, 1e21, dao::Variant(), "", false, 48.5},
        {},
        {-3, 123456.7895, -2.5e-7, dao::Currency{-1}, dao::Variant(), dao::Variant(), dao::Variant()},
    };
    for (const auto& r : rows) {
        t.Append();
        // Hidden gets 9.5 in each of these rows, so the empty row of the list is Null in the
        // visible columns only, while the one appended after the loop is Null throughout.
        t.Set("N", r.n), t.Set("Hidden", 9.5), t.Set("F", r.f), t.Set("G", r.g), t.Set("C", r.c), t.Set("T", r.t);
        t.Set("B", r.b), t.Set("X", r.x);
    }
    t.Append();  // Nulls only
    std::vector<std::string> lines;
    TTableCellTexts cells;
    // The text table has to be written first, since it fills the cells that the HTML writer takes
    // over. The table must not change between the two.
    DataSetToTextTable(t, lines, " ", true, true, &cells);
    for (bool geographic : {false, true}) {
        const std::string mine = Folder() + "numbers.html", own = Folder() + "own.html";
        {
            THTMLFile h(mine, false);
            h.WriteDataSet(t, true, geographic, {}, {}, &cells);
            h.Close();
        }
        {
            THTMLFile h(own, false);
            h.WriteDataSet(t, true, geographic);
            h.Close();
        }
        EXPECT_EQ(ReadFile(mine), ReadFile(own)) << geographic;
        // Guards against two equal but empty files: 123456.7895 in the format 0.000 becomes
        // 123456.790, with the trailing zero kept.
        EXPECT_NE(ReadFile(mine).find("123456.790"), std::string::npos);
    }
}

}  // namespace
}  // namespace qvx
