// Stops (a receiver's stay inside a record set, with its name, span,
// antenna and accuracy) and positions (a point with a time span and a
// receiver). A stand-alone stop computes its mean position, reduced to the
// ground mark, and the navigation spread of the epochs in its span (metres).
#pragma once

#include "gnss/Antenna.h"
#include "gnss/TimeScales.h"
#include "project/Feature.h"

#include <memory>
#include <string>

namespace qvx {

class TQVX_SNG_Solution;

std::string StopTypeName(int type);
int StopTypeImageIndex(int type);
QImage StopTypeImage(int type);

class TQVX_Position : public TQVX_Point {
public:
    explicit TQVX_Position(TXNV_Database* database) : TQVX_Point(database) { Kind = okPosition; }
    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override;
    std::string GetName() const override;
    std::string GetText(int kind) const override;
    QImage GetImage() const override { return MenuImage(80); }
    void CopyToGISLayer(TGISTarget& target) override;
    void ExportToShapeExporter(TQVX_ShapePointExporter& e) override { ExportPointToShape(e, *this, ID, PositionName); }
    void ExportToDXF(TQVX_DxfExporter& e) override { ExportPointToDXF(e, *this, ID, LayerName(), PositionName); }
    void ExportToText(TQVX_GisTextExporter& e) override { ExportPointToText(e, *this, ID, PositionName); }

    int32_t ReceiverID = 0;
    std::string ReceiverAlias, PositionName;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0;
};

class TQVX_Stop : public TQVX_Point {
public:
    TQVX_Stop(TXNV_Database* database, TXNV_Database* paramDatabase);
    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override;
    std::string GetName() const override { return StopName; }
    std::string GetText(int kind) const override;
    // Coordinates by snap type: own, the solution's, the node's.
    double GetX() const override { return Coordinate(0); }
    double GetY() const override { return Coordinate(1); }
    double GetZ() const override { return Coordinate(2); }
    QImage GetImage() const override { return StopTypeImage(SnapType); }
    void UpdatePosition() override;
    double StopAccuracy() const;
    void CopyToGISLayer(TGISTarget& target) override;
    void ExportToShapeExporter(TQVX_ShapePointExporter& e) override { ExportPointToShape(e, *this, ID, StopName); }
    void ExportToDXF(TQVX_DxfExporter& e) override { ExportPointToDXF(e, *this, ID, LayerName(), StopName); }
    void ExportToText(TQVX_GisTextExporter& e) override { ExportPointToText(e, *this, ID, StopName); }

    TQVX_SNG_Solution* Solution = nullptr;
    std::unique_ptr<TQVX_Antenna> Antenna;
    TXNV_Database* ParamDatabase = nullptr;
    std::string StopName;
    int32_t StopRecID = 0;
    double StopRMS = 0, NavRMS = 0;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0;

private:
    double Coordinate(int axis) const;
};

}  // namespace qvx
