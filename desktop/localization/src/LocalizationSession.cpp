/*
 * Keeps the state of one localization: the control point table, the systems it is entered and
 * fitted in, the settings and the results. Typed text goes through SetFieldText, which stores
 * numeric twins in VX to VZ, and UpdateXYZ derives X to Z from them. Run checks the systems, may
 * search the central meridian, fits, computes residuals and builds the LOCAL system. The
 * definition of that system carries the whole session as a document, which LoadDocument replays
 * through the same entry methods. Entry methods act on the table's current row, so loops have to
 * set it first.
 */
#include "localization/LocalizationSession.h"

#include "LocText.h"

#include "coordsys/AngleInput.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/XmlScanner.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "gnss/models/Geodesy.h"
#include "core/Params.h"
#include "core/Units.h"
#include "gnss/ModelNumerics.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"
#include "utils/DurableReplace.h"
#include "utils/XmlWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace qvx {

namespace {

using loctext::Chars;
using loctext::Fixed;
using loctext::PadRight;
using loctext::Up3;
using loctext::UserUnit;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Typed grid coordinates must come back through the system within this
// (metres), as the coordinate entry frame checks them.
constexpr double kRoundTripTolerance = 0.01;

// Builds the opening tag with WGS 84 as the source system; sep is the single character between
// attributes. The names go in as they are, without escaping, so callers pass plain text.
std::string Header(const std::string& targetName, const std::string& targetId, char sep) {
    const std::string s(1, sep);
    return "<TRANSFORM_LIST" + s + "SOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\"" + s + "SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\"" +
           s + "SOURCE_COORDINATE_SYSTEM_ZN=\"\"" + s + "SOURCE_VERTICAL_SYSTEM_ID=\"\"" + s + "SOURCE_VERTICAL_SYSTEM_ZN=\"\"" +
           s + "TARGET_COORDINATE_SYSTEM_NAME=\"" + targetName + "\"" + s + "TARGET_COORDINATE_SYSTEM_ID=\"" + targetId + "\"" +
           s + "TARGET_COORDINATE_SYSTEM_ZN=\"\"" + s + "TARGET_VERTICAL_SYSTEM_ID=\"\"" + s + "TARGET_VERTICAL_SYSTEM_ZN=\"\"" +
           s + "LANGUAGE_ID=\"en-US\">";
}

// Returns an object in every case. When loading fails, the texts are kept so that the system can
// still be compared and written back to a document.
std::unique_ptr<TQVX_YQVCoordSys> MakeSystem(const char* kind, const char* name, const std::string& definition) {
    auto cs = std::make_unique<TQVX_YQVCoordSys>();
    try {
        cs->LoadFromXml(kind, name, definition);
    } catch (const std::exception&) {
        // Without the coordinate library the object keeps its texts; conversions give NaN.
        cs->Kind = kind;
        cs->Name = name;
        cs->Definition = definition;
    }
    return cs;
}

// Separates lengths from other cell texts, such as angles with blanks between degrees, minutes and
// seconds; both decimal separators are accepted.
bool IsPlainNumber(std::string_view text) {
    double v = 0;
    return !text.empty() && TryStrToFloatAnySep(text, v);
}

}  // namespace

std::string PonderaAngleText(double degrees) {
    const bool negative = degrees < 0;
    double a = std::fabs(degrees);
    // Rounding the whole angle first lets the carry run through: 0.99999999999 degrees becomes 1
    // degree exactly, where rounding just the seconds would print 59 minutes and 60 seconds.
    long long total = std::llround(a * 3600 * 1e5);  // in 1e-5 seconds, carried before splitting
    const long long d = total / (3600LL * 100000);
    total -= d * 3600LL * 100000;
    const long long m = total / (60LL * 100000);
    total -= m * 60LL * 100000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%lld\xC2\xB0%02lld'%02lld.%05lld", negative ? "-" : "", d, m, total / 100000,
                  total % 100000);
    return buf;
}

// Points store the definition of their system and compare it as plain text. Changing even a blank
// here would make points of stored documents look as if they belonged to another system.
std::string LocWgs84EcefDefinition() {
    return Header("WGS 84", "CSE_WGS_84", ' ') +
           "<TRANSFORM NAME=\"WGS 84\" selected=\"true\"><MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"6378137\" "
           "PAR_FLATTENING=\"0.00335281066474748\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" forward=\"false\"/>"
           "</TRANSFORM></TRANSFORM_LIST>";
}

std::string LocWgs84GeodeticDefinition() {
    return Header("WGS 84(WGS84)", "CSG_WGS 84", '\t') +
           "<TRANSFORM NAME=\"WGS 84(WGS84)\" selected=\"true\"><MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION "
           "PAR_X_AXIS_TRANSLATION=\"0\" PAR_Y_AXIS_TRANSLATION=\"0\" PAR_Z_AXIS_TRANSLATION=\"0\" "
           "PAR_X_AXIS_ROTATION=\"0\" PAR_Y_AXIS_ROTATION=\"0\" PAR_Z_AXIS_ROTATION=\"0\" PAR_SCALE_DIFFERENCE=\"0\" "
           "PAR_SEMI_MAJOR_AXIS_SOURCE=\"6378137\" PAR_FLATTENING_SOURCE=\"0.00335281066474748\" "
           "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE=\"0\" PAR_SEMI_MAJOR_AXIS_TARGET=\"6378137\" "
           "PAR_FLATTENING_TARGET=\"0.00335281066474748\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET=\"0\" "
           "forward=\"false\"/></TRANSFORM></TRANSFORM_LIST>";
}

// A transform without steps: it stands as the shown system while the network type is a grid.
std::string LocGridDefinition() {
    return Header("GRID", "CSP_GRID", ' ') + "<TRANSFORM NAME=\"GRID\" selected=\"true\"></TRANSFORM></TRANSFORM_LIST>";
}

// Gives the columns in display order. A height fit in the older layout without reference sigmas
// shows enable, type, name, EX, EY, EZ, U, SZ and V.
std::vector<int> LocVisibleColumns(int fitType, bool refSigma, bool olderLayout, bool ecefShown) {
    const bool height = fitType == lftHeight || fitType == lftGridHeight;
    const bool plane = fitType == lftGrid || fitType == lftGridHeight || fitType == lftShiftsOnly;
    std::vector<int> cols = {lcEnable, lcType, lcName, lcEX, lcEY};
    // A height fit needs the third coordinate in either layout; the newer layout also shows it for
    // earth-centred input, where X and Y alone mean nothing.
    if (height || (!olderLayout && ecefShown)) cols.push_back(lcEZ);
    if (plane) cols.insert(cols.end(), {lcN, lcE});
    if (height) cols.push_back(lcU);
    if (refSigma) cols.insert(cols.end(), {lcRefSigmaX, lcRefSigmaY, lcRefSigmaZ});
    if (plane) cols.insert(cols.end(), {lcSX, lcSY});
    if (height) cols.push_back(lcSZ);
    cols.push_back(lcV);
    return cols;
}

TQVX_LocalizationSession::TQVX_LocalizationSession(bool olderLayout) : older_(olderLayout) {
    ecef_ = MakeSystem("ECEF", "WGS 84", LocWgs84EcefDefinition());
    geodetic_ = MakeSystem("GEODETIC", "WGS 84", LocWgs84GeodeticDefinition());
    grid_ = MakeSystem("GRID", "GRID", LocGridDefinition());
    // Points to a system owned elsewhere, here one of the three just built, so these must exist
    // first.
    shown_ = older_ ? geodetic_.get() : ecef_.get();
    // "None": a transverse Mercator on WGS 84 whose origin follows the points.
    ReferenceInput.Kind = 2;
    ReferenceInput.ProjTypeID = 20;
    ReferenceInput.EllipsoidID = 28;
    ReferenceInput.ScaleFactor = 1;
    ReferenceInput.FalseEasting = 500000;
    ReferenceInput.Name = "None";
}

// Withdraws the registration if it still points to this session; another session registered in the
// meantime keeps its place.
TQVX_LocalizationSession::~TQVX_LocalizationSession() {
    if (OpenLocalizationEntry() == this) SetOpenLocalizationEntry(nullptr);
}

// --- table entry -------------------------------------------------------------------

void TQVX_LocalizationSession::tbNewClick() {
    Table.Append();
    Modified = true;
}

// Writes a ready value to the current row and does nothing without one. It derives no other cells,
// which is why network coordinates go through SetFieldText.
void TQVX_LocalizationSession::SetFieldValue(int column, TLocCell value) {
    if (Table.RecNo() < 0) return;
    Table.Set(Table.RecNo(), column, std::move(value));
    Modified = true;
}

// Leaves value alone when the text is no number. displayUnit says that the text is in the user's
// unit and has to become metres; documents hold metres and pass false.
bool TQVX_LocalizationSession::ReadNumberCell(std::string_view text, double& value, bool displayUnit) const {
    const std::string t = TrimControls(text);
    double v = 0;
    if (!TryStrToFloatAnySep(t, v)) {
        // One more try with the other separator throughout.
        std::string other = t;
        if (other.find(',') != std::string::npos)
            std::replace(other.begin(), other.end(), ',', '.');
        else
            std::replace(other.begin(), other.end(), '.', ',');
        if (!TryStrToFloatAnySep(other, v)) return false;
    }
    value = displayUnit ? ConvertUnits(UserUnit(), ucMeter, v) : v;
    return true;
}

