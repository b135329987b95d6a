/*
 * Checks that point lists read from text reach the right place: reference points in the project
 * database, control points handed over row by row, and a localization file sent to a device. It
 * also covers reading an older two-pane localization report. A test writes its input into the
 * fixture's folder, describes the columns by role numbers where a template is needed, runs the
 * import and compares the stored or sent result. Test doubles take the part of the dialogs, the
 * log viewer, the row target and the device link. The imports report bad lines in a log file in
 * that same folder, and LogLines deletes it after reading, so the order of imports and log reads
 * matters.
 */
#include "importexport/OlderLocalizationReport.h"
#include "importexport/PointListImports.h"
#include "importexport/TextImport.h"

#include "CoordSysTestSupport.h"

#include "core/Format.h"
#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace qvx {
namespace {

using ::testing::ElementsAre;

// Answers every question with the set result and keeps the texts shown.
class Answers : public MessageDialogService {
public:
    int Show(const MessageDialogRequest& r) override {
        texts.push_back(r.text);
        return answer;
    }
    void ShowStandardError(const std::string& text) override { texts.push_back(text); }
    int answer = mrYes;
    std::vector<std::string> texts;
};

// Columns are numbered from 1 in the order of the roles, so {1, 5, 6, 7} gives column 1 role 1,
// column 2 role 5, column 3 role 6 and column 4 role 7. The position in the list must therefore
// match the position in the text line.
TQVX_CoordTemplate Template(const std::string& name, std::initializer_list<uint8_t> roles, const std::string& sep = ";") {
    TQVX_CoordTemplate t;
    t.TemplateName = name;
    t.Separator = sep;
    int k = 0;
    for (uint8_t r : roles) t.Fields.push_back({++k, r, 0, {}});
    return t;
}

class PointListImports : public test::CoordSysFixture {
protected:
    // The previous dialog service and log viewer are kept because both are replaced through global
    // setters; TearDown must put them back or later tests would run with these doubles. The viewer
    // just returns true, so a log with errors opens no window.
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        answers_ = std::make_shared<Answers>();
        savedDialogs_ = SetMessageDialogService(answers_);
        savedViewer_ = SetImportLogViewer([](const std::string&) { return true; });
        wgs_ = std::make_unique<TQVX_YQVCoordSys>();
        wgs_->AssignById("CSG_WGS_84", "", "", "", "");
    }
    void TearDown() override {
        wgs_.reset();
        SetImportLogViewer(savedViewer_);
        SetMessageDialogService(savedDialogs_);
        test::CoordSysFixture::TearDown();
    }
    // Binary mode keeps "\n" as one byte on every platform. The stream is a temporary that closes
    // at the end of its statement, so the file is complete before the path is returned.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Removing the log makes the next call see just what was written since, which lets a test
    // check two imports one after the other. The comparison yields 1 for a line ending in '\r' and
    // 0 otherwise, so "abc\r" is cut to three characters and "abc" stays as it is.
    std::vector<std::string> LogLines() {
        std::vector<std::string> out;
        std::istringstream in(Read((dir_ / "LogImportTxt.txt").string()));
        for (std::string l; std::getline(in, l);) out.push_back(l.substr(0, l.size() - (l.back() == '\r')));
        std::filesystem::remove(dir_ / "LogImportTxt.txt");
        return out;
    }
    std::shared_ptr<Answers> answers_;
    std::shared_ptr<MessageDialogService> savedDialogs_;
    TImportLogViewer savedViewer_;
    std::unique_ptr<TQVX_YQVCoordSys> wgs_;
};

