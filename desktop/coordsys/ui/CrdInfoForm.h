// "Coordinates clipboard": the points picked on the map with "Get
// coordinates", each listed as a numbered line in the map's coordinate
// system and drawn as a point of a temporary layer, which can be cleared or
// saved as a new layer of the project.
#pragma once

#include "MLangForm.h"

#include <functional>
#include <memory>
#include <string>

class QAction;
class QPlainTextEdit;

namespace qvx {

class TQMV_DinLayers;
class TQVX_ObjectListNew;
class TQVX_YQVCoordSys;
class TXNV_Database;

class TfrmCrdInfo : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    // What the window needs of the main window and its map.
    struct Link {
        // The system the map shows coordinates in; null: picks are ignored.
        std::function<const TQVX_YQVCoordSys*()> MapCoordSys;
        std::function<TXNV_Database*()> ProjectDatabase;
        // The project's group of dynamic layers, made when missing.
        std::function<TQMV_DinLayers*()> DinLayers;
        std::function<void()> Redraw;
        std::function<void()> RefreshLayerTree;
        // The window was closed: the main window releases its tool.
        std::function<void()> Closed;
    };
    static Link& MapLink();

    explicit TfrmCrdInfo(QWidget* owner = nullptr);
    ~TfrmCrdInfo() override;

    // Made on the first call; shown each time.
    static TfrmCrdInfo* ShowCoordinatesClipboard(QWidget* owner = nullptr);
    static TfrmCrdInfo* Instance();

    // A pick in WGS 84 degrees; raises "Can't convert coordinates" when the
    // map system cannot take it (nothing is added then).
    void AddPoint(double longitude, double latitude);
    void ClearPoints();
    // The layer's name is the first free "Layer<n>"; it becomes a project layer.
    void SaveToNewLayer();
    TQVX_ObjectListNew* TemporaryLayer() const { return layer_.get(); }
    // "Layer" followed by the smallest number from 0 that no layer has.
    static std::string NewLayerName(const TQMV_DinLayers* group);

    QPlainTextEdit* TntMemo1;
    QAction* TntToolButton1;
    QAction* tbSavePoint;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void EnsureLayer();
    std::unique_ptr<TQVX_ObjectListNew> layer_;
};

}  // namespace qvx