// A name that another row already has leads to the question whether to update that row. Without an
// Ask handler the answer counts as no, and the method returns false with the name not entered.
bool TQVX_LocalizationSession::SetNameText(std::string_view text) {
    if (Table.IsEmpty()) tbNewClick();
    const int current = Table.RecNo();
    const std::string name(text);
    if (Table.RecordCount() > 1 && !name.empty()) {
        const int match = Table.FindOther(current, lcName, name);
        if (match >= 0) {
            const int answer = Ask ? Ask("Point \"" + name + "\" found. Update?", false) : laNo;
            if (answer != laYes) return false;
            // The list holds the coordinates and their system; the enable mark, the type and the
            // sigmas are not part of it.
            Table.MergeRow(current, match, {lcEX, lcEY, lcEZ, lcVX, lcVY, lcVZ, lcN, lcE, lcU, lcX, lcY, lcZ, lcCoordSys});
            Modified = true;
            return true;
        }
    }
    SetFieldValue(lcName, name);
    return true;
}

// Entry point for typed text of the current row. Local values and their sigmas arrive in the
// user's unit, network coordinates in the units of the shown system; both are stored in metres,
// angles in radians. A text that cannot be read gives a message and false, and the cell keeps its
// value.
bool TQVX_LocalizationSession::SetFieldText(std::string_view field, std::string_view text) {
    const int column = LocColumnOf(field);
    if (column < 0) return false;
    if (column == lcName) return SetNameText(TrimControls(text));
    if (Table.IsEmpty()) tbNewClick();
    const int row = Table.RecNo();
    const std::string t = TrimControls(text);
    if (column == lcN || column == lcE || column == lcU || column == lcRefSigmaX || column == lcRefSigmaY ||
        column == lcRefSigmaZ) {
        // An empty text clears the cell, which the fits treat differently from zero: a row without
        // N, E or U is left out.
        if (t.empty()) {
            SetFieldValue(column, std::monostate{});
            return true;
        }
        double v = 0;
        if (!ReadNumberCell(t, v, true)) {
            if (Message) Message("Incorrect value");
            return false;
        }
        SetFieldValue(column, v);
        return true;
    }
    // The remaining columns are not entered as text, so they are refused without a message.
    if (column != lcEX && column != lcEY && column != lcEZ) return false;
    // EX to EZ and VX to VZ must stand in the same order, each as three neighbouring columns: EY
    // lies one behind EX, so its twin lies one behind VX.
    const int twin = lcVX + (column - lcEX);
    if (t.empty()) {
        // Text and twin go together, and UpdateXYZ then clears X to Z if the row is no longer
        // complete.
        Table.SetNull(row, column);
        Table.SetNull(row, twin);
        Modified = true;
        UpdateXYZ();
        return true;
    }
    const TQVX_YQVCoordSys& shown = *shown_;
    double v = 0;
    bool ok;
    // The third component of a geodetic point is a height, a plain number and not an angle.
    if (shown.IsGeodetic() && column != lcEZ) {
        int sign = 1;
        ok = ParseAngleText(t, v, sign);
        v *= sign;
    } else {
        ok = TryStrToFloatAnySep(t, v);
    }
    if (!ok) {
        if (Message) Message("Incorrect value");
        return false;
    }
    // From the shown system's own units (degrees, its length unit) to radians and metres.
    double a = column == lcEX ? v : 0, b = column == lcEY ? v : 0, c = column == lcEZ ? v : 0;
    // The conversion takes a whole triple, so the other two components are zero and the typed one
    // is picked out again afterwards.
    shown.FromSystemUnits(a, b, c, true);
    const double internal = column == lcEX ? a : (column == lcEY ? b : c);
    // Older layout: a row entered in another system first moves into the shown one.
    if (older_ && !Table.IsNull(row, lcCoordSys) && Table.Text(row, lcCoordSys) != shown.Definition) {
        // Has to come before the new value is stored, or the row would mix components of two
        // systems. With X to Z known, all three components are converted; otherwise the old ones
        // cannot be moved and are dropped.
        if (!Table.IsNull(row, lcX)) {
            UpdateShownCoordinates();
        } else {
            for (int col : {lcEX, lcEY, lcEZ, lcVX, lcVY, lcVZ}) Table.SetNull(row, col);
        }
    }
    double va = column == lcEX ? internal : 0, vb = column == lcEY ? internal : 0, vc = column == lcEZ ? internal : 0;
    // The cell shows the formatted value and not the typed text, so rows look alike whatever way
    // they were typed.
    const auto texts = shown.FormatCoordinates(va, vb, vc, false, "0.0000");
    Table.Set(row, column, texts[static_cast<size_t>(column - lcEX)]);
    Table.Set(row, lcCoordSys, shown.Definition);
    // The twin must be in place before UpdateXYZ, which reads VX to VZ and not the text.
    Table.Set(row, twin, internal);
    Modified = true;
    UpdateXYZ();
    return true;
}

// Derives X to Z of the current row from VX to VZ. The three are set together or cleared together,
// which is why other code tests X alone to learn whether a row can be placed.
void TQVX_LocalizationSession::UpdateXYZ() {
    const int row = Table.RecNo();
    if (row < 0) return;
    const TQVX_YQVCoordSys& shown = *shown_;
    auto clear = [&] {
        Table.SetNull(row, lcX);
        Table.SetNull(row, lcY);
        Table.SetNull(row, lcZ);
    };
    // A geodetic row counts as complete without a height; a grid or earth-centred row needs all
    // three values.
    const bool need3 = !shown.IsGeodetic();
    if (Table.IsNull(row, lcVX) || Table.IsNull(row, lcVY) || (need3 && Table.IsNull(row, lcVZ))) {
        clear();
        return;
    }
    const double a = Table.Double(row, lcVX), b = Table.Double(row, lcVY), c = Table.Double(row, lcVZ);
    if (!older_ && !shown.IsGlobal()) {
        // A grid network system: the fits convert VX..VZ through the network projection.
        Table.Set(row, lcX, 0.0);
        // The zeros are marks: the direct fits skip a row whose X is null, so a complete row of a
        // grid network must hold something there.
        Table.Set(row, lcY, 0.0);
        Table.Set(row, lcZ, 0.0);
        return;
    }
    double x = kNaN, y = kNaN, z = kNaN;
    shown.ToXYZ(a, b, c, x, y, z);
    double ra = kNaN, rb = kNaN, rc = kNaN;
    // Converting back shows whether the typed coordinates lie where the system is valid; a
    // projection can return finite but meaningless values far outside its area.
    shown.FromXYZ(x, y, z, ra, rb, rc);
    if (std::isnan(x) || std::isnan(y) || std::isnan(z) || std::isnan(ra) || std::isnan(rb) || std::isnan(rc)) {
        clear();
        return;
    }
    // Geodetic rows are exempt because their first two values are radians, for which a tolerance
    // in metres has no meaning. Elsewhere 500000.00 that comes back as 500000.02 clears the row.
    if (!shown.IsGeodetic() && (std::fabs(ra - a) >= kRoundTripTolerance || std::fabs(rb - b) >= kRoundTripTolerance ||
                                std::fabs(rc - c) >= kRoundTripTolerance)) {
        clear();
        return;
    }
    Table.Set(row, lcX, x);
    Table.Set(row, lcY, y);
    Table.Set(row, lcZ, z);
}

// The way back from UpdateXYZ: writes text, twins and system of the current row from X to Z, for
// the system now shown. It throws before the first write, so a failed conversion leaves the row as
// it was.
void TQVX_LocalizationSession::UpdateShownCoordinates() {
    const int row = Table.RecNo();
    if (row < 0) return;
    double a = kNaN, b = kNaN, c = kNaN;
    shown_->FromXYZ(Table.Double(row, lcX), Table.Double(row, lcY), Table.Double(row, lcZ), a, b, c);
    if (std::isnan(a) || std::isnan(b) || std::isnan(c)) throw ExceptionWide("Can't convert coordinates");
    const auto texts = shown_->FormatCoordinates(a, b, c, false, "0.0000");
    for (int k = 0; k < 3; ++k) Table.Set(row, lcEX + k, texts[static_cast<size_t>(k)]);
    // VX..VZ hold internal units (radians, metres) on every path.
    Table.Set(row, lcVX, a);
    Table.Set(row, lcVY, b);
    Table.Set(row, lcVZ, c);
    Table.Set(row, lcCoordSys, shown_->Definition);
}

