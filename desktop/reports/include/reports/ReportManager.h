// The frame of every project report: the item lists of the report kinds
// 0..16, the display settings (coordinate system, coordinate kind, time
// mode), the file names (project folder + name + "_YY.MM.DD_hhmm_"), the
// header block, the report tables and the writers of the table reports. One
// WriteReport names the files, writes the text report (UTF-16LE with BOM,
// or 8-bit for the national styles 4 to 6), the HTML report with its map
// picture and logos, "JSONReport.json", and opens the result.
#pragma once

#include "core/GeoRoutines.h"
#include "core/MemTable.h"
#include "reports/HtmlReport.h"
#include "reports/JsonReport.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;
class TQVX_Feature;
class TQVX_ProcessManager;
class TQVX_ProjectProperties;
class TQVX_YQVCoordSys;
class TQVX_Params;
class TQVX_Site;
class TQVX_Recordset;
class TQVX_Solution;
class TQVX_EventsHeader;

// A receiver positioned alone (precise point positioning) is stored as a
// reference point of this group, named as its site, in the frame of its
// orbits at the data's mean epoch, the site tied to it; its comment opens
// with kSinglePointComment, the frame, " at epoch " and the epoch.
inline constexpr const char* kSinglePointGroup = "PPP";
inline constexpr const char* kSinglePointComment = "precise point positioning by mzprocess: ";
// Whether the site's position is such a point: placed on it, or held on it by
// a network adjustment since (a node that was placed on it).
bool PositionedAlone(const TQVX_Site& site);

// The frame and epoch of such a point from its comment ("precise point
// positioning by mzprocess: IGb14 at epoch 2020.4836; epochs used 2853 of
// 2880; ..."), with the epochs used and in its data where the comment has
// them (else 0); false for a comment of another kind. The point's own
// columns (EpochsUsed, EpochCount, GPSTimeBeg, GPSTimeEnd) hold the counts
// and span since project version 135 and come before the comment's.
struct TSinglePointFrame {
    std::string Frame;
    double Epoch = 0;
    int EpochsUsed = 0, Epochs = 0;
    // The first and last epoch its solution used (GPS time values); 0 where not kept.
    int64_t First = 0, Last = 0;
};
bool ParseSinglePointComment(const std::string& comment, TSinglePointFrame& out);

// A local date and time (the report clock).
struct TReportTime {
    int Year = 2000, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};
TReportTime LocalNow();

// What the reports need of the windows: the map window's display
// coordinate system (none when there is none) and the message box of a
// failure; the main window installs them, tests install doubles.
struct TReportServices {
    std::function<TQVX_YQVCoordSys*()> MapDisplayCoordSys;
    std::function<void(const std::string& message)> ShowError;
};
TReportServices& ReportServices();

// The iconv name of the 8-bit code page of report styles 4 to 6: the
// setting when one is given, else CP1254 for "Turkey" and CP1250 for
// "Poland" and "Czech".
void SetReportCodePage(std::string iconvName);
std::string ReportCodePage(int style);
// The lines in that code page, each followed by CR LF; characters it cannot
// hold become "?". Raises when the code page is unknown.
std::string EncodeLines8Bit(const std::vector<std::string>& lines, const std::string& codePage);

// The iconv name of the 8-bit code page of the sites CSV: the setting when
// one is given, else CP1252.
std::string SystemCodePage();

// A CSV value as RFC 4180 quotes it: in double quotes, inner quotes doubled,
// when it holds the separator, a quote or a line break; else unchanged.
std::string CsvField(const std::string& value, char separator);

// Used satellites (not excluded, used, healthy) of an object's list: GPS
// and GLONASS among the numbers 1 to 70; and by system index 0 to 8.
std::array<int, 2> CountUsedSatsGpsGlonass(TQVX_Feature& object);
std::array<int, 9> CountUsedSatsBySystem(TQVX_Feature& object);
// "GPS(9)/GLONASS(6)" of the systems 1 to 8 that have satellites.
std::string SatCountsBySystemText(const std::array<int, 9>& counts);
// "L1", "L2" or "L1 + L2" of a solution's observations or static engine mode.
std::string SolutionFrequencyText(TQVX_Solution& solution);
// The members of an observation set among CP, L1, L2, C1, P1, P2, joined by ", ".
std::string UsedObservationsText(uint32_t setObs);

