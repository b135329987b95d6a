// The local datum window over the coordinate library of the build: Process
// fills the residual columns and totals, closing after a fit asks to save,
// Cancel on a reference type change keeps rows and type, the list window
// lists local systems below a group.
#include "CoordSysTestSupport.h"
#include "LocalDatumTriples.h"
#include "LocalDatumDlgForm.h"
#include "LocalDatumList.h"
#include "YQVCoordSysForm.h"
#include "exDBGrid.h"

#include "coordsys/CoordinateSystemDB.h"
#include "core/ProgramDatabase.h"
#include "localization/LocalizationDocument.h"
#include "importexport/OlderLocalizationReport.h"
#include "mztest/RecordedMessages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolBar>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

namespace qvx {
namespace {

// Creates the one QApplication of the process on first use and returns it afterwards. The
// arguments are static because QApplication keeps referring to argc and argv for its whole life.
QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_localization_window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

using test::ReadTriples;

// Gives each test a fresh window on top of the coordinate system fixture.
class LocalDatumWindow : public test::CoordSysFixture {
protected:
    void SetUp() override {
        // Widgets can only be built once a QApplication exists, so this precedes the form.
        App();
        test::CoordSysFixture::SetUp();
        form_ = std::make_unique<TQVX_LocalDatumDlgForm>();
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, the reverse of SetUp, so it does
        // not outlive what that fixture prepared.
        form_.reset();
        test::CoordSysFixture::TearDown();
    }
    TQVX_LocalDatumSession& S() { return form_->Session(); }

    // Sets up a local reference system and enters the point pairs of the two triple files, one row
    // a pair. Both files need the same number of lines, since the network's index also reads the
    // reference.
    void AddPairs() {
        S().ReferenceProjection.Input.EllipsoidID = 4;
        S().ReferenceIsNone = false;
        S().ReferenceName = "Local INTL";
        // Comes after the input is filled in, because the system is built from those values.
        S().BuildReferenceSystem();
        const auto net = ReadTriples("network.txt"), ref = ReadTriples("reference.txt");
        for (size_t i = 0; i < net.size(); ++i) {
            // The new row becomes the current record, which the SetFieldText calls below write to.
            form_->tbNewClick();
            S().SetFieldText("Name", "P" + std::to_string(i + 1));
            // A triple holds its second coordinate first in table order: item 1 goes to EX and N,
            // item 0 to EY and E, item 2 to the heights. The export test relies on the same order
            // when it compares item 1 with the latitude.
            S().SetFieldText("EX", LocNumberText(net[i][1]));
            S().SetFieldText("EY", LocNumberText(net[i][0]));
            S().SetFieldText("EZ", LocNumberText(net[i][2]));
            S().SetFieldText("N", LocNumberText(ref[i][1]));
            S().SetFieldText("E", LocNumberText(ref[i][0]));
            S().SetFieldText("U", LocNumberText(ref[i][2]));
        }
        // The rows were written to the session directly, so the window has to be told to show
        // them.
        form_->RefreshAll();
    }