// Converts each complete row through the network system and back before a run. Without a network
// system there is nothing to check, and the first row that fails ends the check with a message.
bool TQVX_LocalizationSession::CheckNetworkRoundTrip() {
    if (!network_) return true;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (Table.IsNull(r, lcVX) || Table.IsNull(r, lcVY)) continue;
        if (!shown_->IsGeodetic() && Table.IsNull(r, lcVZ)) continue;
        const double a = Table.Double(r, lcVX), b = Table.Double(r, lcVY), c = Table.Double(r, lcVZ);
        double x = kNaN, y = kNaN, z = kNaN, ra = kNaN, rb = kNaN, rc = kNaN;
        network_->ToXYZ(a, b, c, x, y, z);
        network_->FromXYZ(x, y, z, ra, rb, rc);
        // Written as a negated "within", so that a NaN from either conversion fails too.
        if (!(std::fabs(ra - a) <= 0.001 && std::fabs(rb - b) <= 0.001 && std::fabs(rc - c) <= 0.001)) {
            if (Message) Message("Vice versa coordinate transformation can not be calculated correctly");
            return false;
        }
    }
    return true;
}

// Exchanges the texts and enters them again, so that each is read as the other component and the
// twins and X to Z follow.
void TQVX_LocalizationSession::SwapNetwork() {
    if (Table.IsEmpty()) tbNewClick();
    TLocTableWalk walk(Table);
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        Table.SetRecNo(r);
        // Both texts are taken before the first is written, since entering EX overwrites its old
        // text.
        const std::string ex = Table.Text(r, lcEX), ey = Table.Text(r, lcEY);
        SetFieldText("EX", ey);
        SetFieldText("EY", ex);
    }
}

// Exchanges the cells as they are, nulls included. Both hold metres, and nothing else is derived
// from them, so no new entry is needed.
void TQVX_LocalizationSession::SwapReference() {
    if (Table.IsEmpty()) tbNewClick();
    TLocTableWalk walk(Table);
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        Table.SetRecNo(r);
        const TLocCell n = Table.Cell(r, lcN), e = Table.Cell(r, lcE);
        Table.Set(r, lcN, e);
        Table.Set(r, lcE, n);
    }
    Modified = true;
}

void TQVX_LocalizationSession::DeleteRow() {
    if (Table.RecNo() < 0) return;
    Table.Delete(Table.RecNo());
    Modified = true;
}

void TQVX_LocalizationSession::ClearAll() {
    Table.Clear();
    // A system built from the old points must not be exported any more; the reference and network
    // systems stay.
    local_.reset();
    Modified = true;
}

// --- settings --------------------------------------------------------------------

void TQVX_LocalizationSession::SetFitType(int type) {
    // A type outside the range is ignored, which also covers a number read from a document. The
    // test relies on lftGrid being the lowest and lftShiftsOnly the highest type.
    if (type < lftGrid || type > lftShiftsOnly) return;
    fitType_ = type;
    if (Changed) Changed();
}

// Keeps a pointer and not a copy, so the system must live as long as it is shown. Existing rows
// are not converted here.
void TQVX_LocalizationSession::ShowSystem(const TQVX_YQVCoordSys& system) {
    shown_ = &system;
    if (Changed) Changed();
}

void TQVX_LocalizationSession::SetNetworkType(int type) {
    networkType_ = type;
    // A network system left over from grid input would make RowEcef convert the new rows through
    // it.
    if (type != lntGrid) network_.reset();
    ShowSystem(type == lntXYZ ? *ecef_ : (type == lntBLH ? *geodetic_ : *grid_));
}

// Builds the reference from ReferenceInput as it stands, so the origin has to be entered there
// before. Returns false without a database or a definition.
bool TQVX_LocalizationSession::BuildReference() {
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) return false;
    UserProjectionDefinition out;
    if (!BuildUserProjection(*db, ReferenceInput, out)) return false;
    auto cs = std::make_unique<TQVX_YQVCoordSys>();
    cs->LoadFromXml("GRID", ReferenceName, out.Definition);
    // Replaced after loading has succeeded; a failure or an exception before this line keeps the
    // previous reference.
    reference_ = std::move(cs);
    return true;
}

void TQVX_LocalizationSession::SetReferenceSystem(std::unique_ptr<TQVX_YQVCoordSys> system) {
    reference_ = std::move(system);
    if (Changed) Changed();
}

const TQVX_YQVCoordSys* TQVX_LocalizationSession::ReferenceSystem() const { return reference_.get(); }

void TQVX_LocalizationSession::SetNetworkSystem(std::unique_ptr<TQVX_YQVCoordSys> system) {
    network_ = std::move(system);
    if (Changed) Changed();
}

// Known systems are recognised by their definition text, whatever their name, and are selected
// instead of being listed twice. A new one goes to the front.
void TQVX_LocalizationSession::OfferBaseSystem(std::unique_ptr<TQVX_YQVCoordSys> system) {
    if (!system) return;
    for (size_t i = 0; i < bases_.size(); ++i)
        if (bases_[i]->Definition == system->Definition) {
            SelectBase(static_cast<int>(i));
            return;
        }
    bases_.insert(bases_.begin(), std::move(system));
    // The list keeps the eight latest. The entry dropped may be the one shown_ points to, so
    // SelectBase has to follow at once and set the pointer anew.
    if (bases_.size() > 8) bases_.resize(8);
    SelectBase(0);
}

// An index outside the list means no base, and the geodetic system is shown.
void TQVX_LocalizationSession::SelectBase(int index) {
    baseIndex_ = index >= 0 && index < static_cast<int>(bases_.size()) ? index : -1;
    ShowSystem(baseIndex_ >= 0 ? *bases_[static_cast<size_t>(baseIndex_)] : *geodetic_);
}

// The system the points are projected into before the fit: the reference in the newer layout, the
// selected base in the older one, and WGS 84 geodetic where that is missing.
const TQVX_YQVCoordSys& TQVX_LocalizationSession::ReferenceOrBase() const {
    if (!older_ && reference_) return *reference_;
    if (older_ && baseIndex_ >= 0) return *bases_[static_cast<size_t>(baseIndex_)];
    return *geodetic_;
}

// --- the run ---------------------------------------------------------------------

std::vector<std::array<double, 3>> TQVX_LocalizationSession::ProjectRows() const {
    const TQVX_YQVCoordSys& reference = ReferenceOrBase();
    auto& table = const_cast<TControlPointTable&>(Table);
    const TLocProjection projection = CreateLocalProjection(table, reference);
    const TQVX_YQVCoordSys* network = older_ ? nullptr : network_.get();
    // One entry per table row, with NaN for rows that cannot be placed, so that an index here is
    // also the row number.
    std::vector<std::array<double, 3>> out(Table.RecordCount(), {kNaN, kNaN, kNaN});
    // The cache is filled during the meridian search. There the points stay the same and the
    // reference alone changes, so the conversion from earth-centred coordinates need not be
    // repeated; the row count guards against a cache of another table state.
    const bool cached = geodeticCache_.size() == Table.RecordCount() && reference.IsPlane();
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (Table.IsNull(r, lcX)) continue;
        if (cached) {
            const auto& g = geodeticCache_[static_cast<size_t>(r)];
            if (std::isnan(g[0])) continue;
            auto& o = out[static_cast<size_t>(r)];
            reference.FromBLH(g[0], g[1], g[2], o[0], o[1], o[2]);
            continue;
        }
        std::array<double, 3> xyz{};
        if (!RowEcef(Table, r, network, true, xyz)) continue;
        auto& o = out[static_cast<size_t>(r)];
        ProjectControlPoint(projection, reference, xyz[0], xyz[1], xyz[2], o[0], o[1], o[2]);
    }
    return out;
}

// Clears parameters and test results; PV, RMS and the sums are set anew by ComputeResiduals.
void TQVX_LocalizationSession::ResetResults() {
    Params.fill(0);
    PlaneTau = VerticalTau = false;
    verticalSolved_ = false;
    verticalWhy_.clear();
}

int TQVX_LocalizationSession::EnabledRows() {
    int enabled = 0;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) enabled += Table.Bool(r, lcEnable) ? 1 : 0;
    return enabled;
}

// Fits by the current type and returns PV, the sum of the squared residuals, which the meridian
// search tries to make small. An alignment goes through the transformation fit, anything else
// through the direct solution.
double TQVX_LocalizationSession::FitParameters() {
    ResetResults();
    const TQVX_YQVCoordSys& reference = ReferenceOrBase();
    const TQVX_YQVCoordSys* network = older_ ? nullptr : network_.get();
    if (Alignment) {
        // The transformation fit writes its own residuals and flags.
        if (fitType_ == lftShiftsOnly) {
            FitMeanShift(reference, network, Table, Params[kLocNorthOffset], Params[kLocEastOffset]);
        } else {
            if (fitType_ == lftGrid || fitType_ == lftGridHeight) {
                TLocPlaneParams p;
                FitPlaneParameters(reference, network, Table, Confidence, !RefSigma, true, p);
                Params[kLocNorthOffset] = p.NorthOffset, Params[kLocEastOffset] = p.EastOffset;
                Params[kLocRotation] = p.Rotation, Params[kLocScale] = p.ScaleDifference;
                PlaneTau = p.TestPassed;
            }
            // The inclined plane has three unknowns, so fewer than three enabled rows are not even
            // tried and the reason text stays empty.
            if ((fitType_ == lftHeight || fitType_ == lftGridHeight) && EnabledRows() >= 3) {
                TLocVerticalParams v;
                verticalSolved_ = FitVerticalParameters(reference, network, Table, Confidence, !RefSigma, true, v, &verticalWhy_);
                if (!verticalSolved_) v = {};
                Params[kLocVerticalOffset] = v.VerticalOffset;
                // The fit gives slopes while the parameters hold angles; ComputeResiduals takes
                // the tangent again.
                Params[kLocInclinationN] = std::atan(v.InclinationN);
                Params[kLocInclinationE] = std::atan(v.InclinationE);
                VerticalTau = v.TestPassed;
            }
        }
        // Fills the residual cells anew from the parameters, so that they and PV follow one
        // formula for both ways of fitting. The flags of the fit stay.
        ComputeResiduals();
        return PV;
    }
    // The direct way: every row projected once for all the fits of this step.
    return FitFromProjected(ProjectRows());
}