TEST_F(PointListImports, ReferencePointsByTemplateIntoTheTemplatesGroupOnce) {
    const std::string file = Write("ref.txt",
                                   "P1;55;30;37;15;150.25;0.01;0.02;0.03;1\n"
                                   "P2;xx;0;37;0;1;;;;\n"
                                   "O'Brien;-45;30;10;0;5;0;0;0;0\n"
                                   "short;1\n");
    // Degrees and minutes come in separate columns here: roles 2 and 16 for latitude, 3 and 18 for
    // longitude. P1 gives 55 + 30/60 = 55.5 and 37 + 15/60 = 37.25.
    const TQVX_CoordTemplate t = Template("Control", {1, 2, 16, 3, 18, 4, 8, 9, 10, 30});
    TReferenceImportResult r = ImportReferencePointFile(file, *project_, 0, &t, wgs_.get(), nullptr);
    // The line with xx and the line with two fields instead of ten are left out; P1 and O'Brien
    // remain. The apostrophe checks that a name cannot break the SQL that looks it up or stores
    // it.
    EXPECT_EQ(r.Added, 2);
    auto rs = project_->OpenRecordsetBound("SELECT GroupName FROM ReferenceGroup WHERE GroupID = ?", {r.GroupID});
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("GroupName"), "Control");
    rs = project_->OpenRecordsetBound("SELECT * FROM ReferencePoint WHERE GroupID = ? ORDER BY Name", {r.GroupID});
    std::map<std::string, std::array<double, 7>> rows;
    for (; !rs->Eof(); rs->MoveNext())
        rows[rs->GetString("Name")] = {
            rs->GetDouble("EX"), rs->GetDouble("EY"), rs->GetDouble("EZ"),           rs->GetDouble("X"),
            rs->GetDouble("SX"), rs->GetDouble("SZ"), double(rs->GetInteger("Type"))};
    // Must come before the lookups below, since operator[] would quietly create a row of zeros for
    // a missing name.
    ASSERT_TRUE(rows.count("P1") && rows.count("O'Brien"));
    // EX and EY are stored in radians, hence the conversion back to degrees.
    EXPECT_NEAR(rows["P1"][0] * 180 / M_PI, 55.5, 1e-12);
    EXPECT_NEAR(rows["P1"][1] * 180 / M_PI, 37.25, 1e-12);
    // The minutes take the sign of the degrees: -45 and 30 make -45.5, not -44.5.
    EXPECT_NEAR(rows["O'Brien"][0] * 180 / M_PI, -45.5, 1e-12);
    // cs2cs -f %.4f EPSG:4979 EPSG:4978 <<< "55.5 37.25 150.25" (PROJ 9.1.1)
    EXPECT_NEAR(rows["P1"][3], 2882277.5302, 1e-3);
    EXPECT_DOUBLE_EQ(rows["P1"][4], 0.01);
    EXPECT_DOUBLE_EQ(rows["P1"][5], 0.03);
    EXPECT_EQ(rows["P1"][6], 1);
    EXPECT_THAT(LogLines(),
                ElementsAre("String = 2 >> N : xx -> Not correct", "String = 4 - Fields template more then fields file"));
    // Again into the same group: every point is already there.
    r = ImportReferencePointFile(file, *project_, 0, &t, wgs_.get(), nullptr);
    EXPECT_EQ(r.Added, 0);
    EXPECT_THAT(LogLines(),
                ElementsAre("String = 1 >>Point 'P1' already exists", "String = 2 >> N : xx -> Not correct",
                            "String = 3 >>Point 'O'Brien' already exists", "String = 4 - Fields template more then fields file"));
}

// Collects the rows as maps from field name to text. SetField writes to the last row, so AddRow
// has to be called first. A field that was not set is absent from the map, which differs from one
// set to empty text.
class Rows : public TControlPointTarget {
public:
    void AddRow() override { rows.emplace_back(); }
    void SetField(const std::string& f, const std::string& t) override { rows.back()[f] = t; }
    std::vector<std::map<std::string, std::string>> rows;
};

TEST_F(PointListImports, ControlPointsOneRowALineEvenWhenItDoesNotRead) {
    const std::string file = Write("cp.txt",
                                   "A;55 30 00;37 15 00;150;100;30;200;10\n"
                                   "B;xx;yy;zz;n;0;e;u\n"
                                   "C;-55;0;1;1;0;2;3\n");
    TQVX_CoordTemplate t = Template("CP", {1, 2, 3, 4, 5, 20, 6, 7});
    t.Fields[4 + 1].DestID = 20;  // minutes of the local northing
    Rows target;
    // The count is of lines, including B, whose values mostly do not read.
    EXPECT_EQ(ImportControlPointFile(wgs_.get(), &t, file, target, nullptr), 3);
    ASSERT_EQ(target.rows.size(), 3u);
    EXPECT_EQ(target.rows[0].at("EX"), "55.5");
    EXPECT_EQ(target.rows[0].at("EY"), "37.25");
    // The fifth column gives 100 and the sixth adds 30 minutes: 100 + 30/60 = 100.5.
    EXPECT_EQ(target.rows[0].at("N"), "100.5");
    EXPECT_EQ(target.rows[0].at("U"), "10");
    EXPECT_EQ(target.rows[1].at("Name"), "B");
    // A value that does not read leaves its field unset instead of writing a zero that could pass
    // for a coordinate.
    EXPECT_FALSE(target.rows[1].count("EX"));
    EXPECT_EQ(target.rows[2].at("EX"), "-55");
    // All six come from line B: xx, yy, zz, n, e and u. Its minutes value 0 reads well.
    EXPECT_EQ(LogLines().size(), 6u);
}

