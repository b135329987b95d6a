// Camera events of aerial surveys: the instant each picture was taken, as
// the receiver logged it, under one event header per imported file that
// names the aircraft and its camera; the aircraft and camera records of the
// parameter database; and the readers of ASCOT and XA event files, which
// store what they read through these classes. Offsets in metres, times as
// GPS time values, attitude in degrees.
#pragma once

#include "core/FileIO.h"
#include "gnss/TimeScales.h"
#include "project/Feature.h"
#include "project/MarkerPoint.h"

#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_Camera {
public:
    explicit TQVX_Camera(TXNV_Database* database) : Database(database) {}
    void ClearMarkers() { Markers.clear(); }
    void Load(int32_t cameraID);
    // A new camera gets the largest stored id + 2.
    void Save();
    double GetScale();
    double ComputeScale();

    TXNV_Database* Database;
    // Screen x and y of each marker in Column and Row.
    std::vector<std::unique_ptr<TQVX_MarkerPoint>> Markers;
    void AddMarker(int32_t screenX, int32_t screenY, double rasterX, double rasterY);
    double Scale = 0;
    int32_t CameraID = 0;
    std::string CameraType;
    double FocalDistance = 0, DistanceToFilm = 0, DelayInterval = 0;
};

class TQVX_Airplane {
public:
    explicit TQVX_Airplane(TXNV_Database* database) : Database(database), Camera(std::make_unique<TQVX_Camera>(database)) {}
    void Load(int32_t airplaneID);
    void Save();
    void AppendDescription(std::string& text) const;

    TXNV_Database* Database;
    std::unique_ptr<TQVX_Camera> Camera;
    int32_t AirplaneID = 0;
    std::string AirplaneName;
    double XOffset = 0, YOffset = 0, ZOffset = 0;
    bool GyroMount = false;
};

class TQVX_Event : public TQVX_Point {
public:
    explicit TQVX_Event(TXNV_Database* database);
    std::string GetName() const override { return EventName; }
    // Reads the current row and moves on.
    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override;
    void Write() override;
    void Insert(TXNV_Recordset& rs) override;
    std::string GetColumnText(int kind) const;
    // The processed position as an object of the GIS tables, named after its solution.
    void CopyToGISLayer(TGISTarget& target) override;
    QImage GetImage() const override { return ShowIcon ? MenuImage(69) : QImage(); }
    void ExportToShapeExporter(TQVX_ShapePointExporter& e) override { ExportPointToShape(e, *this, EventID, EventName); }
    void ExportToDXF(TQVX_DxfExporter& e) override { ExportPointToDXF(e, *this, EventID, LayerName(), EventName); }
    void ExportToText(TQVX_GisTextExporter& e) override { ExportPointToText(e, *this, EventID, EventName); }

    int32_t EventID = 0, FileID = 0;
    double EventTime = 0;
    gnss::models::GpsTime GPSTime = 0;
    std::string EventName;
    double Drift = 0, Pitch = 0, Roll = 0;
    double RMS = 0;
    bool Fixed = false;
    bool ShowIcon = true;
};

class TQVX_EventsHeader : public TQVX_Feature {
public:
    TQVX_EventsHeader(TXNV_Database* database, TXNV_Database* paramDatabase);
    std::string GetName() const override { return {}; }
    void LoadFields(TXNV_Recordset& rs) override { LoadFromRecordset(rs, false); }
    void SaveFields(TXNV_Recordset& rs) override;
    // Reads the header of the current row; with events, every following row
    // of the same FileID as one event (the first row included).
    void LoadFromRecordset(TXNV_Recordset& rs, bool withEvents);
    void Reload();
    void Write() override;
    void Insert(TXNV_Recordset& rs) override;
    void UpdateRow();

    int32_t FileID = -1;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0;
    std::string FileName;
    std::unique_ptr<TQVX_Airplane> Airplane;
    double Xoffset = 0, Yoffset = 0, Zoffset = 0, DelayInterval = 0, FocalDistance = 0, DistanceToFilm = 0;
    bool GyroMount = false;
    std::string RastersPath;
    std::vector<std::unique_ptr<TQVX_Event>> Events;

private:
    void WriteColumns(TXNV_Recordset& rs, bool withFileID);
};

// The XA event file reader (name, day of the GPS week, time of day); the
// file's own RinexFiles row gives the week.
class TQVX_XA_Events_reader : public TQVX_TextFileReader {
public:
    TQVX_XA_Events_reader(const std::string& fileName, TXNV_Database* paramDatabase, TXNV_Database* projectDatabase);
    // Raises ExceptionQVX "Invalid file format" (nothing deleted) when the
    // file is not of this layout.
    void Import() override;

    int FileID = 0;
    gnss::models::GpsTime DayBase = 0;
    // Lines that were not events, in file order (each also logged).
    std::vector<std::string> SkippedLines;
    gnss::models::GpsTime TimeBase = 0;

protected:
    virtual bool ReadHeader();
    virtual void ReadEvents();
    void SkipLine(const std::string& line);
    void AddEvent(gnss::models::GpsTime t, double eventTime, const std::string& name, double drift, double pitch, double roll);
    gnss::models::GpsTime lastEventTime_ = 0;
    double lastEventSeconds_ = 0;
    bool any_ = false;

private:
    gnss::models::GpsTime weekStart_ = 0;
    int firstDay_ = 0;
    std::unique_ptr<TXNV_Recordset> events_;
    std::unique_ptr<TQVX_Event> event_;
};

class TQVX_ASCOT_Events_reader : public TQVX_XA_Events_reader {
public:
    using TQVX_XA_Events_reader::TQVX_XA_Events_reader;

protected:
    bool ReadHeader() override;
    void ReadEvents() override;
};

}  // namespace qvx