// Collects the pairs for the plane, the height and the shift in one pass and solves what the type
// asks for. projected must have an entry for each table row, in the same order.
double TQVX_LocalizationSession::FitFromProjected(const std::vector<std::array<double, 3>>& projected) {
    ResetResults();
    const TQVX_YQVCoordSys* network = older_ ? nullptr : network_.get();
    std::vector<TLocPlanePair> plane;
    std::vector<TLocHeightPair> height;
    double sn = 0, se = 0;
    int shifts = 0;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        const auto& p = projected[static_cast<size_t>(r)];
        if (!Table.Bool(r, lcEnable) || std::isnan(p[0]) || std::isnan(p[1])) continue;
        const int type = Table.Int(r, lcType);
        if ((type == 0 || type == 1) && !Table.IsNull(r, lcN) && !Table.IsNull(r, lcE) && !std::isnan(p[2])) {
            plane.push_back({p[0], p[1], Table.Double(r, lcN), Table.Double(r, lcE)});
            sn += Table.Double(r, lcN) - p[0];
            se += Table.Double(r, lcE) - p[1];
            ++shifts;
        }
        if ((type == 0 || type == 2) && !Table.IsNull(r, lcU) && !std::isnan(p[2]) && (network || !Table.IsNull(r, lcZ)))
            height.push_back({p[0], p[1], p[2], Table.Double(r, lcU)});
    }
    if (fitType_ == lftShiftsOnly) {
        for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
            Table.Set(r, lcBlunderX, 3);
            Table.Set(r, lcBlunderY, 3);
        }
        // Without a usable row the shifts stay at the zeros set by ResetResults.
        if (shifts > 0) {
            Params[kLocNorthOffset] = sn / shifts;
            Params[kLocEastOffset] = se / shifts;
        }
    }
    if (fitType_ == lftGrid || fitType_ == lftGridHeight) {
        TLocPlaneParams p;
        // The result is not looked at: a failed solution leaves p at its initial values, and Run
        // tells the user by counting the rows.
        SolveSimilarity(plane, p);
        Params[kLocNorthOffset] = p.NorthOffset, Params[kLocEastOffset] = p.EastOffset;
        Params[kLocRotation] = p.Rotation, Params[kLocScale] = p.ScaleDifference;
    }
    if ((fitType_ == lftHeight || fitType_ == lftGridHeight) && EnabledRows() >= 3) {
        TLocVerticalParams v;
        // The plane must hold over every row the table places, not only its height points.
        std::vector<std::array<double, 2>> extent;
        // Takes disabled rows and rows without a local height as well, as FitVerticalParameters
        // does.
        for (const auto& p : projected)
            if (!std::isnan(p[0]) && !std::isnan(p[1])) extent.push_back({p[0], p[1]});
        verticalSolved_ = SolveHeightPlane(height, v, extent, &verticalWhy_);
        // The LOCAL model tilts by the tangents of its inclinations.
        Params[kLocVerticalOffset] = v.VerticalOffset;
        Params[kLocInclinationN] = std::atan(v.InclinationN);
        Params[kLocInclinationE] = std::atan(v.InclinationE);
    }
    ComputeResiduals(projected);
    return PV;
}

void TQVX_LocalizationSession::ComputeResiduals() { ComputeResiduals(ProjectRows()); }

// Applies the parameters to the projected rows and stores local minus computed values, then the
// totals. Rows switched off or of another type also get residuals when their local values are
// there, so the user can judge points left out of the fit.
void TQVX_LocalizationSession::ComputeResiduals(const std::vector<std::array<double, 3>>& projected) {
    const bool plane = fitType_ != lftHeight, height = fitType_ == lftHeight || fitType_ == lftGridHeight;
    const bool shiftsOnly = fitType_ == lftShiftsOnly;
    // A shift without rotation or scale is the same formula with k = 1 and angle 0.
    const double k = 1 + (shiftsOnly ? 0 : Params[kLocScale]);
    const double th = shiftsOnly ? 0 : Params[kLocRotation];
    const double c = std::cos(th), s = std::sin(th);
    const double tn = std::tan(Params[kLocInclinationN]), te = std::tan(Params[kLocInclinationE]);
    double sx = 0, sy = 0, sz = 0, pv = 0;
    int enabled = 0;
    TLocTableWalk walk(Table);
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        // Cleared first, so a row that cannot be placed now does not keep residuals of an earlier
        // run.
        for (int col : {lcSX, lcSY, lcSZ, lcV}) Table.SetNull(r, col);
        const auto& p = projected[static_cast<size_t>(r)];
        if (std::isnan(p[0]) || std::isnan(p[1])) continue;
        const bool on = Table.Bool(r, lcEnable);
        // Counts enabled rows that can be placed, whether or not they have local values.
        if (on) ++enabled;
        double dn = 0, de = 0, du = 0;
        bool any = false;
        if (plane && !Table.IsNull(r, lcN) && !Table.IsNull(r, lcE)) {
            const double n = Params[kLocNorthOffset] + k * (c * p[0] - s * p[1]);
            const double e = Params[kLocEastOffset] + k * (s * p[0] + c * p[1]);
            // A projected N of 100, an offset of 10 and no rotation give 110; a typed N of 110.02
            // leaves a residual of 0.02.
            dn = Table.Double(r, lcN) - n;
            de = Table.Double(r, lcE) - e;
            Table.Set(r, lcSX, dn);
            Table.Set(r, lcSY, de);
            any = true;
        }
        if (height && !Table.IsNull(r, lcU) && !std::isnan(p[2])) {
            // The plane solved by SolveHeightPlane: an offset of 2 m and a north tangent of 0.001
            // raise a point at N 1000, E 0 by 3 m.
            const double u = p[2] + Params[kLocVerticalOffset] + p[0] * tn + p[1] * te;
            du = Table.Double(r, lcU) - u;
            Table.Set(r, lcSZ, du);
            any = true;
        }
        if (!any) continue;
        // A component that was not compared is still zero and adds nothing.
        const double v2 = dn * dn + de * de + du * du;
        Table.Set(r, lcV, std::sqrt(v2));
        if (older_ || on) {
            // The older layout totals every row with coordinates, the newer the enabled ones.
            sx += dn * dn, sy += de * de, sz += du * du;
            pv += v2;
        }
    }
    EnabledCount = enabled;
    SumPVX = std::sqrt(sx), SumPVY = std::sqrt(sy), SumPVZ = std::sqrt(sz), SumPVR = std::sqrt(pv);
    PV = pv;
    // One degree of freedom is taken off: three rows with a PV of 0.0008 give sqrt(0.0008 / 2) =
    // 0.02. A single row would divide by zero and uses PV itself.
    RMS = enabled == 0 ? 0 : (enabled == 1 ? std::sqrt(pv) : std::sqrt(pv / (enabled - 1)));
}

