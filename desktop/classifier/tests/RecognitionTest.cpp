// Recognition of field points over a small field model: what data.qcli
// holds by mode, how a scripted answer changes the field tables (chosen
// result, code and symbol, antenna height, rebuilt line objects), that a
// failing answer changes nothing, and the installed stand-in analyzer.
#include "../../maps/tests/FieldModelTestSupport.h"
#include "../../maps/tests/MapsTestHelpers.h"

#include "classifier/InstructionsDocument.h"
#include "classifier/Recognition.h"
#include "core/Exceptions.h"
#include "maps/FieldObjects.h"

#include <gtest/gtest.h>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// Entry 0 is a filler, so that kGuids[id] fits the PointIDs 1 to 3 directly.
const char* const kGuids[] = {"", "{11111111-0000-4000-8000-000000000001}", "{11111111-0000-4000-8000-000000000002}",
                              "{11111111-0000-4000-8000-000000000003}"};
// The GUIDs SetUp gives to objects 20 and 21; a folder of an answer names the object it replaces
// by this value.
const char* kLineGuid = "{22222222-0000-4000-8000-000000000020}";
const char* kAreaGuid = "{22222222-0000-4000-8000-000000000021}";

// Writes the scripted answer over the answer path; optional failures.
class ScriptedAnalyzer : public ISpeechAnalyzer {
public:
    // While this is empty no answer file is written, which is how Request() runs the recognition
    // just to see what it sends.
    std::string answer;
    int loadResult = 1;
    // Borrowed from the caller, who must keep the string alive until the run has ended.
    std::string* request = nullptr;
    int Load(const std::string&, int, const std::string&, int) override { return loadResult; }
    int Analyze(const std::string& req, const std::string& ans) override {
        // The request has to be read here: its folder is removed when the run ends.
        if (request) *request = ReadAll(req);
        if (!answer.empty()) std::ofstream(ans, std::ios::binary) << answer;
        return 1;
    }
    int Close() override { return 1; }
    // A fixed pair, so that AnalyzerFailures can check that both texts reach the error message.
    std::pair<std::string, std::string> LastError() const override { return {"first", "second"}; }
};

