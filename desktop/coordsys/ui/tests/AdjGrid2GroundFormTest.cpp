// Grid-to-ground: a favourite UTM system made into a LOCAL ground system
// about an origin, adjusted again in place, and checked against PROJ's cct
// (the same projection followed by +proj=affine of the parameters).
#include "CoordSysUiTestSupport.h"

#include "AdjGrid2GroundForm.h"
#include "LocalParamsDlgForm.h"

#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/GridToGround.h"
#include "coordsys/YQVCoordSys.h"

#include <QLineEdit>

#include <cmath>
#include <cstdio>

namespace qvx {
namespace {

class GridToGround : public test::UiFixture {
protected:
    std::string Utm() {
        TQVX_YQVCoordSys utm;
        utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
        return utm.GetDefinition();
    }
    // Counts the whole table, whatever the type or group, so that a change in the number tells an
    // added row from one overwritten in place.
    int Rows() { return Count("SELECT * FROM FavoritesCoordSys"); }
    // A new LOCAL favourite from the GRID one with these typed values.
    std::string MakeLocal(const std::string& grid) {
        TAdjGrid2GrndCSForm w;
        w.Init(0, "UTM", "GRID", grid);
        std::string saved;
        // Replaces the save dialog: it supplies the name, writes the favourite itself and answers
        // true as a confirming user would. The definition is copied to the outer string because
        // the caller needs it after the window has gone.
        w.SaveLocalDialog = [&](std::string& name, int& group, const std::string& definition) {
            name = "Ground";
            saved = definition;
            WriteFavoriteRow(name, definition, group, {}, 2);
            return true;
        };
        // The edit indexes follow the record's: 7 and 8 take the origin, 3 the scale difference in
        // parts per million and 4 the height offset in metres.
        w.Params->Edits[7]->setText("5300000");
        w.Params->Edits[8]->setText("500000");
        w.Params->Edits[3]->setText("120");
        w.Params->Edits[2]->setText("0.25");
        w.Params->Edits[4]->setText("1.5");
        EXPECT_TRUE(w.TryClose(mrOk));
        return saved;
    }
};

TEST_F(GridToGround, GridOpensAboutAnOriginAndOkWithoutChangeWritesNothing) {
    const std::string grid = Utm();
    WriteFavoriteRow("UTM", grid, 0, {}, 2);
    const int rows = Rows();
    TAdjGrid2GrndCSForm w;
    w.Init(0, "UTM", "GRID", grid);
    EXPECT_EQ(w.Record()[7], 1e-07);
    EXPECT_TRUE(w.Params->OriginModeShown());
    EXPECT_EQ(w.PlainSystem()->GetDefinition().find("MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION"), std::string::npos);
    bool asked = false;
    w.SaveLocalDialog = [&](std::string&, int&, const std::string&) { return asked = true; };
    EXPECT_TRUE(w.TryClose(mrOk));
    EXPECT_FALSE(asked);
    EXPECT_EQ(Rows(), rows);
    // Cancel never writes, whatever was typed.
    w.Params->Edits[3]->setText("50");
    EXPECT_TRUE(w.TryClose(mrAbort));
    EXPECT_EQ(Rows(), rows);
    test::Shot(w, "coordsys-grid-to-ground.png");
}

TEST_F(GridToGround, NewLocalSystemMatchesCctAndIsAdjustedInPlace) {
    const std::string grid = Utm();
    WriteFavoriteRow("UTM", grid, 0, {}, 2);
    const std::string local = MakeLocal(grid);
    ASSERT_FALSE(local.empty());
    EXPECT_NE(local.find("TARGET_COORDINATE_SYSTEM_ID=\"CSL_WGS_84\""), std::string::npos) << local;
    EXPECT_EQ(Count("SELECT * FROM FavoritesCoordSys WHERE Name = 'UTM' AND Type = 'GRID'"), 1) << "the GRID favourite stays";

    TQVX_YQVCoordSys cs;
    cs.LoadFromXml("LOCAL", "Ground", local);
    LocalizationRecord r{};
    ParseTransformList(local, r);
    // The scale is held as a difference from one: 120 typed becomes 120e-6, so m is 1.00012. The
    // rotation goes into cos and sin as radians.
    const double m = 1 + r[3], c = std::cos(r[2]), s = std::sin(r[2]);
    // cct of PROJ: UTM 32 then the plane step as an affine (x easting, y northing).
    char cmd[1024];
    // Record entry 1 is the easting shift and entry 0 the northing shift, hence the swapped order
    // for xoff and yoff. Fifteen decimals matter: six would leave up to half a millionth in a
    // factor, about 2.6 m on a northing of 5300 km.
    std::snprintf(cmd, sizeof cmd,
                  "echo '9.1 47.9 100' | cct -d 6 +proj=pipeline +step +proj=utm +zone=32 +ellps=WGS84 "
                  "+step +proj=affine +xoff=%.10f +yoff=%.10f +s11=%.15f +s12=%.15f +s21=%.15f +s22=%.15f",
                  r[1], r[0], m * c, m * s, -m * s, m * c);
    FILE* p = popen(cmd, "r");
    ASSERT_NE(p, nullptr);
    double e = 0, n = 0, h = 0;
    // popen starts a shell and so succeeds even when cct is not installed; the count of three
    // numbers is what catches that. PROJ prints the easting first.
    ASSERT_EQ(std::fscanf(p, "%lf %lf %lf", &e, &n, &h), 3);
    pclose(p);
    double ln = 0, le = 0, lh = 0;
    cs.FromBLH(47.9, 9.1, 100, ln, le, lh);
    EXPECT_NEAR(ln, n, 1e-3);
    EXPECT_NEAR(le, e, 1e-3);
    EXPECT_NEAR(lh, 101.5, 1e-3);  // the vertical offset

    // The LOCAL favourite adjusted again is overwritten in place.
    const int rows = Rows();
    dao::Variant id;
    param_->QueryValueBound("SELECT CoordSysID FROM FavoritesCoordSys WHERE Name = ?", {std::string("Ground")}, 0, id);
    TAdjGrid2GrndCSForm w;
    w.Init(0, "Ground", "LOCAL", local);
    EXPECT_NEAR(w.Record()[7], 5300000, 1e-6);
    w.Params->Edits[3]->setText("80");
    EXPECT_TRUE(w.TryClose(mrOk));
    EXPECT_EQ(Rows(), rows);
    dao::Variant id2;
    // An equal id shows that the row was updated rather than deleted and inserted again, which the
    // row count alone would not reveal.
    param_->QueryValueBound("SELECT CoordSysID FROM FavoritesCoordSys WHERE Name = ?", {std::string("Ground")}, 0, id2);
    EXPECT_EQ(id.AsInt32(), id2.AsInt32());
    auto rs = param_->OpenRecordsetBound("SELECT Datum FROM FavoritesCoordSys WHERE Name = ?", {std::string("Ground")});
    LocalizationRecord again{};
    ParseTransformList(rs->GetString("Datum"), again);
    // The new value replaces the old one: 80e-6, neither the former 120e-6 nor the sum of both.
    EXPECT_NEAR(again[3], 80e-6, 1e-12);
}

TEST_F(GridToGround, DefinitionsWithoutATransformAreRefused) {
    // One input has the right root with nothing in it, one another root, and one does not parse;
    // each must end in the same exception type.
    for (const char* bad : {"<TRANSFORM_LIST/>", "<OTHER/>", "not xml"})
        EXPECT_THROW(BuildAdjustedDefinition(bad, false, {}), ExceptionCoordSys) << bad;
}

}  // namespace
}  // namespace qvx
