/*
 * Exercises the projection parameters dialog from typed text to a working coordinate system. Tests
 * set a kind, choose a type and an ellipsoid, fill the edits and press OK, or build through
 * LoadParams or BuildCoordSys. They then inspect Built for the ids and the XML definition, and
 * BuiltSystem for a converter they can run. Converted points are compared with output of the PROJ
 * command line tools or with the legacy datum class. The remaining tests cover which edits show,
 * how typed values are checked and what a cancel restores.
 */
#include "ProjectionPropsDlgForm.h"

#include "LegacyWindowsTestSupport.h"

#include "coordsys/YQVCoordSys.h"
#include "coordsys/legacy/LegacyTables.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

using namespace qvx;

namespace {

constexpr int kWgs84Ellipsoid = 28;  // the template's WGS 84 row
// Radians in one degree; dividing by it turns the radians returned by FromXYZ into degrees.
constexpr double kDeg = std::numbers::pi / 180;

class ProjectionDialog : public test::LegacyWindowsFixture {
protected:
    // Selects by the ids stored with the items; an id the list lacks gives index -1 and so no
    // selection.
    void Choose(TQVX_ProjectionPropsDlgForm& d, int type, int ellipsoid) {
        d.cbProjection->setCurrentIndex(d.cbProjection->findData(type));
        d.cbEllipsoid->setCurrentIndex(d.cbEllipsoid->findData(ellipsoid));
    }
    static std::vector<std::string> Shown(const TQVX_ProjectionPropsDlgForm& d) {
        std::vector<std::string> names;
        // The order of this list fixes the order of the names in the expected cases. isHidden is
        // asked because the dialog is not shown here, and isVisible would be false for every edit.
        for (QLineEdit* e : {d.edLat0, d.edL0, d.edScaleFactor, d.edFalseNorthing, d.edFalseEasting, d.edStandPar1, d.edStandPar2,
                             d.edAzimuth, d.edRange})
            if (!e->isHidden()) names.push_back(e->objectName().toStdString());
        return names;
    }
};

TEST_F(ProjectionDialog, EachTypeShowsOnlyTheParametersItUses) {
    TQVX_ProjectionPropsDlgForm d(param_.get());
    const struct {
        int type;
        std::vector<std::string> shown;
    } cases[] = {
        {10, {"edL0"}},
        {7, {"edLat0", "edL0", "edScaleFactor", "edFalseNorthing", "edFalseEasting", "edAzimuth"}},
        {8, {"edLat0", "edL0", "edScaleFactor", "edFalseNorthing", "edFalseEasting"}},
        {19, {"edLat0", "edL0", "edFalseNorthing", "edFalseEasting", "edStandPar1", "edStandPar2"}},
        {29, {"edLat0", "edL0", "edRange"}},
        {30, {"edLat0", "edL0", "edFalseNorthing", "edFalseEasting"}},
    };
    for (const auto& c : cases) {
        // One dialog serves all cases, so a type must also bring back what the previous one hid:
        // after type 10 leaves only edL0, type 7 has to show five more edits.
        Choose(d, c.type, kWgs84Ellipsoid);
        EXPECT_EQ(Shown(d), c.shown) << "type " << c.type;
    }
    // The offered types, in query order.
    ASSERT_EQ(d.cbProjection->count(), 11);
    EXPECT_EQ(d.cbProjection->itemData(0).toInt(), 7);
    EXPECT_EQ(d.cbProjection->itemData(10).toInt(), 30);
    // The Fix box only while the owner offers it and the longitude shows.
    d.SetOfferFix(true);
    // The last case chosen was type 30, which shows edL0, so the longitude condition holds at this
    // point.
    EXPECT_FALSE(d.chbFixLon->isHidden());
    d.bCancelClick();
    EXPECT_TRUE(d.chbFixLon->isHidden());
}

TEST_F(ProjectionDialog, GeodeticKindBuildsTheDatumElementAlone) {
    TQVX_ProjectionPropsDlgForm d(param_.get());
    d.SetKind(1);
    Choose(d, 0, kWgs84Ellipsoid);
    d.edName->setText("Geo");
    d.bOKClick();
    ASSERT_TRUE(d.BuiltSystem());
    const std::string& def = d.Built().Definition;
    // Kind 1 prefixes the typed name with CSG_, while kind 2 uses CSP_, as the next test shows.
    EXPECT_EQ(d.Built().TargetId, "CSG_Geo");
    EXPECT_NE(def.find("<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION"), std::string::npos) << def;
    // A geodetic system has no map projection element, and without a geoid file no geoid may be
    // mentioned either.
    EXPECT_EQ(def.find("<MPR_"), std::string::npos) << def;
    EXPECT_EQ(def.find("GEOID"), std::string::npos) << def;
    EXPECT_TRUE(d.BuiltSystem()->IsGeodetic());
    EXPECT_EQ(d.EllipsoidID(), kWgs84Ellipsoid);
}

TEST_F(ProjectionDialog, TransverseMercatorConvertsLikeCs2cs) {
    TQVX_ProjectionPropsDlgForm d(param_.get());
    d.SetKind(2);
    Choose(d, 8, kWgs84Ellipsoid);
    d.edName->setText("TM 9");
    d.edLat0->setText("0");
    d.edL0->setText("9");
    d.edScaleFactor->setText("0.9996");
    d.edFalseEasting->setText("500000");
    d.edFalseNorthing->setText("0");
    int applied = 0;
    // The callback must run exactly once for one press of OK and receive that button as its
    // sender.
    d.OnApply = [&](QObject* sender) {
        EXPECT_EQ(sender, static_cast<QObject*>(d.bOK));
        ++applied;
    };
    d.bOKClick();
    EXPECT_EQ(applied, 1);
    ASSERT_TRUE(d.BuiltSystem());
    EXPECT_EQ(d.Built().TargetId, "CSP_TM 9");
    // Degrees are typed but radians are written: 9 * pi / 180 = 0.15707963267949. The quotes in
    // the searched text make the match cover the whole value.
    EXPECT_NE(d.Built().Definition.find("PAR_LONGITUDE_OF_NATURAL_ORIGIN=\"0.15707963267949\""), std::string::npos);
    EXPECT_TRUE(d.BuiltSystem()->IsPlane());
    // printf "9.5 48.25 321\n12 45 0\n7.2 -33.5 50\n" | cs2cs -f %.4f +proj=latlong +ellps=WGS84
    //   +to +proj=tmerc +lon_0=9 +k=0.9996 +x_0=500000 +ellps=WGS84
    const struct {
        // Latitude comes first here, while the cs2cs input above gives longitude first, so "9.5
        // 48.25 321" becomes {48.25, 9.5, 321}.
        double lat, lon, h, e, n;
    } points[] = {{48.25, 9.5, 321, 537117.1419, 5344208.1220},
                  {45, 12, 0, 736446.0261, 4987329.5047},
                  {-33.5, 7.2, 50, 332795.4917, -3708169.1390}};
    for (const auto& p : points) {
        double n = 0, e = 0, h = 0;
        // FromBLH takes degrees and returns the northing before the easting; swapping n and e
        // would compile unnoticed.
        d.BuiltSystem()->FromBLH(p.lat, p.lon, p.h, n, e, h);
        EXPECT_NEAR(e, p.e, 1e-3) << p.lat;
        EXPECT_NEAR(n, p.n, 1e-3) << p.lat;
        EXPECT_NEAR(h, p.h, 1e-3) << p.lat;
    }
}

TEST_F(ProjectionDialog, MercatorWithItsHiddenScaleFactorLeftEmptyIsTrueScale) {
    TQVX_ProjectionPropsDlgForm d(param_.get());
    d.SetKind(2);
    Choose(d, 10, kWgs84Ellipsoid);
    d.edName->setText("Merc");
    d.edL0->setText("0");
    // edScaleFactor is left empty because type 10 hides it, and OK must accept that and work with
    // 1. The easting at 12 degrees is then 6378137 * 12 * pi / 180 = 1335833.8895.
    d.bOKClick();
    ASSERT_TRUE(d.BuiltSystem());
    double n = 0, e = 0, h = 0;
    d.BuiltSystem()->FromBLH(45, 12, 0, n, e, h);
    // echo "12 45" | cs2cs -f %.4f +proj=latlong +ellps=WGS84 +to +proj=merc +ellps=WGS84
    EXPECT_NEAR(e, 1335833.8895, 1e-3);
    EXPECT_NEAR(n, 5591295.9186, 1e-3);
}

TEST_F(ProjectionDialog, LoadedDatumConvertsLikeTheDatumItself) {
    // A datum with rotations and scale: the built geodetic system must turn
    // WGS 84 into the datum as the legacy converter does.
    TQVX_Datum datum(param_.get());
    datum.Shift = {24, -123, -94};
    datum.SetRotations(-0.02, 0.25, 0.13);
    datum.SetScalePpm(1.1);
    // The dialog below chooses the same ellipsoid id, so both sides of the comparison use one
    // figure of the earth.
    datum.Ellipsoid.Load(param_.get(), 4);
    TQVX_ProjectionPropsDlgForm d(param_.get());
    d.SetKind(1);
    Choose(d, 0, 4);
    d.edName->setText("Loaded");
    d.LoadDatum(datum);
    d.bOKClick();
    ASSERT_TRUE(d.BuiltSystem());
    // echo "9.5 48.25 321" | cct -d 4 +proj=cart +ellps=WGS84
    const Vec3 wgs{4196874.9967, 702316.0119, 4735671.3049};
    // FromWGS84 applies the shifts, rotations and scale to geocentric coordinates, and
    // XYZToGeodetic then gives latitude, longitude and height on the datum's own ellipsoid. A
    // reversed rotation sign in the built definition would show up here.
    const BLH expected = datum.XYZToGeodetic(datum.FromWGS84(wgs));
    double lat = 0, lon = 0, h = 0;
    d.BuiltSystem()->FromXYZ(wgs[0], wgs[1], wgs[2], lat, lon, h);
    // The built system answers in radians and the datum in degrees. A tolerance of 1e-8 degree is
    // about a millimetre on the ground.
    EXPECT_NEAR(lat / kDeg, expected.lat, 1e-8);
    EXPECT_NEAR(lon / kDeg, expected.lon, 1e-8);
    EXPECT_NEAR(h, expected.h, 1e-3);
}

TEST_F(ProjectionDialog, ValuesAreWrittenInTheirFormatsAndBadOnesRefused) {
    TQVX_ProjectionPropsDlgForm d(param_.get());
    EXPECT_TRUE(d.CheckValue(d.edShiftX, "12.5"));
    EXPECT_EQ(d.edShiftX->text(), "12.5000000000000");
    // A decimal comma is accepted and the edit is rewritten with a point and four decimals:
    // 500000,25 becomes 500000.2500.
    EXPECT_TRUE(d.CheckValue(d.edFalseEasting, "500000,25"));
    EXPECT_EQ(d.edFalseEasting->text(), "500000.2500");
    EXPECT_TRUE(d.CheckValue(d.edRotX, "0.001"));
    EXPECT_EQ(d.edRotX->text().count('.'), 1);
    // An empty text passes the check, stays empty and raises no message; required values are
    // looked for only when the system is built.
    EXPECT_TRUE(d.CheckValue(d.edRange, ""));
    EXPECT_TRUE(d.edRange->text().isEmpty());
    EXPECT_TRUE(messages->texts.empty());
    EXPECT_FALSE(d.CheckValue(d.edScaleFactor, "abc"));
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts[0], "Incorrect value");
}