// Tries meridians from 3 degrees west of the westernmost enabled point to 3 degrees east of the
// easternmost, IntervalL degrees apart, and keeps the one with the smallest PV. It leaves
// ReferenceInput.L0, the parameters and the residuals at the last step tried, so the caller has to
// set the best meridian and fit again.
bool TQVX_LocalizationSession::SearchCentralMeridian(double& best, const std::function<void(double)>& progress) {
    // The extent of the enabled points.
    double minLon = 1.7e308, maxLon = -1.7e308;
    const TQVX_YQVCoordSys* network = older_ ? nullptr : network_.get();
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (!Table.Bool(r, lcEnable) || Table.IsNull(r, lcVX) || Table.IsNull(r, lcVY)) continue;
        std::array<double, 3> xyz{};
        if (!RowEcef(Table, r, network, true, xyz)) continue;
        const gnss::models::GeodeticRadians g = gnss::models::EcefToGeodetic(
            gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, xyz[0], xyz[1], xyz[2]);
        const double lon = static_cast<double>(g.lon) * kRadToDeg;
        minLon = std::min(minLon, lon), maxLon = std::max(maxLon, lon);
    }
    // Still in reverse order when no enabled row could be placed.
    if (minLon > maxLon) return false;
    const double step = IntervalL;
    // A step of zero or below would never end; the number of steps is capped.
    if (!(step > 0)) throw ExceptionWide("Incorrect value");
    const double whole = std::trunc(minLon);
    const double minutes = std::trunc((minLon - whole) * 60);
    const double tens = std::trunc(((minLon - whole) * 60 - minutes) * 6);
    // The start lies on whole tens of seconds: 10.508 degrees is cut to 10 degrees 30 minutes 20
    // seconds, which less 3 degrees gives 7.50556.
    const double start = whole + minutes / 60 + tens / 360 - 3;
    const double end = maxLon + 3;
    const double steps = std::trunc((end - start) / step);
    constexpr double kMaxSteps = 100000;
    // Points at a single longitude span 6 degrees, so a step of 0.5 takes 12 steps; the limit
    // stops a tiny step from running for hours.
    if (steps > kMaxSteps) throw ExceptionWide("Too many steps of the central meridian search");
    double bestPV = 1.7e308;
    TLocTableWalk walk(Table);
    // The points' geodetic positions once for all steps; each step changes
    // only the meridian of the reference definition.
    geodeticCache_.assign(Table.RecordCount(), {kNaN, kNaN, kNaN});
    // Disabled rows are cached too, because the projected list needs an entry for every row.
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        std::array<double, 3> xyz{};
        if (Table.IsNull(r, lcX) || !RowEcef(Table, r, network, true, xyz)) continue;
        const gnss::models::GeodeticRadians g = gnss::models::EcefToGeodetic(
            gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, xyz[0], xyz[1], xyz[2]);
        geodeticCache_[static_cast<size_t>(r)] = {static_cast<double>(g.lat) * kRadToDeg, static_cast<double>(g.lon) * kRadToDeg,
                                                  static_cast<double>(g.h)};
    }
    // Clears the cache on every way out, including exceptions. A cache left behind would serve old
    // positions to ProjectRows after the points have been edited.
    struct CacheReset {
        std::vector<std::array<double, 3>>& cache;
        ~CacheReset() { cache.clear(); }
    } reset{geodeticCache_};
    if (!BuildReference()) return false;
    const std::string base = reference_->Definition;
    const std::string key = "PAR_LONGITUDE_OF_NATURAL_ORIGIN=\"";
    const size_t at = base.find(key);
    // A missing key is passed on as npos, so valueTo alone tells whether the meridian can be
    // replaced in the text.
    const size_t valueFrom = at == std::string::npos ? at : at + key.size();
    const size_t valueTo = at == std::string::npos ? at : base.find('"', valueFrom);
    // The direct way projects through the library's transform alone; the
    // alignment way takes the whole system each step.
    const bool direct = !Alignment && valueTo != std::string::npos;
    // The bare transform does not apply the units of the grid, so its results are divided by them
    // below.
    const std::array<double, 3> units = ReadGridUnits(base);
    std::vector<std::array<double, 3>> projected(Table.RecordCount(), {kNaN, kNaN, kNaN});
    int i = 0;
    // Each meridian is computed from the step number and not by adding up, so rounding errors do
    // not grow over thousands of steps.
    for (double L = start; L <= end; L = start + (++i) * step) {
        double l = L;
        // A start of -3 and a step of 0.1 can miss zero by a rounding error, which would be
        // written as a tiny number with an exponent.
        if (std::fabs(l) < 1e-14) l = 0;
        ReferenceInput.L0 = l * kDegToRad;
        double pv = 0;
        if (direct) {
            // Starts from the unchanged text each time: the new number may be longer or shorter,
            // and the two positions hold for base alone.
            std::string def = base;
            def.replace(valueFrom, valueTo - valueFrom, LocNumberText(ReferenceInput.L0));
            TransformPtr t(CreateTransform(def));
            if (!t) return false;
            for (size_t r = 0; r < projected.size(); ++r) {
                const auto& g = geodeticCache_[r];
                auto& o = projected[r];
                // Reset, so a failed projection does not leave the coordinates of the previous
                // step.
                o = {kNaN, kNaN, kNaN};
                if (std::isnan(g[0])) continue;
                TransformForward(t.get(), g[0] * kDegToRad, g[1] * kDegToRad, g[2], o[0], o[1], o[2]);
                for (size_t k = 0; k < 3; ++k) o[k] /= units[k];
            }
            // reference_ is not touched on this way; the caller builds it for the meridian found.
            pv = FitFromProjected(projected);
        } else {
            if (valueTo != std::string::npos) {
                std::string def = base;
                def.replace(valueFrom, valueTo - valueFrom, LocNumberText(ReferenceInput.L0));
                auto cs = std::make_unique<TQVX_YQVCoordSys>();
                cs->LoadFromXml("GRID", ReferenceName, def);
                reference_ = std::move(cs);
            } else if (!BuildReference()) {
                return false;
            }
            pv = FitParameters();
        }
        // Among equal results the first, westernmost meridian wins, and a PV of NaN never does.
        if (pv < bestPV) {
            bestPV = pv;
            best = l;
        }
        if (progress && steps > 0) progress(i / steps);
    }
    return bestPV != 1.7e308;
}

// Runs in a fixed order: settle the reference, check the network, search the meridian, clear old
// results, fit, tell what was missing, build the LOCAL system. Each step needs the one before. A
// refusal returns early with the earlier LOCAL system still in place.
void TQVX_LocalizationSession::Run() {
    if (fitType_ < 0) return;
    if (!older_) {
        if (ReferenceIsNone || !reference_) {
            // "None": the projection about the middle of the points.
            double lat = 0, lon = 0;
            // Uses the middle of the extent and not the mean, so a cluster of points does not pull
            // the projection to one side.
            GetControlPointCentre(Table, false, lat, lon);
            ReferenceInput.Lat0 = lat * kDegToRad;
            ReferenceInput.L0 = lon * kDegToRad;
            if (!reference_ || ReferenceIsNone) {
                if (!BuildReference()) {
                    if (Message) Message("Reference projection was not specified");
                    return;
                }
            }
        }
        if (networkType_ == lntGrid && !network_) {
            if (Message) Message("Network projection was not specified");
            return;
        }
    }
    if (network_ && !older_ && !CheckNetworkRoundTrip()) return;
    // A reference chosen by the user has its own meridian, so the search is for "None" alone.
    if (!older_ && AdjustCM && ReferenceIsNone) {
        double best = 0;
        if (!SearchCentralMeridian(best)) return;
        // The search ends at its last step, so the best meridian is put back and the reference
        // rebuilt before the final fit.
        ReferenceInput.L0 = best * kDegToRad;
        BuildReference();
    }
    // The fits with their messages.
    ResetResults();
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r)
        for (int col : {lcSX, lcSY, lcSZ, lcV, lcBlunderX, lcBlunderY, lcBlunderZ}) Table.SetNull(r, col);
    int enabled = 0;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) enabled += Table.Bool(r, lcEnable) ? 1 : 0;
    // Two points are the least for a similarity; a mean shift works with one.
    if (enabled < 2 && fitType_ != lftShiftsOnly) {
        if (Message) Message("Insufficient data to calculate plane and vertical parameters");
        return;
    }
    FitParameters();
    // Which fits found too few points.
    const auto projected = ProjectRows();
    int planeRows = 0, heightRows = 0;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        const auto& p = projected[static_cast<size_t>(r)];
        if (!Table.Bool(r, lcEnable) || std::isnan(p[0])) continue;
        const int type = Table.Int(r, lcType);
        if ((type == 0 || type == 1) && !Table.IsNull(r, lcN) && !Table.IsNull(r, lcE)) ++planeRows;
        if ((type == 0 || type == 2) && !Table.IsNull(r, lcU)) ++heightRows;
    }
    if ((fitType_ == lftGrid || fitType_ == lftGridHeight) && planeRows < 2 && Message)
        Message("Insufficient data to calculate plane parameters");
    if ((fitType_ == lftHeight || fitType_ == lftGridHeight) && Message) {
        // The count alone does not decide: three points on one line are enough in number but give
        // no plane, and the reason text then explains it.
        if (enabled < 3 || heightRows < 3 || !verticalSolved_)
            Message("Insufficient data to calculate vertical parameters" +
                    (verticalWhy_.empty() ? std::string() : ": " + verticalWhy_));
    }
    if (reference_ && !older_) {
        const double cm = ReferenceInput.L0 * kRadToDeg;
        AdjustedCM = Fixed(cm, 9);
    }
    // Needs the parameters and the reference of this run, so it comes last.
    RebuildLocalizationSystem();
    Modified = true;
    if (Changed) Changed();
}

// --- the LOCAL system --------------------------------------------------------------

std::string TQVX_LocalizationSession::LocalizationName() const {
    // A name given by the user comes first. Otherwise the older layout names the base, as in "Base
    // to Local".
    if (!name_.empty()) return name_;
    if (older_ && baseIndex_ >= 0) return bases_[static_cast<size_t>(baseIndex_)]->Name + " to Local";
    return "WGS84 to Local";
}

