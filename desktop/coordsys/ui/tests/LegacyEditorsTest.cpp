/*
 * Drives the legacy ellipsoid, datum and projection editors through their widgets and click
 * handlers. A typical test locates a row or category, fills the edits, calls the add, apply or
 * delete handler and then reads the result back. Results are checked in the widgets, in the
 * database rows and in the texts collected in messages. Those texts pile up within a test, so an
 * expected count or index depends on the calls made before it.
 */
#include "DatumPropsForm.h"
#include "EllipsoidPropsForm.h"
#include "ProjectionPropsForm.h"

#include "LegacyWindowsTestSupport.h"
#include "LegacyRows.h"

#include "coordsys/legacy/LegacyTables.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace qvx;

namespace {

class LegacyEditors : public test::LegacyWindowsFixture {};

TEST_F(LegacyEditors, EllipsoidEditorAddsFrom1000AndRefusesDuplicatesAndUsedRows) {
    TQVX_EllipsoidPropsForm f(param_.get());
    f.LocateEllipsoid(28);
    EXPECT_EQ(f.edName->text(), "WGS 84");
    EXPECT_TRUE(f.edName->isReadOnly());
    EXPECT_FALSE(f.btnDelete->isEnabled());
    f.edName->setText("Test ellipsoid");
    // Numbers may be typed with digits grouped by spaces and a decimal comma, as here, or with a
    // point, as on the next line; the add must accept both.
    f.edSphA->setText("6 378 000,5");
    f.edSphF->setText("298.5");
    f.btnAddClick();
    EXPECT_EQ(f.CurrentID(), 1000);
    EXPECT_TRUE(f.btnApply->isEnabled());
    EXPECT_FALSE(f.edSphA->isReadOnly());
    // Counted after the successful add, so this is the baseline for both the refused duplicate and
    // the refused deletion.
    const int rows = Scalar("SELECT Count(*) FROM Ellipsoid");
    f.btnAddClick();  // the same name again
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts[0], "Ellipsoid \"Test ellipsoid\" already exists");
    EXPECT_EQ(Scalar("SELECT Count(*) FROM Ellipsoid"), rows);

    // A datum on it: deleting is refused and names the datum.
    legacyrows::AddUserDatum(*param_, 10000, "Its datum", 1000);
    messages->answers = {mrYes};
    f.btnDeleteClick();
    // Three texts by now: index 0 is the duplicate refusal from above, 1 the question answered
    // with mrYes, 2 the refusal naming the datum.
    ASSERT_EQ(messages->texts.size(), 3u);
    EXPECT_EQ(messages->texts[1], "Delete ellipsoid \"Test ellipsoid\"?");
    EXPECT_NE(messages->texts[2].find("\"Its datum\""), std::string::npos) << messages->texts[2];
    EXPECT_EQ(Scalar("SELECT Count(*) FROM Ellipsoid"), rows);
    Shot(f, "ellipsoid_properties.png", QSize(460, 420));
}

