// The style dialogs, the colour box and palette, the attribute editor and
// the block picture picker, driven offscreen.
#include "AttributesForm.h"
#include "ColorBox.h"
#include "LayerStyleForms.h"
#include "SelectImage.h"
#include "core/MessageDialog.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <filesystem>

using namespace qvx;

// Drives the dialog objects directly, without a modal loop: the tests fill in widgets, emit the
// signals that typing would raise, click buttons or call the handlers, and then read back the
// style, the colour, the stored attributes or the chosen file. The fixture installs a message
// service that records texts, so a refusal can be checked instead of waiting for a user. It also
// creates a temporary folder for the running test and removes it afterwards. UiApp has to run
// before a widget is made, and SetUp sees to that.
QApplication& UiApp();

namespace {

// Both entry points append to the same list, so the texts keep the order in which they came. Show
// answers 1 at once and nothing blocks.
class RecordingMessages : public MessageDialogService {
public:
    int Show(const MessageDialogRequest& r) override {
        texts.push_back(r.text);
        return 1;
    }
    void ShowStandardError(const std::string& t) override { texts.push_back(t); }
    std::vector<std::string> texts;
};

struct DialogsTest : ::testing::Test {
    void SetUp() override {
        UiApp();
        messages = std::make_shared<RecordingMessages>();
        // The service is shared by the whole program. The one in place before is kept so that
        // TearDown can put it back; otherwise later tests would go on writing into this recorder.
        previous = SetMessageDialogService(messages);
        // The process id and the test's name together keep the folders of parallel runs and of
        // different tests apart.
        dir = std::filesystem::temp_directory_path() /
              ("maps_ui_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        SetMessageDialogService(previous);
        std::filesystem::remove_all(dir);
    }
    std::shared_ptr<RecordingMessages> messages;
    std::shared_ptr<MessageDialogService> previous;
    std::filesystem::path dir;
};

TEST_F(DialogsTest, StyleDialogChangesTheStyleOnlyOnOk) {
    TXNV_LayerProps style("Net");
    style.LineWidth = 1, style.LineColor = 0x112233;
    {
        auto d = TQVX_LayerStyleDlgForm::CreateForList(style, 4, nullptr);
        auto* line = dynamic_cast<TQVX_LineStyleForm*>(d->Pages[0]);
        ASSERT_NE(line, nullptr);
        line->edWidth->setText("4");
        // setText does not raise editingFinished in Qt, so the signal is emitted by hand to make
        // the form take the text.
        emit line->edWidth->editingFinished();
        line->cbColor->ColorChosen(0x0000FF);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
    // The typed 4 and the chosen colour went with the cancelled form; the caller's style still
    // holds its starting values.
    EXPECT_EQ(style.LineWidth, 1);
    EXPECT_EQ(style.LineColor, 0x112233u);
    {
        auto d = TQVX_LayerStyleDlgForm::CreateForList(style, 4, nullptr);
        auto* line = dynamic_cast<TQVX_LineStyleForm*>(d->Pages[0]);
        line->edWidth->setText("not a width");  // the previous width comes back
        emit line->edWidth->editingFinished();
        EXPECT_EQ(line->edWidth->text(), "1");
        line->edWidth->setText("3");
        emit line->edWidth->editingFinished();
        line->cbColor->ColorChosen(0x0000FF);
        // The width now reads 3 and the colour 0x0000FF; OK is the step that brings both into the
        // caller's style.
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    }
    EXPECT_EQ(style.LineWidth, 3);
    EXPECT_EQ(style.LineColor, 0x0000FFu);
}

TEST_F(DialogsTest, PagesByListKind) {
    TXNV_LayerProps style;
    // kind, Objects tab, Labels tab (the table of list kinds).
    const struct {
        int kind;
        bool objects, labels;
    } cases[] = {{0, false, true},  {4, true, false},   {5, true, true},  {6, true, true},
                 {8, false, false}, {10, false, false}, {11, false, true}};
    for (const auto& c : cases) {
        auto d = TQVX_LayerStyleDlgForm::CreateForList(style, c.kind, nullptr);
        EXPECT_EQ(d->pcMain->isTabVisible(0), c.objects) << c.kind;
        EXPECT_EQ(d->pcMain->isTabVisible(1), c.labels) << c.kind;
    }
    auto s = TQVX_LayerStyleDlgForm::CreateForSolution(style, true, nullptr);
    // isHidden is asked rather than isVisible: the dialog is not shown here, and children of an
    // unshown window report themselves as not visible.
    EXPECT_FALSE(s->btnDefault->isHidden());
    ASSERT_NE(s->Pages[2], nullptr);
    EXPECT_FALSE(static_cast<TQVX_PointStyleForm*>(s->Pages[2])->pSolutionProps->isHidden());
}

TEST_F(DialogsTest, LabelValuesAddOnceDropUnknownAndMove) {
    TXNV_LayerProps style;
    style.LabelKinds = {1, 42};  // 42 is no value of type 4
    TQVX_LabelValuesForm page(&style, 4);
    ASSERT_EQ(page.lbxOnMap->count(), 1);
    // Row 1 of the available list stands for value 1, the one kept from {1, 42}.
    page.lbxAvailable->setCurrentRow(1);
    page.Add();  // already on the map: only the selection moves
    EXPECT_EQ(page.lbxOnMap->count(), 1);
    page.lbxAvailable->setCurrentRow(3);
    page.Add();
    EXPECT_EQ(page.lbxOnMap->currentRow(), 1);
    // Adding row 3 made the map list {1, 3} with the second row current. Moving it by -1 gives {3,
    // 1}, the order expected in the copied style.
    page.Move(-1);
    EXPECT_EQ(page.lbxOnMap->currentRow(), 0);
    page.edSeparator->setText(";");
    page.ApplyControls();
    TXNV_LayerProps out;
    page.CopyTo(out);
    EXPECT_EQ(out.LabelKinds, (std::vector<int>{3, 1}));
    EXPECT_EQ(out.Separator, ";");
    EXPECT_EQ(style.LabelKinds, (std::vector<int>{1, 42}));  // the caller's style is untouched
}

TEST_F(DialogsTest, PaletteIgnoresClicksOffTheGrid) {
    TXNV_ColorBox box;
    // A start value wider than 24 bits shows later that the callback has not run, as no colour of
    // the box can equal it.
    uint32_t changed = 0xFFFFFFFF;
    box.OnColorChanged = [&](TXNV_ColorBox*, uint32_t c) { changed = c; };
    box.SetColor(0x123457);  // not in the palette: no cell marked
    box.showPopup();
    // QPointer becomes null when its object is destroyed, which is how the test sees the drop-down
    // go.
    QPointer<TXNV_ColorForm> form = box.ColorForm();
    ASSERT_TRUE(form);
    // Cells are 14 pixels high: y is 14 * 16 + 1 = 225, and 225 / 14 gives row 16, one past the
    // last row, 15.
    form->PickAt(5, 14 * 16 + 1);  // below the last row
    EXPECT_TRUE(form);
    EXPECT_EQ(box.Color(), 0x123457u);
    EXPECT_EQ(changed, 0xFFFFFFFFu);
    form->PickAt(14 * 4 + 5, 5);  // cell 4
    // A form released through deleteLater lives on until its deferred delete event is handled. No
    // event loop runs here, so these events are sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
    EXPECT_EQ(box.Color(), 0xFF0000u);
    EXPECT_EQ(changed, 0xFF0000u);
    EXPECT_EQ(box.ColorForm(), nullptr);
    // The current colour's cell is framed in its inverse colour.
    box.showPopup();
    const QImage& img = box.ColorForm()->Image();
    // Colours keep red in the low byte, so 0xFF0000 is blue and its inverse 0x00FFFF is yellow,
    // which QImage writes as 0xFFFF00. Pixel (57, 7) lies just inside the left edge of cell 4,
    // which starts at x = 56; the mask drops the alpha byte.
    EXPECT_EQ(img.pixel(14 * 4 + 1, 14 * 0 + 7) & 0xFFFFFF, 0xFFFF00u);  // inverse of blue 0xFF0000 as RGB
    box.showPopup();                                                     // a second drop-down closes it
}

TEST_F(DialogsTest, AttributeEditorEmptyGridDeletesEveryAttribute) {
    auto db = mztest::OpenParamsCopy(dir / "p.zqd");
    SaveAttributes(*db, 5, 2, {{0, "A", "1"}, {0, "B", "2"}});
    // A second object with the same second key shows that emptying the grid of object 5 leaves the
    // rows of object 6 alone.
    SaveAttributes(*db, 6, 2, {{0, "C", "3"}});
    {
        TQVX_AttributesForm form(*db, 5, 2);
        EXPECT_EQ(form.ViewDBGrid->rowCount(), 2);
        form.AddRow();
        form.ViewDBGrid->item(2, 0)->setText("Colour");
        form.ViewDBGrid->item(2, 1)->setText("Red");
        form.reject();  // Cancel: nothing written
    }
    EXPECT_EQ(LoadAttributes(*db, 5, 2).size(), 2u);
    {
        TQVX_AttributesForm form(*db, 5, 2);
        while (form.ViewDBGrid->rowCount() > 0) {
            // DeleteRow works on the current row, so one is chosen again on each pass.
            form.ViewDBGrid->setCurrentCell(0, 0);
            form.DeleteRow();
        }
        EXPECT_FALSE(form.tbDeleteField->isEnabled());
        ASSERT_TRUE(form.Save());
    }
    EXPECT_TRUE(LoadAttributes(*db, 5, 2).empty());
    EXPECT_EQ(LoadAttributes(*db, 6, 2).size(), 1u);
}

TEST_F(DialogsTest, BlockPickerListsBmpFilesAndRefusesNoChoice) {
    TSelectImage empty;
    empty.LoadFolder((dir / "none").string());
    EXPECT_TRUE(empty.Buttons().empty());
    EXPECT_FALSE(empty.OkClicked());
    EXPECT_EQ(messages->texts, (std::vector<std::string>{"No select Block"}));
    EXPECT_EQ(empty.Selected(), "");
    for (const char* n : {"a.bmp", "b.bmp"}) {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(QString::fromStdString((dir / n).string()), "BMP");
    }
    std::filesystem::path other = dir / "c.png";
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(other.string()));
    TSelectImage picker;
    picker.LoadFolder(dir.string());
    ASSERT_EQ(picker.Buttons().size(), 2u);
    QTest::mouseClick(picker.Buttons()[0], Qt::LeftButton);
    // The buttons exclude one another: checking the second releases the first.
    QTest::mouseClick(picker.Buttons()[1], Qt::LeftButton);
    EXPECT_FALSE(picker.Buttons()[0]->isChecked());
    // Which of the two files comes second is left open, so the ending is checked here and the full
    // path through the button's tooltip.
    EXPECT_TRUE(picker.Selected().ends_with(".bmp"));
    EXPECT_EQ(picker.Selected(), picker.Buttons()[1]->toolTip().toStdString());
    EXPECT_TRUE(picker.OkClicked());
}

}  // namespace
