// The point list of a mission plan: points typed, clicked on the world map,
// taken from a city of the built-in table or from the project's reference
// points and sites; the plan takes them, and stores them, on OK only. The
// city chooser offers the table by country.
#pragma once

#include "MLangForm.h"
#include "MissionForms.h"
#include "calculator/MissionPlan.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class QPushButton;

namespace qvx {

class TMP_MainForm;
class TQVX_CoordinatesForm;

// A world picture georeferenced by the control points of a MapInfo TAB
// file: pixels and longitude/latitude linear in each other.
class TMP_WorldMap {
public:
    // False when the file has fewer than two usable control points.
    bool LoadTab(const std::string& tabFile);
    void PixelToLatLon(double x, double y, double& lat, double& lon) const;
    void LatLonToPixel(double lat, double lon, double& x, double& y) const;
    // The picture named by the TAB file scaled to the size; the default
    // projection stays for that size.
    QImage Render(int width, int height);
    std::string ImageFile;
    int Width = 648, Height = 355;

private:
    // lon = a0 + a1 x, lat = b0 + b1 y over a picture of Width x Height.
    double a0_ = -180, a1_ = 360.0 / 648, b0_ = 90, b1_ = -180.0 / 355;
};

class TMP_PointFreeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TMP_PointFreeForm(TQVX_MissionPoints& plan, TMP_MainForm& main, TQVX_MissionPoint* selected, QWidget* parent = nullptr);
    ~TMP_PointFreeForm() override;

    void FillSourceTree();
    void FillPointTree();
    void UpdateButtons();
    void DestTreeClick();
    void tbInsertPointClick();
    void tbReplacePointClick();
    void tbDeletePointClick();
    void tbFromProjectClick();
    void bbCitiesClick();
    void BBOKPointsClick();
    void MapClick(int x, int y);
    void MapMove(int x, int y);
    // The point of a tree node, or nullptr.
    TQVX_MissionPoint* PointOf(QTreeWidgetItem* item) const;
    void SelectPoint(const TQVX_MissionPoint* point);

    TQVX_MissionPoints Work;
    QTreeWidget *SourceTree, *DestTree;
    QToolButton *tbFromProject, *tbInsertPoint, *tbReplacePoint, *tbDeletePoint;
    QLineEdit* edPointName;
    TQVX_CoordinatesForm* Coordinates;
    QPushButton *bbOKPoints, *bbCancelPoints, *bbCities;
    QWidget* Map1;
    QLabel *lbX, *lbY;
    TMP_WorldMap World;
    QImage MapPicture;
    // Places of the project; the main window fills them.
    std::vector<TMP_ProjectPlace> Places;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool CheckedName(std::string& name) const;
    void AddPoint(const std::string& name, double lat, double lon, double alt);
    TQVX_MissionPoints& plan_;
    TMP_MainForm& main_;
};

// The built-in city table: by country, entries "Name=lat,lon" in whole arc
// minutes (south and west negative), in the country box's order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& CityTable();

class TMP_CityForm : public QDialog {
    Q_OBJECT
public:
    explicit TMP_CityForm(QWidget* parent = nullptr);
    void SelectCountry(int index);
    void SelectCity(int index);
    // False (a warning shown, values kept) for a malformed entry.
    bool ParseCity(const std::string& entry);

    QComboBox *cbCountry, *cbCity;
    QLabel *stTName, *stTLat, *stTLon;
    std::vector<std::string> Entries;
    std::string CityName;
    double Latitude = 0, Longitude = 0;
};

}  // namespace qvx
