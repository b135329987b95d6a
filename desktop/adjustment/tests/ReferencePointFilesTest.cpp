// Reference-point files: the document written and read back, the binary
// form of older installations, and what damaged files leave in the store.
#include "adjustment/ReferencePointFiles.h"

#include "CoordSysTestSupport.h"

#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "core/Wgs84Definitions.h"
#include "processing/ProcessObjects.h"
#include "mztest/RecordedMessages.h"
#include "mztest/ProjectCopy.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace qvx {
namespace {

using ::testing::HasSubstr;

using QuietMessages = mztest::RecordedMessages;

// Runs the command through the shell and returns what it wrote to standard output. The exit status
// is dropped and standard error is not collected, so a caller that wants them adds "2>&1" and
// "echo rc=$?" to the command. A pipe that cannot be opened gives an empty string.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    pclose(f);
    return out;
}

// The binary layout written field by field, little-endian.
class BinaryWriter {
public:
    // Only version 1 data starts this way. The older form has no magic and begins with the record
    // count, so tests of it call Int first. The length 5 covers the leading byte 4 and the four
    // letters.
    BinaryWriter& Magic(int32_t version) {
        bytes.append("\x04QVXV", 5);
        return Int(version);
    }
    // The shift works on the unsigned value, so the bytes come out low end first on any host and
    // negative numbers are well defined: 2 gives 02 00 00 00, -1 gives four FF bytes.
    BinaryWriter& Int(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    // The bit pattern is copied into an integer, which can then be shifted out in the same byte
    // order as Int.
    BinaryWriter& Double(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
        return *this;
    }
    // The length in front counts bytes, not characters, and no terminator follows: u"Old" is
    // written as 6 and then six bytes. That is why an odd length cannot be a valid string.
    BinaryWriter& String(const std::u16string& s) {
        Int(static_cast<int32_t>(s.size() * 2));
        for (char16_t c : s) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        return *this;
    }
    // Name, group, X, Y, Z, the two ids, three sigmas and the geoid name, in this order. The type
    // follows only in version 1, so withType must agree with whether Magic was called. All but the
    // parameters is fixed, and the test that reads both versions expects these same numbers.
    BinaryWriter& Record(const std::u16string& name, const std::u16string& group, double x, int type, bool withType) {
        String(name).String(group).Double(x).Double(2.5).Double(-3.25).Int(11).Int(12);
        Double(0.01).Double(0.02).Double(0.03).String(u"EGM96");
        if (withType) Int(type);
        return *this;
    }
    std::string bytes;
};

// Each test has two stores in dir_: param_ from the base class, in Param.zqd, is the source of
// exports, and empty_, in Empty.zqd, takes the imports.
class ReferencePointFiles : public test::CoordSysFixture {
protected:
    // The base comes first because dir_ is its member. The message service is replaced by a
    // recording one, and the one set before is kept for TearDown.
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        saved_ = SetMessageDialogService(std::make_shared<QuietMessages>());
        empty_ = mztest::OpenParamsCopy(dir_ / "Empty.zqd");
    }
    // Undoes SetUp in reverse: the store is closed and the former message service is back before
    // the base class cleans up.
    void TearDown() override {
        empty_.reset();
        SetMessageDialogService(saved_);
        test::CoordSysFixture::TearDown();
    }
    // Adds a point and returns the id it has after Write; the -1 set beforehand marks it as new.
    // The coordinates, sigmas and covariances all differ, so two fields exchanged on the way
    // through a document show up when the rows are compared. V and Epoch are set to something
    // other than zero so that a test can see that the document leaves them out.
    int32_t AddPoint(TXNV_Database& db, const std::string& name, const std::string& group, double x, int type) {
        TQVX_Fiducial p(&db);
        p.Name = name;
        p.GroupID = TQVX_Fiducial::GetGroupID(&db, group);
        p.X = x, p.Y = 307045.6123456789, p.Z = 4919474.9104567891;
        p.SX = 0.0012, p.SY = 0.0023, p.SZ = 0.0034, p.SXY = 1.5e-7, p.SXZ = -2.25e-7, p.SYZ = 3.125e-7;
        p.EX = 0.8855, p.EY = 0.0761, p.EZ = 149.6664;
        p.PointType = static_cast<uint8_t>(type);
        p.V[0] = 0.01;
        p.Epoch = 2015;
        p.SetCoordSysText("<CoordSys guid=\"{6F1D}\">\r\n\t<name>WGS 84 «geo»</name>\r\n\t<type>GEODETIC</type>\r\n\t<datum>" +
                          wgs84::GeographicDefinition() + "</datum>\r\n</CoordSys>");
        p.ID = -1;
        p.Write();
        return p.ID;
    }
    // Reads the first column of the first row without asking for Eof, so the query must yield a
    // row, as Count(*) does even on an empty table.
    int Count(TXNV_Database& db, const std::string& sql) {
        auto rs = db.OpenRecordset(sql);
        dao::Variant v;
        rs->GetVal(0, v);
        return v.AsInt32();
    }
    // Binary mode keeps line ends and raw bytes as given. The temporary stream is closed at the
    // end of its statement, so the file is complete when the path is returned.
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::unique_ptr<TXNV_Database> empty_;
    std::shared_ptr<MessageDialogService> saved_;
};