using TReportItems = std::vector<TQVX_Feature*>;
class TQVX_ReportManager;

// --- the site report in NAD 83
// The NAD 83 realisation of a region: the HTDP output frame, its name, the
// GEOID12B grid file and the vertical datum of the orthometric height.
struct TNad83Realisation {
    int Code = 1;
    std::string Realisation, GeoidFile, VerticalDatum;
};
// The first region whose box (bounds inclusive) holds the point, latitude
// and longitude in degrees, east positive; else CONUS by latitude.
TNad83Realisation Nad83RealisationAt(double latitude, double longitude);
// A NAD 83 State Plane zone in metres: its NGS zone code ("0401"), the EPSG
// code and name of its NAD83(2011) system (NAD83(PA11) in Hawaii) and the box
// of its EPSG area of use in degrees.
struct TStatePlaneZone {
    const char* Zone;
    int Epsg;
    const char* Name;
    double South, North, West, East;
};
// The State Plane zone of a NAD 83 latitude and longitude (degrees, east
// positive), never a wrong one. With the zone boundaries of the parameter
// database (the polygon library's type 3 and pgns_zones83, cut from the
// states' and counties' outlines at build time): the zone whose polygon
// holds the point, undecided (Candidates) where several do, none outside
// every one (Outside: not in the United States); Near lists the other
// zones of the same state within kZoneLineKm, where the county boundaries
// that draw the zone line are not known well enough to be sure. Without
// boundaries (an older parameter database) the zone when its area-of-use
// box alone holds the point; boxes of neighbouring zones overlap for tens
// of kilometres, so there Candidates lists every zone whose box holds it.
struct TStatePlaneChoice {
    const TStatePlaneZone* Zone = nullptr;
    std::vector<const TStatePlaneZone*> Candidates;
    bool ByBoundary = false;
    bool Outside = false;
    std::vector<std::pair<const TStatePlaneZone*, double>> Near;  // zone, distance (km)
};
// About the accuracy of the county outlines the zone lines follow.
constexpr double kZoneLineKm = 1.5;
TStatePlaneChoice ChooseStatePlaneZone(double latitude, double longitude, TXNV_Database* param = nullptr);
// The TRANSFORM_LIST of the zone's State Plane system on GRS 80 (no geoid).
std::string StatePlaneDefinition(const TStatePlaneZone& zone);
// Trunc((longitude + 180) / 6) + 1 as text.
std::string UtmZoneNumber(double longitude);
// "N 33 07 12.34567" / "W 117 05 09.87654": 5 decimals of seconds.
std::string OpusDmsText(bool latitude, double angle);
// The east and west longitude texts of a longitude in degrees.
std::array<std::string, 2> OpusLongitudeTexts(double longitude);
// "YYYY-MM-DDTHH:nn:ss.zzzZ" of a GPS time value in UTC.
std::string GpsTimeToIsoUtc(int64_t gpsTime);

// The earth-centred vector of antenna offsets north, east and up (metres)
// at a latitude and longitude (degrees).
Vec3 AntennaOffsetXYZ(double latitude, double longitude, double north, double east, double up);

// The writer of a kind whose report another part of the program writes
// (the network report, kind 1 with lists 8 and 1; the GIS reports, kinds 12
// to 15 by style): it adds its lines and sets the text file's path.
using TReportKindWriter =
    std::function<void(TQVX_ReportManager& manager, int kind, std::vector<std::string>& lines, std::string& fileName)>;
TReportKindWriter SetReportKindWriter(int kind, TReportKindWriter writer);

class TQVX_ReportManager {
public:
    static constexpr int kKindCount = 17;

