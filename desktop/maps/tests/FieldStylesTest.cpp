// Restyling the field-object selection, association of points with
// classifier pictures by their recognised texts (with a recogniser double,
// and once with the real library on espeak-ng's speech), the associated
// flag, copies into a dynamic layer and the field elements' exports.
#include "FieldModelTestSupport.h"
#include "utils/Text.h"
#include "MapsTestHelpers.h"

#include "maps/FieldObjectLayer.h"
#include "maps/LibraryBindings.h"
#include "core/TextRoutines.h"
#include "mztest/ProjectCopy.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// The model's services with a recogniser that answers from a table, a
// dialog that applies an edit, and the test's parameter database.
class TestHost : public TFieldModelHost {
public:
    // The tests set this per case; when it is false, a voice association must send no file and
    // leave the points' styles and flags alone.
    bool RecognizerAvailable() override { return available; }
    // The path is recorded before the answer is chosen, so the tests can count the calls. A path
    // with no entry in the table gives an empty text, which stands for nothing recognised.
    std::string RecognizeSpeech(const std::string& file) override {
        sent.push_back(file);
        if (realLibrary.empty()) return answers[file];
        // The library call works in UTF-16, so the path is converted on the way in and the text on
        // the way out.
        return text::Utf16ToUtf8(qvx::RecognizeSpeech(text::Utf8ToUtf16(file), u"en-US", realLibrary));
    }
    // Keeps the offered groups for a later check. With an edit set, it changes the working style
    // in place and returns true; without one it returns false, which acts as Cancel.
    bool EditStyleDialog(TXNV_LayerProps& working, const AEEqualType& groups) override {
        shownGroups = groups;
        if (edit) edit(working);
        return static_cast<bool>(edit);
    }
    TXNV_Database* ParamDatabase() override { return param; }
    TXNV_LayerProps* FieldLayerStyle() override { return &layerStyle; }

    bool available = true;
    // While this is empty, answers come from the table; a library path here sends the sound to the
    // real recogniser.
    std::string realLibrary;
    // Keyed by the resource row's Path and Name joined, as in "/notes/two.wav".
    std::map<std::string, std::string> answers;
    std::vector<std::string> sent;
    std::function<void(TXNV_LayerProps&)> edit;
    AEEqualType shownGroups;
    // Borrowed from the fixture, which owns the database and must keep it open while a model uses
    // this host.
    TXNV_Database* param = nullptr;
    TXNV_LayerProps layerStyle{"YQV"};
};

// Encodes an 8 by 8 picture of one colour in memory, so any pixel of the decoded symbol can be
// compared with that colour.
QByteArray Png(QColor c) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

class FieldStylesTest : public ProjectFileTest {
protected:
    void SetUp() override {
        MapsTestApp();
        // The base class must be set up before the next lines, which use its directory and project
        // database.
        ProjectFileTest::SetUp();
        param_ = mztest::OpenParamsCopy(dir_ / "param.zqd");
        host_.param = param_.get();
        // Three points: only the second has a voice note.
        for (int id = 1; id <= 3; ++id) {
            // The row for point 2, for example, is P2 with comment c2, no style and a cleared
            // Recognize flag.
            db_->ExecuteBound(
                "INSERT INTO AldoraPoint (PointID, PointName, PointType, ActiveC, StyleID, Comment, Recognize) VALUES (?, ?, 0, "
                "4, 0, ?, 0)",
                {id, "P" + std::to_string(id), "c" + std::to_string(id)});
            fieldfixture::Coord(*db_, id, 4, fieldfixture::Xyz(50, 10 + 0.001 * id));
        }
        db_->Execute("INSERT INTO AldoraResources (PointID, Type, Path, Name) VALUES (2, 10, '/notes/', 'two.wav')");
        db_->Execute("INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (1, 'M', -1)");
        db_->Execute("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (5, 'L', 2)");
        // This object ties map 1 to layer 5, and the component rows below put the three points
        // into it.
        db_->Execute("INSERT INTO AldoraObject (ObjectID, MapID, Type, LayerID, ParentID) VALUES (1, 1, 0, 5, 0)");
        for (int id = 1; id <= 3; ++id) fieldfixture::Comp(*db_, 1, id, 0);
        AddClassifier("oak", "OAK-1", Png(Qt::green));
    }
    void TearDown() override {
        // The parameter database was opened in the test directory, so it is closed before the base
        // class tears down.
        param_.reset();
        ProjectFileTest::TearDown();
    }
    void AddClassifier(const std::string& description, const std::string& code, const QByteArray& png) {
        // The condition matches no row: the recordset serves only to add one.
        auto rs = param_->OpenRecordset("SELECT * FROM ClassifierRecognize WHERE 1=0");
        rs->AddNew();
        rs->SetValue("Description", description);
        rs->SetValue("Code", code);
        // An empty array leaves the Image field unset, which gives a classifier without a picture.
        if (!png.isEmpty()) rs->SetBlob("Image", png.constData(), static_cast<int>(png.size()));
        rs->Update();
    }
    // Builds a fresh model from the rows as they are now, so changes made by SQL must come before
    // this call. The model is handed plain pointers to the database and host and must not outlive
    // them.
    std::unique_ptr<TQMV_YQV> Load() {
        auto root = std::make_unique<TQMV_YQV>(db_.get(), &host_);
        root->Load();
        return root;
    }
    // The cast is unchecked: pass only the id of a loaded point.
    TQMV_YQVPoint* P(TQMV_YQV& r, int id) { return static_cast<TQMV_YQVPoint*>(r.FindPoint(id)); }
    // Strips the line ends after the query output so that a single value compares as plain text;
    // line breaks between several rows stay.
    std::string Sql1(const std::string& q) {
        std::string s = Sqlite(q);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }

    std::unique_ptr<TXNV_Database> param_;
    TestHost host_;
};

TEST_F(FieldStylesTest, SymbolChangeKeepsEachPointsOwnLabels) {
    auto root = Load();
    // Two styles that differ only in their labels.
    TXNV_LayerProps a("YQV"), b("YQV");
    a.LabelKinds = {0};
    b.LabelKinds = {6};
    b.LabelPosition = 2;
    P(*root, 1)->Style = host_.FindOrAddStyle(
        a, {EEqualType::eetImage, EEqualType::eetPolyline, EEqualType::eetPolygon, EEqualType::eetText, EEqualType::eetLabel});
    P(*root, 3)->Style = host_.FindOrAddStyle(b, {EEqualType::eetLabel});
    // If both points shared one style, the label checks below would prove nothing.
    ASSERT_NE(P(*root, 1)->Style, P(*root, 3)->Style);
    P(*root, 1)->SetSelected(true);
    P(*root, 3)->SetSelected(true);
    // The edit touches symbol fields only, so any change in the labels would come from the model.
    host_.edit = [](TXNV_LayerProps& w) { w.CharSymbol = true, w.SymbolChar = 'X', w.SymbolColor = 0x00FF00; };
    root->EditSelectedStyle(nullptr);
    EXPECT_EQ(host_.shownGroups, (AEEqualType{EEqualType::eetImage, EEqualType::eetText, EEqualType::eetLabel}));
    // The styles are read again because restyling can give a point a different style object.
    const TXNV_LayerProps *s1 = P(*root, 1)->Style, *s3 = P(*root, 3)->Style;
    EXPECT_EQ(s1->SymbolChar, 'X');
    EXPECT_EQ(s3->SymbolChar, 'X');
    EXPECT_EQ(s1->LabelKinds, std::vector<int>{0});
    EXPECT_EQ(s3->LabelKinds, std::vector<int>{6});
    EXPECT_EQ(s3->LabelPosition, 2);
    // Both are stored: the rows name styles that exist.
    EXPECT_NE(s1->StyleID, 0);
    EXPECT_EQ(Sql1("SELECT StyleID FROM AldoraPoint WHERE PointID = 1"), std::to_string(s1->StyleID));
    EXPECT_EQ(Sql1("SELECT StyleID FROM AldoraPoint WHERE PointID = 3"), std::to_string(s3->StyleID));
    EXPECT_EQ(Sql1("SELECT count(*) FROM LayerProps WHERE StyleID = " + std::to_string(s3->StyleID)), "1");
    // Cancel changes nothing.
    host_.edit = nullptr;
    // With no edit set the dialog returns false, and point 1 must keep the very same style object.
    root->EditSelectedStyle(nullptr);
    EXPECT_EQ(P(*root, 1)->Style, s1);
}

