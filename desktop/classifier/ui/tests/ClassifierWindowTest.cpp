// The classifier window offscreen: in-place editing rules, thumbnails,
// folder names, the confirmation before "All" is emptied, and an export
// that would replace a file the user keeps.
#include "ClassifierRecognize.h"
#include "FontStyleForm.h"
#include "gisformats/DrawingConversion.h"

#include "../../tests/ClassifierTestSupport.h"

#include <QApplication>
#include <QTest>

using namespace qvx;
using namespace classifiertest;
namespace fs = std::filesystem;

namespace {

// QApplication keeps references to argc and argv for its whole life, so both are static. The first
// call creates the application and later calls return the same one, since a process can have just
// one.
QApplication& App() {
    static int argc = 1;
    static char name[] = "classifier_ui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the process ends with it.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the classifier window against the database of the base fixture. Tests replace the window's
// Ask... callbacks with lambdas, so questions and file choices are answered without a dialog, and
// then check the tables as well as the widgets.
class WindowTest : public ClassifierDbTest {
protected:
    // The application comes first because no widget can be created without it.
    void SetUp() override {
        App();
        ClassifierDbTest::SetUp();
    }
    // The window was opened on *db_, so it is closed, and the events that closing posted are
    // handled, before the base class tears its part down.
    void TearDown() override {
        TQVX_ClassifierRecognizeForm::CloseClassifierWindow();
        QApplication::processEvents();
        ClassifierDbTest::TearDown();
    }
    // Messages are collected in messages_, so a test can require that none came or that one did.
    TQVX_ClassifierRecognizeForm* Open() {
        auto* w = TQVX_ClassifierRecognizeForm::ShowClassifierWindow(*db_);
        w->ShowMessage = [this](const std::string& m) { messages_.push_back(m); };
        return w;
    }
    // Ends the edit with a real Return key press, so the text goes through the same commit path as
    // a user's typing.
    void Edit(TQVX_ClassifierRecognizeForm* w, int row, int column, const QString& text) {
        w->OpenCellEditor(row, column);
        w->InplaceEditor->setText(text);
        QTest::keyClick(w->InplaceEditor, Qt::Key_Return);
    }
    std::vector<std::string> messages_;
};

TEST_F(WindowTest, EditorRules) {
    Code(0, "X", 1, "x");
    TQVX_ClassifierRecognizeForm* w = Open();
    ASSERT_EQ(w->dbGridRecognize->rowCount(), 1);
    const int32_t id = w->RowID(0);
    // The dot, underscore and slash are dropped, so "A.B_C/1" is stored as "ABC1". The grid must
    // show the stored text, not the typed one.
    Edit(w, 0, TQVX_ClassifierRecognizeForm::colCode, "A.B_C/1");
    EXPECT_EQ(Text("SELECT Code FROM ClassifierRecognize WHERE ID = ?", {id}), "ABC1");
    EXPECT_EQ(w->dbGridRecognize->item(0, TQVX_ClassifierRecognizeForm::colCode)->text(), "ABC1");
    // Text that is no number is refused and the row keeps its scale of 500, whereas empty text
    // counts as a value and stores 0.
    Edit(w, 0, TQVX_ClassifierRecognizeForm::colScale, "abc");
    EXPECT_EQ(Text("SELECT Scale FROM ClassifierRecognize WHERE ID = ?", {id}), "500");
    Edit(w, 0, TQVX_ClassifierRecognizeForm::colScale, "");
    EXPECT_EQ(Text("SELECT Scale FROM ClassifierRecognize WHERE ID = ?", {id}), "0");
    // Quotes and a semicolon must come back unchanged, which fails if the text is pasted into the
    // SQL statement as it stands.
    Edit(w, 0, TQVX_ClassifierRecognizeForm::colDescription, "it's \"quoted\"; DROP");
    EXPECT_EQ(Text("SELECT Description FROM ClassifierRecognize WHERE ID = ?", {id}), "it's \"quoted\"; DROP");
    // Escape puts the old text back: nothing changes.
    w->OpenCellEditor(0, TQVX_ClassifierRecognizeForm::colCode);
    w->InplaceEditor->setText("ZZZ");
    QTest::keyClick(w->InplaceEditor, Qt::Key_Escape);
    EXPECT_EQ(Text("SELECT Code FROM ClassifierRecognize WHERE ID = ?", {id}), "ABC1");
}

TEST_F(WindowTest, EditOnEmptyGridAddsTheRow) {
    TQVX_ClassifierRecognizeForm* w = Open();
    ASSERT_EQ(w->dbGridRecognize->rowCount(), 0);
    // Row 0 doesn't exist yet: opening the editor on the empty grid has to create it. The new code
    // lands in group 0.
    Edit(w, 0, TQVX_ClassifierRecognizeForm::colCode, "NEW");
    EXPECT_EQ(Text("SELECT [Group] FROM ClassifierRecognize WHERE Code = 'NEW'"), "0");
    // With "All" selected the button is off; Down on the last row adds a code of no folder.
    w->tvClassificatorTree->setCurrentItem(w->Root());
    EXPECT_FALSE(w->tbNew->isEnabled());
    w->dbGridRecognize->setFocus();
    // Down adds a row only from the last one, so the current cell is put there first. The new code
    // gets group -1, unlike the 0 of the code added above.
    w->dbGridRecognize->setCurrentCell(w->dbGridRecognize->rowCount() - 1, 0);
    QTest::keyClick(w->dbGridRecognize, Qt::Key_Down);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize WHERE [Group] = -1"), 1);
}

TEST_F(WindowTest, Thumbnails) {
    // Pairs of source size and expected size. Pictures are shrunk to fit 42 by 42 with their
    // proportions kept: 43x10 gives 42 by 9.77, rounded to 10, and 10x84 is halved to 5x42. The
    // 8x8 picture shows that small ones aren't enlarged.
    const std::pair<QSize, QSize> rows[] = {{{42, 42}, {42, 42}}, {{43, 10}, {42, 10}}, {{10, 84}, {5, 42}}, {{8, 8}, {8, 8}}};
    for (const auto& [in, out] : rows) {
        QImage img(in, QImage::Format_ARGB32);
        img.fill(Qt::green);
        EXPECT_EQ(TQVX_ClassifierRecognizeForm::Thumbnail(img).size(), out) << in.width() << "x" << in.height();
    }
    Code(0, "P", 1, "picture", Png(43, 10));
    TQVX_ClassifierRecognizeForm* w = Open();
    const QImage shown =
        w->dbGridRecognize->item(0, TQVX_ClassifierRecognizeForm::colImage)->data(Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(shown.width(), 42);
}

TEST_F(WindowTest, FoldersAndDelete) {
    TQVX_ClassifierRecognizeForm* w = Open();
    w->tvClassificatorTree->setCurrentItem(w->Root());
    // A null parent lets the window choose the place from the current item, and an empty name lets
    // it choose the name. Repeated names get a number, so the three folders stay distinct.
    QTreeWidgetItem* a = w->AddFolder(nullptr, {});
    QTreeWidgetItem* b = w->AddFolder(nullptr, {});
    w->tvClassificatorTree->setCurrentItem(w->Root()->child(0));  // "Default": adds at the top level
    QTreeWidgetItem* c = w->AddFolder(nullptr, {});
    EXPECT_EQ(a->text(0), "New folder");
    EXPECT_EQ(b->text(0), "New folder 1");
    EXPECT_EQ(c->text(0), "New folder 2");
    EXPECT_EQ(c->parent(), w->Root());
    // Three rows for three added folders: "Default" is in the tree but isn't counted by this
    // query.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2 AND ParentGID = 0"), 3);
    // Renaming through the editor binds the text.
    w->OpenNodeEditor(a);
    w->InplaceEditor->setText("Trees'");
    QTest::keyClick(w->InplaceEditor, Qt::Key_Return);
    // The doubled quote inside the SQL literal stands for one, so the name looked for is Trees'
    // with its apostrophe.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Name = 'Trees'''"), 1);

    // One code in group 0 and one in a folder of its own, so that emptying the root has to reach
    // both. The tree item carries its group number in Qt::UserRole.
    Code(0, "D", 1, "d");
    Code(a->data(0, Qt::UserRole).toInt(), "T", 1, "t");
    bool asked = false;
    // The comma expression records that the question was asked and then answers No.
    w->AskYesNo = [&](const std::string&) { return asked = true, false; };
    w->DeleteFolder(w->Root());
    EXPECT_TRUE(asked);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 2) << "No keeps every code";
    w->AskYesNo = [](const std::string&) { return true; };
    w->DeleteFolder(w->Root());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2"), 0);
    EXPECT_EQ(w->Root()->childCount(), 1) << "\"Default\" stays";
}

TEST_F(WindowTest, ExportAsksBeforeReplacing) {
    Code(0, "A", 1, "a");
    TQVX_ClassifierRecognizeForm* w = Open();
    const std::string file = (dir_ / "keep.qcl").string();
    WriteAll(file, "mine");
    w->AskSaveFileName = [&](const std::string&, const std::string&) { return file; };
    std::string question;
    // Keeps the wording of the question and answers No, after which the file must still hold
    // "mine".
    w->AskYesNo = [&](const std::string& q) { return question = q, false; };
    w->miExportClick(EClassifierExport::Package);
    EXPECT_EQ(question, "File \"" + file + "\" already exists. Replace?");
    EXPECT_EQ(ReadAll(file), "mine");
    w->AskYesNo = [](const std::string&) { return true; };
    w->miExportClick(EClassifierExport::Package);
    // A zip archive begins with the letters PK, so this shows that the old text was replaced by a
    // package.
    EXPECT_EQ(ReadAll(file).substr(0, 2), "PK");
    // And back: the package imports into a new folder.
    w->tvClassificatorTree->setCurrentItem(w->AddFolder(w->Root(), "Copy"));
    w->AskOpenFileName = [&](const std::string&, const std::string&) { return file; };
    w->miImportClick();
    // The streamed part is evaluated only when the check fails, so front() isn't called on an
    // empty vector.
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 1) << "same number and code: updated in place";
    // "Copy" was the selected folder, yet the code stays in "Default": an import that matches an
    // existing code doesn't move it.
    EXPECT_EQ(Text("SELECT Name FROM Groups WHERE GroupID = (SELECT [Group] FROM ClassifierRecognize)"), "Default");
}

}  // namespace