// Rows listed by sqlite3 itself, so that the comparison does not go through our reader.
std::string Rows(const std::string& file) {
    // Ordered by group and point name rather than by id, because ids may differ between two stores
    // holding the same points. The inner join leaves out points whose group does not exist. The
    // path stands in single quotes, so it must not contain one.
    return Shell("sqlite3 -separator '|' '" + file +
                 "' \"SELECT RG.GroupName, RP.Name, printf('%.10f|%.10f|%.10f|%.10g|%.10g|%.10g|%.10g|%.10g|%.10g', "
                 "RP.X, RP.Y, RP.Z, RP.SX, RP.SY, RP.SZ, RP.SXY, RP.SXZ, RP.SYZ), RP.Type FROM ReferencePoint RP JOIN "
                 "ReferenceGroup RG ON RP.GroupID = RG.GroupID ORDER BY RG.GroupName, RP.Name\"");
}

// Exports three points with markup characters and Cyrillic letters in their names, imports them
// into the other store and compares the tables of both. A second import of the same file must then
// add nothing.
TEST_F(ReferencePointFiles, DocumentRoundTripsAwkwardNamesThroughAnEmptyStoreOnce) {
    std::vector<int32_t> ids = {AddPoint(*param_, "A&B", "Grp \"1\" <x>", 4027894.0061234567, 0),
                                AddPoint(*param_, "<1>", "Grp \"1\" <x>", 4027895.5, 1),
                                AddPoint(*param_, "Точка", "Опорные", 4027896.25, 2)};
    const std::string file = (dir_ / "out.qvx").string();
    ExportReferencePointFile(file, *param_, ids);
    // The exit code is printed because Shell drops it. Any message from xmllint would stand before
    // "rc=0" and fail the comparison too.
    const std::string lint = Shell("xmllint --noout '" + file + "' 2>&1; echo rc=$?");
    EXPECT_EQ(lint, "rc=0\n");
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(text, HasSubstr("<name>A&amp;B</name>"));
    EXPECT_THAT(text, HasSubstr("<name>Точка</name>"));
    EXPECT_THAT(text, HasSubstr("<name>WGS 84 «geo»</name>"));
    EXPECT_THAT(text, HasSubstr("\r\n\t\t\t<RefType>2</RefType>\r\n"));
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // exactly this header, line ends and tabs included.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document id=\"QVX\" version=\"1\">\r\n\t<Folder>", 0),
              0u);

    RefPointImportResult r = ImportReferencePointFile(file, *empty_);
    EXPECT_EQ(r.Added, 3);
    // Both stores are closed before the sqlite3 program opens their files.
    empty_.reset();
    param_.reset();
    const std::string source = (dir_ / "Param.zqd").string(), target = (dir_ / "Empty.zqd").string();
    const std::string rows = Rows(target);
    EXPECT_EQ(rows, Rows(source));
    // sqlite3's printf gives 16 significant digits and fills up with zeros. With seven digits
    // before the point nine remain after it, so the X ending in 1234567 is listed as ending in
    // 1234560, while Y, with six digits before the point, keeps all ten decimals.
    EXPECT_THAT(rows, HasSubstr("Grp \"1\" <x>|A&B|4027894.0061234560|"));
    EXPECT_THAT(rows, HasSubstr("Опорные|Точка|4027896.2500000000|307045.6123456789|4919474.9104567880|0.0012|"
                                "0.0023|0.0034|1.5e-07|-2.25e-07|3.125e-07|2"));
    // The document carries no velocity and no epoch; the CoordSys element comes back whole.
    EXPECT_EQ(Shell("sqlite3 '" + target + "' \"SELECT DISTINCT vX, Epoch FROM ReferencePoint\""), "0.0|0.0\n");
    EXPECT_THAT(Shell("sqlite3 '" + target + "' \"SELECT CoordSysDatum FROM ReferencePoint LIMIT 1\""),
                HasSubstr("<name>WGS 84 «geo»</name>"));

    // Create on the existing file opens it with its contents: the three points of the first import
    // are found again and skipped, and the counts stay at three points and two groups.
    empty_ = TXNV_Database::Create(target, "");
    r = ImportReferencePointFile(file, *empty_);
    EXPECT_EQ(r.Added, 0);
    EXPECT_EQ(r.Skipped, 3);
    EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferencePoint"), 3);
    EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferenceGroup"), 2);
}

