/*
 * Fits a shift, rotation and scale between network points and reference points and wraps the
 * result as a local coordinate system that can be saved, exported and read back. The point pairs
 * live in Table, lengths in metres and angles in degrees. Process checks the settings, then
 * ComputeLocalDatum collects the pairs as XYZ, stores the fitted datum, rebuilds reference_ with
 * it, derives local_ and writes residuals into Table. In legacy mode legacySystem_ takes the
 * reference side and no local_ is built. ReadUserDatumXml goes the other way, from a definition
 * text to settings, points and datum.
 */
#include "localization/LocalDatumSession.h"

#include "LocText.h"

#include "localization/LocalizationSession.h"
#include "localization/VectorGeometry.h"

#include "coordsys/AngleInput.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/XmlScanner.h"
#include "coordsys/legacy/CoordConverterNew.h"
#include "coordsys/legacy/DatumQualifier.h"
#include "coordsys/legacy/LegacyDisplay.h"
#include "coordsys/legacy/LegacyDefinitions.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/TextRoutines.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "processing/ProcessObjects.h"
#include "utils/DurableReplace.h"
#include "utils/XmlWriter.h"

#include <algorithm>
#include <cctype>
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
// Radians in one degree. Table angles and definition slots are in degrees while the projection
// input takes radians, so values are multiplied by this on the way in.
constexpr double kDeg = 0.017453292519943295;
// Indexed by the reference type, as is kKindPrefix, so the order of both arrays has to match the
// dct constants.
const char* const kKindText[] = {"ECEF", "GEODETIC", "GRID", "LOCAL", "VERTICAL"};
const char* const kKindPrefix[] = {"CSE_", "CSG_", "CSP_", "CSL_", "CSV_"};

// Can return null. Building a user projection then returns false and StoreDatum throws, so a fit
// without a parameter database fails and restores the previous reference input.
TXNV_Database* ParamDb() { return Services().ParamDatabase ? Services().ParamDatabase() : nullptr; }

std::string UiText(int id, const char* fallback) {
    std::string t = GetStr(id);
    // A missing resource shows either as an empty text or as this literal message; both lead to
    // the fallback.
    return t.empty() || t == "StringID not found" ? fallback : t;
}

// The result is not null even when the definition can't be loaded, so a pointer test says nothing
// about whether the system converts. RowToXYZ finds that out by testing its results for finite
// numbers.
std::unique_ptr<TQVX_YQVCoordSys> MakeSystem(const std::string& kind, const std::string& name, const std::string& definition) {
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

// The inner text of the definition's selected TRANSFORM (the first one when
// none is marked), as the parser found it; empty when there is none.
std::string SelectedTransformBody(const std::string& definition) {
    XmlScanner s;
    if (!s.Load(definition)) return {};
    std::string first, selected;
    bool haveFirst = false, haveSelected = false;
    while (s.Scan()) {
        // A copy, because the inner loop moves the scanner on to other parts while this tag is
        // still needed.
        const XmlPart p = s.Current();
        if (!p.Is("TRANSFORM") || (p.kind != XmlPart::StartTag && p.kind != XmlPart::EmptyTag)) continue;
        const bool isSelected = SameTextNoCase(p.Attribute("selected"), "true");
        std::string body;
        if (p.kind == XmlPart::StartTag) {
            // Counts start tags of whatever name, so the end tag that brings the depth to 0 is the
            // partner of this TRANSFORM. A body with element A holding an empty element B runs 1,
            // 2, 1, 0; the empty element changes nothing. A TRANSFORM nested in the body is
            // consumed here and isn't a candidate of its own.
            int depth = 1;
            const size_t from = p.end;
            while (s.Scan()) {
                const XmlPart& q = s.Current();
                if (q.kind == XmlPart::StartTag) ++depth;
                if (q.kind == XmlPart::EndTag && --depth == 0) {
                    body = std::string(s.Source(from, q.start));
                    break;
                }
            }
        }
        // Flags mark what was found, not the text, so a selected TRANSFORM with an empty body
        // gives an empty result and doesn't fall back to the first one.
        if (!haveFirst) first = body, haveFirst = true;
        if (isSelected && !haveSelected) selected = body, haveSelected = true;
    }
    std::string out = haveSelected ? selected : first;
    // The frame puts its own line breaks and indent around the body.
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == '\t' || out.back() == ' ')) out.pop_back();
    size_t lead = 0;
    while (lead < out.size() && (out[lead] == '\r' || out[lead] == '\n' || out[lead] == '\t' || out[lead] == ' ')) ++lead;
    return out.substr(lead);
}

// A Pondera column: padded to its width, and always one blank before the next
// column, so that a long name never runs into the latitude.
std::string Column(const std::string& s, size_t width) {
    std::string out = PadRight(s, width);
    // In a width of 5, a name of 4 characters already ends in a padding blank, while one of 5 gets
    // a blank added and takes 6 places.
    if (Chars(s) >= width) out += ' ';
    return out;
}

// The answer of the settings' length unit switched to metres for a while.
class MetreUnits {
public:
    MetreUnits() {
        // Writes to the shared process parameters, so for the lifetime of this object UserUnit and
        // every other reader of them see metres. ReadNumber then converts metres to metres, and a
        // stored value written as text and parsed again isn't scaled.
        params_ = const_cast<TQVX_Params*>(ProcessParams());
        if (params_) saved_ = params_->UnitLength, params_->UnitLength = ucMeter;
    }
    ~MetreUnits() {
        // Restoring in the destructor also covers an early return or an exception, after which the
        // user's unit would otherwise stay switched to metres.
        if (params_) params_->UnitLength = saved_;
    }
    // A copy would restore the saved unit a second time, at the wrong moment.
    MetreUnits(const MetreUnits&) = delete;
    MetreUnits& operator=(const MetreUnits&) = delete;

private:
    TQVX_Params* params_ = nullptr;
    int saved_ = ucMeter;
};

double SlotNumber(const std::string& text) {
    double v = 0;
    // A missing or unreadable slot gives 0 and can't be told from a written 0. Where 0 is no
    // usable default, as with the scale factor, the caller looks at the text itself.
    return TryStrToFloatAnySep(text, v) ? v : 0;
}

// Rounds to the nearest whole number, so an identifier written with decimals isn't cut down by the
// cast.
int SlotInt(const std::string& text) { return static_cast<int>(std::lround(SlotNumber(text))); }

// The projection parameters a system's definition was built from.
bool ProjectionOfDefinition(const std::string& definition, UserProjectionInput& in) {
    XmlScanner s;
    if (!s.Load(definition)) return false;
    ProjectionParams pp;
    try {
        ReadProjectionParamTexts(pp, s);
    } catch (const std::exception&) {
        // A system without a projection has no record; its datum step follows.
        pp = {};
    }
    // Rotations are in slots 3 to 5 and shifts in 6 to 8; slot 0 isn't read here. The slot numbers
    // have to stay in step with ReadProjectionParamTexts.
    const auto& v = pp.Slots;
    in.ProjTypeID = SlotInt(v[1]);
    in.EllipsoidID = SlotInt(v[2]);
    for (int k = 0; k < 3; ++k) {
        in.Rotation[k] = SlotNumber(v[static_cast<size_t>(3 + k)]) * kDeg;
        in.Shift[k] = SlotNumber(v[static_cast<size_t>(6 + k)]);
    }
    in.ScaleDifference = SlotNumber(v[9]);
    in.Lat0 = SlotNumber(v[10]) * kDeg;
    in.L0 = SlotNumber(v[11]) * kDeg;
    // An empty slot means no scaling, so it becomes 1; through SlotNumber it would become 0 and
    // collapse the projection.
    in.ScaleFactor = v[12].empty() ? 1 : SlotNumber(v[12]);
    in.FalseNorthing = SlotNumber(v[13]);
    in.FalseEasting = SlotNumber(v[14]);
    in.StandPar1 = SlotNumber(v[15]) * kDeg;
    in.StandPar2 = SlotNumber(v[16]) * kDeg;
    in.Azimuth = SlotNumber(v[17]) * kDeg;
    {
        // The ellipsoid the datum step starts from is the system's own.
        XmlScanner e;
        if (e.Load(definition))
            while (e.Scan()) {
                const XmlPart& p = e.Current();
                if ((p.kind == XmlPart::StartTag || p.kind == XmlPart::EmptyTag) &&
                    p.Is("MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION")) {
                    // The element gives the ellipsoid by flattening and semi-major axis, so it is
                    // looked up by shape. When a match exists it overrides slot 2; otherwise the
                    // slot value stays. The search ends at the first such element.
                    const int id = SlotInt(FindEllipsoidByParams(SlotNumber(p.Attribute("PAR_FLATTENING_SOURCE")),
                                                                 SlotNumber(p.Attribute("PAR_SEMI_MAJOR_AXIS_SOURCE"))));
                    if (id > 0) in.EllipsoidID = id;
                    break;
                }
            }
    }
    // The positive ellipsoid decides the result. By then in has been filled even if the answer is
    // false, so a caller that must keep its old input passes a temporary, as ApplyDocument does
    // for the reference.
    return in.EllipsoidID > 0;
}