    // The project database; the processing manager (the current one when
    // none is given) holds the project's objects and properties.
    explicit TQVX_ReportManager(TXNV_Database* database, TQVX_ProcessManager* manager = nullptr);
    ~TQVX_ReportManager();

    TReportItems& Items(int kind);
    void ClearLists();
    void UpdateFromProject();
    static int KindFromMenuTag(int tag) { return tag > 5 ? tag + 1 : tag; }
    std::string FileNamePrefix() const;
    static std::string UniqueFileName(const std::string& path);
    static void AddXYZFieldDefs(TQVX_MemTable& table);
    // The path of the text report, or "" when nothing was written.
    std::string WriteReport(int kind);
    std::string OpenHtmlReport(int kind, const std::string& folder);
    void WriteKind(int kind, std::vector<std::string>& lines, std::string& path);
    void SaveReportLines(const std::string& path, const std::vector<std::string>& lines);

    // --- header
    std::vector<std::string> HeaderCaptionLines();
    std::vector<std::string> HeaderValueLines();
    std::string HeaderCaptions();
    std::string HeaderValues();
    std::string HeaderCaptions2(const TQVX_YQVCoordSys* system, const TQVX_YQVCoordSys* system2);
    std::string HeaderValues2(const TQVX_YQVCoordSys* system, const TQVX_YQVCoordSys* system2);
    void WriteHeader(std::vector<std::string>& lines);

    // --- report tables
    void DefineTableColumns(int kind, TQVX_MemTable& table, bool applySaved, bool xyzMode);
    void DefineMovingBaseColumns(TQVX_MemTable& table);
    // The kind the coordinate columns are named by: CoordSys's own when
    // there is one, else CoordKind.
    uint8_t CaptionKind() const;
    void SetCoordinateCaptions(TQVX_MemTable& table);
    void SetBaseCoordinateCaptions(TQVX_MemTable& table);
    void SetMovingBaseCaptions(TQVX_MemTable& table);
    void FillTableRows(int value, int kind, const TReportItems* items, TQVX_MemTable& table);
    void FillMovingBaseRows(int kind, TQVX_MemTable& table, const TReportItems* items);
    // The text, HTML data table and JSON (with a section name) of a filled table.
    void WriteTable(const TQVX_MemTable& table, std::vector<std::string>& lines, bool html = true);

