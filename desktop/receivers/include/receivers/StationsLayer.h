// The reference stations of one site system as a map layer: the stations
// of a wide frame around the map's view read from Sites and SiteCrd, their
// selection and the days offered for downloads, the system's information
// pages, and the automatic download of reference observations for a record
// set ("Load internet data").
#pragma once

#include "gnss/TimeScales.h"
#include "project/ObjectList.h"
#include "receivers/RinexFtp.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ESLayer;
class TXNV_Database;

// One reference station; never written to the project.
class TQVX_ExtStation : public TQVX_Point {
public:
    explicit TQVX_ExtStation(TQVX_ESLayer* layer);
    std::string GetName() const override { return StationName; }
    // Site, X, Y, Z, ID, SysId, Lat, Lon, Height of the current row; moves on.
    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset&) override {}
    void Write() override {}
    // Menu image 102 + the system number (1 for numbers above 2).
    QImage GetImage() const override;

    int32_t StationID = 0;
    int SysID = 0;
    double Lat = 0, Lon = 0, Height = 0;
    std::string StationName;
    TQVX_ESLayer* Owner;
};

// An information page of a system's stations: its caption and link template.
struct RSiteInfoPage {
    std::string Caption, Link;
};

class TQVX_ESLayer : public TQVX_ObjectList {
public:
    static constexpr uint8_t kMapLayerKind = 2;
    // Asks for the system's station list (the processing manager's
    // LoadGnssStations with the layer's login); the layer installs none itself.
    using StationListLoader = std::function<void(int sysId, const std::string& user, const std::string& password)>;

    // The layer of a system; its station list is fetched through load when
    // the parameter database has no station of the system.
    TQVX_ESLayer(TXNV_Database& param, int sysId, std::string user = {}, std::string password = {}, StationListLoader load = {});
    ~TQVX_ESLayer() override;

    // "GNSS Stations(<system>)".
    std::string Caption() const;
    void EnsureStations();
    void LoadSiteInfo();
    // The system's stations deleted and fetched again.
    void Reload();
    void AddDay(int day);
    // The stations of the widened frame around a view (west, south, east,
    // north in degrees); the frame becomes LoadedExtent.
    void LoadInView(RGeoRect view);
    // Selected filled again from the stations' selection flags; its size.
    size_t CollectSelected();
    // Every station unselected; Selected and Days emptied.
    void ClearStationSelection();
    TQVX_ExtStation* Station(int index) const { return static_cast<TQVX_ExtStation*>(Items(index)); }
    // The information pages of the layer's system (none when it has none).
    const std::vector<RSiteInfoPage>& Pages() const;

    TXNV_Database& Param;
    int SysID;
    std::string SysName, User, Password;
    // Per system number, the pages by information number.
    std::vector<std::vector<RSiteInfoPage>> SiteInfo;
    std::set<int32_t> Selected;
    std::set<int> Days;
    RGeoRect LoadedExtent;
    bool LoadedValid = false;
    // The program's longitude setting "0/360".
    bool Long360 = false;

private:
    StationListLoader load_;
};

// The image of a site system in the program's 16-pixel menu images.
int SiteSystemImageIndex(int sysId);

// The site systems the layer tree offers (not hidden), by name: SysID and SysName.
std::vector<std::pair<int, std::string>> ShownSiteSystems(TXNV_Database& param);

// The link of an information page for a station: "@s" the name in lower
// case, "@S" in upper case, each percent-encoded. Empty when the template
// does not give an http or https address.
std::string StationInfoLink(const std::string& linkTemplate, const std::string& station);

// A geographic rectangle whose sides lie radiusKm / 2 from the position in
// the map-drawing plane centred on it.
RGeoRect SquareAround(double latitude, double longitude, double radiusKm);

// What "Load internet data" needs of the program around it.
struct RReferenceObservationHooks {
    // The project's reference epoch (a decimal year, 0 when unset), and its setter.
    std::function<double()> ReferenceEpoch;
    std::function<void(double)> SetReferenceEpoch;
    // Runs the downloads (inside a progress window, say); its result.
    std::function<RStationDownloadResult(const std::function<RStationDownloadResult(const RStationDownloadProgress&)>&)>
        RunDownload;
    // Imports every file of a folder; with the reference-network flag the
    // RINEX headers' antenna offsets read as zero.
    std::function<void(const std::string& folder, bool referenceNetwork)> ImportFolder;
    // The fetched files' stations made reference points of the project.
    std::function<void(const std::vector<RFileInfo>& files)> MakeReferencePoints;
    // Whether the project now has a file of that name (no folder, no extension).
    std::function<bool(const std::string& stem)> ProjectHasFile;
    std::function<void(const std::string&)> Message;
    // Fetches the system's station list when the parameter database has none.
    TQVX_ESLayer::StationListLoader LoadStations;
};

// The record set as "Load internet data" sees it.
struct RReferenceRecordset {
    double X = 0, Y = 0, Z = 0;
    gnss::models::GpsTime Begin = 0, End = 0;
    bool Kinematic = false;
};

// The reference observations of the nearest stations of a system for a
// record set, downloaded into a temporary folder, imported and the folder
// removed. Returns the stations whose files came (empty when none).
std::vector<std::string> LoadReferenceObservations(TXNV_Database& param, const RReferenceRecordset& recordset, int sysId,
                                                   double radiusKm, const RReferenceObservationHooks& hooks);

// Whether the system's files are imported as a reference network.
bool IsReferenceNetworkSystem(const std::string& sysName);

}  // namespace qvx