TEST_F(ProjectionDialog, UnreadableTypedValueKeepsTheFocusAndEscRestores) {
    TQVX_ProjectionPropsDlgForm d(param_.get());
    Choose(d, 8, kWgs84Ellipsoid);
    d.show();
    // Focus moves between edits only in an active window, and the check under test hangs on
    // leaving an edit. Each processEvents call lets the pending focus events arrive before the
    // next step.
    QApplication::setActiveWindow(&d);
    d.edLat0->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(d.edLat0, "12");
    d.edL0->setFocus();  // leaving: the check rewrites the value
    QApplication::processEvents();
    // Keeps the text as the check rewrote it, since that is what Escape has to bring back.
    const QString good = d.edLat0->text();
    EXPECT_FALSE(good.isEmpty());
    EXPECT_TRUE(messages->texts.empty());
    d.edLat0->setFocus();
    QApplication::processEvents();
    d.edLat0->setText("abc");
    d.edL0->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(messages->texts.empty());
    EXPECT_EQ(messages->texts.back(), "Incorrect value");
    EXPECT_TRUE(d.edLat0->hasFocus());
    // Escape is used up by the edit to restore its value; a Qt dialog would otherwise close on it,
    // hence the visibility check that follows.
    QTest::keyClick(d.edLat0, Qt::Key_Escape);
    EXPECT_EQ(d.edLat0->text(), good);
    EXPECT_TRUE(d.isVisible());
}