    // --- writers (each returns the text report's path through fileName)
    void WriteNavigationReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName);
    void WriteStaticReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName);
    void WriteKinematicReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName);
    void WriteMovingBaseReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName);
    void WriteStopsReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName);
    void WriteAdjustedKinematicReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName);
    void WritePositionReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName);
    void WriteCFileReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName);
    void WriteGGAReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName);

    // --- reports written from other windows
    // The network report over the sites (kind 8) and edges (kind 1), with
    // the loops of kind 11; the text file's path through fileName.
    void WriteNetworkReport(const TReportItems& sites, const TReportItems& edges, std::string& fileName,
                            std::vector<std::string>& lines);
    void NetworkSettingsBlock(const TQVX_ProjectProperties& settings, std::vector<std::string>& lines);
    void NetworkSitesBlock(const TReportItems& sites, std::vector<std::string>& lines);
    void NetworkSubnetBlock(int32_t subnet, const TQVX_ProjectProperties& settings, const TReportItems& sites,
                            const TReportItems& subEdges, TQVX_MemTable& coordTable, TQVX_MemTable& edgeTable,
                            std::vector<std::string>& lines);
    void NetworkLoopsBlock(std::vector<std::string>& lines);

    // The solution report of one solution (kind 0; kinds 7 and 10 export it
    // as C-file or GGA): the written file, "" when none was written.
    std::string SolutionReport(const std::string& name, TQVX_Solution* solution, int kind);
    // Several solutions, each with its name, into one file with one title
    // and header (the vectors tree's root); with the separators each block
    // is followed by two lines of 80 "-" and a line of three blanks.
    std::string SolutionReports(const std::vector<std::pair<std::string, TQVX_Solution*>>& solutions, bool appendSeparators,
                                const std::string& fileName);
    void SolutionBlocks(const std::string& name, TQVX_Solution& solution, std::vector<std::string>& lines);
    // The blocks of SolutionBlocks in their order.
    struct SolutionEnds;
    bool SolutionCommonBlock(const std::string& name, TQVX_Solution& solution, std::vector<std::string>& lines);
    void SolutionEndsBlock(TQVX_Solution& solution, SolutionEnds& ends, std::vector<std::string>& lines);
    void SolutionVectorBlock(TQVX_Solution& solution, const SolutionEnds& ends, std::vector<std::string>& lines);
    void SolutionCovarianceBlock(TQVX_Solution& solution, std::vector<std::string>& lines);
    void SolutionInverseBlock(TQVX_Solution& solution, const SolutionEnds& ends, std::vector<std::string>& lines);
    std::string ReportSiteName(const std::string& siteName) const;

    // The events report of an event file on one solution's processed
    // positions; nothing without a header. Returns the written file.
    std::string EventsReport(TQVX_EventsHeader* header, int32_t solutionId);
    void DefineEventsColumns(TQVX_MemTable& table);

    // The observation report of record sets (kind 0; kinds 7 and 10 export
    // the first one as C-file or GGA); returns the written file, "" for none.
    std::string ObservationReport(const std::vector<TQVX_Recordset*>& list, int kind);
    // The data quality report of record sets (DataQualityReport.cpp): text,
    // HTML and JSON; returns the opened file (HTML when that is the format).
    std::string DataQualityReport(const std::vector<TQVX_Recordset*>& list);
    // The session name of a record set: its file, or with IGS names the
    // site's four characters, day of year and session letter.
    std::string SessionName(TQVX_Recordset& recordset) const;

    // The sites of kind 8 as the 27 columns of "NetReport.csv" (8-bit, ";",
    // CR LF), root sites before the sites processed from them; opens the
    // file and returns its path, "" when nothing was written.
    std::string SitesCsvReport();
    void DefineSitesCsvColumns(TQVX_MemTable& table);
    void FillSitesCsvRows(TQVX_MemTable& table);
    void AddSitesCsvRow(TQVX_MemTable& table, TQVX_Site& site, const std::string& rootName);
    std::vector<std::string> SitesCsvLines(TQVX_MemTable& table);

    // The files behind the record sets of every site, one aligned row a
    // record set (UTF-16LE with BOM); path receives the file name.
    void WriteFileListReport(std::string& path);
    void DefineFileListColumns(TQVX_MemTable& table);

    // The site report in NAD 83 at epoch 2010.0: one site (a ".txt" file)
    // or, for any other object or none, every site of the project (a file
    // "...Net" with tables); the JSON report beside it. path receives the
    // text file, "" when nothing was written.
    void WriteOpusReport(TQVX_Feature* object, std::string& path);
    void DefineOpusTables(TQVX_MemTable& igs, TQVX_MemTable& nad, TQVX_MemTable& spc, TQVX_MemTable& utm);
    std::string OpusHeader(TQVX_Site* site);
    std::string OpusCoordinateBlock(TQVX_Site& site, const std::string& siteName, TQVX_MemTable* igs, TQVX_MemTable* nad,
                                    TQVX_MemTable* spc, TQVX_MemTable* utm);
    // The steps of OpusCoordinateBlock over the values they share.
    struct OpusPosition;
    std::string OpusLength(double metres) const;
    void OpusGlobalPosition(TQVX_Site& site, OpusPosition& o);
    void OpusNad83Position(TQVX_Site& site, OpusPosition& o);
    void OpusNationalDatumPosition(TQVX_Site& site, OpusPosition& o);
    void OpusUtmGrid(OpusPosition& o);
    void OpusStatePlaneGrid(OpusPosition& o);
    void OpusDisplayGrid(TQVX_Site& site, OpusPosition& o);
    std::vector<std::string> OpusCoordinateLines(const OpusPosition& o, const TQVX_Site& site) const;
    void OpusGridLines(const OpusPosition& o, std::vector<std::string>& t) const;
    void OpusGridNotes(const OpusPosition& o, std::vector<std::string>& t) const;
    void OpusCoordinateRows(const OpusPosition& o, const std::string& siteName, TQVX_MemTable* igs, TQVX_MemTable* nad,
                            TQVX_MemTable* spc, TQVX_MemTable* utm) const;
    void OpusCoordinateJson(const OpusPosition& o, const TQVX_Site& site);
    std::string OpusBaseStations(TQVX_Site* site);
    // The observations the site's position used of those measured: a
    // receiver positioned alone's epochs, else those of the site's solutions
    // (the ones enabled for the adjustment where any is) added up.
    std::string OpusObsUsedText(const TQVX_Site& site) const;
    // The first and last epoch of the site's record sets; false without data.
    bool SiteDataSpan(const TQVX_Site& site, int64_t& first, int64_t& last) const;
    // The first and last epoch of the observations its position used: of its
    // data when positioned alone, else of its solutions; false without any.
    bool SiteObservedSpan(const TQVX_Site& site, int64_t& first, int64_t& last) const;
    // That span in minutes ("59.5 min"), empty without one.
    std::string SiteTimeSpanText(const TQVX_Site& site) const;
    bool SiteHasFixedSolution(const TQVX_Site& site) const;
    // The htdp program of the site report; empty: the program folder's.
    std::string HtdpProgram;
    // The scale-factor library (libcogo.so) of the site report; empty: the program folder's.
    std::string CogoLibrary;
    // The single-site report as UTF-8 with LF line ends (for the processing
    // service's readers) in place of 8-bit text of the code page with CR LF.
    bool OpusUtf8 = false;
    // The frame and epoch the site's coordinates are in where the program
    // knows them: a receiver positioned alone's, or that of one the site was
    // measured from or is held in a network with; false where they rest on
    // stations the user gave.
    bool SiteFrame(const TQVX_Site& site, TSinglePointFrame& out) const;

    // --- exports of a record set's or a kinematic solution's epochs, each
    // into a file chosen in the save dialog: the Ashtech C-file ("No data"
    // and no file without rows), NMEA GGA and NMEA RMC sentences.
    void ExportCFile(TQVX_Feature* object);
    void ExportGGA(TQVX_Feature* object);
    void ExportRMC(TQVX_Feature* object);

    // --- GIS reports of the field points (kinds 12 to 15), read from the
    // field tables for the groups of GisWhereClauses (style 0 and ITALIA) or
    // the points of GisPointFilter (the other national styles); the writer
    // is chosen by the report style FReport.
    void WriteGisReport(int kind, std::vector<std::string>& lines, std::string& fileName);
    void WriteGisStandard(int kind, std::vector<std::string>& lines, std::string& fileName);
    void WriteGisItalia(std::vector<std::string>& lines, std::string& fileName);
    void WriteGisHungary(std::vector<std::string>& lines, std::string& fileName);
    void WriteGisLithuania(std::vector<std::string>& lines, std::string& fileName);
    void WriteGisTurkey(std::vector<std::string>& lines, std::string& fileName);
    void WriteGisPoland(std::vector<std::string>& lines, std::string& fileName);
    void WriteGisCzech(std::vector<std::string>& lines, std::string& fileName);
    void DefineGisItaliaColumns(TQVX_MemTable& table);
    void DefineGisHungaryColumns(TQVX_MemTable& table);
    void DefineGisLithuaniaColumns(TQVX_MemTable& table);
    void DefineGisTurkeyColumns(TQVX_MemTable& table);
    void DefineGisPolandColumns(TQVX_MemTable& table);
    void DefineGisCzechColumns(TQVX_MemTable& table);
    // The job block of the HUNGARY layout.
    void AddHungaryJobHeader(std::vector<std::string>& lines, const std::string& receiverName, const std::string& receiverCode,
                             const std::string& surveyor);

    // The display text of an earth-centred point: column X the second
    // component, Y the first, Z the third; "None" three times when it fails.
    struct DisplayText {
        std::string X, Y, Z;
        double First = 0, Second = 0, Third = 0;
        bool Ok = false;
    };
    DisplayText Display(double x, double y, double z) const;

    TXNV_Database* Database = nullptr;
    uint8_t TimeMode = 0;
    uint8_t CoordKind = 0;
    bool WithHeader = true;
    bool WithMapImage = true;
    std::unique_ptr<THTMLFile> Html;
    std::unique_ptr<TJsonDocument> Json;
    std::vector<std::string> GisWhereClauses;
    std::string GisPointFilter;
    bool Utm32 = false;
    TQVX_YQVCoordSys* CoordSys = nullptr;

    // The local time of file names and the header.
    std::function<TReportTime()> Clock = LocalNow;

    TQVX_ProcessManager* Manager() const { return manager_; }

