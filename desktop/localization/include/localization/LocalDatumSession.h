// A local datum job as the local datum window works on it, without the
// window: control points with network coordinates (WGS 84, in the network
// system) and reference coordinates (in the reference system), the
// seven-parameter fit from WGS 84 to the local datum with residuals and
// totals, the datum row kept in the parameter database, the local system
// whose definition carries the whole job (the user-datum document), its
// storage and the point exports. Questions and messages go through the hooks
// the window installs (tests install scripted answers).
#pragma once

#include "localization/ControlPointEntry.h"
#include "localization/ControlPointTable.h"
#include "localization/LocalizationDocument.h"

#include "coordsys/YQVCoordSys.h"
#include "coordsys/legacy/LegacyTables.h"
#include "coordsys/legacy/UserProjection.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

// The coordinate types of the network and the reference, as CoordSysShow numbers them.
enum TDatumCoordType : int { dctXYZ = 0, dctBLH = 1, dctGRID = 2 };
// Parameter groups of the fit.
enum TDatumFitGroups : int { dfgShift = 1, dfgRotate = 2, dfgScale = 4 };

// The datum row every local datum fit writes.
constexpr int kLocalDatumID = 5004;

// The definitions of the window's two fixed WGS 84 systems.
std::string LocalDatumEcefDefinition();
std::string LocalDatumGeodeticDefinition();

// The reference projection parameters: what they are built from, and whether they hold a system.
struct TDatumProjection {
    bool Defined = false;
    UserProjectionInput Input;
    bool LonFix = false;
};

class TQVX_LocalDatumSession : public IControlPointEntry {
public:
    explicit TQVX_LocalDatumSession(bool legacyReference = false);
    ~TQVX_LocalDatumSession() override;

    // --- hooks
    std::function<int(const std::string& question, bool withCancel)> Ask;  // laYes, laNo, laCancel
    // Yes, No, No to all, Yes to all (the reference-point question).
    std::function<int(const std::string& question)> AskAll;
    std::function<void(const std::string& text)> Message;
    std::function<void()> Changed;

    TControlPointTable Table;

    // --- table entry (imports use these too)
    void tbNewClick() override;
    // Name with the duplicate question; coordinates as angles (degrees,
    // minutes, seconds) for BLH latitude and longitude, otherwise numbers in
    // the user's length unit, stored in degrees and metres.
    bool SetFieldText(std::string_view field, std::string_view text) override;
    const TQVX_YQVCoordSys& ShownSystem() const override { return NetworkSystemOrWgs(); }
    // The text a cell shows (angles as degrees, lengths in the user's unit).
    std::string CellText(int row, int column) const;
    // The text an editor starts with: the stored text for Name and the sigmas, the cell text otherwise.
    std::string EditText(int row, int column) const;
    void DeleteRow();
    // Empties the table and drops the local system.
    void ClearAll();
    // Swaps EX with EY (network) or N with E (reference) through the entry path.
    void SwapNetwork();
    void SwapReference();

    // --- settings
    bool LegacyReference() const { return legacy_; }
    int NetworkType() const { return networkType_; }
    int ReferenceType() const { return referenceType_; }
    void SetNetworkType(int type);
    void SetReferenceType(int type);
    int FitGroups = dfgShift | dfgRotate | dfgScale;
    bool RefSigma = false;
    std::string Geoid;

    // The network projection parameters (GRID network) and the reference ones.
    TDatumProjection NetworkProjection;
    TDatumProjection ReferenceProjection;
    bool ReferenceIsNone = true;  // the "None" entry of the reference list
    std::string NetworkName, ReferenceName = "None";
    // Builds the systems from their parameters (false: they hold none).
    bool BuildNetworkSystem();
    bool BuildReferenceSystem();
    // A system given whole (read from a document).
    void SetNetworkSystem(std::unique_ptr<TQVX_YQVCoordSys> system);
    void SetReferenceSystem(std::unique_ptr<TQVX_YQVCoordSys> system);
    const TQVX_YQVCoordSys* NetworkSystem() const;
    const TQVX_YQVCoordSys* ReferenceSystem() const { return reference_.get(); }
    const TQVX_YQVCoordSys* NetworkGridSystem() const { return networkGrid_.get(); }
    // The "None" reference: transverse Mercator on the ellipsoid of datum 5004 (WGS 84 without one).
    void LoadNoneReference();
    // Legacy reference mode: the system chosen in the list.
    void SetLegacySystem(std::unique_ptr<TQVX_YQVCoordSys> system);
    const TQVX_YQVCoordSys* LegacySystem() const { return legacySystem_.get(); }