// The angles of the rotation Rz(rz)·Ry(ry)·Rx(rx) whose matrix is the
// transpose of the one of r. The datum keeps its rotation in the
// coordinate-frame sense; the definition's element is a position-vector one,
// whose matrix is the transpose of the frame rotation of its angles: turning
// the signs is right only to first order (about 0.7 mm at a few arc-seconds).
std::array<double, 3> TransposedFrameAngles(const double r[3]) {
    // Takes and returns radians. Transposing twice gives the first matrix back, so the same
    // function serves both directions: fitted datum to definition in HandDatumToReference, and
    // definition to datum in ReadUserDatumXml.
    const double cx = std::cos(r[0]), sx = std::sin(r[0]);
    const double cy = std::cos(r[1]), sy = std::sin(r[1]);
    const double cz = std::cos(r[2]), sz = std::sin(r[2]);
    const double f[3][3] = {{cz * cy, cz * sy * sx + sz * cx, sz * sx - cz * sy * cx},
                            {-sz * cy, cz * cx - sz * sy * sx, sz * sy * cx + cz * sx},
                            {sy, -cy * sx, cy * cx}};
    // m = fᵀ, taken apart as a frame rotation.
    const double m20 = f[0][2], m21 = f[1][2], m22 = f[2][2], m10 = f[0][1], m00 = f[0][0];
    // A frame rotation holds sin y at row 2, column 0; the ratios of its neighbours give x and z,
    // so the same places are read from m. For a turn a about x alone this gives atan2(-sin a, cos
    // a) = -a, a plain change of sign; the extra terms appear when several axes turn. The clamp
    // keeps a value rounded just past 1 from making asin return NaN.
    return {std::atan2(-m21, m22), std::asin(std::clamp(m20, -1.0, 1.0)), std::atan2(-m10, m00)};
}

}  // namespace

// The window's fixed systems are those of the localization window.
std::string LocalDatumEcefDefinition() { return LocWgs84EcefDefinition(); }

std::string LocalDatumGeodeticDefinition() { return LocWgs84GeodeticDefinition(); }

// The two fixed systems are made once and live as long as the session, which is why
// NetworkSystemOrWgs can dereference geodetic_. The default reference comes last and is built from
// the parameter database when there is one.
TQVX_LocalDatumSession::TQVX_LocalDatumSession(bool legacyReference) : legacy_(legacyReference) {
    ecef_ = MakeSystem("ECEF", "WGS 84", LocalDatumEcefDefinition());
    geodetic_ = MakeSystem("GEODETIC", "WGS 84", LocalDatumGeodeticDefinition());
    LoadNoneReference();
}

TQVX_LocalDatumSession::~TQVX_LocalDatumSession() {
    // Clears the shared entry just when it points to this session, so closing one session doesn't
    // unregister another, and no pointer to a destroyed one remains.
    if (OpenLocalizationEntry() == this) SetOpenLocalizationEntry(nullptr);
}

// --- table entry -------------------------------------------------------------------

void TQVX_LocalDatumSession::tbNewClick() {
    // Callers go on to write at Table.RecNo(), relying on the appended row being the current one.
    Table.Append();
    Modified = true;
}

bool TQVX_LocalDatumSession::ReadNumber(std::string_view text, double& value) const {
    double v = 0;
    if (!TryStrToFloatAnySep(text, v)) return false;
    // Table holds metres, so the typed length is converted from the user's unit: with
    // international feet, 10 is stored as 3.048. On unreadable text value is left as it was.
    value = ConvertUnits(UserUnit(), ucMeter, v);
    return true;
}

bool TQVX_LocalDatumSession::SetNameText(std::string_view text) {
    if (Table.IsEmpty()) tbNewClick();
    const int current = Table.RecNo();
    const std::string name(text);
    // The search for a duplicate needs a second row and a name; empty names may repeat.
    if (Table.RecordCount() > 1 && !name.empty()) {
        const int match = Table.FindOther(current, lcName, name);
        if (match >= 0) {
            // Without an Ask handler the answer is no, so a duplicate name is refused and the row
            // keeps its old name.
            const int answer = Ask ? Ask("Point \"" + name + "\" found. Update?", false) : laNo;
            if (answer == laNo) return false;
            if (answer == laYes) {
                // Yes hands the current row, the row found and the six coordinate columns to
                // MergeRow, and returns without setting the name here.
                Table.MergeRow(current, match, {lcEX, lcEY, lcEZ, lcN, lcE, lcU});
                Modified = true;
                return true;
            }
            // Any other answer keeps the duplicate name.
        }
    }
    Table.Set(current, lcName, name);
    Modified = true;
    return true;
}

bool TQVX_LocalDatumSession::SetFieldText(std::string_view field, std::string_view text) {
    const int column = LocColumnOf(field);
    if (column < 0) return false;
    const std::string t = TrimControls(text);
    if (column == lcName) return SetNameText(t);
    // Sigmas of the network, residuals and the orthometric column are left out because they are
    // filled by the program; type and enable are set directly in Table.
    static constexpr int kEditable[] = {lcEX, lcEY, lcEZ, lcN, lcE, lcU, lcRefSigmaX, lcRefSigmaY, lcRefSigmaZ};
    if (std::find(std::begin(kEditable), std::end(kEditable), column) == std::end(kEditable)) return false;
    if (Table.IsEmpty()) tbNewClick();
    const int row = Table.RecNo();
    if (t.empty()) {
        // Empty text stores null, not 0. The difference matters because the fit skips points with
        // missing coordinates, while a 0 would take part as a real value.
        Table.SetNull(row, column);
        Modified = true;
        return true;
    }
    // Under a geodetic type just the first two coordinates are angles; the height in EZ or U is
    // still a length and goes through the unit conversion.
    const bool angle = ((column == lcEX || column == lcEY) && networkType_ == dctBLH) ||
                       ((column == lcN || column == lcE) && referenceType_ == dctBLH);
    double v = 0;
    bool ok;
    if (angle) {
        int sign = 1;
        ok = ParseAngleText(t, v, sign);
        // Taking the absolute value first makes the result negative whether or not ParseAngleText
        // has already put the sign into v.
        if (sign < 0) v = -std::fabs(v);
    } else {
        ok = ReadNumber(t, v);
    }
    // The finite test also stops texts that parse to infinity or NaN. The cell keeps its former
    // value and Modified is not touched.
    if (!ok || !std::isfinite(v)) {
        if (Message) Message("Incorrect value");
        return false;
    }
    Table.Set(row, column, v);
    Modified = true;
    return true;
}