TEST_F(ProjectionDialog, MissingDataBuildsNothing) {
    TQVX_ProjectionPropsDlgForm d(param_.get());
    int applied = 0;
    d.OnApply = [&](QObject*) { ++applied; };
    // kind 3 without a projection
    d.bOKClick();
    // a projection without its required longitude
    d.SetKind(2);
    // Four of the five edits that type 8 shows are filled below; edL0 stays empty.
    Choose(d, 8, kWgs84Ellipsoid);
    d.edLat0->setText("0");
    d.edScaleFactor->setText("1");
    d.edFalseEasting->setText("0");
    d.edFalseNorthing->setText("0");
    d.bOKClick();
    // Each refused press gives exactly one message, and neither may reach OnApply or leave a built
    // system behind.
    EXPECT_EQ(messages->texts, (std::vector<std::string>{"Insufficient CoordSys Data", "Insufficient CoordSys Data"}));
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(d.BuiltSystem(), nullptr);
}

TEST_F(ProjectionDialog, NamesAndGeoidsAreSafeInTheDefinition) {
    TQVX_ProjectionPropsDlgForm d(param_.get());
    d.SetKind(1);
    d.SetGeoidFile("my geoid & <model>.grd");
    Choose(d, 0, kWgs84Ellipsoid);
    d.edName->setText("A<B&C \"q\"");
    // Builds directly, without going through the OK button.
    d.BuildCoordSys();
    const UserProjectionDefinition& b = d.Built();
    ASSERT_FALSE(b.Definition.empty());
    // The id is the file name in capitals with spaces turned into underscores and &, <, > and the
    // dot dropped. The spaces on both sides of the & both survive, which gives the double
    // underscore.
    EXPECT_EQ(b.VerticalId, "CSV_MY_GEOID__MODELGRD");
    EXPECT_NE(b.Definition.find("<GEOID_ADAPTER forward=\"true\">"), std::string::npos);
    // The geoid adapter has to stand before the datum transformation in the definition.
    EXPECT_LT(b.Definition.find("<GEOID_ADAPTER"), b.Definition.find("<MDL_POSITION_VECTOR"));
    const std::string path = (dir_ / "definition.xml").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint reads it. An exit code of 0 means the XML is well formed despite the special
    // characters in the names.
    std::ofstream(path, std::ios::binary) << b.Definition;
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout " + path).c_str()), 0) << b.Definition;
}

