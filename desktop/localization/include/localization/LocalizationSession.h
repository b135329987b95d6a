// A localization as the localization window works on it, without the
// window: the control-point table with its input rules, the shown, network
// and reference systems, the fit type and settings, the run with its
// residuals and totals, the LOCAL system that carries the whole job in its
// definition, its storage in the favourites and in .qcs files, the reports
// and the point exports. Questions and messages go through the hooks the
// window installs (a test installs scripted answers).
#pragma once

#include "localization/ControlPointEntry.h"
#include "localization/ControlPointTable.h"
#include "localization/LocalizationDocument.h"
#include "localization/LocalParams.h"
#include "localization/LocalizationFits.h"

#include "coordsys/TransformListReaders.h"
#include "coordsys/YQVCoordSys.h"
#include "coordsys/legacy/UserProjection.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

enum TLocFitType : int { lftGrid = 0, lftHeight = 1, lftGridHeight = 2, lftShiftsOnly = 3 };
// The network coordinate types in the order CoordSysShow numbers them.
enum TLocNetworkType : int { lntGrid = 0, lntBLH = 1, lntXYZ = 2 };

// Answers of the question hook.
enum TLocAnswer : int { laYes = 6, laNo = 7, laCancel = 2, laYesToAll = 10, laNoToAll = 9 };

// The columns a fit type shows (older: the older layout, ecef: the shown system is earth-centred).
std::vector<int> LocVisibleColumns(int fitType, bool refSigma, bool olderLayout, bool ecefShown);

class TQVX_LocalizationSession : public IControlPointEntry {
public:
    explicit TQVX_LocalizationSession(bool olderLayout = false);
    ~TQVX_LocalizationSession() override;

    // --- hooks
    std::function<int(const std::string& question, bool withCancel)> Ask;  // laYes, laNo, laCancel
    std::function<void(const std::string& text)> Message;
    std::function<void()> Changed;  // settings or results changed: the window refreshes

    TControlPointTable Table;

    // --- table entry (the text imports use these too)
    void tbNewClick() override;
    bool SetFieldText(std::string_view field, std::string_view text) override;
    const TQVX_YQVCoordSys& ShownSystem() const override { return *shown_; }
    void SetFieldValue(int column, TLocCell value);
    void UpdateXYZ();
    // X, Y, Z into the shown system's texts and values; raises "Can't convert coordinates".
    void UpdateShownCoordinates();
    // False (message shown once) when a network value does not come back within 1 mm.
    bool CheckNetworkRoundTrip();
    // "Network" swaps EX and EY of every row, "Reference" N and E.
    void SwapNetwork();
    void SwapReference();
    void DeleteRow();
    // Empties the table and drops the localization system.
    void ClearAll();

    // --- settings
    bool OlderLayout() const { return older_; }
    int FitType() const { return fitType_; }
    void SetFitType(int type);
    int NetworkType() const { return networkType_; }
    // Makes WGS 84 ECEF, WGS 84 geodetic or the grid system the shown one.
    void SetNetworkType(int type);
    void ShowSystem(const TQVX_YQVCoordSys& system);
    const TQVX_YQVCoordSys& Wgs84Geodetic() const { return *geodetic_; }
    const TQVX_YQVCoordSys& Wgs84Ecef() const { return *ecef_; }
    const TQVX_YQVCoordSys& GridSystem() const { return *grid_; }
    int Confidence = 99;
    bool RefSigma = false;           // the reference sigmas are shown and used as weights
    bool Alignment = false;          // the alignment way of the fits
    bool AdjustCM = false;           // search the reference's central meridian
    double IntervalL = 10.0 / 3600;  // degrees
    std::string Geoid;

    // The reference projection: its parameters (the "None" entry: transverse
    // Mercator on WGS 84 about the points) and the system built from them, or
    // a system given whole.
    bool ReferenceIsNone = true;
    UserProjectionInput ReferenceInput;
    std::string ReferenceName = "None";
    // Builds the reference system from ReferenceInput (through the parameter
    // database); false when it names no usable system.
    bool BuildReference();
    void SetReferenceSystem(std::unique_ptr<TQVX_YQVCoordSys> system);
    const TQVX_YQVCoordSys* ReferenceSystem() const;
    void SetNetworkSystem(std::unique_ptr<TQVX_YQVCoordSys> system);
    const TQVX_YQVCoordSys* NetworkSystem() const { return network_.get(); }
    // Older layout: the base-system list (at most 8, newest first).
    void OfferBaseSystem(std::unique_ptr<TQVX_YQVCoordSys> system);
    const std::vector<std::unique_ptr<TQVX_YQVCoordSys>>& BaseSystems() const { return bases_; }
    int BaseIndex() const { return baseIndex_; }
    void SelectBase(int index);