void TQVX_LocalizationSession::SetLocalizationName(const std::string& name) {
    name_ = name;
    // An empty name falls back to the derived one. The built system takes over the name at once,
    // while the definition text keeps the old one until the next rebuild.
    if (local_) local_->Name = LocalizationName();
    if (Changed) Changed();
}

std::string TQVX_LocalizationSession::BuildLocalizationElements(const std::string& indent) const {
    std::string out;
    const TQVX_YQVCoordSys& base = ReferenceOrBase();
    // A global base gives angles or earth-centred values, while the localization works on a plane.
    // The projection put in front has the same centre as CreateLocalProjection used for the fit;
    // with another centre the parameters would not belong to the coordinates.
    if (older_ && base.IsGlobal()) {
        double lat = 0, lon = 0;
        GetControlPointCentre(const_cast<TControlPointTable&>(Table), true, lat, lon);
        out += indent + "<MPR_OBLIQUE_STEREOGRAPHIC PAR_LATITUDE_OF_NATURAL_ORIGIN=\"" + LocNumberText(lat * kDegToRad) +
               "\" PAR_LONGITUDE_OF_NATURAL_ORIGIN=\"" + LocNumberText(lon * kDegToRad) +
               "\" PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN=\"1\" PAR_FALSE_EASTING=\"500000\" PAR_FALSE_NORTHING=\"0\" "
               "PAR_SEMI_MAJOR_AXIS=\"6378137\" PAR_FLATTENING=\"0.00335281066474748\" "
               "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" forward=\"true\"/>\r\n";
    }
    const bool plane = fitType_ != lftHeight;
    const bool height = fitType_ == lftHeight || fitType_ == lftGridHeight;
    const bool shifts = fitType_ == lftShiftsOnly;
    // Parameters outside the chosen fit type are written as 0, even if Params holds something
    // else.
    auto v = [&](int index, bool use) { return use ? LocNumberText(Params[static_cast<size_t>(index)]) : std::string("0"); };
    out += indent + "<MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION PAR_NORTHING_OFFSET=\"" + v(kLocNorthOffset, plane) +
           "\" PAR_EASTING_OFFSET=\"" + v(kLocEastOffset, plane) +
           "\" PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES=\"" + v(kLocRotation, plane && !shifts) +
           "\" PAR_SCALE_DIFFERENCE=\"" + v(kLocScale, plane && !shifts) + "\" PAR_VERTICAL_OFFSET=\"" +
           v(kLocVerticalOffset, height) + "\" PAR_INCLINATION_IN_NORTHING=\"" + v(kLocInclinationN, height) +
           "\" PAR_INCLINATION_IN_EASTING=\"" + v(kLocInclinationE, height) +
           "\" PAR_ORDINATE_1_OF_EVALUATION_POINT=\"0\" PAR_ORDINATE_2_OF_EVALUATION_POINT=\"0\" forward=\"true\"/>";
    return out;
}

std::string TQVX_LocalizationSession::BuildTransformList(const std::string& baseDefinition, bool baseIsEcef,
                                                         bool /*baseIsGlobal*/) const {
    std::string n = LocalizationName();
    // The name becomes part of an identifier: "Site 1" gives "Site_1" and "CSL_Site_1".
    std::replace(n.begin(), n.end(), ' ', '_');
    // One attribute a line; the base's transform and the document are kept as they are.
    std::string out;
    xml::Writer w(out, {"\t", "\r\n"});
    w.Start("TRANSFORM_LIST");
    const std::pair<const char*, std::string> attrs[] = {{"SOURCE_COORDINATE_SYSTEM_NAME", "WGS 84"},
                                                         {"SOURCE_COORDINATE_SYSTEM_ID", "CSG_WGS_84"},
                                                         {"SOURCE_COORDINATE_SYSTEM_ZN", ""},
                                                         {"SOURCE_VERTICAL_SYSTEM_ID", ""},
                                                         {"SOURCE_VERTICAL_SYSTEM_ZN", ""},
                                                         {"TARGET_COORDINATE_SYSTEM_NAME", n},
                                                         {"TARGET_COORDINATE_SYSTEM_ID", "CSL_" + n},
                                                         {"TARGET_COORDINATE_SYSTEM_ZN", ""},
                                                         {"TARGET_VERTICAL_SYSTEM_ID", ""},
                                                         {"TARGET_VERTICAL_SYSTEM_ZN", ""},
                                                         {"LANGUAGE_ID", "en-US"}};
    for (const auto& [key, value] : attrs) w.Attribute(key, value, " \r\n\t");
    w.Flush(" ").Break();
    // The selected TRANSFORM of the base, from its start tag to its end tag, as the parser found it.
    XmlScanner s;
    std::string body;
    // A base that cannot be loaded leaves the body empty, and the plain TRANSFORM further down
    // takes its place.
    if (s.Load(baseDefinition)) {
        size_t from = std::string::npos, to = std::string::npos, firstFrom = std::string::npos, firstTo = std::string::npos;
        std::vector<std::pair<size_t, size_t>> geodetic, firstGeodetic;
        // Zero means outside a TRANSFORM and 1 directly inside it, so a nested element cannot pass
        // for the end of the transform.
        int depth = 0;
        bool inSelected = false, inFirst = false;
        size_t openAt = 0;
        bool openSelected = false;
        std::vector<std::pair<size_t, size_t>> current;
        while (s.Scan()) {
            const XmlPart& p = s.Current();
            if (p.Is("TRANSFORM") && (p.kind == XmlPart::StartTag || p.kind == XmlPart::EmptyTag) && depth == 0 &&
                from == std::string::npos) {
                openAt = p.start;
                openSelected = SameTextNoCase(p.Attribute("selected"), "true");
                current.clear();
                // An empty TRANSFORM holds no steps to copy and leaves depth at zero, so it is
                // passed over.
                if (p.kind == XmlPart::StartTag) {
                    depth = 1;
                    inSelected = openSelected;
                    inFirst = firstFrom == std::string::npos;
                }
                continue;
            }
            if (depth > 0) {
                if (p.kind == XmlPart::StartTag) ++depth;
                // A direct child with content has already raised depth to 2 here, an empty one
                // leaves it at 1, hence the limit.
                if ((p.kind == XmlPart::StartTag || p.kind == XmlPart::EmptyTag) && p.Is("MDL_GEODETIC") && depth <= 2)
                    current.push_back({p.start, p.end});
                if (p.kind == XmlPart::EndTag && --depth == 0) {
                    if (inSelected) {
                        // The end tag stays out of the slice, so the localization step can be
                        // added behind the steps of the base.
                        from = openAt, to = p.start;
                        geodetic = current;
                    }
                    if (inFirst) {
                        firstFrom = openAt, firstTo = p.start;
                        firstGeodetic = current;
                    }
                    inSelected = inFirst = false;
                }
            }
        }
        // Without a transform marked as selected the first one counts.
        if (from == std::string::npos) from = firstFrom, to = firstTo, geodetic = firstGeodetic;
        if (from != std::string::npos) {
            body = std::string(s.Source(from, to));
            // An earth-centred base ends in WGS 84 X, Y, Z: its last geodetic step goes.
            if (baseIsEcef && !geodetic.empty()) {
                const auto [gs, ge] = geodetic.back();
                // The positions refer to the base text, the body begins at from: with from 100 a
                // step at 140 to 190 is erased at 40 with length 50.
                body.erase(gs - from, ge - gs);
            }
        }
    }
    // Writes the start tag and leaves the element open, because the end tag follows below just as
    // for a copied body.
    if (body.empty()) xml::Writer(body).Start("TRANSFORM").Attribute("NAME", n).Attribute("selected", "true").Flush();
    // The localization step comes behind the steps of the base, as it takes their result as input.
    // The document follows inside the list but outside the transform.
    w.Raw(body).Raw(BuildLocalizationElements("\t")).Break().Raw("</TRANSFORM>").Break();
    w.Raw(BuildDocument("\t\t")).End();
    return out;
}

// Builds the LOCAL system from the present table, settings and parameters, without fitting again.
void TQVX_LocalizationSession::RebuildLocalizationSystem() {
    const TQVX_YQVCoordSys* base = nullptr;
    if (!older_)
        base = reference_.get();
    else
        base = baseIndex_ >= 0 ? bases_[static_cast<size_t>(baseIndex_)].get() : geodetic_.get();
    if (!base) base = geodetic_.get();
    const std::string definition = BuildTransformList(base->Definition, base->IsECEF(), base->IsGlobal());
    // Dropped before loading, so that an exception leaves no system at all instead of one that no
    // longer fits the session.
    local_.reset();
    auto cs = std::make_unique<TQVX_YQVCoordSys>();
    cs->LoadFromXml("LOCAL", LocalizationName(), definition);
    local_ = std::move(cs);
}

// --- the document -------------------------------------------------------------------