    // --- the fit
    // The Process command with its checks; false when a check or the fit stopped it.
    bool Process();
    // The round-trip check of the network values; false (message shown) on a failure.
    bool CheckReverseTransformation();
    // Fits and stores the datum, builds the local system and the residuals;
    // false (message shown, datum, row 5004 and table unchanged) when the fit fails.
    bool ComputeLocalDatum();
    void ComputeResiduals();
    // Latitude and longitude range (degrees) of the usable network points; false when none.
    bool ComputeNetworkExtent(double& minLat, double& maxLat, double& minLon, double& maxLon) const;
    // EZO of every row: reference height (with the geoid) minus EZ; raises "Can't convert coordinates".
    void UpdateOrthometricColumn();

    // For the chart: each fitted row's distance from the centre of the
    // network points less its distance from the centre of the reference
    // points (both through WGS 84 X, Y, Z; the reference through the local
    // system), with the row's name; empty without a local system.
    std::vector<std::pair<std::string, double>> DistanceDifferences() const;

    const TQVX_Datum* Datum() const { return datum_.get(); }
    int PairCount = 0;
    int EnabledCount = 0;
    double V2 = 0, RMS = 0;
    double SumPVX = 0, SumPVY = 0, SumPVZ = 0, SumPVR = 0;  // roots of the sums of squares
    bool Modified = false;

    // --- the local system and the document
    std::string GetLocalSystemName() const;
    void SetLocalSystemName(const std::string& name);
    const std::string& GivenName() const { return name_; }
    int GroupId = 0;
    std::string WriteUserDatumXml(const std::string& indent) const;
    // Rebuilds the local system from the reference system and the datum; false without either.
    bool BuildLocalCoordSys();
    const TQVX_YQVCoordSys* LocalSystem() const { return local_.get(); }
    // The local system's definition, or the document alone when none could be made.
    std::string GetDefinitionText();
    // Loads a definition holding a user-datum document into the session
    // (points appended); false, with the reason, for a damaged document
    // (nothing is used then).
    bool ReadUserDatumXml(const std::string& text, std::string& error);

    // --- storage
    void SaveToFavorites(int groupId);
    // Raises "No tranformation localization" without a local system.
    void ExportQcs(const std::string& fileName);
    // The systems of a .qcs text whose definition holds a user-datum document (name, definition).
    static std::vector<std::pair<std::string, std::string>> LocalDatumsOfQcs(const std::string& text);
    // Reference points from the enabled rows into the group of that name;
    // raises "No tranformation localization" without a local system. The count written.
    int CreateReferencePoints(TXNV_Database& db, const std::string& groupName);

    // --- points from the databases
    // A row for a point known in WGS 84 X, Y, Z with its sigmas and
    // correlations (XY, XZ, YZ): EX, EY, EZ become its WGS 84 latitude,
    // longitude and height whatever the network type; the sigmas rotated to
    // north, east and up go to the network sigmas, or with reference set to
    // the reference sigmas.
    void AddPointXYZ(const std::string& name, double x, double y, double z, const std::array<double, 6>& precision,
                     bool reference);
    // The project's sites of these ids with their node that is not a stop; the count added.
    int AddSites(TXNV_Database& project, const std::vector<int>& siteIds);
    // Reference points of these ids of a database (parameter or project); the count added.
    int AddReferencePoints(TXNV_Database& db, const std::vector<int>& pointIds);

    // --- exports
    std::vector<std::string> PonderaLines();
    // Template text lines: one per row with EX, EY, EZ present; columns by
    // the template's codes, each followed by the separator.
    std::vector<std::string> TemplateLines(const std::vector<int>& columns, const std::string& separator, int latitudeMode,
                                           int longitudeMode) const;

private:
    const TQVX_YQVCoordSys& NetworkSystemOrWgs() const;
    bool RowToXYZ(const TQVX_YQVCoordSys* system, int row, int first, double xyz[3], bool needThird) const;
    bool ReadNumber(std::string_view text, double& value) const;
    bool SetNameText(std::string_view text);
    void StoreDatum(const TQVX_Datum& datum);
    void HandDatumToReference(const TQVX_Datum* datum);
    void ApplyDocument(const TLocDocument& doc);

    bool legacy_;
    int networkType_ = dctBLH;
    int referenceType_ = dctBLH;
    std::unique_ptr<TQVX_YQVCoordSys> ecef_, geodetic_, networkGrid_, reference_, local_, legacySystem_;
    std::unique_ptr<TQVX_Datum> datum_;
    std::string name_;
};

}  // namespace qvx