// The model holds three points, a line through points 1 and 2 and an area through points 2 and 3.
// Tests run the recognition with a scripted analyzer and compare the tables, the loaded model or
// both.
class RecognitionTest : public ProjectFileTest {
protected:
    void SetUp() override {
        MapsTestApp();
        ProjectFileTest::SetUp();
        db_->Execute("INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (12, 'M', -1)");
        db_->Execute("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (5, 'L', 2)");
        fieldfixture::Object(*db_, 100, 12, 0, 5, "");
        // Points 1 and 3 carry recognised text while point 2 has only a comment, so the modes find
        // different sets of points. The index is the PointID again.
        const char* texts[] = {"", "tree", "", "oak"};
        for (int id = 1; id <= 3; ++id) {
            fieldfixture::Point(*db_, id, "P" + std::to_string(id));
            db_->ExecuteBound("UPDATE AldoraPoint SET [_GUID] = ?, RecognizeText = ?, Comment = ? WHERE PointID = ?",
                              {kGuids[id], texts[id], id == 2 ? "tree" : "", id});
            // The points lie 0.001 degrees of longitude apart: 37.001, 37.002 and 37.003.
            fieldfixture::Coord(*db_, id, 4, fieldfixture::Xyz(55.0, 37.0 + 0.001 * id));
            fieldfixture::Comp(*db_, 100, id, 0);
        }
        db_->Execute("INSERT INTO AldoraResources (PointID, Type, Path, Name) VALUES (2, 10, '/notes/', 'two.wav')");
        // Point 1: two coordinate rows, each with its antenna row.
        fieldfixture::Coord(*db_, 1, 0, fieldfixture::Xyz(55.0, 37.001));
        // The SELECT yields one antenna row for each coordinate row of point 1. It must run after
        // the second Coord call above to produce two rows, both with height 1.5.
        db_->Execute(
            "INSERT INTO AldoraError (CoordID, AntID, AntH, AntS, AntNO, AntEO, AntVO) SELECT CoordID, 'ANT', 1.5, False, 0, 0, "
            "0 "
            "FROM AldoraCoord WHERE PointID = 1");
        fieldfixture::Object(*db_, 20, 12, 5, 5, "Fence line");
        fieldfixture::Object(*db_, 21, 12, 6, 5, "Yard");
        db_->ExecuteBound("UPDATE AldoraObject SET [_GUID] = ? WHERE ObjectID = 20", {kLineGuid});
        db_->ExecuteBound("UPDATE AldoraObject SET [_GUID] = ? WHERE ObjectID = 21", {kAreaGuid});
        // Point 2 belongs to both objects. The last argument is the order within the object, which
        // LineFolderReplacesItsObject reads back as OrderP.
        for (int i = 1; i <= 2; ++i) fieldfixture::Comp(*db_, 20, i, i);
        for (int i = 2; i <= 3; ++i) fieldfixture::Comp(*db_, 21, i, i);
        // The model is loaded after the last insert, so it starts out equal to the tables.
        model_ = std::make_unique<TQMV_YQV>(db_.get(), &host_);
        model_->Load();
        settings_.PictureFolder = std::string(MZ_TESTDATA_DIR) + "/classifier/png/";
        settings_.ClassifierFile = std::string(MZ_TESTDATA_DIR) + "/classifier/data.qcl";
    }
    void TearDown() override {
        // The model was built on the raw database pointer, so it goes before the base class tears
        // down.
        model_.reset();
        ProjectFileTest::TearDown();
    }
    // Returns the request the analyzer received in the given mode. The lambda may hold text by
    // reference because the run ends before this method returns.
    std::string Request(int mode) {
        std::string text;
        RecognizeFieldPoints(mode, model_.get(), *model_, settings_, [&] {
            auto a = std::make_unique<ScriptedAnalyzer>();
            a->request = &text;
            return a;
        });
        return text;
    }
    // Wraps the folders in a complete document and runs mode 0 with it, so a test writes only the
    // part it is about.
    void Answer(const std::string& folders) {
        RecognizeFieldPoints(0, model_.get(), *model_, settings_, [&] {
            auto a = std::make_unique<ScriptedAnalyzer>();
            a->answer = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Document id=\"QCLI\">" + folders + "</Document>";
            return a;
        });
    }
    // One instruction for a point. The stored GUID has 38 characters with its braces; substr(1,
    // 36) cuts them off, as the document writes GUIDs without braces.
    static std::string Inst(int point, const std::string& results, const std::string& extra = {}, const std::string& attrs = {}) {
        return "<Instruction guid=\"" + std::string(kGuids[point]).substr(1, 36) + "\"" + attrs + "><Media><Results>" + results +
               "</Results></Media>" + extra + "</Instruction>";
    }
    // Dumps the five field tables as text, so that comparing two dumps shows a change in any row
    // or column.
    std::string Tables() {
        return Sqlite(
            "SELECT * FROM AldoraPoint; SELECT * FROM AldoraObject; SELECT * FROM AldoraComp; SELECT * FROM AldoraCoord; "
            "SELECT * FROM AldoraError;");
    }
    // Strips the line ends after the output, so a single value can be compared directly.
    std::string One(const std::string& sql) {
        std::string s = Sqlite(sql);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    static size_t Occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }

    // The model keeps a pointer to host_. Members are destroyed in reverse order, so host_ must
    // stay declared before model_.
    TFieldModelHost host_;
    std::unique_ptr<TQMV_YQV> model_;
    RRecognitionSettings settings_;
};