std::string TQVX_LocalizationSession::BuildDocument(const std::string& indent) const {
    const std::string I = indent, T = I + "\t", TT = T + "\t";
    std::string out;
    // Each line after the first starts with CR LF and its indentation.
    xml::Writer w(out, xml::Layout{"\t", "\r\n", false, xml::EmptyElement::Pair});
    const auto line = [&](const std::string& lead, const char* name, const std::string& text) {
        w.Break().Text(lead).Element(name, text);
    };
    const auto open = [&](const std::string& lead, const char* name) { w.Break().Text(lead).Start(name); };
    const auto close = [&](const std::string& lead) { w.Break().Text(lead).End(); };
    // Stored markup (a definition, a system's entry) on lines of its own, its last line end dropped.
    const auto markup = [&](std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        w.Break().Raw(text);
    };
    // The elements written from here on are those that ParseLocalizationDocument reads; a new
    // setting has to be added on both sides.
    w.Text(I).Start("Localization").Attribute("version", "1.0");
    if (older_ && baseIndex_ >= 0) {
        const TQVX_YQVCoordSys& b = *bases_[static_cast<size_t>(baseIndex_)];
        markup(CoordSysToXml(GUIDToString(b.SysGuid), b.Name, b.Kind, b.Definition, T));
    }
    // ApplyDocument turns these codes back: 1 geodetic, 2 earth-centred, 0 a grid or any other
    // system.
    const int show = shown_ == geodetic_.get() ? 1 : (shown_ == ecef_.get() ? 2 : 0);
    line(T, "CoordSysShow", std::to_string(show));
    line(T, "Parameters", std::to_string(fitType_));
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        const std::string J = T, JT = T + "\t";
        open(J, "LocalPoint");
        line(JT, "name", Table.Text(r, lcName));
        open(JT, "datum");
        const std::string datum = SanitizeDefinitionXml(Table.Text(r, lcCoordSys));
        if (!datum.empty()) markup(datum);
        close(JT);
        // The point's own system decides which values are lengths.
        bool geodeticPoint = shown_->IsGeodetic();
        // A point entered in another system is judged by the target identifier of its own
        // definition: the third letter of "CSG_WGS 84" is G, so its first two values are angles.
        // The size test keeps the index within short identifiers.
        if (!datum.empty() && datum != shown_->Definition)
            geodeticPoint =
                ReadTargetIds(datum).Id.size() > 2 && (ReadTargetIds(datum).Id[2] == 'G' || ReadTargetIds(datum).Id[2] == 'g');
        std::string exyz;
        for (int k = 0; k < 3; ++k) {
            std::string t = Table.Text(r, lcEX + k);
            for (size_t i = 0; i < t.size(); ++i) {
                // The degree sign takes two bytes in UTF-8 and becomes one blank, quotes become
                // blanks and commas points: 12°30'15,5" is stored as 12 30 15.5 with a blank at
                // the end. That leaves the semicolon free as the separator.
                if (static_cast<unsigned char>(t[i]) == 0xC2 && i + 1 < t.size() &&
                    static_cast<unsigned char>(t[i + 1]) == 0xB0) {
                    t.replace(i, 2, " ");
                } else if (t[i] == '\'' || t[i] == '"') {
                    t[i] = ' ';
                } else if (t[i] == ',') {
                    t[i] = '.';
                }
            }
            // The third value is a height or Z and so a length in any system.
            const bool length = k == 2 || !geodeticPoint;
            // Lengths are stored in metres whatever the display unit: the numeric twin holds them.
            if (length && !Table.IsNull(r, lcVX + k) && IsPlainNumber(TrimControls(t)))
                t = LocNumberText(Table.Double(r, lcVX + k));
            exyz += (k ? ";" : "") + t;
        }
        line(JT, "EXYZ", exyz);
        auto triple = [&](int first) {
            std::string s;
            for (int k = 0; k < 3; ++k) {
                if (k) s += ";";
                // An empty cell leaves its field empty but keeps the separators, so N alone is
                // written as "5;;" and reading it back does not turn a missing value into zero.
                if (!Table.IsNull(r, first + k)) s += LocNumberText(Table.Double(r, first + k));
            }
            return s;
        };
        // Written for the record; ReadPoint skips this element.
        line(JT, "SigmaNEU", triple(lcSigmaX));
        line(JT, "NEU", triple(lcN));
        line(JT, "RefSigmaNEU", triple(lcRefSigmaX));
        line(JT, "Enable", Table.Bool(r, lcEnable) ? "1" : "0");
        line(JT, "Type", std::to_string(Table.Int(r, lcType)));
        close(J);
    }
    const std::string suffix = " (" + LocalizationName() + ")";
    if (network_ && !older_) {
        open(T, "CoordSysNetwork");
        markup(CoordSysToXml(GUIDToString(network_->SysGuid), network_->Name + suffix, network_->Kind, network_->Definition, TT));
        close(T);
    }
    if (reference_ && !older_) {
        open(T, "CoordSysReference");
        line(TT, "CLAlpha", std::to_string(Confidence));
        line(TT, "Geoid", Geoid);
        line(TT, "LonFix", AdjustCM ? "1" : "0");
        markup(CoordSysToXml(GUIDToString(reference_->SysGuid), reference_->Name + suffix, reference_->Kind,
                             reference_->Definition, TT));
        close(T);
    }
    line(T, "RefSigma", RefSigma ? "1" : "0");
    close(I);
    return out;
}