TEST_F(LegacyEditors, DatumEditorAddsFrom10000WithItsParameters) {
    TQVX_DatumPropsForm f(param_.get());
    f.LocateDatum(104);
    EXPECT_EQ(f.edName->text(), "WGS 84");
    EXPECT_FALSE(f.btnApply->isEnabled());
    TQVX_DatumForm& p = *f.DatumFrame;
    p.edShiftX->setText("24");
    p.edShiftY->setText("-123");
    p.edShiftZ->setText("-94");
    p.edRotateY->setText("0.25");
    p.edScaleAdjust->setText("1.1");
    // Looks the ellipsoid up by the id stored with the item, not by its position in the list.
    p.cbEllipsoid->setCurrentIndex(p.cbEllipsoid->findData(4));
    f.edName->setText("Field datum");
    f.btnAddClick();
    EXPECT_EQ(f.CurrentID(), 10000);
    TQVX_Datum d(param_.get());
    ASSERT_TRUE(d.Load(10000));
    // Index 1 is the Y component, so the -123 typed into edShiftY and the 0.25 typed into
    // edRotateY must both land there.
    EXPECT_DOUBLE_EQ(d.Shift[1], -123);
    EXPECT_NEAR(d.RotationSec[1], 0.25, 1e-9);
    EXPECT_NEAR(d.ScalePpm(), 1.1, 1e-9);
    EXPECT_EQ(d.Ellipsoid.ID, 4);
    // Adding a datum also adds one coordinate system whose RegionID is the new datum's id, in unit
    // 13, the unit the projection editor forces for type 1.
    EXPECT_EQ(Scalar("SELECT Count(*) FROM CoordSys WHERE RegionID = 10000 AND UnitID = 13"), 1);
    // The frame shows the stored row back.
    EXPECT_EQ(p.edRotateY->text(), "0.250000");
    // The text typed as -123 returns with four decimals, while the rotation above returns with
    // six.
    EXPECT_EQ(p.edShiftY->text(), "-123.0000");

    f.btnAddClick();  // the name once more
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts[0], "Datum \"Field datum\" already exists");
    EXPECT_EQ(Scalar("SELECT Count(*) FROM Datum WHERE DatumID >= 10000"), 1);

    // Datum 5004's parameters stay disabled.
    f.LocateDatum(5004);
    EXPECT_FALSE(p.edShiftX->isEnabled());
    // Going back to the added datum shows that the disabling follows the current row and is
    // undone.
    f.LocateDatum(10000);
    EXPECT_TRUE(p.edShiftX->isEnabled());
    Shot(f, "datum_properties.png", QSize(760, 480));
}

class ProjectionEditor : public test::LegacyWindowsFixture {
protected:
    void SetUp() override {
        test::LegacyWindowsFixture::SetUp();
        // Lets the tests type angles as plain numbers such as 12.5; the last test switches it off
        // again before its picture.
        params_->DecimalDegrees = true;
    }
    // An id the list lacks gives index -1, which clears the selection, so a wrong id shows up only
    // in later checks. Tests that pick a projection follow it with EnableParameters for the same
    // id.
    static void Pick(QComboBox* c, int id) { c->setCurrentIndex(c->findData(id)); }
};

TEST_F(ProjectionEditor, AddStoresZeroForDisabledParametersAndApplyTheEdits) {
    TQVX_ProjectionPropsForm f(param_.get());
    f.LocateCategory(99);
    EXPECT_TRUE(f.btnAdd->isEnabled());
    Pick(f.cbProjection, 10);  // Mercator: longitude only
    f.EnableParameters(10);
    Pick(f.cbDatum, 104);
    Pick(f.cbUnit, 7);
    f.edName->setText("My Mercator");
    f.edL0->setText("12.5");
    // This and the next three edits are not used by type 10. They get nonzero texts so that the
    // zeros read back below prove the add dropped them.
    f.edLat0->setText("-33");
    f.edScaleFactor->setText("0.9996");
    f.edFalseEasting->setText("500000");
    f.edStandPar1->setText("10");
    f.btnAddClick();
    ASSERT_EQ(f.CurrentSystem(), 10000);
    TQVX_CoordSys cs(param_.get());
    cs.Load(10000);
    EXPECT_EQ(cs.ProjectionID, 10);
    EXPECT_DOUBLE_EQ(cs.L0, 12.5);
    for (double v : {cs.LAT0, cs.ScaleFactor, cs.FalseEasting, cs.StandardParallelOne}) EXPECT_EQ(v, 0);
    EXPECT_TRUE(f.btnApply->isEnabled());

    // Apply takes every edit, enabled or not.
    f.edLat0->setText("-33");
    f.edScaleFactor->setText("0.9996");
    f.btnApplyClick();
    // The same object is loaded again, because it still holds the row as it was before Apply.
    cs.Load(10000);
    EXPECT_DOUBLE_EQ(cs.LAT0, -33);
    EXPECT_DOUBLE_EQ(cs.ScaleFactor, 0.9996);

    // Duplicate names are refused with the system's text.
    f.btnAddClick();
    ASSERT_FALSE(messages->texts.empty());
    EXPECT_EQ(messages->texts.back(), "Projection \"My Mercator\" already exists");
    EXPECT_EQ(Scalar("SELECT Count(*) FROM CoordSys WHERE ID >= 10000"), 1);
}