// The number of instructions shows which points a mode takes: two in mode 0, three in mode -1 and
// one in mode 1, where point 2 is the one with a comment.
TEST_F(RecognitionTest, RequestByMode) {
    const std::string zero = Request(0);
    EXPECT_EQ(Occurrences(zero, "<Instruction "), 2u) << zero;
    EXPECT_NE(zero.find("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""), std::string::npos);
    EXPECT_NE(zero.find("id=\"QCLI\" name=\"Instructions\" version=\"1.0\" vendor=\"Corvane GNSS\""), std::string::npos) << zero;
    EXPECT_NE(zero.find("guid=\"11111111-0000-4000-8000-000000000001\""), std::string::npos);
    EXPECT_NE(zero.find("text=\"tree\" selected=\"true\""), std::string::npos);
    EXPECT_NE(zero.find("name=\"Fence line\" polyline=\"true\""), std::string::npos) << zero;
    EXPECT_NE(zero.find("name=\"Yard\" polygon=\"true\""), std::string::npos);
    const std::string voice = Request(-1);
    EXPECT_EQ(Occurrences(voice, "<Instruction "), 3u);
    // The voice note is named by its file name without the extension, while the file attribute
    // joins the stored Path and Name.
    EXPECT_NE(voice.find("objectId=\"two\""), std::string::npos);
    EXPECT_NE(voice.find("file=\"/notes/two.wav\""), std::string::npos) << voice;
    // A comment that reads True stays the user's text.
    db_->Execute("UPDATE AldoraPoint SET Comment = 'True' WHERE PointID = 2");
    const std::string comment = Request(1);
    EXPECT_EQ(Occurrences(comment, "<Instruction "), 1u);
    EXPECT_NE(comment.find("text=\"True\""), std::string::npos);
    const fs::path f = dir_ / "req.xml";
    std::ofstream(f) << zero;
    // Error output is merged into the result, so the comparison fails on a mere warning as well as
    // on a bad exit code.
    EXPECT_EQ(Shell("xmllint --noout '" + f.string() + "' 2>&1; echo rc=$?"), "rc=0\n");
}

// Covers three cases: several results with one selected, a single result without a selection, and
// a selected but empty result.
TEST_F(RecognitionTest, ChosenResultCodeAndSymbol) {
    // The instructions come in the order 1, 3, 2, so they can be matched only by GUID and not by
    // position. "True" with a capital letter has to count as selected.
    Answer("<Folder>" +
           Inst(1, "<Result text=\"first\"/><Result text=\"second\" selected=\"True\"/>",
                "<Placemarks><Placemark code=\"TREE\" png=\"tree.png\"/></Placemarks>") +
           Inst(3, "<Result text=\"only\"/>") +
           Inst(2, "<Result text=\"\" selected=\"true\"/>", "<Placemarks><Placemark code=\"X\" png=\"tree.png\"/></Placemarks>",
                " objectValue=\"2\"") +
           "</Folder>");
    EXPECT_EQ(One("SELECT RecognizeText, Code FROM AldoraPoint WHERE PointID = 1"), "second|TREE");
    EXPECT_EQ(One("SELECT RecognizeText FROM AldoraPoint WHERE PointID = 3"), "only");
    // The lone separator means that both columns are empty: with an empty chosen text, the
    // placemark's code X is not taken over either.
    EXPECT_EQ(One("SELECT RecognizeText, Code FROM AldoraPoint WHERE PointID = 2"), "|");
    EXPECT_NE(One("SELECT StyleID FROM AldoraPoint WHERE PointID = 1"), "0");
    // The loaded model is checked besides the tables, because the picture must reach the style of
    // the point that is already in memory.
    const auto* p1 = dynamic_cast<TQMV_Point*>(model_->FindPoint(1));
    ASSERT_TRUE(p1 && p1->Style);
    EXPECT_EQ(p1->Style->Symbol.size(), QSize(16, 16));
}

// Point 1 has two coordinate rows with an antenna row each. A height change must reach both rows,
// yet move the single point in the model by one step.
TEST_F(RecognitionTest, AntennaHeightChangesEachRowOnceAndMovesThePointOnce) {
    const std::string before = One("SELECT X || ',' || Y || ',' || Z FROM AldoraCoord WHERE PointID = 1 ORDER BY CoordID");
    const auto* p1 = dynamic_cast<TQMV_Point*>(model_->FindPoint(1));
    ASSERT_TRUE(p1 && p1->Coord);
    const double z0 = p1->Coord->Z, x0 = p1->Coord->X;
    // With this value the coordinates must stay exactly as they were; the text comparison of all
    // rows would show even a small shift.
    Answer("<Folder>" + Inst(1, "<Result text=\"t\"/>", {}, " objectValue=\"-100000\"") + "</Folder>");
    EXPECT_EQ(One("SELECT X || ',' || Y || ',' || Z FROM AldoraCoord WHERE PointID = 1 ORDER BY CoordID"), before);
    Answer("<Folder>" + Inst(1, "<Result text=\"t\"/>", {}, " objectValue=\"1.85\"") + "</Folder>");
    // Both antenna rows go from 1.5 to 1.85, a difference of 0.35 m.
    EXPECT_EQ(One("SELECT COUNT(*) FROM AldoraError WHERE AntH = 1.85"), "2");
    // Each row moves by the 0.35 m of the height change along its own vertical.
    auto rs = db_->OpenRecordset("SELECT X, Y, Z FROM AldoraCoord WHERE PointID = 1 ORDER BY CoordID");
    const double lat = 55.0 * M_PI / 180, lon = 37.001 * M_PI / 180;
    // The unit vector of the vertical at the point. Its length is 1, so the dot product below
    // gives the movement in metres.
    const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    for (int k = 0; !rs->Eof(); rs->MoveNext(), ++k) {
        // Both rows were created at the same position, so one origin serves for each of them.
        const auto orig = fieldfixture::Xyz(55.0, 37.001);
        const double d[3] = {rs->GetDouble("X") - orig[0], rs->GetDouble("Y") - orig[1], rs->GetDouble("Z") - orig[2]};
        const double along = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
        EXPECT_NEAR(std::abs(along), 0.35, 1e-3) << "row " << k;
    }
    // Y is left out, so one move of 0.35 m shows as about 0.33: 0.16 in X and 0.29 in Z. Two moves
    // would give about 0.66 and break the upper bound.
    const double moved = std::hypot(p1->Coord->X - x0, p1->Coord->Z - z0);
    EXPECT_GT(moved, 0.2);
    EXPECT_LT(moved, 0.36) << "moved once, not once a row";
}

// The folder carries the line's GUID and lists its points in the new order 2, 1, 3, where point 3
// has an empty result.
TEST_F(RecognitionTest, LineFolderReplacesItsObject) {
    Answer("<Folder guid=\"22222222-0000-4000-8000-000000000020\" name=\"New line\" polyline=\"true\">" +
           Inst(2, "<Result text=\"a\"/>", {}, " number=\"1\"") + Inst(1, "<Result text=\"b\"/>", {}, " number=\"2\"") +
           Inst(3, "<Result text=\"\"/>", {}, " number=\"3\"") + "</Folder>");
    EXPECT_EQ(One("SELECT COUNT(*) FROM AldoraObject WHERE ObjectID = 20"), "0");
    // Looks the object up by GUID, since the replacement keeps the GUID but gets a new ObjectID.
    const std::string row =
        One("SELECT ObjectID || '|' || MapID || '|' || LayerID || '|' || Type || '|' || ObjectName FROM AldoraObject "
            "WHERE [_GUID] = '" +
            std::string(kLineGuid) + "'");
    ASSERT_FALSE(row.empty()) << Sqlite("SELECT ObjectID, [_GUID] FROM AldoraObject");
    const std::string id = row.substr(0, row.find('|'));
    EXPECT_NE(id, "20");
    // Map, layer and type are carried over from the old object; the name comes from the folder.
    EXPECT_EQ(row.substr(row.find('|')), "|12|5|5|New line");
    EXPECT_EQ(model_->FindObject(0, 12, 0, 20, 5), nullptr) << "the old object left the model";
    // Point 3 with its empty text is left out of the line. The inner query sorts first, so that
    // group_concat joins the points in line order.
    EXPECT_EQ(One("SELECT group_concat(PointID || ':' || OrderP) FROM (SELECT * FROM AldoraComp WHERE ObjectID = " + id +
                  " ORDER BY OrderP)"),
              "2:1,1:2");
}

// The unknown GUID comes last, after two valid instructions, so the work already done for those
// has to be undone too.
TEST_F(RecognitionTest, FailureLeavesEveryTableAsItWas) {
    const std::string before = Tables();
    EXPECT_THROW(Answer("<Folder guid=\"22222222-0000-4000-8000-000000000020\" polyline=\"true\">" +
                        Inst(1, "<Result text=\"a\"/>") + Inst(2, "<Result text=\"b\"/>") +
                        "<Instruction guid=\"99999999-0000-4000-8000-000000000009\"><Media><Results><Result "
                        "text=\"c\"/></Results></Media></Instruction>"
                        "</Folder>"),
                 ExceptionWide);
    EXPECT_EQ(Tables(), before);
    // A document cut off inside a tag fails on reading, with another exception type than the
    // unknown GUID.
    EXPECT_THROW(Answer("<Folder><Instruction"), ExceptionQVX);
    EXPECT_EQ(Tables(), before);
    EXPECT_NE(model_->FindObject(0, 12, 0, 20, 5), nullptr) << "the old object stays in the model";
}

TEST_F(RecognitionTest, AnalyzerFailures) {
    try {
        // A null factory stands for a program without an installed classifier.
        RecognizeFieldPoints(0, model_.get(), *model_, settings_, nullptr);
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Classifier not found");
    }
    try {
        RecognizeFieldPoints(0, model_.get(), *model_, settings_, [] {
            auto a = std::make_unique<ScriptedAnalyzer>();
            // Load reports success with 1, so 3 must stop the run and appear in the message
            // together with both texts of LastError.
            a->loadResult = 3;
            return a;
        });
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Function \"Load\" faild. Result is \"3\"\r\n\r\nfirst\r\n\r\nsecond");
    }
    // Shorter than three characters stays as it is, "abc" gets braces, and a text already in
    // braces does not get a second pair.
    EXPECT_EQ(BraceGuid("ab"), "ab");
    EXPECT_EQ(BraceGuid("abc"), "{abc}");
    EXPECT_EQ(BraceGuid("{abc}"), "{abc}");
}

TEST_F(RecognitionTest, StandInMatchesCommentsWithTheClassifier) {
    // Mode 1 works from the comment: "tree" on point 2 is found in the classifier file of the
    // settings and brings the code TREE.
    RecognizeFieldPoints(1, model_.get(), *model_, settings_, [] { return CreateStandInSpeechAnalyzer(); });
    EXPECT_EQ(One("SELECT RecognizeText, Code FROM AldoraPoint WHERE PointID = 2"), "tree|TREE");
    // A voice note through the recogniser, matched by description in any case.
    RecognizeFieldPoints(-1, model_.get(), *model_, settings_, [] {
        // The recogniser is handed the full path of the note and answers with text only for that
        // one file.
        return CreateStandInSpeechAnalyzer([](const std::string& f) { return f == "/notes/two.wav" ? "FENCE" : ""; });
    });
    EXPECT_EQ(One("SELECT Code FROM AldoraPoint WHERE PointID = 1"), "TREE");
}

TEST_F(RecognitionTest, DebugCopiesAndTheWorkFolderGoes) {
    settings_.GSDebug = true;
    // Neither folder is created by the test, so the run has to make the whole path itself.
    settings_.DebugFolder = (dir_ / "files" / "debug").string();
    std::string work;
    RecognizeFieldPoints(0, model_.get(), *model_, settings_, [&] {
        auto a = std::make_unique<ScriptedAnalyzer>();
        // An empty document is a valid answer that changes nothing, and result.txt must equal it
        // byte for byte.
        a->answer = "<Document/>";
        return a;
    });
    EXPECT_TRUE(fs::exists(dir_ / "files" / "debug" / "data.qcli"));
    EXPECT_EQ(ReadAll(dir_ / "files" / "debug" / "result.txt"), "<Document/>");
    // The run's own folder is gone, also after a failure.
    class Spy : public ScriptedAnalyzer {
    public:
        // Must be set before the run, because Analyze writes through it.
        std::string* folder;
        int Analyze(const std::string& req, const std::string& ans) override {
            *folder = fs::path(req).parent_path().string();
            return ScriptedAnalyzer::Analyze(req, ans);
        }
    };
    EXPECT_THROW(RecognizeFieldPoints(0, model_.get(), *model_, settings_,
                                      [&] {
                                          auto a = std::make_unique<Spy>();
                                          a->folder = &work;
                                          // Analyze itself succeeds here; the failure comes later,
                                          // when the answer is parsed.
                                          a->answer = "not xml";
                                          return a;
                                      }),
                 ExceptionQVX);
    // An empty path does not exist either, so without this line the next check would pass even if
    // Analyze had never been called.
    ASSERT_FALSE(work.empty());
    EXPECT_FALSE(fs::exists(work));
}

TEST(InstructionsBinding, ListsSkipForeignElementsAndGettersCreateChildren) {
    // The process id in the name keeps test processes running side by side from sharing the file.
    const fs::path f = fs::temp_directory_path() / ("qcli_" + std::to_string(::getpid()) + ".xml");
    std::ofstream(f)
        << "<Document><Folder polygon=\"TRUE\"><Instruction guid=\"a\"/><Note/><Instruction guid=\"b\"/></Folder></Document>";
    qcli::TXMLDocument d = qcli::LoadInstructionsDocument(f.string());
    // The file can go at once: the loaded document is used from memory from here on.
    fs::remove(f);
    qcli::TXMLFolder folder = d[0];
    EXPECT_TRUE(folder.Get_polygon());
    EXPECT_FALSE(folder.HasAttribute("polyline"));
    // The Note element between the two instructions is not counted, and index 1 below therefore
    // means "b" and not the second child element.
    EXPECT_EQ(folder.Count(), 2);
    EXPECT_EQ(folder[1].Get_guid(), "b");
    // Asking for the missing Media and Results gives an empty list instead of an error and creates
    // the elements, as the next check shows.
    EXPECT_EQ(folder[0].Media().Results().Count(), 0);
    EXPECT_TRUE(folder[0].Node().child("Media"));
    qcli::TXMLResult r = folder[0].Media().Results().Add();
    r.Set_selected(true);
    // Written in lower case, although "TRUE" was accepted on reading above.
    EXPECT_STREQ(r.Node().attribute("selected").value(), "true");
}

}  // namespace