std::string TQVX_LocalDatumSession::CellText(int row, int column) const {
    if (Table.IsNull(row, column)) return {};
    switch (column) {
        case lcEX:
        case lcEY:
            // Nine decimals of a degree are about 0.1 mm on the ground, which matches the four
            // decimals used for lengths in metres.
            if (networkType_ == dctBLH) return Fixed(Table.Double(row, column), 9);
            return Fixed(ConvertUnits(ucMeter, UserUnit(), Table.Double(row, column)), 4);
        case lcN:
        case lcE:
            if (referenceType_ == dctBLH) return Fixed(Table.Double(row, column), 9);
            return Fixed(ConvertUnits(ucMeter, UserUnit(), Table.Double(row, column)), 4);
        case lcEZ:
        case lcU:
        case lcEZO:
        case lcSigmaX:
        case lcSigmaY:
        case lcSigmaZ:
        case lcRefSigmaX:
        case lcRefSigmaY:
        case lcRefSigmaZ:
        case lcSX:
        case lcSY:
        case lcSZ:
        case lcV:
            return Fixed(ConvertUnits(ucMeter, UserUnit(), Table.Double(row, column)), 4);
        case lcEnable:
            return Table.Bool(row, column) ? "Yes" : "No";
        default:
            return Table.Text(row, column);
    }
}

std::string TQVX_LocalDatumSession::EditText(int row, int column) const {
    if (column == lcName) return Table.Text(row, column);
    // Reference sigmas are offered for editing through LocNumberText instead of the fixed four
    // decimals of CellText; both are in the user's unit, which ReadNumber expects back.
    if (column == lcRefSigmaX || column == lcRefSigmaY || column == lcRefSigmaZ)
        return Table.IsNull(row, column) ? std::string()
                                         : LocNumberText(ConvertUnits(ucMeter, UserUnit(), Table.Double(row, column)));
    return CellText(row, column);
}

void TQVX_LocalDatumSession::DeleteRow() {
    if (Table.RecNo() < 0) return;
    Table.Delete(Table.RecNo());
    Modified = true;
}

void TQVX_LocalDatumSession::ClearAll() {
    // The local system is dropped with its points, since its definition embeds the table. The
    // fitted datum and the reference settings stay.
    Table.Clear();
    local_.reset();
    Modified = true;
}

void TQVX_LocalDatumSession::SwapNetwork() {
    if (Table.IsEmpty()) tbNewClick();
    TLocTableWalk walk(Table);
    // The values are in metres and are entered again as text, so the user's unit must not be
    // applied while the loop runs.
    MetreUnits metres;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        // SetFieldText writes to the current record, so the loop has to move it along.
        Table.SetRecNo(r);
        // Both values are read before either is written, or the second write would copy the first.
        // A null becomes an empty text, which SetFieldText stores as null again: EX 5 with EY null
        // ends as EX null with EY 5.
        const std::string a = Table.IsNull(r, lcEX) ? "" : LocNumberText(Table.Double(r, lcEX));
        const std::string b = Table.IsNull(r, lcEY) ? "" : LocNumberText(Table.Double(r, lcEY));
        SetFieldText("EX", b);
        SetFieldText("EY", a);
    }
}

void TQVX_LocalDatumSession::SwapReference() {
    if (Table.IsEmpty()) tbNewClick();
    TLocTableWalk walk(Table);
    // Same scheme as SwapNetwork, applied to N and E.
    MetreUnits metres;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        Table.SetRecNo(r);
        const std::string a = Table.IsNull(r, lcN) ? "" : LocNumberText(Table.Double(r, lcN));
        const std::string b = Table.IsNull(r, lcE) ? "" : LocNumberText(Table.Double(r, lcE));
        SetFieldText("N", b);
        SetFieldText("E", a);
    }
}

// --- settings ----------------------------------------------------------------------

void TQVX_LocalDatumSession::SetNetworkType(int type) {
    // A value outside the range is ignored without a message. The numbers in Table are not
    // converted when the type changes; they are read in the new type from then on.
    if (type < dctXYZ || type > dctGRID) return;
    networkType_ = type;
    // Leaving the grid type forgets the projection. Switching to it doesn't create one, so
    // networkGrid_ may be null until a system is built or set, and Process refuses to run in that
    // state.
    if (type != dctGRID) {
        NetworkProjection.Defined = false;
        networkGrid_.reset();
    }
    if (Changed) Changed();
}

void TQVX_LocalDatumSession::SetReferenceType(int type) {
    if (type < dctXYZ || type > dctGRID) return;
    referenceType_ = type;
    if (type != dctGRID) ReferenceProjection.Input.ProjTypeID = ReferenceProjection.Input.ProjTypeID;
    ReferenceProjection.Input.Kind = type;
    // The built definition depends on the type, so a reference that has parameters is rebuilt at
    // once to keep reference_ and referenceType_ in step.
    if (ReferenceProjection.Defined) BuildReferenceSystem();
    if (Changed) Changed();
}

void TQVX_LocalDatumSession::LoadNoneReference() {
    UserProjectionInput in;
    in.Kind = referenceType_;
    in.ProjTypeID = 20;
    // A default used when the database can't be read or its local datum row has no positive
    // ellipsoid. A failing query is swallowed for that reason.
    in.EllipsoidID = 28;
    in.Name = "None";
    in.ScaleFactor = 1;
    in.FalseEasting = 500000;
    if (TXNV_Database* db = ParamDb()) {
        try {
            dao::Variant e;
            db->QueryValueBound("SELECT EllipsoidID FROM [Datum] WHERE DatumID = ?", {kLocalDatumID}, 0, e);
            if (!e.IsNull() && e.AsInt32() > 0) in.EllipsoidID = e.AsInt32();
        } catch (const std::exception&) {
        }
    }
    ReferenceProjection.Input = in;
    ReferenceProjection.Defined = true;
    // This flag lets ComputeLocalDatum place the projection centre in the middle of the points,
    // and makes the generated system name leave out a reference name.
    ReferenceIsNone = true;
    ReferenceName = "None";
    BuildReferenceSystem();
}

bool TQVX_LocalDatumSession::BuildNetworkSystem() {
    // Dropped before the checks, so a failed build leaves null and not a system from older
    // parameters.
    networkGrid_.reset();
    TXNV_Database* db = ParamDb();
    if (!NetworkProjection.Defined || !db) return false;
    UserProjectionInput in = NetworkProjection.Input;
    // Changed in a copy; the stored input keeps what was entered.
    in.Kind = 2;
    UserProjectionDefinition out;
    if (!BuildUserProjection(*db, in, out)) return false;
    networkGrid_ = MakeSystem("GRID", NetworkName.empty() ? in.Name : NetworkName, out.Definition);
    return true;
}

// Returns false and leaves reference_ null without parameters, without a database or when the
// projection can't be built. Several callers ignore the result and test reference_ later. The old
// object is destroyed, so a pointer taken before the call must not be used after it.
bool TQVX_LocalDatumSession::BuildReferenceSystem() {
    reference_.reset();
    TXNV_Database* db = ParamDb();
    if (!ReferenceProjection.Defined || !db) return false;
    UserProjectionInput in = ReferenceProjection.Input;
    in.Kind = referenceType_;
    in.GeoidFile = Geoid;
    if (!ReferenceName.empty()) in.Name = ReferenceName;
    UserProjectionDefinition out;
    if (!BuildUserProjection(*db, in, out)) return false;
    reference_ = MakeSystem(kKindText[referenceType_], ReferenceName.empty() ? in.Name : ReferenceName, out.Definition);
    return true;
}

// Takes ownership; a null pointer clears the system.
void TQVX_LocalDatumSession::SetNetworkSystem(std::unique_ptr<TQVX_YQVCoordSys> system) {
    networkGrid_ = std::move(system);
    if (Changed) Changed();
}