    std::unique_ptr<TQVX_LocalDatumDlgForm> form_;
};

TEST_F(LocalDatumWindow, ProcessShowsResidualsAndClosingAsksToSave) {
    mztest::MessagesScope messages;
    AddPairs();
    // Entering the pairs is an edit; clearing the mark sets up the case of rows without a change.
    S().Modified = false;
    // Rows without a change close without a question.
    {
        QCloseEvent e;
        // Sending the event by hand runs the handler at once and leaves its verdict readable in e,
        // while the form stays alive for the steps below.
        QApplication::sendEvent(form_.get(), &e);
        EXPECT_TRUE(e.isAccepted());
        EXPECT_TRUE(messages->texts.empty()) << messages->Texts();
    }
    // isVisible() is true only when the parents are visible too, so the chart panel check needs a
    // shown window.
    form_->show();
    form_->tbProcessClick();
    EXPECT_TRUE(messages->texts.empty()) << messages->Texts();
    EXPECT_EQ(form_->lEnableValue->text(), "= 6");
    EXPECT_FALSE(form_->edRMS->text().isEmpty());
    const QString v = form_->Model->data(form_->Model->index(0, lcV), Qt::DisplayRole).toString();
    EXPECT_EQ(v, "0.0000");
    // Showing the chart runs the fit and draws one point a control point.
    form_->tbChart->trigger();
    EXPECT_TRUE(form_->pChart->isVisible());
    // Asserted, not just expected, because the next line indexes the first series.
    ASSERT_EQ(form_->ChartView->chart()->series().size(), 1);
    EXPECT_EQ(static_cast<QLineSeries*>(form_->ChartView->chart()->series()[0])->count(), 6);
    // After a fit: "Save Datum ?"; Cancel keeps the window open.
    messages->answers = {mrCancel};
    QCloseEvent e;
    // The answer has to be queued beforehand, as the question is asked and answered inside this
    // call.
    QApplication::sendEvent(form_.get(), &e);
    EXPECT_FALSE(e.isAccepted());
    EXPECT_EQ(messages->LastText(), "Save Datum ?");
}

TEST_F(LocalDatumWindow, CancelOnATypeChangeKeepsRowsAndType) {
    mztest::MessagesScope messages;
    AddPairs();
    messages->answers = {mrCancel};
    // The window starts as dctBLH, so asking for dctGRID is a real change and brings up the
    // question while six rows exist.
    EXPECT_FALSE(form_->ChangeReferenceType(dctGRID));
    EXPECT_EQ(messages->LastText(), "Do you want to save the data?");
    EXPECT_EQ(S().ReferenceType(), dctBLH);
    EXPECT_EQ(S().Table.RecordCount(), 6u);
    // No deletes the rows and switches.
    messages->answers = {mrNo};
    EXPECT_TRUE(form_->ChangeReferenceType(dctGRID));
    EXPECT_EQ(S().ReferenceType(), dctGRID);
    EXPECT_TRUE(S().Table.IsEmpty());
}

TEST_F(LocalDatumWindow, PonderaExportReadsBack) {
    mztest::MessagesScope messages;
    AddPairs();
    const std::string file = (dir_ / "pairs.txt").string();
    // Replaces the file dialog with a fixed answer. The lambda captures the path by reference, so
    // the path must live as long as the lambda may be called.
    form_->ChooseFile = [&](const std::string&, const std::string&, bool, const std::string&) { return file; };
    ASSERT_TRUE(form_->ExportPoints(true));
    TFilePonderaLocalization reader;
    ASSERT_TRUE(reader.LoadFromText(file)) << reader.Error;
    // Stops here on a wrong count, since Points[2] is read below.
    ASSERT_EQ(reader.Points.size(), 6u);
    const auto net = ReadTriples("network.txt");
    // Checks a middle point against the source file, so swapped axes or shifted rows would show;
    // the tolerance leaves room for rounding in the text.
    EXPECT_NEAR(reader.Points[2].Latitude, net[2][1], 1e-8);
    EXPECT_NEAR(reader.Points[2].Longitude, net[2][0], 1e-8);
    EXPECT_TRUE(reader.Points[2].HasLocal);
    // Cancelling the file dialog writes nothing.
    form_->ChooseFile = [](const std::string&, const std::string&, bool, const std::string&) { return std::string(); };
    // An empty path stands for a cancelled dialog, and the export reports false.
    EXPECT_FALSE(form_->ExportPoints(true));
}

TEST_F(LocalDatumWindow, OpenedDocumentNamingAMissingGeoidAsksToAddIt) {
    mztest::MessagesScope messages;
    AddPairs();
    form_->tbProcessClick();
    // Named after the fit and before the text is taken, so the definition carries a geoid for
    // which there is no file.
    S().Geoid = "nogeoid";
    std::string error;
    const std::string text = S().GetDefinitionText();
    // A second window with its own session: it learns about the first one only through the
    // definition text.
    TQVX_LocalDatumDlgForm other;
    ASSERT_TRUE(other.Session().ReadUserDatumXml(text, error)) << error;
    EXPECT_EQ(other.Session().Geoid, "nogeoid");
    messages->answers = {mrNo};
    other.ApplyDocumentGeoid();
    EXPECT_EQ(messages->LastText(), "Geoid file \"nogeoid.bin\" not found. Do you have add?");
    // Answering No drops the name from the session as well as from the list, so a later save would
    // not bring the missing geoid back.
    EXPECT_TRUE(other.Session().Geoid.empty());
    EXPECT_EQ(other.cbGeoid->currentText(), "None");
    // The document's reference is the list's chosen entry.
    other.FillReferenceList();
    // An empty list would give 0 here, because an invalid QVariant converts to 0; -1 therefore
    // proves that an entry is chosen.
    EXPECT_EQ(other.cbSelectReference->currentData().toInt(), -1);
}

TEST_F(LocalDatumWindow, HiddenBarShowsOrthometricAndSigmaColumns) {
    mztest::MessagesScope messages;
    AddPairs();
    EXPECT_FALSE(form_->TypeLocalization->isVisible());
    EXPECT_TRUE(form_->Grid->isColumnHidden(lcEZO));
    // Checking the action fires its toggled signal as a click would. Column hiding is the grid's
    // own state, so the window need not be shown.
    form_->tbVisibleOrtometric->setChecked(true);
    EXPECT_FALSE(form_->Grid->isColumnHidden(lcEZO));
    // Without a geoid there is no orthometric difference to show.
    EXPECT_TRUE(S().Table.IsNull(0, lcEZO));
    form_->tbVisibleSigma->setChecked(true);
    EXPECT_FALSE(form_->Grid->isColumnHidden(lcSigmaY));
    EXPECT_TRUE(messages->texts.empty()) << messages->Texts();
}

TEST_F(LocalDatumWindow, UnreadableCellReopensTheEditor) {
    mztest::MessagesScope messages;
    form_->show();
    form_->tbNewClick();
    // The entry goes straight to the model, without an editor. A number followed by a letter must
    // be refused as a whole: false is returned, the message appears, and the field stays null
    // instead of becoming 12.
    EXPECT_FALSE(form_->Model->setData(form_->Model->index(0, lcU), "12x", Qt::EditRole));
    EXPECT_EQ(messages->LastText(), "Incorrect value");
    EXPECT_TRUE(S().Table.IsNull(0, lcU));
}

TEST_F(LocalDatumWindow, ListShowsEveryLocalSystemBelowAGroup) {
    // Two local systems in a favourites folder: one with a localization element, one without.
    const std::string withParams =
        "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" TARGET_COORDINATE_SYSTEM_ID=\"CSL_A\"><TRANSFORM "
        "NAME=\"A\" selected=\"true\"><MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION PAR_NORTHING_OFFSET=\"12.5\" "
        "PAR_EASTING_OFFSET=\"-3\" PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES=\"0.0174532925199433\" "
        "PAR_SCALE_DIFFERENCE=\"0.5\" PAR_VERTICAL_OFFSET=\"1.25\" PAR_INCLINATION_IN_NORTHING=\"0\" "
        "PAR_INCLINATION_IN_EASTING=\"0\" PAR_ORDINATE_1_OF_EVALUATION_POINT=\"0\" "
        "PAR_ORDINATE_2_OF_EVALUATION_POINT=\"0\" forward=\"true\"/></TRANSFORM></TRANSFORM_LIST>";
    TQVX_LocalDatumList* list = ShowLocalDatumList();
    ASSERT_NE(list, nullptr);
    // A second call must hand back the window that is already open.
    EXPECT_EQ(ShowLocalDatumList(), list);  // one window
    TCrsTree& tree = list->CoordSys->Tree();
    ASSERT_FALSE(tree.Roots.empty());
    // The nodes are given the addresses of these texts, so static storage keeps them valid however
    // long the tree refers to them.
    static const std::string a = withParams, b = LocalDatumEcefDefinition();
    TCrsTreeNode* group = tree.Roots.front()->Add("Sites", 7, 0);
    // The inner folder is added ahead of A, which is what puts B in row 0 below.
    TCrsTreeNode* inner = group->Add("Inner", 7, 0);
    group->Add("A", 4, &a);
    inner->Add("B", 4, &b);
    // The nodes were added to the tree behind the view's back, so the view is synchronised before
    // one of them is selected.
    list->CoordSys->SyncTree();
    list->CoordSys->SelectNode(group);
    ASSERT_TRUE(list->RefreshList());
    ASSERT_EQ(list->dbgLocalDatum->rowCount(), 2);
    // The inner folder's system first (tree order), at any depth; no localization element: zeros.
    EXPECT_EQ(list->dbgLocalDatum->item(0, 0)->text(), "B");
    EXPECT_EQ(list->dbgLocalDatum->item(0, 1)->text(), "0.0000");
    EXPECT_EQ(list->dbgLocalDatum->item(1, 0)->text(), "A");
    // Values come out with four decimals: the northing offset 12.5 as "12.5000", the easting
    // offset -3 as "-3.0000", the scale difference 0.5 as "0.5000".
    EXPECT_EQ(list->dbgLocalDatum->item(1, 1)->text(), "12.5000");
    EXPECT_EQ(list->dbgLocalDatum->item(1, 2)->text(), "-3.0000");
    EXPECT_EQ(list->dbgLocalDatum->item(1, 4)->text(), "0.5000");
    // Selecting a system itself instead of a folder narrows the list to that one row.
    list->CoordSys->SelectNode(inner->Children.front().get());
    ASSERT_TRUE(list->RefreshList());
    EXPECT_EQ(list->dbgLocalDatum->rowCount(), 1);
    // The fixture does not own this window, so the test removes it before TearDown runs.
    delete list;
}

}  // namespace
}  // namespace qvx