// Returns false when the text cannot be parsed. A LOCAL system that cannot be built still gives
// true, with the cause in error, because the points and settings have been loaded.
bool TQVX_LocalizationSession::LoadDocument(const std::string& text, std::string& error) {
    TLocDocument doc;
    if (!ParseLocalizationDocument(text, doc, error)) return false;
    if (doc.Found) ApplyDocument(doc);
    LocalizationRecord record{};
    try {
        // The stored parameters are taken over as they are, so a loaded localization is usable
        // without a new run.
        ParseTransformList(text, record);
        Params = record;
    } catch (const std::exception&) {
        // A document without a localization element keeps the parameters at zero.
        Params.fill(0);
    }
    if (doc.Found || text.find("MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION") != std::string::npos) {
        try {
            RebuildLocalizationSystem();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    // Comes after the rows are entered, since entering them marks the session as modified.
    Modified = false;
    if (Changed) Changed();
    return true;
}

// Replays a parsed document: first the systems and settings, then the points, because the text of
// a point is read in the system shown at that moment. Points are added behind the rows already
// there. Settings absent from the document have negative values or unset flags and leave the
// session's own in place.
void TQVX_LocalizationSession::ApplyDocument(const TLocDocument& doc) {
    TLocTableWalk walk(Table);
    if (doc.Base.Present && older_) {
        auto cs = MakeSystem(doc.Base.Kind.c_str(), doc.Base.Name.c_str(), doc.Base.Definition);
        OfferBaseSystem(std::move(cs));
    }
    if (doc.CoordSysShow >= 0) {
        if (!older_) {
            const int type = doc.CoordSysShow == 1 ? lntBLH : (doc.CoordSysShow == 2 ? lntXYZ : lntGrid);
            SetNetworkType(type);
        } else if (doc.CoordSysShow == 1) {
            ShowSystem(*geodetic_);
        } else if (doc.CoordSysShow == 2) {
            ShowSystem(*ecef_);
        }
    }
    if (doc.Parameters >= 0) SetFitType(doc.Parameters);
    // Must follow SetNetworkType, which drops the network system for any type but a grid.
    if (doc.Network.Present && !older_) {
        auto cs = MakeSystem(doc.Network.Kind.empty() ? "GRID" : doc.Network.Kind.c_str(), doc.Network.Name.c_str(),
                             doc.Network.Definition);
        network_ = std::move(cs);
    }
    if (doc.HasReference && !older_) {
        // Any other level is ignored and the current one stays.
        if (doc.CLAlpha == 99 || doc.CLAlpha == 95) Confidence = doc.CLAlpha;
        if (doc.HasGeoid) Geoid = doc.Geoid;
        if (doc.LonFix >= 0) AdjustCM = doc.LonFix != 0;
        if (doc.Reference.Present) {
            auto cs = MakeSystem(doc.Reference.Kind.empty() ? "GRID" : doc.Reference.Kind.c_str(), doc.Reference.Name.c_str(),
                                 doc.Reference.Definition);
            reference_ = std::move(cs);
            // A stored reference must survive the next run, which would otherwise build a
            // projection about the middle of the points.
            ReferenceIsNone = false;
            ReferenceName = doc.Reference.Name;
        }
    }
    if (doc.RefSigma >= 0) RefSigma = doc.RefSigma != 0;
    for (const TLocDocPoint& pt : doc.Points) {
        // The point's own system, for the time of the point.
        const TQVX_YQVCoordSys* previous = shown_;
        std::unique_ptr<TQVX_YQVCoordSys> own;
        if (!pt.Datum.empty() && pt.Datum != shown_->Definition) {
            try {
                own = std::make_unique<TQVX_YQVCoordSys>();
                own->LoadFromXml("", "", pt.Datum);
                // SetFieldText and UpdateXYZ read and convert through shown_, so it is switched
                // for this point and set back at the end of the pass, before own is destroyed. A
                // definition that cannot be loaded leaves the session's system in charge.
                shown_ = own.get();
            } catch (const std::exception&) {
                own.reset();
                shown_ = previous;
            }
        }
        tbNewClick();
        if (!pt.Name.empty()) SetNameText(pt.Name);
        if (pt.HasEXYZ) {
            for (int k = 0; k < 3; ++k) {
                std::string part = pt.EXYZ[static_cast<size_t>(k)];
                if (part.empty()) continue;
                // Angles stay text, and SetFieldText parses them.
                const bool length = k == 2 || !shown_->IsGeodetic();
                double v = 0;
                if (length && TryStrToFloatAnySep(part, v)) {
                    // Stored in metres; typed in the system's own unit.
                    double abc[3] = {0, 0, 0};
                    abc[k] = v;
                    // SetFieldText converts from the system's unit to metres, so the stored metres
                    // go the other way first: with a unit of 0.3048 m, 3.048 is entered as 10 and
                    // stored as 3.048 again.
                    shown_->ToSystemUnits(abc[0], abc[1], abc[2], true);
                    part = LocNumberText(abc[k]);
                }
                SetFieldText(LocColumnName(lcEX + k), part);
            }
        }
        const int row = Table.RecNo();
        if (pt.HasRefSigma)
            for (int k = 0; k < 3; ++k) {
                double v = 0;
                // Stored values are metres whatever unit the user works in, hence false.
                if (ReadNumberCell(pt.RefSigma[static_cast<size_t>(k)], v, false)) Table.Set(row, lcRefSigmaX + k, v);
            }
        if (pt.HasNEU)
            for (int k = 0; k < 3; ++k) {
                const std::string& part = pt.NEU[static_cast<size_t>(k)];
                double v = 0;
                // An empty field means that the value was not known, so the cell becomes null and
                // not zero.
                if (part.empty())
                    Table.SetNull(row, lcN + k);
                else if (ReadNumberCell(part, v, false))
                    Table.Set(row, lcN + k, v);
            }
        if (pt.Enable >= 0) Table.Set(row, lcEnable, pt.Enable != 0);
        if (pt.Type >= 0) Table.Set(row, lcType, pt.Type);
        shown_ = previous;
    }
}

// --- storage --------------------------------------------------------------------------

void TQVX_LocalizationSession::SaveToFavorites(int groupId) {
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) throw ExceptionWide("No parameter database");
    std::string text;
    // Rebuilt before saving, so the stored definition includes entries made since the last run. An
    // empty session without a system stores just its settings as a document.
    if (local_ || !Table.IsEmpty()) {
        RebuildLocalizationSystem();
        text = local_->Definition;
    } else {
        text = BuildDocument("");
    }
    const std::string name = LocalizationName();
    StoreFavoriteSystem(*db, groupId, name, text, "LOCAL");
    GroupId = groupId;
    Modified = false;
}

// Writes the LOCAL system as last built; later edits of the table are not in it until it is
// rebuilt.
void TQVX_LocalizationSession::ExportQcs(const std::string& fileName) const {
    if (!local_) throw ExceptionWide("No tranformation localization");
    WriteSingleSystemQcs(*local_, fileName);
}

std::vector<std::pair<std::string, std::string>> TQVX_LocalizationSession::LocalizationsOfQcs(const std::string& text) {
    return SystemsOfQcs(text, "<Localization");
}

// --- reports and exports --------------------------------------------------------------

std::string TQVX_LocalizationSession::ReportFileName(const std::string& folder, const std::string& project, const std::tm& t) {
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the modulo and the added 1. With the year
    // first the files of a project sort by time.
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d_%02d%02d", t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + project + "_" + stamp + "_LocalizationReport.txt";
}

// Text of a cell for display and reports: lengths turned from metres into the user's unit with 4
// decimals, an empty text for a null cell.
std::string TQVX_LocalizationSession::CellText(int row, int column) const {
    if (Table.IsNull(row, column)) return {};
    switch (column) {
        case lcN:
        case lcE:
        case lcU:
        case lcRefSigmaX:
        case lcRefSigmaY:
        case lcRefSigmaZ:
        case lcSX:
        case lcSY:
        case lcSZ:
        case lcV:
        case lcEZO:
        case lcSigmaX:
        case lcSigmaY:
        case lcSigmaZ:
            return Fixed(ConvertUnits(ucMeter, UserUnit(), Table.Double(row, column)), 4);
        case lcEnable:
            return Table.Bool(row, column) ? "Yes" : "No";
        case lcEX:
        case lcEY:
        case lcEZ: {
            // Converted from X to Z on the spot, so the text follows a change of the shown system.
            // Rows of a grid network hold zeros there and fall back to the stored text.
            if (networkType_ != lntGrid && !Table.IsNull(row, lcX) &&
                !(Table.Double(row, lcX) == 0 && Table.Double(row, lcY) == 0)) {
                double a = kNaN, b = kNaN, c = kNaN;
                shown_->FromXYZ(Table.Double(row, lcX), Table.Double(row, lcY), Table.Double(row, lcZ), a, b, c);
                return shown_->FormatCoordinates(a, b, c, false, "0.0000")[static_cast<size_t>(column - lcEX)];
            }
            return Table.Text(row, column);
        }
        default:
            return Table.Text(row, column);
    }
}

// The caller chooses the columns and supplies their captions and cell texts, so the report can
// match the grid on screen. A head of labelled lines comes first, then one line per table row.
std::string TQVX_LocalizationSession::ReportText(const std::vector<int>& columns,
                                                 const std::function<std::string(int, int)>& cellText,
                                                 const std::function<std::string(int)>& caption) const {
    std::string out = "Localization Report\r\n\r\n";
    auto line = [&](const std::string& label, const std::string& value) { out += PadRight(label, 30) + value + "\r\n"; };
    const TQVX_ProjectContext& ctx = ProjectContext();
    line("Program: ", "MorvexZava");
    if (ctx.Properties) line("Project: ", ctx.Properties->ProjectName);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Fills a local buffer, where std::localtime would share one with other callers.
    localtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &tm);
    line("Date: ", date);
    line("Localization: ", LocalizationName());
    line("Reference coordinate system: ", ReferenceOrBase().Name);
    line("Shown coordinate system: ", shown_->Name);
    line("Plane tau test: ", PlaneTau ? "Yes" : "No");
    line("Vertical tau test: ", VerticalTau ? "Yes" : "No");
    line("[ V2 ]: ", Fixed(PV, 4));
    line("RMS: ", Fixed(RMS, 4));
    out += "\r\n";
    const TQVX_Params* p = ProcessParams();
    // Without parameters or with an empty setting the columns are separated by tabs.
    std::string sep = p && !p->ReportSeparator.empty() ? p->ReportSeparator : "\t";
    for (size_t i = 0; i < columns.size(); ++i) out += (i ? sep : "") + caption(columns[i]);
    out += "\r\n";
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        for (size_t i = 0; i < columns.size(); ++i) out += (i ? sep : "") + cellText(r, columns[i]);
        out += "\r\n";
    }
    return out;
}

// Writes two lists, the geodetic WGS 84 positions and the local coordinates. Both loops skip the
// same rows in the same order, so the lines of the two panes belong together by position.
std::vector<std::string> TQVX_LocalizationSession::PonderaLines() const {
    std::vector<std::string> lines = {" Table calculator",   "",
                                      " Left pane :",        " Geodetic : WGS84",
                                      " Unit name : Meters", " Name Latitude       Longitude       Height,m"};
    // One blank at least between columns, so a long name never runs into the next.
    auto column = [](const std::string& s, size_t width) { return PadRight(s + " ", width); };
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (Table.IsNull(r, lcX)) continue;
        const gnss::models::GeodeticRadians g =
            gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis,
                                         Table.Double(r, lcX), Table.Double(r, lcY), Table.Double(r, lcZ));
        // A point that cannot be converted ends the export, as leaving it out of one list would
        // shift the pairs.
        if (std::isnan(static_cast<double>(g.lat))) throw ExceptionWide("Can't convert coordinates");
        lines.push_back(" " + column(Table.Text(r, lcName), 5) +
                        column(PonderaAngleText(static_cast<double>(g.lat) * kRadToDeg), 15) +
                        column(PonderaAngleText(static_cast<double>(g.lon) * kRadToDeg), 16) + Up3(static_cast<double>(g.h)));
    }
    lines.push_back("-----------");
    lines.push_back(" Right pane :");
    lines.push_back(" Local : " + LocalizationName());
    lines.push_back(" Unit name : Meters");
    lines.push_back(" Name Northing,m Easting,m Height,m");
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (Table.IsNull(r, lcX)) continue;
        // A missing local value leaves its column blank, which keeps it apart from a true zero.
        auto num = [&](int c) { return Table.IsNull(r, c) ? std::string() : Up3(Table.Double(r, c)); };
        lines.push_back(" " + column(Table.Text(r, lcName), 5) + column(num(lcN), 11) + column(num(lcE), 10) + " " + num(lcU));
    }
    lines.push_back("-----------");
    return lines;
}

}  // namespace qvx
