#include "CoordinatesForm.h"

#include "LegacyWindowsTestSupport.h"
#include "LegacyRows.h"

#include "coordsys/legacy/LegacyDisplay.h"
#include "coordsys/legacy/LegacyTables.h"
#include "core/GeoRoutines.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <cstdio>
#include <sstream>

using namespace qvx;

namespace {

class LegacyEntry : public test::LegacyWindowsFixture {
protected:
    // Easting and northing of a WGS 84 point by cs2cs with a system's PROJ.4 text.
    static bool Cs2cs(const std::string& target, double lat, double lon, double h, double& e, double& n) {
        const std::string cmd = "echo '" + std::to_string(lon) + " " + std::to_string(lat) + " " + std::to_string(h) +
                                "' | /usr/bin/cs2cs -f %.6f +proj=latlong +datum=WGS84 +to " + target;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return false;
        char buf[256] = {};
        const bool read = fgets(buf, sizeof buf, p) != nullptr;
        pclose(p);
        std::istringstream in(buf);
        return read && static_cast<bool>(in >> e >> n);
    }
    static double Number(const QLineEdit* e) { return e->text().toDouble(); }
};

TEST_F(LegacyEntry, SouthernLatitudeShowsItsSizeWithSAndCommitsNegated) {
    TQVX_CoordinatesForm f(param_.get());
    f.SetEditable(true);
    f.SetBLH(-33.5, -70.25, 512.5);
    ASSERT_EQ(f.TabKind(), TQVX_CoordinatesForm::kBLH);
    EXPECT_TRUE(f.rbS->isChecked());
    EXPECT_TRUE(f.rbW->isChecked());
    EXPECT_EQ(f.edLatDegree->value(), 33);
    EXPECT_EQ(f.edLatMin->value(), 30);
    EXPECT_NEAR(f.edLatSec->value(), 0, 1e-6);
    EXPECT_EQ(f.edLongDegree->value(), 70);
    EXPECT_EQ(f.edLongMin->value(), 15);
    EXPECT_EQ(f.edHeight->text(), "512.5000");
    // The user moves the latitude by one minute: committed negative again.
    f.edLatMin->setValue(31);
    EXPECT_TRUE(f.Changed());
    double lat = 0, lon = 0, h = 0;
    f.GetBLH(lat, lon, h);
    EXPECT_NEAR(lat, -(33 + 31 / 60.0), 1e-9);
    EXPECT_NEAR(lon, -70.25, 1e-9);
    EXPECT_NEAR(h, 512.5, 1e-4);
    Shot(f, "legacy_coordinates_blh.png", QSize(460, 300));
}

TEST_F(LegacyEntry, SwitchingTabsWithoutEditsCommitsNothing) {
    TQVX_CoordinatesForm f(param_.get());
    f.SetEditable(true);
    // echo "9.5 48.25 321" | cct -d 6 +proj=cart +ellps=WGS84
    f.SetXYZ(4196874.996718, 702316.011939, 4735671.304945);
    const Vec3 before = f.GetXYZ();
    for (int tab : {0, 1, 2, 1, 0}) f.pcCoordinates->setCurrentIndex(tab);
    const Vec3 after = f.GetXYZ();
    EXPECT_EQ(after, before);  // bit for bit: no round trip through the edits
    f.pcCoordinates->setCurrentIndex(TQVX_CoordinatesForm::kXYZ);
    EXPECT_EQ(f.edX->text(), "4196874.9967");
    // An edit that changes is committed when the tab is left.
    f.edZ->setText("4735672.3049");
    emit f.edZ->textEdited(f.edZ->text());
    f.pcCoordinates->setCurrentIndex(TQVX_CoordinatesForm::kBLH);
    EXPECT_NEAR(f.GetXYZ()[2], 4735672.3049, 1e-6);
}

TEST_F(LegacyEntry, GridPointOfATransverseMercatorRowMatchesCs2cs) {
    // A user row on the PZ-90 datum (shift, rotation and scale) besides the built-in WGS 84 one.
    legacyrows::AddUserProjectedCoordSys(*param_, 10000, 99, "TM 39 (PZ90)", 8, 1012, 7, {39, 0, 1, 7500000, 0});
    for (int id : {383, 10000}) {
        TQVX_CoordinatesForm f(param_.get());
        f.SelectCoordSys(id);
        ASSERT_EQ(f.TabKind(), TQVX_CoordinatesForm::kGrid) << id;
        EXPECT_EQ(f.cbZone->currentData().toInt(), id);
        std::string proj4 = f.GetCoordSys().Proj4Text();
        ASSERT_FALSE(proj4.empty());
        // The row's text names no datum shift: PZ-90's goes to PROJ as a
        // position-vector +towgs84 (the table keeps coordinate-frame rotations).
        if (id == 10000) proj4 += " +towgs84=-1.08,-0.27,-0.9,0,0,0.16,-0.12";
        for (const auto& [lat, lon] : {std::pair{55.75, 37.6}, std::pair{-12.5, 40.25}}) {
            f.SetBLH(lat, lon, 150);
            double e = 0, n = 0;
            ASSERT_TRUE(Cs2cs(proj4, lat, lon, 150, e, n)) << proj4;
            EXPECT_NEAR(Number(f.edEasting), e, 1e-3) << id << " " << proj4;
            EXPECT_NEAR(Number(f.edNorthing), n, 1e-3) << id << " " << proj4;
        }
        // Typed grid coordinates come back as the same point.
        f.SetEditable(true);
        f.SetBLH(55.75, 37.6, 150);
        const double e = Number(f.edEasting), n = Number(f.edNorthing);
        f.edEasting->setText(QString::number(e + 10, 'f', 4));
        emit f.edEasting->textEdited(f.edEasting->text());
        f.pcCoordinates->setCurrentIndex(TQVX_CoordinatesForm::kBLH);
        f.pcCoordinates->setCurrentIndex(TQVX_CoordinatesForm::kGrid);
        EXPECT_NEAR(Number(f.edEasting), e + 10, 1e-3);
        EXPECT_NEAR(Number(f.edNorthing), n, 1e-3);
        if (id == 10000) Shot(f, "legacy_coordinates_grid.png", QSize(460, 300));
    }
}

// List mode: list boxes over the same items stand in the drop-down lists'
// places; a choice in a list box acts as the same choice in its list.
TEST_F(LegacyEntry, ListModeShowsListBoxesThatChooseAsTheListsDo) {
    TQVX_CoordinatesForm dropDown(param_.get());
    EXPECT_FALSE(dropDown.ListMode());
    EXPECT_EQ(dropDown.lbxDatum, nullptr);
    TQVX_CoordinatesForm f(param_.get(), nullptr, false, true);
    f.resize(460, 360);
    f.show();
    ASSERT_TRUE(f.lbxDatum && f.lbxSystem && f.lbxZone && f.lbxNEZone && f.lbxLocalDatum);
    EXPECT_TRUE(f.cbDatum->isHidden());
    EXPECT_TRUE(f.cbZone->isHidden());
    EXPECT_EQ(f.lbxDatum->model()->rowCount(), f.cbDatum->count());
    // The grid point of system 383 chosen through the zone list box.
    f.SelectCoordSys(383);
    ASSERT_EQ(f.TabKind(), TQVX_CoordinatesForm::kGrid);
    EXPECT_EQ(f.lbxZone->currentIndex().row(), f.cbZone->currentIndex());
    f.pcCoordinates->setCurrentIndex(TQVX_CoordinatesForm::kBLH);
    EXPECT_TRUE(f.lbxDatum->isVisibleTo(&f));
    const int other = f.cbDatum->currentIndex() == 0 ? 1 : 0;
    ASSERT_GT(f.cbDatum->count(), 1);
    int datumChanged = 0;
    f.OnDatumChanged = [&] { ++datumChanged; };
    f.lbxDatum->setCurrentIndex(f.lbxDatum->model()->index(other, 0));
    EXPECT_EQ(f.cbDatum->currentIndex(), other);
    EXPECT_EQ(datumChanged, 1);
    Shot(f, "legacy_coordinates_list_mode.png", QSize(460, 360));
}

TEST_F(LegacyEntry, EditColourOfTheButtonFaceDisablesTheEdits) {
    TQVX_CoordinatesForm f(param_.get());
    f.SetEditColor(f.palette().color(QPalette::Button));
    EXPECT_FALSE(f.edHeight->isEnabled());
    EXPECT_FALSE(f.rbN->isEnabled());
    f.SetEditColor(f.palette().color(QPalette::Base));
    EXPECT_TRUE(f.edHeight->isEnabled());
    EXPECT_FALSE(f.edHeight->isReadOnly());
}

}  // namespace

