/*
 * Runs the functions that add, change, delete, hide and copy user rows of the coordinate-system
 * tables against a throwaway copy of the parameter database. Each test edits through param_ and
 * then reads the rows back, either by loading an object or with Count. Refusals are checked in two
 * ways: by the result code, and often by comparing the text from Tables() taken before and after.
 * Rows depend on each other, a datum on its ellipsoid and a system on its datum, so the tests
 * build from the ellipsoid up and delete from the system down.
 */
#include "coordsys/legacy/LegacyTableEdits.h"
#include "coordsys/legacy/LegacyTables.h"

#include "LegacyTestSupport.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qvx;

namespace {

class LegacyTableEdits : public test::LegacyFixture {
protected:
    // Reads one number from param_. A null result counts as 0, so a Max over no rows does not fail
    // in AsInt32.
    int Count(const std::string& sql, std::initializer_list<dao::Variant> params = {}) {
        dao::Variant v;
        param_->QueryValueBound(sql, params, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    }
    // Every table the edits touch, as one text, to see that a refused edit wrote nothing.
    std::string Tables() {
        std::string s;
        // The ORDER BY clauses make two snapshots comparable as plain text. Only the columns
        // listed here take part in the comparison.
        for (const char* sql : {"SELECT EllipsoidID, Ellipsoid, SphA, SphF FROM Ellipsoid ORDER BY EllipsoidID",
                                "SELECT DatumID, DatumName, ShiftX, EllipsoidID FROM Datum ORDER BY DatumID",
                                "SELECT ID, CatID, Name, RegionID, LocalDatumID, Visible FROM CoordSys ORDER BY ID",
                                "SELECT CatID, CatName, Visible FROM ProjCat ORDER BY CatID"}) {
            auto rs = param_->OpenRecordset(sql);
            for (; !rs->Eof(); rs->MoveNext()) {
                for (int i = 0; i < rs->Recordset()->FieldCount(); ++i) {
                    dao::Variant v;
                    rs->GetVal(i, v);
                    // The bar keeps neighbouring values apart, so 1 and 23 do not read like 12 and
                    // 3, and the word null keeps a missing value distinct from an empty text.
                    s += (v.IsNull() ? std::string("null") : v.AsString()) + "|";
                }
                s += "\n";
            }
        }
        return s;
    }
    // Sets only the ellipsoid's ID, not its axes, and gives the datum no name: AddUserDatum takes
    // the name as its own argument.
    TQVX_Datum Params(int ellipsoid) {
        TQVX_Datum d(param_.get());
        d.Shift = {24, -123, -94};
        d.SetRotations(-0.02, 0.25, 0.13);
        d.SetScalePpm(1.1);
        d.Ellipsoid.ID = ellipsoid;
        return d;
    }
};

TEST_F(LegacyTableEdits, UserEllipsoidsStartAt1000AndNamesAreUniqueInBothColumns) {
    // The blanks around the name are there to be trimmed; the load below expects "Test ellipsoid"
    // without them.
    const LegacyEditOutcome first = AddUserEllipsoid(*param_, "  Test ellipsoid ", 6378000.5, 298.5);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.ID, 1000);
    EXPECT_EQ(AddUserEllipsoid(*param_, "Second", 6378001, 299).ID, 1001);
    TQVX_Ellipsoid e;
    e.Load(param_.get(), 1000);
    EXPECT_EQ(e.Name, "Test ellipsoid");
    EXPECT_DOUBLE_EQ(e.A, 6378000.5);
    EXPECT_DOUBLE_EQ(e.InvF, 298.5);
    EXPECT_TRUE(e.UserDefined);
    // Taken after both successful adds, so any difference at the end of the test comes from a
    // refused call.
    const std::string before = Tables();
    // "WGS 84" is a display name (column Ellipsoid), "WGS84" a short name (column Name).
    for (const char* name : {"Test ellipsoid", "WGS 84", "WGS84", "Second"})
        EXPECT_EQ(AddUserEllipsoid(*param_, name, 1, 1).Result, LegacyEditResult::Duplicate) << name;
    // A name of blanks only is empty once trimmed and is refused as such, not as a duplicate.
    EXPECT_EQ(AddUserEllipsoid(*param_, "   ", 1, 1).Result, LegacyEditResult::EmptyName);
    EXPECT_EQ(Tables(), before);
}

TEST_F(LegacyTableEdits, OnlyUserEllipsoidsChangeAndAUsedOneStays) {
    const int id = AddUserEllipsoid(*param_, "Mine", 6378100, 298.3).ID;
    ASSERT_TRUE(UpdateUserEllipsoid(*param_, id, "Mine renamed", 6378200, 298.4));
    TQVX_Ellipsoid e;
    e.Load(param_.get(), id);
    EXPECT_EQ(e.Name, "Mine renamed");
    EXPECT_DOUBLE_EQ(e.A, 6378200);
    // Built-in rows are refused.
    EXPECT_EQ(UpdateUserEllipsoid(*param_, 28, "x", 1, 1).Result, LegacyEditResult::NotUserDefined);
    EXPECT_EQ(DeleteUserEllipsoid(*param_, 28).Result, LegacyEditResult::NotUserDefined);
    // An id without a row gives Missing, which callers can tell from NotUserDefined for a built-in
    // row.
    EXPECT_EQ(DeleteUserEllipsoid(*param_, 4242).Result, LegacyEditResult::Missing);
    // A datum on it keeps it, and is named.
    const int datum = AddUserDatum(*param_, Params(id), "On mine").ID;
    ASSERT_GT(datum, 0);
    const std::string before = Tables();
    const LegacyEditOutcome refused = DeleteUserEllipsoid(*param_, id);
    EXPECT_EQ(refused.Result, LegacyEditResult::InUse);
    EXPECT_EQ(refused.Users, std::vector<std::string>{"On mine"});
    EXPECT_EQ(Tables(), before);
    // The order matters: the ellipsoid can go only after the last datum that refers to it is gone.
    ASSERT_TRUE(DeleteUserDatum(*param_, datum));
    ASSERT_TRUE(DeleteUserEllipsoid(*param_, id));
    EXPECT_EQ(Count("SELECT Count(*) FROM Ellipsoid WHERE EllipsoidID = ?", {id}), 0);
}

TEST_F(LegacyTableEdits, NewDatumGetsItsParametersNamesAndGeographicSystem) {
    const LegacyEditOutcome added = AddUserDatum(*param_, Params(28), " My datum ");
    ASSERT_TRUE(added);
    // User datums are numbered from 10000, and the second one below gets 10001.
    EXPECT_EQ(added.ID, 10000);
    TQVX_Datum d(param_.get());
    ASSERT_TRUE(d.Load(added.ID));
    EXPECT_EQ(d.Name, "My datum");
    EXPECT_EQ(d.NameRus, "My datum");
    EXPECT_DOUBLE_EQ(d.Shift[1], -123);
    EXPECT_NEAR(d.RotationSec[1], 0.25, 1e-12);
    EXPECT_NEAR(d.ScalePpm(), 1.1, 1e-9);
    EXPECT_EQ(d.Ellipsoid.ID, 28);
    EXPECT_TRUE(d.UserDefined);
    // Adding a datum also writes a longitude/latitude row to CoordSys. It is found through the
    // datum's id, and its own id comes from the user range as well.
    const int geo = GeographicSystemOfDatum(*param_, added.ID);
    ASSERT_GE(geo, 10000);
    TQVX_CoordSys cs(param_.get());
    cs.Load(geo);
    EXPECT_EQ(cs.Name, "Longitude / Latitude (My datum)");
    // The datum was given one name, which fills both of its name columns, so the Russian system
    // name carries the same text in brackets.
    EXPECT_EQ(cs.NameRus, "Долгота / Широта (My datum)");
    EXPECT_EQ(cs.ProjectionID, 1);
    EXPECT_EQ(cs.UnitID, 13);
    EXPECT_EQ(cs.CatID, 1);
    EXPECT_EQ(AddUserDatum(*param_, Params(28), "Second").ID, 10001);

    const std::string before = Tables();
    // "NAD 27 (США)" is a Russian name of a built-in datum.
    for (const char* name : {"My datum", "WGS 84", "NAD 27 (США)"})
        EXPECT_EQ(AddUserDatum(*param_, Params(28), name).Result, LegacyEditResult::Duplicate) << name;
    EXPECT_EQ(Tables(), before);

    // Changing keeps the names; built-in datums are refused.
    TQVX_Datum changed = Params(4);
    // No name was set on this object, yet the row must keep "My datum" after the update. The
    // ellipsoid moves from 28 to 4, which shows that the reference is rewritten along with the
    // shifts.
    changed.Shift = {1, 2, 3};
    ASSERT_TRUE(UpdateUserDatum(*param_, added.ID, changed));
    ASSERT_TRUE(d.Load(added.ID));
    EXPECT_EQ(d.Name, "My datum");
    EXPECT_DOUBLE_EQ(d.Shift[2], 3);
    EXPECT_EQ(d.Ellipsoid.ID, 4);
    EXPECT_EQ(UpdateUserDatum(*param_, 104, changed).Result, LegacyEditResult::NotUserDefined);
}

TEST_F(LegacyTableEdits, UsedDatumIsRefusedAndAFreeOneGoesWithItsOwnSystems) {
    const int id = AddUserDatum(*param_, Params(28), "Doomed").ID;
    // Looked up while the datum still exists, because the id is needed after the deletion to see
    // that this row went too.
    const int geo = GeographicSystemOfDatum(*param_, id);
    RLegacySystemValues tm;
    tm.Name = "TM on doomed";
    tm.ProjectionID = 8;
    // For a system, RegionID holds the id of its datum; this is the link that makes the datum
    // count as used.
    tm.RegionID = id;
    tm.UnitID = 7;
    tm.ScaleFactor = 1;
    const int projected = AddUserCoordSys(*param_, 99, tm).ID;
    ASSERT_GE(projected, 10000);
    // A local system whose local datum is the doomed one.
    param_->ExecuteBound(
        "INSERT INTO CoordSys (ID, CatID, Name, NameRus, ProjectionID, RegionID, UnitID, Local, "
        "LocalDatumID, Visible, UserDefined) VALUES (20000, 100, 'Local', 'Local', 8, 104, 7, TRUE, ?, "
        "TRUE, TRUE)",
        {id});
    const std::string before = Tables();
    const LegacyEditOutcome refused = DeleteUserDatum(*param_, id);
    EXPECT_EQ(refused.Result, LegacyEditResult::InUse);
    // Only the projected system is named. The datum's own longitude/latitude row and the local
    // system 20000, which refers to the datum through LocalDatumID alone, do not block the
    // deletion.
    EXPECT_EQ(refused.Users, std::vector<std::string>{"TM on doomed"});
    EXPECT_EQ(Tables(), before);

    ASSERT_TRUE(DeleteUserCoordSys(*param_, projected));
    ASSERT_TRUE(DeleteUserDatum(*param_, id));
    // Both rows that did not block the deletion must disappear with the datum, or they would refer
    // to a datum that no longer exists.
    for (int gone : {geo, 20000}) EXPECT_EQ(Count("SELECT Count(*) FROM CoordSys WHERE ID = ?", {gone}), 0) << gone;
    EXPECT_EQ(Count("SELECT Count(*) FROM Datum WHERE DatumID = ?", {id}), 0);
    EXPECT_EQ(DeleteUserDatum(*param_, 104).Result, LegacyEditResult::NotUserDefined);
}

TEST_F(LegacyTableEdits, SystemsGoOnlyIntoUserCategoriesFrom10000) {
    RLegacySystemValues v;
    v.Name = "Mine";
    v.ProjectionID = 8;
    v.UnitID = 7;
    v.RegionID = 104;
    v.L0 = 9;
    v.LAT0 = -12.5;
    EXPECT_EQ(AddUserCoordSys(*param_, 4, v).Result, LegacyEditResult::NotUserDefined);  // built-in category
    const LegacyEditOutcome added = AddUserCoordSys(*param_, 99, v);
    ASSERT_TRUE(added);
    EXPECT_EQ(added.ID, 10000);
    TQVX_CoordSys cs(param_.get());
    cs.Load(added.ID);
    // The values carry a single name, and it is stored in both name columns.
    EXPECT_EQ(cs.NameRus, "Mine");
    EXPECT_DOUBLE_EQ(cs.LAT0, -12.5);
    EXPECT_TRUE(cs.UserDefined);
    // Either name column counts: "Transverse Mercator (WGS 84)" is a built-in system.
    for (const char* name : {"Mine", "Transverse Mercator (WGS 84)", "Поперечная Меркатора (WGS 84)"}) {
        // Only the name changes between the calls, so the name alone causes the refusal. The first
        // one clashes with the user row added above.
        v.Name = name;
        EXPECT_EQ(AddUserCoordSys(*param_, 99, v).Result, LegacyEditResult::Duplicate) << name;
    }
    v.Name = "Renamed";
    // Unlike UpdateUserDatum, this update does rewrite the name.
    ASSERT_TRUE(UpdateUserCoordSys(*param_, added.ID, v));
    cs.Load(added.ID);
    EXPECT_EQ(cs.Name, "Renamed");
    EXPECT_EQ(UpdateUserCoordSys(*param_, 383, v).Result, LegacyEditResult::NotUserDefined);
    EXPECT_EQ(DeleteUserCoordSys(*param_, 118).Result, LegacyEditResult::NotUserDefined);

    // Categories take the largest id + 1 and unique names.
    const LegacyEditOutcome cat = AddUserCategory(*param_, "My category");
    ASSERT_TRUE(cat);
    // The maximum is read after the insert, so equality means that the new category holds the
    // largest id.
    EXPECT_EQ(cat.ID, Count("SELECT Max(CatID) FROM ProjCat"));
    EXPECT_EQ(AddUserCategory(*param_, "User defined").Result, LegacyEditResult::Duplicate);
}

TEST_F(LegacyTableEdits, VisibilityChangesStayInTheirSet) {
    // Hides two rows outside category 99 first. A SelectAll that ignored the category would make
    // them visible again and raise the count taken next.
    param_->Execute("UPDATE CoordSys SET Visible = FALSE WHERE ID IN (118, 383)");
    const int outside = Count("SELECT Count(*) FROM CoordSys WHERE Visible = TRUE AND CatID <> 99");
    SetCategorySystemsVisible(*param_, 99, VisibleChange::SelectAll);
    EXPECT_EQ(Count("SELECT Count(*) FROM CoordSys WHERE Visible = FALSE AND CatID = 99"), 0);
    EXPECT_EQ(Count("SELECT Count(*) FROM CoordSys WHERE Visible = TRUE AND CatID <> 99"), outside);
    // Every system of the category is visible at this point, so inverting must leave none visible.
    SetCategorySystemsVisible(*param_, 99, VisibleChange::Invert);
    EXPECT_EQ(Count("SELECT Count(*) FROM CoordSys WHERE Visible = TRUE AND CatID = 99"), 0);
    // Row 118 was hidden at the start, so one toggle shows it again.
    ToggleVisible(*param_, "CoordSys", 118);
    EXPECT_EQ(Count("SELECT Count(*) FROM CoordSys WHERE Visible = TRUE AND ID = 118"), 1);
    SetAllDatumsVisible(*param_, VisibleChange::DeselectAll);
    EXPECT_EQ(Count("SELECT Count(*) FROM Datum WHERE Visible = TRUE"), 0);
    // Expecting no visible category after one inversion relies on all categories of the template
    // being visible beforehand.
    SetAllCategoriesVisible(*param_, VisibleChange::Invert);
    EXPECT_EQ(Count("SELECT Count(*) FROM ProjCat WHERE Visible = TRUE"), 0);
}

TEST_F(LegacyTableEdits, ProjectReceivesTheVisibleUserRowsWithTheirEllipsoid) {
    // The new datum refers to the new ellipsoid, so copying the datum is useful only if the
    // ellipsoid's row reaches the project too.
    const int ellipsoid = AddUserEllipsoid(*param_, "Copied ellipsoid", 6378300, 298.1).ID;
    const int datum = AddUserDatum(*param_, Params(ellipsoid), "Copied datum").ID;
    const int hidden = AddUserDatum(*param_, Params(28), "Hidden datum").ID;
    // A new datum starts out visible, so a single toggle hides it and keeps it out of the copy.
    ToggleVisible(*param_, "Datum", hidden);
    auto project = mztest::OpenProjectCopy(dir_ / "P.wqa");
    EXPECT_TRUE(CopyUserSystemsToProject(*param_, *project).empty());
    TQVX_Datum d(project.get());
    ASSERT_TRUE(d.Load(datum));
    EXPECT_EQ(d.Ellipsoid.ID, ellipsoid);
    EXPECT_DOUBLE_EQ(d.Ellipsoid.A, 6378300);
    EXPECT_FALSE(d.Load(hidden));
    TQVX_CoordSys geo(project.get());
    // The id is looked up in the parameter database but loaded from the project, which works only
    // because copied rows keep their ids.
    geo.Load(GeographicSystemOfDatum(*param_, datum));
    EXPECT_EQ(geo.Name, "Longitude / Latitude (Copied datum)");
    // A second copy adds nothing.
    EXPECT_TRUE(CopyUserSystemsToProject(*param_, *project).empty());
    dao::Variant n;
    // Queried directly because Count reads param_, not the project.
    project->QueryValueBound("SELECT Count(*) FROM Datum WHERE DatumID = ?", {datum}, 0, n);
    EXPECT_EQ(n.AsInt32(), 1);
}

}  // namespace
