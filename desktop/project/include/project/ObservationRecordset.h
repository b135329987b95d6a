// A record set: one continuous span of observations of one imported file,
// the unit that the project pairs into vectors, attaches to sites and
// processes. Its mean position (ECEF metres, reduced to the ground mark by
// the antenna height) and spread come from the epoch positions of table
// Epochs; its track is the map's trajectory of those positions.
#pragma once

#include "gnss/Antenna.h"
#include "gnss/FileHeader.h"
#include "gnss/TimeScales.h"
#include "project/Line.h"

#include <array>
#include <bitset>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_Site;
class TQVX_Vector;

// Names and pictures of record and vector types 0 static, 1 kinematic, 2 stop and go, 7 unknown.
std::string SolutionTypeName(int type);
int SolutionTypeImage(int type, bool antennaUnknown);

class TQVX_Recordset : public TQVX_Line {
public:
    TQVX_Recordset(TXNV_Database* database, TXNV_Database* paramDatabase);

    void LoadByID(int32_t recID);
    // Reads the current row and moves on; nothing from an empty recordset.
    void ReadFields(TXNV_Recordset& rs);
    void LoadFields(TXNV_Recordset& rs) override { ReadFields(rs); }
    void SaveFields(TXNV_Recordset& rs) override;
    std::string GetName() const override { return Name; }
    int IsKinematic() const override { return 1; }
    void RebuildSatellites() override;
    void RebuildSatelliteSummary() override;
    gnss::models::GpsTime SatelliteStep() const;
    double AntennaHeight() const { return Antenna->VerticalHeight(); }
    int32_t EpochCount() const;
    TQVX_Site* GetSite();
    std::string SiteLetter();
    void SetRecType(uint8_t type);
    void ComputeMeanPosition();
    void LoadTrack();
    void SetTrackLoaded(bool flag);
    // Its mean position, or a track vertex of one, whether the track is loaded or not.
    bool HasMapPosition() const override { return HasPosition(X, Y, Z) || GetBounds().Valid; }
    // The track as one polyline of the GIS object tables; nothing without usable epochs.
    void CopyToGISLayer(TGISTarget& target) override;
    // The track as a multipoint.
    void ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps&) override { ExportTrackMITAB(layer); }
    bool ExportShape(shape::ShapeWriter& shp, shape::TableWriter&, int) override { return ExportTrackShape(shp); }
    // The satellites seen over the span: systems, numbers and per-satellite flags
    // (0x08/0x04 broadcast ephemeris and health, 0x02 seen above the horizon).
    struct SatellitesInView {
        uint16_t Systems = 0;
        std::bitset<256> Numbers;
        std::array<uint8_t, 256> Flags{};
    };
    SatellitesInView LoadSatellitesInView(TQVX_SatNavigation* navigation = nullptr) const;
    // Every satellite the record set's epochs observe, whether the navigation
    // gave it a direction or not (SBAS without messages, a system of no
    // ephemeris): systems and numbers; the flags as LoadSatellitesInView's.
    SatellitesInView LoadObservedSatellites(TQVX_SatNavigation* navigation = nullptr) const;
    int GetImageIndex() const { return SolutionTypeImage(RecType, Antenna->TypeNotFound); }
    // Rebuilds the occupations of a span that became stop and go (see Occupation.cpp).
    void MakeStopOccupations();

    TXNV_Database* ParamDatabase = nullptr;
    int32_t FileID = 0;
    std::string Name;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0, TimeInterval = 0;
    uint8_t RecType = 0, PreviousRecType = 7;
    bool IsMovingBase = false;
    double RMS = 0, X = 0, Y = 0, Z = 0;
    uint8_t SolutionType = 0, PositionType = 0;
    int32_t EpochTotal = 0, UsedEpochCount = 0;
    std::string Comment;
    bool OFile = false, UseReceiverCoord = false;
    gnss::models::GpsTime GPSTimeChk = 0;
    int32_t MinNumSat = 0;
    int32_t SiteID = 0;
    TQVX_Site* Site = nullptr;
    std::unique_ptr<TQVX_FileHeader> FileHeader;
    std::unique_ptr<TQVX_Antenna> Antenna;
    std::vector<TQVX_Vector*> Vectors;
    bool TrackLoaded = false;
};

// The antenna columns shared by tables Recordset and Stops; the type is
// looked up in the catalogue when a parameter database is given.
void ReadAntennaColumns(TXNV_Recordset& rs, TQVX_Antenna& antenna, TXNV_Database* paramDatabase);
void WriteAntennaColumns(TXNV_Recordset& rs, const TQVX_Antenna& antenna);

// The project's MaxRMS (5 m, the template's value, without open properties).
double ProjectMaxRMS();

struct RRecordsetRow {
    int32_t RecID = 0, FileID = 0;
    std::string Name, Comment;
    bool EntireFile = false;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0, TimeInterval = 0;
    int32_t RecType = 0;
    double Rms = 0;
    double XYZ[3] = {0, 0, 0};
    int32_t SiteID = 0;
    double StartDate = 0;
};

// All rows of Recordset in time order, for views and reports.
class TQVX_Recordsets : public TQVX_Object {
public:
    using TQVX_Object::TQVX_Object;
    void Init() override;
    bool Read() override;
    void Write() override {}
    std::vector<RRecordsetRow> Rows;
};

class TQVX_ObjectList;

// The moving record sets positioned alone (kinematic PPP) with their tracks,
// a list of its own for the GIS exports ("<project>_PPPTrack"): the
// record sets have no table of their own to export.
std::unique_ptr<TQVX_ObjectList> SingleReceiverTracks(TXNV_Database& db, TXNV_Database* paramDatabase);

}  // namespace qvx