void TQVX_LocalDatumSession::SetReferenceSystem(std::unique_ptr<TQVX_YQVCoordSys> system) {
    // A fit rebuilds the reference from ReferenceProjection.Input, so a system set here lasts
    // until then.
    reference_ = std::move(system);
    if (Changed) Changed();
}

void TQVX_LocalDatumSession::SetLegacySystem(std::unique_ptr<TQVX_YQVCoordSys> system) {
    legacySystem_ = std::move(system);
    if (Changed) Changed();
}

// The pointer belongs to the session and stays valid until the grid system is replaced. It is null
// when the type is grid and no grid system has been set.
const TQVX_YQVCoordSys* TQVX_LocalDatumSession::NetworkSystem() const {
    switch (networkType_) {
        case dctXYZ:
            return ecef_.get();
        case dctBLH:
            return geodetic_.get();
        default:
            return networkGrid_.get();
    }
}

const TQVX_YQVCoordSys& TQVX_LocalDatumSession::NetworkSystemOrWgs() const {
    const TQVX_YQVCoordSys* s = NetworkSystem();
    return s ? *s : *geodetic_;
}

// --- the fit -----------------------------------------------------------------------

bool TQVX_LocalDatumSession::RowToXYZ(const TQVX_YQVCoordSys* system, int row, int first, double xyz[3],
                                      bool /*needThird*/) const {
    if (!system) return false;
    // The three columns have to be adjacent, starting at first. The caller checks the first two
    // for null; a null third one counts as height 0.
    double a = Table.Double(row, first), b = Table.Double(row, first + 1);
    double c = Table.IsNull(row, first + 2) ? 0 : Table.Double(row, first + 2);
    system->FromDisplayUnits(a, b, c, false);
    // Starting from NaN lets the finite test below catch a conversion that leaves its outputs
    // unwritten.
    xyz[0] = xyz[1] = xyz[2] = kNaN;
    system->ToXYZ(a, b, c, xyz[0], xyz[1], xyz[2]);
    return std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]);
}

bool TQVX_LocalDatumSession::Process() {
    // The checks run from the cheapest to the dearest and report what is missing. In legacy mode a
    // chosen system is required; otherwise a missing reference is reported here just for the grid
    // type.
    if (networkType_ == dctGRID && !networkGrid_) {
        if (Message) Message("No network projection params");
        return false;
    }
    if (legacy_) {
        if (!legacySystem_) {
            if (Message) Message("No reference coordinate system params");
            return false;
        }
    } else if (referenceType_ == dctGRID && !reference_) {
        if (Message) Message("No reference projection params");
        return false;
    }
    if (reference_ && !CheckReverseTransformation()) return false;
    return ComputeLocalDatum();
}

bool TQVX_LocalDatumSession::CheckReverseTransformation() {
    const TQVX_YQVCoordSys* network = NetworkSystem();
    if (!network) return true;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        // The round trip needs all three coordinates. Rows that are switched off are tested as
        // well, so one of them can stop the fit.
        if (Table.IsNull(r, lcEX) || Table.IsNull(r, lcEY) || Table.IsNull(r, lcEZ)) continue;
        double a = Table.Double(r, lcEX), b = Table.Double(r, lcEY), c = Table.Double(r, lcEZ);
        network->FromDisplayUnits(a, b, c, false);
        double x = kNaN, y = kNaN, z = kNaN, ra = kNaN, rb = kNaN, rc = kNaN;
        network->ToXYZ(a, b, c, x, y, z);
        network->FromXYZ(x, y, z, ra, rb, rc);
        // Written as a negated "within tolerance", because a comparison with NaN is false: a
        // failed conversion is reported this way, while a test for "greater than 0.001" would let
        // it pass.
        if (!(std::fabs(ra - a) <= 0.001 && std::fabs(rb - b) <= 0.001 && std::fabs(rc - c) <= 0.001)) {
            if (Message) Message("Vice versa coordinate transformation can not be calculated correctly");
            return false;
        }
    }
    return true;
}

bool TQVX_LocalDatumSession::ComputeNetworkExtent(double& minLat, double& maxLat, double& minLon, double& maxLon) const {
    const TQVX_YQVCoordSys* network = NetworkSystem();
    // Start values that the first point replaces. When the function returns false they are still
    // there, so the outputs may be used just after true.
    minLat = minLon = 1.7e308;
    maxLat = maxLon = -1.7e308;
    bool any = false;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (!Table.Bool(r, lcEnable) || Table.IsNull(r, lcEX) || Table.IsNull(r, lcEY) || Table.IsNull(r, lcEZ)) continue;
        const int type = Table.Int(r, lcType);
        // Points of type 1 don't shape the extent; CreateReferencePoints gives that type to points
        // without a height.
        if (type != 0 && type != 2) continue;
        double xyz[3];
        if (!RowToXYZ(network, r, lcEX, xyz, true)) continue;
        double lat = 0, lon = 0, h = 0;
        XYZToBLH(xyz[0], xyz[1], xyz[2], nullptr, lat, lon, h);
        // Brings the longitude into the range up to 180, so 350 becomes -10.
        if (lon > 180) lon -= 360;
        minLat = std::min(minLat, lat), maxLat = std::max(maxLat, lat);
        minLon = std::min(minLon, lon), maxLon = std::max(maxLon, lon);
        any = true;
    }
    return any;
}

void TQVX_LocalDatumSession::HandDatumToReference(const TQVX_Datum* datum) {
    UserProjectionInput& in = ReferenceProjection.Input;
    // No datum means zero shift, zero rotation and zero scale difference, which ComputeLocalDatum
    // uses to get an unshifted reference.
    const double cf[3] = {datum ? datum->RotationRad[0] : 0, datum ? datum->RotationRad[1] : 0,
                          datum ? datum->RotationRad[2] : 0};
    const auto pv = TransposedFrameAngles(cf);
    for (int k = 0; k < 3; ++k) {
        in.Shift[k] = datum ? datum->Shift[static_cast<size_t>(k)] : 0;
        in.Rotation[k] = pv[static_cast<size_t>(k)];
    }
    // The datum holds a factor near 1, the input the difference from 1. Subtracting in long double
    // before narrowing keeps the small digits: 1.0000025 gives 0.0000025.
    in.ScaleDifference = datum ? static_cast<double>(datum->Scale - 1.0L) : 0;
    BuildReferenceSystem();
}

void TQVX_LocalDatumSession::StoreDatum(const TQVX_Datum& datum) {
    TXNV_Database* db = ParamDb();
    if (!db) throw ExceptionWide("No parameter database");
    // Row 5004 itself, in one step: a fit never leaves a half-written row nor adds another id.
    db->BeginTrans();
    try {
        dao::Variant found;
        db->QueryValueBound("SELECT DatumID FROM [Datum] WHERE DatumID = ?", {kLocalDatumID}, 0, found);
        // A bare row is inserted the first time; Save then writes the values into it, so both
        // cases end in the same path.
        if (found.IsNull())
            db->ExecuteBound(
                "INSERT INTO [Datum] (DatumID, DatumName, DatumNameRus, Visible, UserDefined, NonEarth) "
                "VALUES (?, ?, ?, TRUE, TRUE, FALSE)",
                {kLocalDatumID, std::string("Local datum"), std::string("Local datum")});
        TQVX_Datum row(db);
        row.Assign(datum);
        row.SetDatabase(db);
        // Set after Assign, so that the row written is the local datum's whatever identifier the
        // source carries.
        row.ID = kLocalDatumID;
        row.Save();
        db->CommitTrans();
    } catch (...) {
        // Undoes a fresh insert too, then passes the exception on so that ComputeLocalDatum can
        // restore the reference.
        db->Rollback();
        throw;
    }
}