TEST_F(ProjectionEditor, GeographicTypeTakesDegreesAndBuiltInRowsStayReadOnly) {
    TQVX_ProjectionPropsForm f(param_.get());
    f.LocateCategory(1);
    f.LocateSystem(118);
    EXPECT_FALSE(f.btnApply->isEnabled());
    EXPECT_FALSE(f.btnDelete->isEnabled());
    // Adding is off in category 1, while the test above finds it enabled in category 99.
    EXPECT_FALSE(f.btnAdd->isEnabled());
    f.LocateCategory(99);
    // Unit 7 is picked first so that the 13 found below can only come from the switch to type 1.
    Pick(f.cbUnit, 7);
    Pick(f.cbProjection, 1);
    f.EnableParameters(1);
    EXPECT_FALSE(f.cbUnit->isEnabled());
    EXPECT_EQ(f.cbUnit->currentData().toInt(), 13);
    EXPECT_FALSE(f.edL0->isEnabled());
    Pick(f.cbDatum, 104);
    f.edName->setText("Geo in user category");
    f.btnAddClick();
    TQVX_CoordSys cs(param_.get());
    cs.Load(f.CurrentSystem());
    EXPECT_EQ(cs.UnitID, 13);
    EXPECT_EQ(cs.ProjectionID, 1);
}

TEST_F(ProjectionEditor, SelectAllChangesOnlyTheChosenCategory) {
    // With every system hidden at the start, the visible count can match category 99 only if no
    // other category gained visible rows.
    legacyrows::HideAllCoordSys(*param_);
    TQVX_ProjectionPropsForm f(param_.get());
    f.LocateCategory(99);
    f.SetVisible(false, 0);
    EXPECT_EQ(Scalar("SELECT Count(*) FROM CoordSys WHERE Visible = TRUE"),
              Scalar("SELECT Count(*) FROM CoordSys WHERE CatID = 99"));
    EXPECT_EQ(f.CurrentCategory(), 99);
    // Categories: every one.
    f.SetVisible(true, 1);
    // A second argument of 1 addresses categories instead of systems, and a first argument of true
    // leaves none of them visible.
    EXPECT_EQ(Scalar("SELECT Count(*) FROM ProjCat WHERE Visible = TRUE"), 0);

    // Adding a category, then refusing its name again.
    f.AddCategory("Surveys");
    const int cat = f.CurrentCategory();
    EXPECT_EQ(Scalar("SELECT Count(*) FROM ProjCat WHERE CatName = 'Surveys' AND UserDefined = TRUE"), 1);
    f.AddCategory("Surveys");
    EXPECT_EQ(messages->texts.back(), "Category \"Surveys\" already exists");
    // A refused name must leave the earlier category selected.
    EXPECT_EQ(f.CurrentCategory(), cat);
}

TEST_F(ProjectionEditor, CloseCopiesUserSystemsIntoTheOpenProject) {
    TQVX_ProjectionPropsForm f(param_.get());
    // The form asks for the project database through this callback; project_ keeps the ownership
    // and must outlive the form's use of it.
    f.OpenProjectDatabase = [this] { return project_.get(); };
    f.LocateCategory(99);
    Pick(f.cbProjection, 8);
    f.EnableParameters(8);
    Pick(f.cbDatum, 104);
    Pick(f.cbUnit, 7);
    f.edName->setText("Project TM");
    f.edL0->setText("9");
    f.edScaleFactor->setText("0.9996");
    f.edFalseEasting->setText("500000");
    f.btnAddClick();
    // Switched only after the row is stored; ShowProjection then refills the edits in the new
    // angle format for the picture.
    params_->DecimalDegrees = false;
    f.SetDecimalDegrees(false);
    f.ShowProjection(f.CurrentSystem());
    Shot(f, "projection_properties.png", QSize(860, 640));
    f.btnCloseClick();
    // Reads from the project database, not param_, so the row can only be there because closing
    // copied it, under its same id 10000.
    TQVX_CoordSys cs(project_.get());
    cs.Load(10000);
    EXPECT_EQ(cs.Name, "Project TM");
    EXPECT_DOUBLE_EQ(cs.ScaleFactor, 0.9996);
}

}  // namespace