namespace {

// On the project database the frame's X, Y, Z are the project's user datum;
// latitude, longitude and height stay those of the program datum.
TEST_F(LegacyEntry, ProjectFrameWorksInTheUserDatum) {
    constexpr int kUserDatum = 5004;
    TQVX_Datum user(param_.get());
    ASSERT_TRUE(user.Load(kUserDatum, "Datum"));
    ASSERT_NE(user.Shift[0], 0);
    TQVX_ProjectProperties props(project_.get(), param_.get());
    props.LegacyDisplay = std::make_unique<TQVX_LegacyDisplaySystem>(param_.get(), 118, kUserDatum);
    TQVX_ProjectProperties* previous = ProjectContext().Properties;
    ProjectContext().Properties = &props;

    // echo "9.5 48.25 321" | cct -d 6 +proj=cart +ellps=WGS84, taken as a point of the user datum.
    const Vec3 p{4196874.996718, 702316.011939, 4735671.304945};
    const Vec3 w = user.ToWGS84(p);
    double lat0, lon0, h0;
    XYZToBLH(w[0], w[1], w[2], nullptr, lat0, lon0, h0);
    {
        TQVX_CoordinatesForm f(project_.get());
        ASSERT_TRUE(f.ProjectMode());
        f.SetXYZ(p[0], p[1], p[2]);
        const Vec3 back = f.GetXYZ();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[static_cast<size_t>(k)], p[static_cast<size_t>(k)], 1e-6);
        double lat, lon, h;
        f.GetBLH(lat, lon, h);
        EXPECT_NEAR(lat, lat0, 1e-9);
        EXPECT_NEAR(lon, lon0, 1e-9);
        EXPECT_NEAR(h, h0, 1e-4);
        // A program-datum position given back comes out the same.
        f.SetBLH(lat, lon, h);
        const Vec3 again = f.GetXYZ();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(again[static_cast<size_t>(k)], p[static_cast<size_t>(k)], 1e-4);
    }
    {
        // On the parameter database nothing is converted.
        TQVX_CoordinatesForm f(param_.get());
        EXPECT_FALSE(f.ProjectMode());
        f.SetXYZ(p[0], p[1], p[2]);
        double lat, lon, h;
        f.GetBLH(lat, lon, h);
        EXPECT_NEAR(lat, 48.25, 1e-9);
    }
    ProjectContext().Properties = previous;
}

}  // namespace