bool TQVX_LocalDatumSession::ComputeLocalDatum() {
    {
        // Residuals of the former fit are removed first, so they can't be taken for results if
        // this one fails.
        TLocTableWalk walk(Table);
        for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r)
            for (int c : {lcSX, lcSY, lcSZ}) Table.SetNull(r, c);
    }
    // The reference converts onto its own ellipsoid with no shift while the pairs are collected.
    const UserProjectionInput previousInput = ReferenceProjection.Input;
    HandDatumToReference(nullptr);
    if (ReferenceIsNone && !legacy_) {
        double minLat, maxLat, minLon, maxLon;
        if (ComputeNetworkExtent(minLat, maxLat, minLon, maxLon)) {
            // Midpoint of the extent in radians: latitudes 54 and 56 give 55 degrees, about
            // 0.95993. Without a usable point the former centre stays.
            ReferenceProjection.Input.Lat0 = (minLat + maxLat) / 2 * kDeg;
            ReferenceProjection.Input.L0 = (minLon + maxLon) / 2 * kDeg;
            BuildReferenceSystem();
        }
    }
    // Taken after the rebuilding above, since BuildReferenceSystem replaces the object that
    // reference_ points to.
    const TQVX_YQVCoordSys* reference = legacy_ ? legacySystem_.get() : reference_.get();
    const TQVX_YQVCoordSys* network = NetworkSystem();
    std::vector<Vec3> sources, targets;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (Table.IsNull(r, lcEX) || Table.IsNull(r, lcEY) || Table.IsNull(r, lcN) || Table.IsNull(r, lcE)) continue;
        if (!Table.Bool(r, lcEnable)) continue;
        // A point without a reference height would enter the fit at height 0.
        if (Table.IsNull(r, lcU)) continue;
        double n[3], l[3];
        if (!RowToXYZ(network, r, lcEX, n, false) || !RowToXYZ(reference, r, lcN, l, false)) continue;
        // Both lists grow together, so equal indexes are the same point; a pair that fails to
        // convert on either side is left out of both.
        sources.push_back({n[0], n[1], n[2]});
        targets.push_back({l[0], l[1], l[2]});
    }
    PairCount = static_cast<int>(sources.size());
    std::unique_ptr<TQVX_Datum> fitted;
    try {
        TXNV_Database* db = ParamDb();
        TQVX_DatumQualifier qualifier(db);
        double rms = 0;
        fitted = qualifier.FitDatum(sources, targets, FitGroups, rms);
        // A fit without a result takes the same way out as an exception from the database or the
        // qualifier.
        if (!fitted) throw ExceptionQVX(UiText(359, "Bad conditioned matrix"));
        fitted->SetDatabase(db);
        fitted->ID = kLocalDatumID;
        if (db) fitted->Ellipsoid.Load(db, ReferenceProjection.Input.EllipsoidID);
        // Stored before datum_ is replaced, so a failed write leaves the session with its former
        // datum.
        StoreDatum(*fitted);
        V2 = rms;
    } catch (const std::exception& e) {
        // The previous datum, its row and the reference parameters stay as they were.
        ReferenceProjection.Input = previousInput;
        BuildReferenceSystem();
        if (Message) Message(e.what());
        return false;
    }
    // The order matters: the reference is rebuilt with the fitted datum, local_ copies its
    // transform from that definition, and the residuals are computed with local_.
    datum_ = std::move(fitted);
    HandDatumToReference(datum_.get());
    if (!legacy_) BuildLocalCoordSys();
    ComputeResiduals();
    Modified = true;
    if (Changed) Changed();
    return true;
}

void TQVX_LocalDatumSession::ComputeResiduals() {
    EnabledCount = 0;
    SumPVX = SumPVY = SumPVZ = SumPVR = 0;
    const TQVX_YQVCoordSys* reference = legacy_ ? legacySystem_.get() : local_.get();
    // Without a local system there is nothing to compare with; the sums and the count have already
    // been set to zero.
    if (!reference && !legacy_) return;
    const TQVX_YQVCoordSys* network = NetworkSystem();
    double sx = 0, sy = 0, sz = 0, sr = 0;
    TLocTableWalk walk(Table);
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (Table.IsNull(r, lcEX) || Table.IsNull(r, lcEY) || Table.IsNull(r, lcN) || Table.IsNull(r, lcE)) continue;
        // A missing height counts as 0 in RowToXYZ. For an ECEF system the third value is Z, where
        // 0 would be far off, so such a row is skipped.
        if (network && network->IsECEF() && Table.IsNull(r, lcEZ)) continue;
        if (reference && reference->IsECEF() && Table.IsNull(r, lcU)) continue;
        if (Table.Bool(r, lcEnable)) ++EnabledCount;
        double n[3], l[3];
        if (!RowToXYZ(network, r, lcEX, n, false) || !RowToXYZ(reference, r, lcN, l, false)) {
            // A row that can't be converted gets null residuals, so old numbers don't stay beside
            // changed coordinates.
            for (int c : {lcSX, lcSY, lcSZ, lcV}) Table.SetNull(r, c);
            continue;
        }
        // In the other mode local_ already contains the fitted datum, so its XYZ can be compared
        // with the network directly. The legacy system needs this explicit step.
        if (legacy_ && datum_) {
            // The network point moves from the datum of the program's coordinate system into the
            // fitted datum, as the chosen system holds it (from WGS 84 without a program system).
            TQVX_DatumConverter converter;
            if (const TQVX_CoordSys* program = SettingsLegacySystem())
                converter.SetDatum(program->Datum());
            else
                converter.SetDatum(TQVX_Datum(ParamDb()));
            Vec3 d{n[0], n[1], n[2]};
            converter.ConvertToDatum(d, *datum_);
            n[0] = d[0], n[1] = d[1], n[2] = d[2];
        }
        // Reference minus network, in metres along the geocentric axes. Differences of 0.003,
        // 0.004 and 0 give 0.005 in the V column.
        const double dx = l[0] - n[0], dy = l[1] - n[1], dz = l[2] - n[2];
        Table.Set(r, lcSX, dx);
        Table.Set(r, lcSY, dy);
        Table.Set(r, lcSZ, dz);
        Table.Set(r, lcV, std::sqrt(dx * dx + dy * dy + dz * dz));
        sx += dx * dx, sy += dy * dy, sz += dz * dz, sr += dx * dx + dy * dy + dz * dz;
    }
    SumPVX = std::sqrt(sx), SumPVY = std::sqrt(sy), SumPVZ = std::sqrt(sz), SumPVR = std::sqrt(sr);
    V2 = std::sqrt(sr);
    // The mean error of one point from the sum of squares itself.
    const int n = EnabledCount;
    // Divides by one less than the enabled points: a sum of squares of 0.0004 with five points
    // gives 0.01. A single point divides by 1, and none gives 0, so there is no division by zero.
    RMS = n == 0 ? 0 : std::sqrt(sr / (n > 1 ? n - 1 : 1));
}

std::vector<std::pair<std::string, double>> TQVX_LocalDatumSession::DistanceDifferences() const {
    std::vector<std::pair<std::string, double>> out;
    const TQVX_YQVCoordSys* reference = legacy_ ? legacySystem_.get() : local_.get();
    const TQVX_YQVCoordSys* network = NetworkSystem();
    if (!reference || !network) return out;
    // The coordinate lists and the names are filled together and share one index.
    std::vector<std::array<double, 3>> n, l;
    std::vector<std::string> names;
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (!Table.Bool(r, lcEnable) || Table.IsNull(r, lcEX) || Table.IsNull(r, lcEY) || Table.IsNull(r, lcN) ||
            Table.IsNull(r, lcE) || Table.IsNull(r, lcU))
            continue;
        double a[3], b[3];
        if (!RowToXYZ(network, r, lcEX, a, false) || !RowToXYZ(reference, r, lcN, b, false)) continue;
        n.push_back({a[0], a[1], a[2]});
        l.push_back({b[0], b[1], b[2]});
        names.push_back(Table.Text(r, lcName));
    }
    if (n.empty()) return out;
    // Distances are measured from the centroid of each set, so a shift or rotation between the
    // sets cancels and the differences show scale and shape. A point at 1000.012 in the network
    // and 1000.000 in the reference gives 0.012.
    std::array<double, 3> cn{0, 0, 0}, cl{0, 0, 0};
    for (size_t i = 0; i < n.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            cn[k] += n[i][k] / static_cast<double>(n.size()), cl[k] += l[i][k] / static_cast<double>(n.size());
    auto dist = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    };
    for (size_t i = 0; i < n.size(); ++i) out.emplace_back(names[i], dist(n[i], cn) - dist(l[i], cl));
    return out;
}