namespace {

TEST_F(WindowTest, SymbolStyleReplacesThePicture) {
    Code(0, "S", 1, "s", Png(42, 42, Qt::blue));
    TQVX_ClassifierRecognizeForm* w = Open();
    // SampleImageClick takes no row, so the current cell decides which code gets the symbol.
    w->dbGridRecognize->setCurrentCell(0, TQVX_ClassifierRecognizeForm::colImage);
    w->AskSymbolStyle = [](TXNV_LayerProps& style) {
        // The dialog is never shown. Its widgets are set directly and Style() is read, as a caller
        // would do after OK.
        TQVX_FontStyleForm dialog(style);
        dialog.edChar->setValue('X');
        dialog.edSize->setValue(20);
        style = dialog.Style();
        return true;
    };
    // The right button leads to the symbol style; the left one, used in the tests below, leads to
    // a picture file.
    w->SampleImageClick(Qt::RightButton);
    EXPECT_EQ(
        Text(
            "SELECT S.SymbolChar FROM ClassifierRecognize AS C INNER JOIN SymbolProps AS S ON C.SymbolPropsID = S.SymbolPropsID"),
        std::to_string('X'));
    auto rs = db_->OpenRecordset("SELECT Image FROM ClassifierRecognize");
    TArrayOfByte png;
    rs->GetBytes("Image", png);
    QImage img;
    ASSERT_TRUE(img.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    // The old picture was blue all over, so a centre pixel of another colour proves that the image
    // was drawn anew.
    EXPECT_NE(img.pixel(img.width() / 2, img.height() / 2), QColor(Qt::blue).rgba())
        << "the rendered symbol, not the old picture";
    // Cancel keeps everything.
    w->AskSymbolStyle = [](TXNV_LayerProps&) { return false; };
    // The same SymbolPropsID before and after shows that a cancelled dialog doesn't give the code
    // another symbol record.
    const std::string before = Text("SELECT SymbolPropsID FROM ClassifierRecognize");
    w->SampleImageClick(Qt::RightButton);
    EXPECT_EQ(Text("SELECT SymbolPropsID FROM ClassifierRecognize"), before);
}

}  // namespace

namespace {

TEST_F(WindowTest, PictureCommandStoresTheFileAndItsThumbnail) {
    TQVX_ClassifierRecognizeForm* w = Open();
    const fs::path file = dir_ / "wide.png";
    WriteAll(file, Png(43, 10, Qt::darkGreen).toStdString());
    w->AskPictureFile = [&](const std::string&) { return std::make_pair(file.string(), 3); };
    w->SampleImageClick(Qt::LeftButton);  // on an empty grid: the row is made first
    ASSERT_EQ(w->dbGridRecognize->rowCount(), 1);
    auto rs = db_->OpenRecordset("SELECT Image, [Group] FROM ClassifierRecognize");
    TArrayOfByte png;
    rs->GetBytes("Image", png);
    QImage img;
    ASSERT_TRUE(img.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    // The database keeps the picture at its full 43x10, while the grid below shows the 42x10
    // thumbnail.
    EXPECT_EQ(img.size(), QSize(43, 10));
    EXPECT_EQ(rs->GetInteger("Group"), 0);
    const QImage shown =
        w->dbGridRecognize->item(0, TQVX_ClassifierRecognizeForm::colImage)->data(Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(42, 10));
    EXPECT_TRUE(w->dbGridRecognize->isEnabled());
    // A file that is no picture: the message, and the grid works again.
    WriteAll(dir_ / "bad.png", "no picture");
    w->AskPictureFile = [&](const std::string&) { return std::make_pair((dir_ / "bad.png").string(), 3); };
    w->SampleImageClick(Qt::LeftButton);
    EXPECT_FALSE(messages_.empty());
    // The grid has to be usable after a failure as well as after a success, so an early exit must
    // not leave it disabled.
    EXPECT_TRUE(w->dbGridRecognize->isEnabled());
}

}  // namespace

namespace {

TEST_F(WindowTest, KmlGoesIntoTheNodesFolderBesideTheChosenFile) {
    TQVX_ClassifierRecognizeForm* w = Open();
    // The folder name doubles as a directory name on export. Taken literally, "../evil" would lead
    // from "out" up to dir_ / "evil"; the slash must become an underscore, giving ".._evil" inside
    // "out".
    QTreeWidgetItem* node = w->AddFolder(w->Root(), "../evil");
    Code(node->data(0, Qt::UserRole).toInt(), "A", 1, "a");
    w->tvClassificatorTree->setCurrentItem(node);
    fs::create_directories(dir_ / "out");
    // The chosen name has no extension; the export is expected to add ".kml".
    w->AskSaveFileName = [&](const std::string&, const std::string&) { return (dir_ / "out" / "codes").string(); };
    w->miExportClick(EClassifierExport::Kml);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_TRUE(fs::exists(dir_ / "out" / ".._evil" / "codes.kml"));
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
}

}  // namespace

namespace {

TEST_F(WindowTest, BlockOfADrawingGivesPictureAndSymbol) {
    SetConverterProgram(CADCONV_EXE);
    Code(0, "B", 1, "b");
    TQVX_ClassifierRecognizeForm* w = Open();
    w->dbGridRecognize->setCurrentCell(0, TQVX_ClassifierRecognizeForm::colImage);
    w->AskPictureFile = [](const std::string&) {
        return std::make_pair(std::string(MZ_TESTDATA_DIR) + "/classifier/blocks.dxf", 7);
    };
    std::vector<std::string> offered;
    // The callback gets a folder holding one .bmp for each block and returns the chosen file. The
    // plain concatenation relies on the folder ending with a separator.
    w->AskBlock = [&](const std::string& folder) {
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".bmp") offered.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(offered.begin(), offered.end());
        return folder + "VALVE.bmp";
    };
    w->SampleImageClick(Qt::LeftButton);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(offered, (std::vector<std::string>{"HYDRANT.bmp", "VALVE.bmp"}));
    auto rs = db_->OpenRecordset("SELECT Image, DWGSymbol FROM ClassifierRecognize");
    TArrayOfByte png, dwg;
    rs->GetBytes("Image", png);
    rs->GetBytes("DWGSymbol", dwg);
    QImage img;
    EXPECT_TRUE(img.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    const std::string drawing(dwg.begin(), dwg.end());
    // The stored drawing must belong to the chosen block, and its CIRCLE is what tells the two
    // blocks apart.
    EXPECT_NE(drawing.find("CIRCLE"), std::string::npos) << "the VALVE block, not HYDRANT";
}

}  // namespace