    // --- the run
    // The whole command: checks, the central-meridian search when asked,
    // the fits with their messages, the LOCAL system, residuals and totals.
    void Run();
    // The fits without messages; returns [PV].
    double FitParameters();
    // Best central meridian (degrees) of the search; false when none was found.
    bool SearchCentralMeridian(double& best, const std::function<void(double)>& progress = {});
    // Residuals of every row with network values from the fitted parameters.
    void ComputeResiduals();
    void ComputeResiduals(const std::vector<std::array<double, 3>>& projected);

    LocalizationRecord Params{};
    bool PlaneTau = false, VerticalTau = false;
    double PV = 0, RMS = 0;
    int EnabledCount = 0;
    double SumPVX = 0, SumPVY = 0, SumPVZ = 0, SumPVR = 0;  // roots of the sums of squares
    std::string AdjustedCM;

    // --- the LOCAL system
    std::string LocalizationName() const;
    void SetLocalizationName(const std::string& name);
    const std::string& UserName() const { return name_; }
    int GroupId = 0;
    bool Modified = false;
    std::string BuildLocalizationElements(const std::string& indent) const;
    std::string BuildTransformList(const std::string& baseDefinition, bool baseIsEcef, bool baseIsGlobal) const;
    // Raises "Can't create CoordSysTrans" when the library refuses the definition.
    void RebuildLocalizationSystem();
    const TQVX_YQVCoordSys* LocalSystem() const { return local_.get(); }

    // --- the document
    std::string BuildDocument(const std::string& indent) const;
    // Appends the document's points and applies its settings; reads the
    // parameters from the whole text and rebuilds the LOCAL system. False
    // (with the reason in error, the table untouched) for a damaged text.
    bool LoadDocument(const std::string& text, std::string& error);

    // --- storage
    // The favourite row of the group and name is edited (or added).
    void SaveToFavorites(int groupId);
    // The .qcs file of the LOCAL system; raises "No tranformation localization" without one.
    void ExportQcs(const std::string& fileName) const;
    // The localization systems of a .qcs text (those whose definition holds a document).
    static std::vector<std::pair<std::string, std::string>> LocalizationsOfQcs(const std::string& text);

    // --- reports and exports
    // The text report; the file's name under the folder for that project and time.
    static std::string ReportFileName(const std::string& folder, const std::string& project, const std::tm& time);
    std::string ReportText(const std::vector<int>& columns, const std::function<std::string(int row, int column)>& cellText,
                           const std::function<std::string(int column)>& caption) const;
    // The lines of the Pondera localization text; raises "Can't convert coordinates".
    std::vector<std::string> PonderaLines() const;

    // The computed N, E, H of every row in the reference system's plane
    // (NaN for rows without network values or that do not convert).
    std::vector<std::array<double, 3>> ComputedCoordinates() const { return ProjectRows(); }

    // A cell as the grid shows it.
    std::string CellText(int row, int column) const;

private:
    const TQVX_YQVCoordSys& ReferenceOrBase() const;
    bool ReadNumberCell(std::string_view text, double& value, bool displayUnit) const;
    bool SetNameText(std::string_view text);
    // Computed N, E, H of every row (NaN when it has none or fails).
    std::vector<std::array<double, 3>> ProjectRows() const;
    // The direct fits of the fit type over computed coordinates; [PV].
    double FitFromProjected(const std::vector<std::array<double, 3>>& projected);
    void ApplyDocument(const TLocDocument& doc);
    void ResetResults();
    int EnabledRows();

    // Whether the last fit found a height plane (3 enabled rows at least, not on one line).
    bool verticalSolved_ = false;
    std::string verticalWhy_;  // why the height plane was refused
    // WGS 84 latitude, longitude (degrees) and height of every row, kept
    // while the central-meridian search projects the same points again and again.
    std::vector<std::array<double, 3>> geodeticCache_;
    bool older_;
    int fitType_ = lftGrid;
    int networkType_ = lntXYZ;
    std::unique_ptr<TQVX_YQVCoordSys> geodetic_, ecef_, grid_;
    const TQVX_YQVCoordSys* shown_ = nullptr;
    std::unique_ptr<TQVX_YQVCoordSys> reference_, network_, local_;
    std::vector<std::unique_ptr<TQVX_YQVCoordSys>> bases_;
    int baseIndex_ = -1;
    std::string name_;
};

// A Pondera angle: signed degrees, "°", two-digit minutes, "'", seconds with
// two integer digits and five decimals (carried before splitting), as the
// Pondera reader takes it back.
std::string PonderaAngleText(double degrees);

// The one-line definitions of the window's built-in systems.
std::string LocWgs84EcefDefinition();
std::string LocWgs84GeodeticDefinition();
std::string LocGridDefinition();

}  // namespace qvx