// Plays the device. It takes the content of the file during SendLocalization, because
// ReleaseWorkFolder deletes the folder with the file in it. The text is that of the latest send,
// while sent keeps the path of each one.
class Link : public TDeviceLocalizationLink {
public:
    explicit Link(std::string folder) : folder_(std::move(folder)) {}
    // Returns the path alone; the folder is not created here or by the tests.
    std::string WorkFolder() override { return folder_; }
    void SendLocalization(bool l, bool g, const std::string& path) override {
        sent.push_back(path);
        text = PointListImportsRead(path);
        local = l, geodetic = g;
    }
    void ReleaseWorkFolder() override {
        released = true;
        // The double has read the file when it was sent, so the folder can go.
        std::filesystem::remove_all(folder_);
    }
    static std::string PointListImportsRead(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folder_, text;
    std::vector<std::string> sent;
    bool local = false, geodetic = false, released = false;
};

// A line holds seven fields, each closed by a semicolon: name, three local values, three geodetic
// values. A set whose roles are missing from the template leaves its three fields empty, so the
// positions never shift. In the last case 55 and 30 minutes give 55.5, and the empty name becomes
// the line number 1.
TEST_F(PointListImports, LocCsvLayoutsByTheRolesOfTheTemplate) {
    struct Case {
        std::initializer_list<uint8_t> roles;
        std::string line, expected;
    } cases[] = {
        {{1, 5, 6, 7}, "P1;100.5;200.25;10", "P1;100.5;200.25;10;;;;\r\n"},
        {{1, 2, 3, 4}, "P2;55 30 00;37 15 00;150", "P2;;;;55.5;37.25;150;\r\n"},
        {{1, 5, 6, 7, 2, 3, 4}, "P3;1;2;3;55;37;150", "P3;1;2;3;55;37;150;\r\n"},
        {{1, 2, 16, 3, 4}, ";55;30;37;1", "1;;;;55.5;37;1;\r\n"},  // no name: the line number
    };
    for (const Case& c : cases) {
        const TQVX_CoordTemplate t = Template("Loc", c.roles);
        Link link((dir_ / "work").string());
        const TDeviceLocalizationResult r = WriteDeviceLocalizationFile(&t, Write("loc.txt", c.line + "\n"), link, nullptr);
        EXPECT_TRUE(r.Sent) << c.line;
        EXPECT_EQ(link.text, c.expected) << c.line;
        EXPECT_TRUE(link.released);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "work"));
    }
    // Lines without errors must go out without a question.
    EXPECT_TRUE(answers_->texts.empty());
}

TEST_F(PointListImports, LocCsvWithErrorsAsksAndNoSendsNothing) {
    const TQVX_CoordTemplate t = Template("Loc", {1, 5, 6, 7});
    Link link((dir_ / "work").string());
    answers_->answer = mrNo;
    const TDeviceLocalizationResult r =
        WriteDeviceLocalizationFile(&t, Write("loc.txt", "P1;x;2;3\nA;B;1;2;3\nP3;1;2;3\n"), link, nullptr);
    EXPECT_FALSE(r.Sent);
    EXPECT_TRUE(link.sent.empty());
    // The work folder is given back even when the user refuses and nothing is sent.
    EXPECT_TRUE(link.released);
    // One question for the whole file, although two lines have errors.
    EXPECT_THAT(answers_->texts, ElementsAre("File contains an error. Export it?"));
    EXPECT_THAT(LogLines(), ElementsAre("String = 1 >> Local Northing, meters : x -> Not correct",
                                        "String = 2 >> Local Northing, meters : B -> Not correct"));
    // A name holding the field separator would shift the fields: logged, line left out.
    answers_->answer = mrYes;
    answers_->texts.clear();
    const TQVX_CoordTemplate comma = Template("Loc", {1, 5, 6, 7}, ",");
    const TDeviceLocalizationResult s =
        WriteDeviceLocalizationFile(&comma, Write("loc2.txt", "a;b,1,2,3\nok,1,2,3\n"), link, nullptr);
    // Yes sends the lines that did read; the bad line is dropped, not repaired.
    EXPECT_TRUE(s.Sent);
    EXPECT_EQ(link.text, "ok;1;2;3;;;;\r\n");
    EXPECT_THAT(LogLines(), ElementsAre("String = 1 >> Point name  : a;b -> Not correct"));
}

