// The raster registration window: a picture registered to the ground by
// hand. The picture becomes a raster layer of the main map; the user adds
// control points by clicking a ground position on the map and then the
// matching pixel, edits them in a grid, and saves a MapInfo raster TAB or an
// OziExplorer MAP. Too few points are helped by provisional ones (the
// picture's corners, or one point and the map scale, north up).
#pragma once

#include "MLangForm.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTableWidget;
class QTableWidgetItem;
class QToolBar;
class QToolButton;

namespace qvx {

class TQVX_MapFreeForm;
class TQVX_MarkerPoint;
class TQVX_TabFileManager;
class TQVX_YQVCoordSys;

class TQVX_RasterZavaMapFreeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_RasterZavaMapFreeForm(TQVX_MapFreeForm& map, QWidget* owner = nullptr);
    ~TQVX_RasterZavaMapFreeForm() override;

    // The open window, or none: raster layers draw their control points
    // while it is open.
    static TQVX_RasterZavaMapFreeForm* Current();

    // Outside choices; tests set doubles. The picture file, the save file
    // (with the chosen filter: 0 TAB, 1 MAP), a yes/no question, a message.
    std::function<std::string()> SelectPicture;
    std::function<std::string(const std::string& start, int& filter)> SelectSaveFile;
    std::function<bool(const std::string& question)> Confirm;
    std::function<void(const std::string& text)> ShowMessage;
    // After the layer list changed (the layer tree rebuilds).
    std::function<void()> LayersChanged;
    // The map's readout system; WGS 84 degrees when it gives none.
    std::function<TQVX_YQVCoordSys*()> ReadoutCoordSys;

    bool OpenPicture();
    void StartRegistration(const std::string& picture);
    void BindLayer(TQVX_TabFileManager* layer);
    TQVX_TabFileManager* RasterLayer() const { return layer_; }

    void tbNewClick();
    void tbDeleteClick();
    void tbClearClick();
    void tbGetCoordMapClick();
    void tbGetCoordRastClick();
    void tbShowClick();
    void tbRefreshClick();
    void tbSaveClick();
    void OnRasterClick(int x, int y, Qt::MouseButton button);
    void OnRasterTrack(int x, int y);

    // One grid row a control point.
    struct Row {
        std::string Name;
        bool HasXYZ = false;
        double X = 0, Y = 0, Z = 0;  // WGS 84 earth-centred metres
        bool HasPX = false, HasPY = false;
        double PX = 0, PY = 0;
        // The two entered values in the readout system's internal units
        // (radians or metres); NaN when not entered.
        double VX = std::numeric_limits<double>::quiet_NaN(), VY = std::numeric_limits<double>::quiet_NaN();
        TQVX_MarkerPoint* Point = nullptr;
        double Error = 0;
    };
    const std::vector<Row>& Rows() const { return rows_; }
    int CurrentRow() const;
    void SetCurrentRow(int row);
    // Enters a cell's text as the user would; false ("Incorrect value") when
    // it does not convert. Columns: 0 Name, 1 EX, 2 EY, 3 PX, 4 PY.
    bool SetCellText(int row, int column, const std::string& text);
    std::string CellText(int row, int column) const;

    QToolBar *tbrEdit, *tbrNavigation, *tbrTools, *tbrScale;
    QToolButton *tbNew, *tbDelete, *tbClear, *tbGetCoordMap, *tbGetCoordRast, *tbShow, *tbRefresh, *tbSave;
    QLabel* lbScale;
    QComboBox* cbScale;
    QTableWidget* dbgLeft;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The readout system; null when not even WGS 84 can be built (no
    // coordinate library): plain WGS 84 degrees then.
    TQVX_YQVCoordSys* Readout() const;
    void RefreshGrid();
    void AppendRow(const std::string& name);
    void RecomputeDisplay(int row);
    void ComputeErrors();
    void PlaceCornersFromMap();
    void PlaceScalePoint(double scale);
    void ShowScale();
    void FollowSinglePoint();
    void ApplyTool();
    void Redraw();
    void Message(const std::string& text);

    TQVX_MapFreeForm& map_;
    TQVX_TabFileManager* layer_ = nullptr;
    std::vector<Row> rows_;
    int pickMode_ = 0;
    bool newPoint_ = false;
    bool filling_ = false;
    mutable std::unique_ptr<TQVX_YQVCoordSys> wgs84_;
    mutable bool wgs84Tried_ = false;
    uint16_t previousTool_;
};

}  // namespace qvx