private:
    // The national and global frame titles the last OPUS-style coordinate block found.
    std::string opusNationalTitle_, opusGlobalTitle_;
    TQVX_ProjectProperties* Properties() const;
    TQVX_Params& Params() const;
    std::string Separator() const;
    int UnitLength() const;
    std::string LengthUnitName(int code) const;
    std::string TimeText(int64_t gpsTime, bool withMs) const;
    double Converted(double metres) const;
    void Progress(size_t n, size_t count);
    // The rows of FillTableRows by kind.
    // Kind 0: the epochs of one record set (value: its index in the list).
    bool FillRecordsetEpochRows(int value, const TReportItems& list, TQVX_MemTable& table);
    // The same rows handed to `row` one by one, each as its values by the
    // value slots of `columns` (a table of the kind's columns, left without
    // rows), every slot set, `counted` told their number before the first;
    // false when there is nothing to show.
    bool EachRecordsetEpoch(int value, const TReportItems& list, const TQVX_MemTable& columns,
                            const std::function<void(std::vector<dao::Variant>&)>& row,
                            const std::function<void(size_t)>& counted = {});
    // Kind 1: the edges with their solutions.
    bool FillEdgeRows(const TReportItems& list, TQVX_MemTable& table);
    // Kind 2: the vectors, each from its base site.
    bool FillVectorRows(const TReportItems& list, TQVX_MemTable& table);
    // Kind 3: the kinematic results of the first moving solution.
    bool FillKinematicRows(const TReportItems& list, TQVX_MemTable& table);
    // Kind 4: the stops.
    bool FillStopRows(const TReportItems& list, TQVX_MemTable& table);
    // Kind 5: the adjusted RTK results of a triangle.
    bool FillTriangleRows(const TReportItems& list, TQVX_MemTable& table);
    // Kind 6: the positions.
    bool FillPositionRows(const TReportItems& list, TQVX_MemTable& table);
    // Kind 7 and 10: the epochs of a record set or the results of a solution; kind 10 with the mission plan.
    bool FillTrackRows(int kind, const TReportItems& list, TQVX_MemTable& table);
    // Kind 8 and 9: the sites; kind 9 those of the subnetwork value.
    bool FillSiteRows(int value, int kind, const TReportItems& list, TQVX_MemTable& table);
    // Kind 11: the loops against the project's tolerances.
    bool FillLoopRows(const TReportItems& list, TQVX_MemTable& table);
    void Export(int which, TQVX_Feature* object);
    // The semicolon-separated GIS layouts 4 (Turkey), 5 (Poland) and 6 (Czech).
    void WriteGisCsv(int style, std::vector<std::string>& lines, std::string& fileName);
    // Finishes the HTML writer (closing tags and logos) or saves the lines as
    // UTF-16LE text, then opens the file; "" after a failure, which is shown.
    std::string CloseAndOpen(const std::string& textPath, const std::vector<std::string>& lines);

    TQVX_ProcessManager* manager_ = nullptr;
    std::array<TReportItems, kKindCount> lists_;
    int64_t lastProgress_ = 0;
};

}  // namespace qvx