// Each case is a small document with the number of points and groups it must leave. Two of them
// also show that case does not matter: the document id "qvx" is accepted like "QVX", and the point
// "p" counts as the same name as "P".
TEST_F(ReferencePointFiles, DocumentReaderTakesWhatTheLayoutAllows) {
    struct Case {
        const char* what;
        const char* text;
        int points;
        int groups;
    } cases[] = {
        {"a placemark outside any folder is dropped", "<Document id=\"QVX\"><Placemark><name>P</name></Placemark></Document>", 0,
         0},
        {"a folder with one placemark makes its group",
         "<Document id=\"QVX\"><Folder><name>G</name><Placemark><name>P</name><XYZ>1;2;3</XYZ></Placemark>"
         "</Folder></Document>",
         1, 1},
        {"a folder without placemarks makes no group", "<Document id=\"QVX\"><Folder><name>G</name></Folder></Document>", 0, 0},
        {"the QVX wrapper and a document of another id are looked into",
         "<QVX><Document id=\"other\"><Document id=\"qvx\"><Folder><name>G</name><Placemark><name>P</name>"
         "</Placemark></Folder></Document></Document></QVX>",
         1, 1},
        {"unknown elements are skipped with what they hold",
         "<Document id=\"QVX\"><Extra><Folder><name>H</name><Placemark><name>Q</name></Placemark></Folder></Extra>"
         "<Folder><name>G</name><Placemark><name>P</name><Point><coordinates>1,2,3</coordinates></Point>"
         "</Placemark></Folder></Document>",
         1, 1},
        {"the same name twice in a group is added once",
         "<Document id=\"QVX\"><Folder><name>G</name><Placemark><name>P</name></Placemark><Placemark><name>p</name>"
         "</Placemark></Folder></Document>",
         1, 1},
        {"a byte-order mark before the document",
         "\xEF\xBB\xBF<Document id=\"QVX\"><Folder><name>G</name><Placemark><name>P</name></Placemark></Folder>"
         "</Document>",
         1, 1},
    };
    const int groupsBefore = Count(*empty_, "SELECT Count(*) FROM ReferenceGroup");
    for (const Case& c : cases) {
        // Both tables are emptied before each case, so that the counts belong to that document
        // alone and no name is skipped because an earlier case added it.
        empty_->Execute("DELETE FROM ReferencePoint");
        empty_->Execute("DELETE FROM ReferenceGroup");
        // any extension: the first character decides
        ImportReferencePointFile(WriteFile("in.txt", c.text), *empty_);
        EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferencePoint"), c.points) << c.what;
        EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferenceGroup"), c.groups) << c.what;
    }
    (void)groupsBefore;

    // Lists: the n-th value to the n-th field, an empty one leaves its field.
    std::vector<std::unique_ptr<TQVX_Fiducial>> got;
    // Parsed without a store, with the points handed to the callback folder by folder. In
    // "1.5;;-3e2;9" the first value goes to X, the empty one leaves Y at 0, the third makes Z -300
    // and the fourth has no field to go to. "7;8" likewise leaves EZ at 0, and the blanks around
    // the name are removed.
    ParseReferencePointDocument(
        "<Document id=\"QVX\"><Folder><name>G</name><Placemark><name> P </name><XYZ>1.5;;-3e2;9</XYZ>"
        "<Sigma>0.1;0.2;0.3;0.4;0.5;0.6</Sigma><EXEYEZ>7;8</EXEYEZ><RefType>1</RefType></Placemark></Folder></Document>",
        "x.qvx", nullptr, [&](const std::string& folder, auto& points) {
            EXPECT_EQ(folder, "G");
            // The points are held by unique_ptr, so they are moved out of the parser's list to
            // outlive the call.
            for (auto& p : points) got.push_back(std::move(p));
        });
    // An assertion that ends the test, since the lines below index got[0].
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->Name, "P");
    EXPECT_EQ(got[0]->X, 1.5);
    EXPECT_EQ(got[0]->Y, 0);
    EXPECT_EQ(got[0]->Z, -300);
    EXPECT_EQ(got[0]->SYZ, 0.6);
    EXPECT_EQ(got[0]->EY, 8);
    EXPECT_EQ(got[0]->EZ, 0);
    EXPECT_EQ(got[0]->PointType, 1);
}