void TQVX_LocalDatumSession::UpdateOrthometricColumn() {
    const TQVX_YQVCoordSys* network = NetworkSystem();
    TLocTableWalk walk(Table);
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        // Without a geoid file, a reference or a full network position the column is cleared, so
        // no value from earlier settings remains.
        if (Table.IsNull(r, lcEX) || Table.IsNull(r, lcEY) || Table.IsNull(r, lcEZ) || !reference_ || Geoid.empty()) {
            Table.SetNull(r, lcEZO);
            continue;
        }
        double xyz[3];
        if (!RowToXYZ(network, r, lcEX, xyz, true)) {
            Table.SetNull(r, lcEZO);
            continue;
        }
        double a = kNaN, b = kNaN, c = kNaN;
        reference_->FromXYZ(xyz[0], xyz[1], xyz[2], a, b, c);
        // Stops at the first point that can't be converted; the rows before it already have their
        // new values.
        if (std::isnan(a) || std::isnan(b) || std::isnan(c)) throw ExceptionWide("Can't convert coordinates");
        // The column holds the third coordinate in the reference system less the entered network
        // height.
        Table.Set(r, lcEZO, c - Table.Double(r, lcEZ));
    }
}

// --- the local system and the document ----------------------------------------------

std::string TQVX_LocalDatumSession::GetLocalSystemName() const {
    // A name set by the user goes first. Otherwise it is derived when asked for, so it follows the
    // reference: with reference "Site" the result is "WGS84 to Site".
    if (!name_.empty()) return name_;
    if (legacy_) return legacySystem_ ? "WGS84 to " + legacySystem_->Name : "WGS84 to Local";
    if (ReferenceIsNone || ReferenceName.empty()) return "WGS84 to Local";
    return "WGS84 to " + ReferenceName;
}

void TQVX_LocalDatumSession::SetLocalSystemName(const std::string& name) {
    name_ = name;
    if (Changed) Changed();
}

std::string TQVX_LocalDatumSession::WriteUserDatumXml(const std::string& indent) const {
    const std::string I = indent, T = I + "\t", TT = T + "\t";
    std::string out;
    // Each line after the first starts with CR LF and its indentation.
    xml::Writer w(out, xml::Layout{"\t", "\r\n", false, xml::EmptyElement::Pair});
    const auto line = [&](const std::string& lead, const char* name, const std::string& text) {
        w.Break().Text(lead).Element(name, text);
    };
    const auto open = [&](const std::string& lead, const char* name) { w.Break().Text(lead).Start(name).Flush(); };
    const auto close = [&](const std::string& lead) { w.Break().Text(lead).End(); };
    w.Text(I).Start("UserDatum").Attribute("version", "1.0");
    // The number of the type is written, so the dct values are part of the document format;
    // ApplyDocument reads it back and ignores a value out of range.
    line(T, "CoordSysShow", std::to_string(referenceType_));
    // Table values go out as stored, in metres or degrees. A null leaves its place empty, so 12.5,
    // null and 3 become "12.5;;3", and the reader skips the empty part, which keeps it null.
    auto value = [&](int r, int c) { return Table.IsNull(r, c) ? std::string() : LocNumberText(Table.Double(r, c)); };
    auto triple = [&](int r, int first) { return value(r, first) + ";" + value(r, first + 1) + ";" + value(r, first + 2); };
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        open(T, "LocalPoint");
        line(TT, "name", Table.Text(r, lcName));
        line(TT, "EXYZ", triple(r, lcEX));
        line(TT, "SigmaNEU", triple(r, lcSigmaX));
        line(TT, "NEU", triple(r, lcN));
        line(TT, "RefSigmaNEU", triple(r, lcRefSigmaX));
        line(TT, "Enable", Table.Bool(r, lcEnable) ? "1" : "0");
        line(TT, "Type", std::to_string(Table.Int(r, lcType)));
        close(T);
    }
    const std::string suffix = " (" + GetLocalSystemName() + ")";
    // The system's entry from the coordinate-system documents' writer.
    auto system = [&](const TQVX_YQVCoordSys& s) {
        // The writer's trailing line breaks are cut off because Break puts its own before the next
        // line.
        std::string x = CoordSysToXml(GUIDToString(s.SysGuid), s.Name + suffix, s.Kind, s.Definition, TT);
        while (!x.empty() && (x.back() == '\n' || x.back() == '\r')) x.pop_back();
        // Inserted raw since the text is XML already and must not be escaped again.
        w.Break().Raw(x);
    };
    if (networkType_ == dctGRID && networkGrid_) {
        open(T, "CoordSysNetwork");
        system(*networkGrid_);
        close(T);
    }
    if (reference_) {
        open(T, "CoordSysReference");
        line(TT, "Geoid", Geoid);
        line(TT, "LonFix", ReferenceProjection.LonFix ? "1" : "0");
        system(*reference_);
        close(T);
    }
    line(T, "RefSigma", RefSigma ? "1" : "0");
    close(I);
    return out;
}

bool TQVX_LocalDatumSession::BuildLocalCoordSys() {
    // Cleared first, so a failure doesn't leave a system that no longer fits the table. Legacy
    // mode, a missing reference and a missing datum all return false.
    local_.reset();
    if (!reference_ || !datum_ || legacy_) return false;
    const std::string name = GetLocalSystemName();
    const std::string body = SelectedTransformBody(reference_->Definition);
    std::string id = kKindPrefix[referenceType_];
    // Characters other than ASCII letters, digits and underscores become underscores. Bytes from
    // 0x80 up are kept, so multi-byte UTF-8 letters aren't torn apart; the unsigned type keeps
    // isalnum within its allowed range.
    for (unsigned char c : SanitizeSystemId(name, referenceType_ == dctGRID))
        id += std::isalnum(c) || c == '_' || c >= 0x80 ? static_cast<char>(c) : '_';
    std::string text = BuildTransformListXml(name, id, "", "", "\t\t" + body + "\r\n");
    // The closing tag is cut off and added again behind the user data, so points and settings
    // travel inside the same definition as the transform and ReadUserDatumXml can restore the
    // session from it.
    const size_t end = text.find("</TRANSFORM_LIST>");
    if (end != std::string::npos) text.erase(end);
    text += "\r\n" + WriteUserDatumXml("\t\t") + "</TRANSFORM_LIST>";
    try {
        // Loaded directly and not through MakeSystem, which would hide a failure behind an object
        // that can't convert; here the error is shown and local_ stays null.
        auto cs = std::make_unique<TQVX_YQVCoordSys>();
        cs->LoadFromXml(kKindText[referenceType_], name, text);
        local_ = std::move(cs);
    } catch (const std::exception& e) {
        if (Message) Message(e.what());
        return false;
    }
    return true;
}

std::string TQVX_LocalDatumSession::GetDefinitionText() {
    if (BuildLocalCoordSys()) return local_->Definition;
    // Before a fit, or in legacy mode, there is no local system, and the text holds just the
    // points and settings.
    return WriteUserDatumXml("");
}