TEST_F(ProjectionDialog, LoadParamsBuildsAndCloseRestoresTheShownState) {
    TQVX_ProjectionPropsDlgForm d(param_.get());
    d.SetKind(2);
    RProjectionParams p;
    p.Name = "Loaded TM";
    p.ProjTypeID = 8;
    p.EllipsoidID = kWgs84Ellipsoid;
    p.Lat0 = "0";
    p.L0 = "9";
    p.ScaleFactor = "0.9996";
    p.FalseEasting = "500000";
    p.FalseNorthing = "0";
    // Builds the system at once, with no press of OK.
    d.LoadParams(p);
    ASSERT_TRUE(d.BuiltSystem());
    EXPECT_EQ(d.Built().TargetId, "CSP_Loaded TM");
    d.show();
    QApplication::processEvents();
    d.edName->setText("changed");
    d.cbProjection->setCurrentIndex(d.cbProjection->findData(10));
    d.bCancelClick();
    EXPECT_FALSE(d.isVisible());
    // Cancel undoes both edits made after the dialog was shown: type 10 goes back to 8 and the
    // name to the loaded one.
    EXPECT_EQ(d.ProjectionTypeID(), 8);
    EXPECT_EQ(d.edName->text(), "Loaded TM");
    Shot(d, "projection_parameters_dialog.png", QSize(560, 520));
}

}  // namespace