TEST_F(PointListImports, OlderReportPanesPairByName) {
    // The literals are split after the degree sign because a hex escape takes every hex digit that
    // follows: "\xB030" would be read as a single escape. The rows mix decimal points and commas,
    // and the right pane lists the points in another order than the left.
    const std::string report = Write("report.txt",
                                     "Localization report\n"
                                     "Left pane\n"
                                     "-----\n"
                                     "Geodetic: WGS 84\n"
                                     "Unit name: Meters\n"
                                     "Name  Latitude  Longitude  Height\n"
                                     "P1 55\xC2\xB0"
                                     "30'00 37\xC2\xB0"
                                     "15'00 150.25\n"
                                     "P2 -0\xC2\xB0"
                                     "30'15,5 10\xC2\xB0"
                                     "00'00 1,5\n"
                                     "P3 1\xC2\xB0"
                                     "00'00 2\xC2\xB0"
                                     "00'00\n"
                                     "Right pane\n"
                                     "-----\n"
                                     "Local: Site grid\n"
                                     "Unit name: Meters\n"
                                     "Name Northing Easting Up\n"
                                     "P2 10 20 30\n"
                                     "P1 1000.5 2000,25 150\n"
                                     "P9 1 2 3\n");
    TFilePonderaLocalization f;
    ASSERT_TRUE(f.LoadFromText(report));
    EXPECT_EQ(f.GeodeticSystem, "WGS 84");
    EXPECT_EQ(f.LocalSystem, "Site grid");
    ASSERT_EQ(f.Points.size(), 2u);  // the three-token row adds no point
    EXPECT_EQ(f.Points[0].Name, "P1");
    EXPECT_DOUBLE_EQ(f.Points[0].Latitude, 55.5);
    EXPECT_DOUBLE_EQ(f.Points[0].Longitude, 37.25);
    EXPECT_DOUBLE_EQ(f.Points[0].Height, 150.25);
    EXPECT_DOUBLE_EQ(f.Points[0].Northing, 1000.5);  // by name, though listed second
    EXPECT_DOUBLE_EQ(f.Points[0].Easting, 2000.25);
    // The degrees are -0, so the sign has to be taken from the text; the number 0 alone would lose
    // it. With the decimal comma the value is -(30/60 + 15.5/3600), about -0.5043.
    EXPECT_DOUBLE_EQ(f.Points[1].Latitude, -(30 / 60.0 + 15.5 / 3600));
    EXPECT_DOUBLE_EQ(f.Points[1].Height, 1.5);
    EXPECT_DOUBLE_EQ(f.Points[1].Up, 30);
    // A point found just in the right pane is reported and adds no entry to Points, and the load
    // still succeeds.
    EXPECT_THAT(f.Mismatches, ElementsAre("Point 'P9' of the right pane is not in the left pane"));
    EXPECT_EQ(answers_->texts.size(), 1u);

    // loc.csv from the report: both sets of values.
    std::string line;
    const double local[3] = {f.Points[0].Northing, f.Points[0].Easting, f.Points[0].Up};
    const double geo[3] = {f.Points[0].Latitude, f.Points[0].Longitude, f.Points[0].Height};
    ASSERT_TRUE(DeviceLocalizationLine(f.Points[0].Name, true, local, true, geo, '.', line));
    // The line comes back without the "\r\n" that ends it in the sent file.
    EXPECT_EQ(line, "P1;1000.5;2000.25;150;55.5;37.25;150.25;");

    const std::string bad = Write("bad.txt",
                                  "Left pane\n-\nLatitude Longitude\nP1 55x30'00 37\xC2\xB0"
                                  "15'00 1\n");
    TFilePonderaLocalization g;
    // An angle with no degree sign fails the whole load, and Error quotes the token so the user
    // can find it.
    EXPECT_FALSE(g.LoadFromText(bad));
    EXPECT_THAT(g.Error, ::testing::HasSubstr("55x30'00"));
    EXPECT_EQ(PonderaAngleToDegrees("55\xB0"
                                    "30'00"),
              55.5);  // an 8-bit degree sign
    // Text with leftover characters throws rather than yielding the part that reads, such as 1.2.
    EXPECT_THROW(PonderaTextToFloat("1.2.3x"), EConvertError);
}

}  // namespace
}  // namespace qvx