bool TQVX_LocalDatumSession::ReadUserDatumXml(const std::string& text, std::string& error) {
    TLocDocument doc;
    // Parsing is finished before the session is changed, so a bad document or one without a
    // localization leaves it as it was.
    if (!ParseUserDatumDocument(text, doc, error)) return false;
    if (!doc.Found) {
        error = "No localizations";
        return false;
    }
    Geoid.clear();
    NetworkProjection.Defined = false;
    networkGrid_.reset();
    // The document's points are appended to the rows already in Table. This has to come before the
    // datum is read, whose ellipsoid is taken from the reference input set here.
    ApplyDocument(doc);
    // The fitted datum of the definition itself.
    if (text.find("MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION") != std::string::npos) {
        try {
            DatumParams p;
            ReadDatumParams(p, text);
            auto d = std::make_unique<TQVX_Datum>(ParamDb());
            d->ID = kLocalDatumID;
            d->Shift = {p.DX, p.DY, p.DZ};
            // Arc-seconds in one radian. The angles are turned in radians and SetRotations is
            // given seconds.
            constexpr double kSecPerRad = 206264.80624709636;
            const double pv[3] = {p.RX, p.RY, p.RZ};
            const auto cf = TransposedFrameAngles(pv);
            d->SetRotations(cf[0] * kSecPerRad, cf[1] * kSecPerRad, cf[2] * kSecPerRad);
            d->Scale = static_cast<long double>(p.Scale);
            if (ParamDb()) d->Ellipsoid.Load(ParamDb(), ReferenceProjection.Input.EllipsoidID);
            datum_ = std::move(d);
        } catch (const std::exception&) {
            // An unreadable datum doesn't undo the import: points and settings stay, and
            // BuildLocalCoordSys then makes no local system.
            datum_.reset();
        }
    }
    BuildLocalCoordSys();
    if (Changed) Changed();
    return true;
}

void TQVX_LocalDatumSession::ApplyDocument(const TLocDocument& doc) {
    // Done first, because the type selects the kind under which the reference is made below, and
    // decides whether N and E are parsed as angles.
    if (doc.CoordSysShow >= dctXYZ && doc.CoordSysShow <= dctGRID) SetReferenceType(doc.CoordSysShow);
    if (doc.Network.Present) {
        NetworkName = doc.Network.Name.empty() ? "ProjectionParams" : doc.Network.Name;
        NetworkProjection.Defined = ProjectionOfDefinition(doc.Network.Definition, NetworkProjection.Input);
        SetNetworkType(dctGRID);
        // Made from the definition text itself, so the system is there even if no projection
        // parameters could be read from it.
        networkGrid_ = MakeSystem(doc.Network.Kind.empty() ? "GRID" : doc.Network.Kind, NetworkName, doc.Network.Definition);
    }
    if (doc.HasReference) {
        if (doc.HasGeoid) Geoid = doc.Geoid;
        if (doc.Reference.Present) {
            ReferenceName = doc.Reference.Name.empty() ? "ProjectionParams" : doc.Reference.Name;
            ReferenceIsNone = false;
            // A temporary, so parameters that can't be read don't overwrite the former input.
            UserProjectionInput in;
            if (ProjectionOfDefinition(doc.Reference.Definition, in)) {
                ReferenceProjection.Input = in;
                ReferenceProjection.Defined = true;
            }
            reference_ = MakeSystem(kKindText[referenceType_], ReferenceName, doc.Reference.Definition);
        }
    }
    TLocTableWalk walk(Table);
    // The document holds lengths in metres and angles in degrees.
    MetreUnits metres;
    for (const TLocDocPoint& pt : doc.Points) {
        tbNewClick();
        if (!pt.Name.empty()) SetNameText(pt.Name);
        if (pt.HasEXYZ)
            for (int k = 0; k < 3; ++k)
                if (!pt.EXYZ[static_cast<size_t>(k)].empty())
                    SetFieldText(LocColumnName(lcEX + k), pt.EXYZ[static_cast<size_t>(k)]);
        if (pt.HasNEU)
            for (int k = 0; k < 3; ++k)
                if (!pt.NEU[static_cast<size_t>(k)].empty()) SetFieldText(LocColumnName(lcN + k), pt.NEU[static_cast<size_t>(k)]);
        // Read after the name has been set, since a duplicate name can lead to MergeRow.
        const int row = Table.RecNo();
        if (pt.HasRefSigma)
            for (int k = 0; k < 3; ++k) {
                double v = 0;
                // Written straight to Table, without a unit conversion; an unreadable part leaves
                // the cell alone.
                if (TryStrToFloatAnySep(pt.RefSigma[static_cast<size_t>(k)], v)) Table.Set(row, lcRefSigmaX + k, v);
            }
        // A negative value means the document didn't give one, so the default of the new row
        // stays.
        if (pt.Enable >= 0) Table.Set(row, lcEnable, pt.Enable != 0);
        if (pt.Type >= 0 && pt.Type <= 2) Table.Set(row, lcType, pt.Type);
    }
}

// --- storage -----------------------------------------------------------------------------

void TQVX_LocalDatumSession::SaveToFavorites(int groupId) {
    TXNV_Database* db = ParamDb();
    if (!db) throw ExceptionWide("No parameter database");
    const std::string text = GetDefinitionText();
    const std::string name = GetLocalSystemName();
    StoreFavoriteSystem(*db, groupId, name, text, kKindText[referenceType_]);
    // Updated after the store has returned, so an exception leaves the session marked as modified.
    GroupId = groupId;
    Modified = false;
}

void TQVX_LocalDatumSession::ExportQcs(const std::string& fileName) {
    // Rebuilt first, so the file holds the current table and name and not the state of the last
    // fit.
    BuildLocalCoordSys();
    if (!local_) throw ExceptionWide("No tranformation localization");
    WriteSingleSystemQcs(*local_, fileName);
}

std::vector<std::pair<std::string, std::string>> TQVX_LocalDatumSession::LocalDatumsOfQcs(const std::string& text) {
    // The marker has no closing bracket because WriteUserDatumXml puts a version attribute behind
    // the element name.
    return SystemsOfQcs(text, "<UserDatum");
}

int TQVX_LocalDatumSession::CreateReferencePoints(TXNV_Database& db, const std::string& groupName) {
    if (!local_) throw ExceptionWide("No tranformation localization");
    const int32_t groupId = TQVX_Fiducial::GetGroupID(&db, groupName);
    int written = 0;
    // The answers for all points last for this one call.
    bool yesToAll = false, noToAll = false;
    TLocTableWalk walk(Table);
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (!Table.Bool(r, lcEnable) || Table.IsNull(r, lcN) || Table.IsNull(r, lcE)) continue;
        const std::string name = Table.Text(r, lcName);
        auto rs = db.OpenRecordsetBound("SELECT * FROM [ReferencePoint] WHERE Name = ? AND GroupID = ?", {name, groupId});
        const bool exists = !rs->Eof();
        if (exists) {
            // Affects points that already exist; new names are still added after this answer.
            if (noToAll) continue;
            if (!yesToAll) {
                const std::string q = FormatText(UiText(341, "Point '%s' already exists"), name.c_str());
                // Without a handler existing points are left unchanged.
                const int answer = AskAll ? AskAll(q) : laNo;
                if (answer == laNo) continue;
                if (answer == laNoToAll) {
                    noToAll = true;
                    continue;
                }
                if (answer == laYesToAll)
                    yesToAll = true;
                else if (answer != laYes)
                    continue;
            }
        }
        int type = Table.Int(r, lcType);
        double a = Table.Double(r, lcN), b = Table.Double(r, lcE), c = 0;
        if (Table.IsNull(r, lcU))
            type = 1;
        else
            c = Table.Double(r, lcU);
        // Converts in place, so the EX, EY and EZ stored below are the converted values and not
        // the table's.
        local_->FromDisplayUnits(a, b, c, false);
        double x = kNaN, y = kNaN, z = kNaN;
        local_->ToXYZ(a, b, c, x, y, z);
        // A point that can't be converted is passed over and isn't counted in the result.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) continue;
        TQVX_Fiducial f(&db);
        f.Name = name;
        f.GroupID = groupId;
        f.GroupName = groupName;
        f.X = x, f.Y = y, f.Z = z;
        f.EX = a, f.EY = b, f.EZ = c;
        f.PointType = static_cast<uint8_t>(type);
        f.SetCoordSysText(CoordSysToXml(GuidToText(NewGUID()), GetLocalSystemName(), local_->Kind, local_->Definition, ""));
        // One recordset serves both cases: the row found for this name and group is edited,
        // otherwise a new one is added.
        if (exists)
            rs->Edit();
        else
            rs->AddNew();
        f.SaveToRecordset(*rs);
        rs->Update();
        ++written;
    }
    return written;
}