// A folder is stored as a whole or not at all. P2 is well formed but shares its folder with P3,
// whose "2,5" has a decimal comma, so only P1 remains and the group "Second" is not made.
TEST_F(ReferencePointFiles, MalformedNumberStopsTheImportAfterTheWholeFoldersBeforeIt) {
    const std::string file = WriteFile("bad.qvx",
                                       "<?xml version=\"1.0\"?><Document id=\"QVX\" version=\"1\">"
                                       "<Folder><name>First</name><Placemark><name>P1</name><XYZ>1;2;3</XYZ></Placemark></Folder>"
                                       "<Folder><name>Second</name><Placemark><name>P2</name><XYZ>1;2;3</XYZ></Placemark>"
                                       "<Placemark><name>P3</name><XYZ>1;2,5;3</XYZ></Placemark></Folder></Document>");
    // Caught by hand rather than with EXPECT_THROW because the message matters: it must name both
    // the file and the text that is not a number.
    try {
        ImportReferencePointFile(file, *empty_);
        FAIL() << "no error";
    } catch (const ExceptionQVX& e) {
        EXPECT_THAT(e.what(), HasSubstr(file));
        EXPECT_THAT(e.what(), HasSubstr("2,5"));
    }
    EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferencePoint"), 1);
    EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferenceGroup WHERE GroupName = 'Second'"), 0);

    // Not XML at all: nothing, and the file named.
    empty_->Execute("DELETE FROM ReferencePoint");
    // The text ends with its elements still open, so the folder is never completed and nothing of
    // it may be stored.
    const std::string broken = WriteFile("broken.qvx", "<Document id=\"QVX\"><Folder><name>G</name><Placemark>");
    EXPECT_THROW(ImportReferencePointFile(broken, *empty_), ExceptionQVX);
    EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferencePoint"), 0);

    try {
        ImportReferencePointFile((dir_ / "none.qvx").string(), *empty_);
        FAIL() << "no error";
    } catch (const ExceptionQVX& e) {
        EXPECT_EQ(std::string(e.what()), "File \"" + (dir_ / "none.qvx").string() + "\" not exists");
    }
}

// The first file has neither magic nor types, the second has both. Its point D belongs to the
// group "Old" that the first file made, so the two imports together must leave two groups, not
// three.
TEST_F(ReferencePointFiles, BinaryFilesOfBothVersionsReadAsWritten) {
    BinaryWriter v0;
    v0.Int(2).Record(u"A", u"Old", 100.5, 0, false).Record(u"Б", u"Old", 200.5, 0, false);
    BinaryWriter v1;
    v1.Magic(1).Int(2).Record(u"C", u"New", 300.5, 2, true).Record(u"D", u"Old", 400.5, 1, true);
    // The layout's first byte is no "<": read as binary whatever the extension.
    ImportReferencePointFile(WriteFile("v0.qvx", v0.bytes), *empty_);
    ImportReferencePointFile(WriteFile("v1.dat", v1.bytes), *empty_);
    // Sorting by X gives the order in which the records were written. The left join keeps a point
    // whose group is missing, so such a point would be seen here instead of vanishing.
    auto rs = empty_->OpenRecordset(
        "SELECT RP.*, RG.GroupName FROM ReferencePoint RP LEFT JOIN ReferenceGroup RG ON RP.GroupID = RG.GroupID "
        "ORDER BY RP.X");
    struct Want {
        const char* name;
        const char* group;
        double x;
        int type;
    } want[] = {{"A", "Old", 100.5, 0}, {"Б", "Old", 200.5, 0}, {"C", "New", 300.5, 2}, {"D", "Old", 400.5, 1}};
    for (const Want& w : want) {
        ASSERT_FALSE(rs->Eof());
        TQVX_Fiducial p(empty_.get());
        p.LoadFromRecordset(*rs);
        EXPECT_EQ(p.Name, w.name);
        EXPECT_EQ(p.GroupName, w.group);
        EXPECT_EQ(p.X, w.x);
        EXPECT_EQ(p.Y, 2.5);
        EXPECT_EQ(p.Z, -3.25);
        EXPECT_EQ(p.CoordSysID, 11);
        EXPECT_EQ(p.DatumID, 12);
        EXPECT_EQ(p.SZ, 0.03);
        EXPECT_EQ(p.GeoidName, "EGM96");
        EXPECT_EQ(p.PointType, w.type);
    }
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferenceGroup"), 2);
}