// Recognition and association, one case a row of the table.
TEST_F(FieldStylesTest, RecognitionAndAssociationCases) {
    // The stored text goes into the point rows and the answer is what the recogniser would return.
    // In the third case they differ on purpose: "oak" has a picture and "pine" has none, so a
    // picture shows that the stored text was used.
    const struct {
        const char* what;
        bool voice, available;
        std::string storedText, answer;
        bool sent, pictured;
    } cases[] = {
        {"voice note recognised and its code found", true, true, "", "OAK-1", true, true},
        {"description found", true, true, "", "oak", true, true},
        {"text stored before is not sent again", true, true, "oak", "pine", false, true},
        {"nothing recognised", true, true, "", "", true, false},
        {"no recogniser: nothing at all", true, false, "", "oak", false, false},
        {"association only uses the stored text", false, true, "oak", "pine", false, true},
        {"unknown text", true, true, "", "birch", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // There is no WHERE clause: this clears the previous case's results and gives points 1 and
        // 3 the stored text too, yet without a voice note they must stay unchanged.
        db_->ExecuteBound("UPDATE AldoraPoint SET RecognizeText = ?, Recognize = 0, StyleID = 0", {c.storedText});
        host_.available = c.available;
        host_.answers = {{"/notes/two.wav", c.answer}};
        host_.sent.clear();
        auto root = Load();
        // Points 1 and 3 both start with StyleID 0 and share one style object, so this pointer
        // serves for both.
        TXNV_LayerProps* before1 = P(*root, 1)->Style;
        for (int id = 1; id <= 3; ++id) P(*root, id)->SetSelected(true);
        // True recognises voice notes that have no text yet and then associates; false works from
        // the stored texts alone.
        root->AssociateStyles(c.voice);
        EXPECT_EQ(host_.sent.size(), c.sent ? 1u : 0u);
        // Only the point with the voice note changes.
        EXPECT_EQ(P(*root, 1)->Style, before1);
        EXPECT_EQ(P(*root, 3)->Style, before1);
        // Grouping folds equal flags into one row, so "0" comes back only if both points hold 0.
        EXPECT_EQ(Sql1("SELECT Recognize FROM AldoraPoint WHERE PointID IN (1, 3) GROUP BY Recognize"), "0");
        const bool pictured =
            !P(*root, 2)->Style->Symbol.isNull() && P(*root, 2)->Style->Symbol.pixelColor(4, 4) == QColor(Qt::green);
        EXPECT_EQ(pictured, c.pictured);
        // A set flag is stored as -1.
        EXPECT_EQ(Sql1("SELECT Recognize FROM AldoraPoint WHERE PointID = 2"), c.pictured ? "-1" : "0");
        // The recognised text is stored even when no classifier matches it, as with "birch".
        if (c.sent) EXPECT_EQ(Sql1("SELECT RecognizeText FROM AldoraPoint WHERE PointID = 2"), c.answer);
    }
}

TEST_F(FieldStylesTest, ClassifierRowWithoutPictureChangesNothing) {
    AddClassifier("bare", "B", {});
    // These bytes are present but do not decode as an image, unlike the row above, which has none.
    AddClassifier("broken", "X", QByteArray("not a png"));
    for (const char* text : {"bare", "broken"}) {
        db_->ExecuteBound("UPDATE AldoraPoint SET RecognizeText = ? WHERE PointID = 2", {std::string(text)});
        auto root = Load();
        TXNV_LayerProps* before = P(*root, 2)->Style;
        P(*root, 2)->SetSelected(true);
        root->AssociateStyles(false);
        // Both texts match a description, but without a usable picture the point keeps its style
        // object and its flag stays 0.
        EXPECT_EQ(P(*root, 2)->Style, before) << text;
        EXPECT_EQ(Sql1("SELECT Recognize FROM AldoraPoint WHERE PointID = 2"), "0") << text;
    }
}

TEST_F(FieldStylesTest, NoSetsTheFlagAndTheFieldLayerStyle) {
    db_->Execute("UPDATE AldoraPoint SET Recognize = -1");
    host_.layerStyle.SymbolChar = 'Q';
    host_.layerStyle.LabelKinds = {0};
    auto root = Load();
    P(*root, 1)->SetSelected(true);
    P(*root, 2)->SetSelected(true);
    root->SetRecognizedFlag(false);
    // The inner query fixes the order to points 1, 2, 3; the last value is still -1 because point
    // 3 was not selected.
    EXPECT_EQ(Sql1("SELECT group_concat(Recognize) FROM (SELECT Recognize FROM AldoraPoint ORDER BY PointID)"), "0,0,-1");
    EXPECT_EQ(P(*root, 1)->Style->SymbolChar, 'Q');
    EXPECT_EQ(P(*root, 2)->Style->SymbolChar, 'Q');
    EXPECT_NE(P(*root, 3)->Style->SymbolChar, 'Q');
    // The layer's own style is shared, never changed.
    EXPECT_EQ(host_.layerStyle.SymbolChar, 'Q');
    // The selection is still points 1 and 2; point 3 already held -1.
    root->SetRecognizedFlag(true);
    EXPECT_EQ(Sql1("SELECT group_concat(Recognize) FROM (SELECT Recognize FROM AldoraPoint ORDER BY PointID)"), "-1,-1,-1");
}

TEST_F(FieldStylesTest, RealRecogniserOnSynthesisedSpeech) {
    const std::string lib = std::string(MZ_BINARY_DIR) + "/bin/libRecognizeSound.so";
    // A missing recogniser library skips the test, but espeak-ng must be installed, since its exit
    // status is asserted.
    if (!fs::exists(lib)) GTEST_SKIP() << "pocketsphinx not installed";
    const fs::path notes = dir_ / "notes";
    fs::create_directories(notes);
    // espeak-ng says the classifier's description; pocketsphinx hears it.
    ASSERT_EQ(std::system(("espeak-ng -v en-us -w " + (notes / "two.wav").string() + " 'three' 2>/dev/null").c_str()), 0);
    // The path needs its closing slash because the file name is joined straight onto it.
    db_->ExecuteBound("UPDATE AldoraResources SET Path = ? WHERE PointID = 2", {notes.string() + "/"});
    AddClassifier("three", "T3", Png(Qt::green));
    // From here the host passes the sound file to the library instead of its table.
    host_.realLibrary = lib;
    auto root = Load();
    P(*root, 2)->SetSelected(true);
    root->AssociateStyles(true);
    // The text must equal the classifier's description for the association checked next to
    // succeed.
    EXPECT_EQ(Sql1("SELECT RecognizeText FROM AldoraPoint WHERE PointID = 2"), "three");
    EXPECT_EQ(Sql1("SELECT Recognize FROM AldoraPoint WHERE PointID = 2"), "-1");
}

}  // namespace