// --- points from the databases ---------------------------------------------------------

void TQVX_LocalDatumSession::AddPointXYZ(const std::string& name, double x, double y, double z,
                                         const std::array<double, 6>& precision, bool reference) {
    tbNewClick();
    SetNameText(name);
    // Taken after SetNameText, which may have merged a duplicate.
    const int row = Table.RecNo();
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(x, y, z, nullptr, lat, lon, h);
    if (lon > 180) lon -= 360;
    // Set directly in degrees and metres, past the unit conversion and angle parsing of
    // SetFieldText.
    Table.Set(row, lcEX, lat);
    Table.Set(row, lcEY, lon);
    Table.Set(row, lcEZ, h);
    TLocPrecision xyz;
    xyz.Sigma = {precision[0], precision[1], precision[2]};
    xyz.Correlation = {precision[3], precision[4], precision[5]};
    const TLocPrecision enu = SigmasXYZToNEU(xyz, lat, lon);
    // The flag selects the sigma columns; the coordinates go to EX, EY and EZ in both cases.
    const int first = reference ? lcRefSigmaX : lcSigmaX;
    // North, east, up.
    Table.Set(row, first, enu.Sigma[1]);
    // The result holds east first, while the columns run north, east, up, so the first two change
    // places.
    Table.Set(row, first + 1, enu.Sigma[0]);
    Table.Set(row, first + 2, enu.Sigma[2]);
    Modified = true;
}

int TQVX_LocalDatumSession::AddSites(TXNV_Database& project, const std::vector<int>& siteIds) {
    int added = 0;
    for (int id : siteIds) {
        auto rs = project.OpenRecordsetBound(
            "SELECT Site.SiteName, Node.X, Node.Y, Node.Z, Node.SX, Node.SY, Node.SZ, Node.CXY, Node.CXZ, Node.CYZ "
            "FROM Site INNER JOIN Node ON Site.SiteID = Node.NodeID WHERE Site.SiteID = ? AND Node.IsStop = FALSE",
            {id});
        // An identifier without a matching row is skipped and not counted, so the result can be
        // smaller than the list.
        if (rs->Eof()) continue;
        AddPointXYZ(rs->GetString("SiteName"), rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"),
                    {rs->GetDouble("SX"), rs->GetDouble("SY"), rs->GetDouble("SZ"), rs->GetDouble("CXY"), rs->GetDouble("CXZ"),
                     rs->GetDouble("CYZ")},
                    false);
        ++added;
    }
    return added;
}

int TQVX_LocalDatumSession::AddReferencePoints(TXNV_Database& db, const std::vector<int>& pointIds) {
    int added = 0;
    for (int id : pointIds) {
        auto rs = db.OpenRecordsetBound("SELECT * FROM [ReferencePoint] WHERE PointID = ?", {id});
        if (rs->Eof()) continue;
        // Passes sigmas X, Y, Z and then correlations XY, XZ, YZ, the order in which AddPointXYZ
        // takes them apart.
        AddPointXYZ(rs->GetString("Name"), rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"),
                    {rs->GetDouble("SX"), rs->GetDouble("SY"), rs->GetDouble("SZ"), rs->GetDouble("SXY"), rs->GetDouble("SXZ"),
                     rs->GetDouble("SYZ")},
                    true);
        ++added;
    }
    return added;
}

// --- exports -------------------------------------------------------------------------------

// The angles are signed: a hemisphere letter with its blank would split the
// blank-separated columns, and the file could not be read back.
std::vector<std::string> TQVX_LocalDatumSession::PonderaLines() {
    std::vector<std::string> lines = {" Table calculator",   "",
                                      " Left pane :",        " Geodetic : WGS84",
                                      " Unit name : Meters", " Name Latitude       Longitude       Height,m"};
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        // The panes are filtered separately, so a point with coordinates on one side appears in
        // that pane alone.
        if (Table.IsNull(r, lcEX) || Table.IsNull(r, lcEY) || Table.IsNull(r, lcEZ)) continue;
        // The height loses its trailing zeros: 120.500 is written as 120.5.
        lines.push_back(" " + Column(Table.Text(r, lcName), 5) + Column(PonderaAngleText(Table.Double(r, lcEX)), 15) +
                        Column(PonderaAngleText(Table.Double(r, lcEY)), 16) + Up3(Table.Double(r, lcEZ)));
    }
    lines.push_back("-----------");
    lines.push_back(" Right pane :");
    lines.push_back(" Local : " + GetLocalSystemName());
    lines.push_back(" Unit name : Meters");
    lines.push_back(" Name Northing,m Easting,m Height,m");
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (Table.IsNull(r, lcN) || Table.IsNull(r, lcE) || Table.IsNull(r, lcU)) continue;
        lines.push_back(" " + Column(Table.Text(r, lcName), 5) + Column(CellText(r, lcN), 15) + Column(CellText(r, lcE), 16) +
                        PadRight(CellText(r, lcU), 16));
    }
    lines.push_back("-----------");
    return lines;
}

std::vector<std::string> TQVX_LocalDatumSession::TemplateLines(const std::vector<int>& columns, const std::string& separator,
                                                               int latitudeMode, int longitudeMode) const {
    std::vector<std::string> lines;
    // Falls back to the geodetic system when the grid isn't set, so the lines can be made before
    // the settings are complete.
    const TQVX_YQVCoordSys& network = NetworkSystemOrWgs();
    for (int r = 0; r < static_cast<int>(Table.RecordCount()); ++r) {
        if (Table.IsNull(r, lcEX) || Table.IsNull(r, lcEY) || Table.IsNull(r, lcEZ)) continue;
        double a = Table.Double(r, lcEX), b = Table.Double(r, lcEY), c = Table.Double(r, lcEZ);
        network.FromDisplayUnits(a, b, c, false);
        const auto parts = network.FormatCoordinatesParts(latitudeMode, longitudeMode, "0.0000", false, a, b, c);
        std::string line;
        for (int code : columns) {
            std::string text;
            switch (code) {
                case 1:
                    text = Table.Text(r, lcName);
                    break;
                case 2:
                case 3:
                case 4:
                    // Codes 2 to 4 are the first three parts and 16 to 19 the parts from index 3
                    // on, so code 17 takes index 4.
                    text = parts[static_cast<size_t>(code - 2)];
                    break;
                case 5:
                    text = CellText(r, lcN);
                    break;
                case 6:
                    text = CellText(r, lcE);
                    break;
                case 7:
                    text = CellText(r, lcU);
                    break;
                case 16:
                case 17:
                case 18:
                case 19:
                    text = parts[static_cast<size_t>(3 + code - 16)];
                    break;
                default:
                    // An unknown code gives an empty field but still gets its separator, so the
                    // columns behind it keep their places.
                    break;
            }
            line += text + separator;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qvx