TEST_F(ReferencePointFiles, DamagedBinaryFileKeepsTheRecordsBeforeTheFault) {
    BinaryWriter w;
    w.Magic(1).Int(3).Record(u"A", u"G", 1, 0, true).Record(u"B", u"G", 2, 0, true);
    // The length after two whole records, from which the first two cases measure their cuts.
    const size_t two = w.bytes.size();
    // The name "C" takes 6 bytes and the group "Cut" 10. A cut at 5 therefore falls within the
    // name, while one at 20 comes 4 bytes into X, when the group name has been read in full but
    // must still not be stored.
    w.Record(u"C", u"Cut", 3, 0, true);
    // The 80 filler bytes after the negative and the odd length keep the data from simply running
    // out at that string, so the length itself has to be refused. The count case keeps 14 bytes:
    // four for the count and ten after it.
    struct Case {
        const char* what;
        std::string bytes;
        int kept;
    } cases[] = {
        {"cut inside the third record", w.bytes.substr(0, two + 20), 2},
        {"cut inside the third record's name", w.bytes.substr(0, two + 5), 2},
        {"a count of 2^31-1 with ten bytes left", BinaryWriter().Int(0x7FFFFFFF).Int(0).Int(0).Double(0).bytes.substr(0, 14), 0},
        {"a string length beyond the file", BinaryWriter().Int(1).Int(0x7FFFFFF0).bytes + std::string(10, 'x'), 0},
        {"a negative string length", BinaryWriter().Int(1).Int(-4).bytes + std::string(80, 'x'), 0},
        {"an odd string length", BinaryWriter().Int(1).Int(3).bytes + std::string(80, 'x'), 0},
        {"a negative count", BinaryWriter().Int(-1).bytes, 0},
        {"the magic without a version", std::string("\x04QVXV\x01", 6), 0},
    };
    for (const Case& c : cases) {
        empty_->Execute("DELETE FROM ReferencePoint");
        empty_->Execute("DELETE FROM ReferenceGroup");
        const std::string file = WriteFile("damaged.qvx", c.bytes);
        try {
            ImportReferencePointFile(file, *empty_);
            // ADD_FAILURE does not leave the test, so the counts and the remaining cases are still
            // checked. Only ExceptionQVX is caught: anything else, such as a failed allocation for
            // a huge length, fails the test.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ExceptionQVX& e) {
            EXPECT_THAT(e.what(), HasSubstr(file)) << c.what;
        }
        EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferencePoint"), c.kept) << c.what;
        // nothing of the bad record: not even its group
        EXPECT_EQ(Count(*empty_, "SELECT Count(*) FROM ReferenceGroup WHERE GroupName = 'Cut'"), 0) << c.what;
    }
}

// Point A is moved to a group id that has no row, so it is left out of the document although its
// id is in the list.
TEST_F(ReferencePointFiles, PointsWithoutAGroupAreNotExportedAndIdsAreNumbers) {
    const int32_t a = AddPoint(*param_, "A", "G", 1, 0);
    param_->ExecuteBound("UPDATE ReferencePoint SET GroupID = 9999 WHERE PointID = ?", {a});
    const int32_t b = AddPoint(*param_, "B", "G", 2, 0);
    const std::string text = WriteReferencePointDocument(*param_, ParsePointIdList(std::to_string(a) + ", " + std::to_string(b)));
    EXPECT_THAT(text, Not(HasSubstr("<name>A</name>")));
    EXPECT_THAT(text, HasSubstr("<name>B</name>"));
    // A list with anything but numbers in it is refused as a whole, though it starts with a valid
    // id.
    EXPECT_THROW(ParsePointIdList("1) OR (1=1"), ExceptionQVX);
    // No ids is not an error: the result is a complete document without folders.
    EXPECT_EQ(WriteReferencePointDocument(*param_, {}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document id=\"QVX\" version=\"1\">\r\n</Document>");
}

}  // namespace
}  // namespace qvx
