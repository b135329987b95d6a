/*
 * Holds one antenna with its measured height and phase-centre calibrations, and converts between
 * the database's millimetres and the object's metres; grid angles stay in degrees. SetAntennaType
 * leads to LoadByID, which fills the type's data and the calibrations by kind (1 for absolute) and
 * frequency, and Save writes them back. SelectFrequency must run before SelectedOffsets or
 * InterpolatePcv, because it stores the kind and frequency they use. A calibration whose nzen is 0
 * counts as absent.
 */
#include "gnss/Antenna.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "gnss/Antennas.h"
#include "gnss/SatelliteSlots.h"

#include <cmath>
#include <stdexcept>

namespace qvx {

namespace {

// Frequency index of (system 1..8, band 1..6): table A, table B as fallback; 255 none.
const uint8_t kFreqA[9][7] = {
    {255, 255, 255, 255, 255, 255, 255}, {255, 0, 0, 1, 1, 2, 0},          {255, 3, 3, 4, 4, 1, 255},
    {255, 5, 9, 255, 8, 6, 255},         {255, 18, 255, 255, 255, 19, 18}, {255, 255, 255, 255, 255, 2, 255},
    {255, 255, 255, 255, 255, 255, 255}, {255, 14, 14, 15, 15, 16, 0},     {255, 11, 255, 255, 255, 13, 255},
};
const uint8_t kFreqB[9][7] = {
    {255, 255, 255, 255, 255, 255, 255}, {255, 0, 0, 1, 1, 1, 0},       {255, 0, 0, 1, 1, 1, 255},
    {255, 0, 1, 1, 1, 1, 255},           {255, 0, 255, 255, 255, 1, 0}, {255, 255, 255, 255, 255, 1, 255},
    {255, 255, 255, 255, 255, 255, 255}, {255, 0, 0, 1, 1, 1, 0},       {255, 0, 0, 1, 1, 1, 0},
};

std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

// The counterpart of ParseCalibrationValues. The comma separates values, so the numbers need a dot
// as decimal mark or they would be cut in two when read back.
std::string JoinMillimetres(const std::vector<double>& metres) {
    std::string out;
    for (size_t i = 0; i < metres.size(); ++i) {
        if (i) out += ',';
        out += FloatToStrDot(metres[i] * 1000.0, 2);
    }
    return out;
}

// Angles come in radians: a grid node reached through the conversion lands
// on the node, not a rounding error beside it.
double Snap(double q) {
    // InterpolatePcv truncates the result to a grid index: 2.9999999999 would land in cell 2 with
    // a weight near 1, while the snapped 3 is node 3 exactly.
    const double r = std::nearbyint(q);
    return std::fabs(q - r) < 1e-9 ? r : q;
}

}  // namespace

// Pythagoras on the slant length measured to the antenna's rim: 1.5 m with a radius of 0.9 m gives
// 1.2 m, plus the measure point's height. A slant shorter than the radius counts as 0 instead of
// taking the root of a negative number.
double SlantToVertical(double slant, double radius, double measurePointHeight) {
    const double v = slant < radius ? 0.0 : std::sqrt(slant * slant - radius * radius);
    return measurePointHeight + v;
}

// Succeeds only with exactly the expected count of finite numbers; after a failure metres may hold
// the values read so far. For two values "1.5,-2" gives 0.0015 and -0.002, while "1.5,-2," fails,
// because the loop also visits the empty piece after the last comma.
bool ParseCalibrationValues(std::string_view text, size_t expected, std::vector<double>& metres) {
    metres.clear();
    if (expected == 0) return text::Trim(text, " \t\r\n").empty();
    metres.reserve(std::min<size_t>(expected, 4096));
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) comma = text.size();
        double v;
        if (!dao::TextToDouble(text::Trim(text.substr(pos, comma - pos), " \t\r\n"), v) || !std::isfinite(v)) return false;
        if (metres.size() == expected) return false;
        metres.push_back(v / 1000.0);
        pos = comma + 1;
    }
    return metres.size() == expected;
}

// Falls back to 1, absolute calibrations, when the database, column, row or value is missing or
// reading raises an error, so constructing an antenna does not fail over this setting.
uint8_t ReadCalibrType(TXNV_Database* param) {
    if (!param) return 1;
    try {
        if (!param->FieldExists("ProgramSettings", "CalibrType")) return 1;
        auto rs = param->OpenRecordset("SELECT CalibrType FROM ProgramSettings ORDER BY ID");
        if (rs->Eof()) return 1;
        dao::Variant v;
        rs->GetValue("CalibrType", v);
        return v.IsNull() ? 1 : (v.AsInt32() != 0 ? 1 : 0);
    } catch (const std::exception&) {
        return 1;
    }
}

void UpdateAntennaCatalogue(TXNV_Database& database, const std::string& fileName, const progress::Report& progress) {
    ImportAntennaDatabase(database, fileName, progress);
}

TQVX_Antenna::TQVX_Antenna(TXNV_Database* database)
    : Database(database), SerialNumber("-Unknown-"), ID("-Unknown-"), CalibrType(ReadCalibrType(database)) {}

size_t TQVX_Antenna::Index(int kind, int frequency) {
    if (kind < 0 || kind > 1 || frequency < 0 || frequency >= kAntennaFrequencies)
        throw std::out_of_range("antenna calibration index out of range");
    return static_cast<size_t>(kind * kAntennaFrequencies + frequency);
}

// Database, AntennaID, Visible and the selected kind and frequency stay this object's own, so
// SelectFrequency has to be called again before the copied calibrations are interpolated.
void TQVX_Antenna::Assign(const TQVX_Antenna* o) {
    if (!o || o == this) return;
    Slant = o->Slant;
    ToARP = o->ToARP;
    Height = o->Height;
    SerialNumber = o->SerialNumber;
    ID = o->ID;
    DeltaH = o->DeltaH;
    DeltaE = o->DeltaE;
    DeltaN = o->DeltaN;
    Manufacturer = o->Manufacturer;
    ShortName = o->ShortName;
    Comment = o->Comment;
    Radius = o->Radius;
    MeasurePointHeight = o->MeasurePointHeight;
    UserDefined = o->UserDefined;
    TypeNotFound = o->TypeNotFound;
    CalibrType = o->CalibrType;
    calibration_ = o->calibration_;
}

// Empties what belongs to the antenna type. Height, serial number and the Delta offsets describe
// the setup in the field and survive a change of type.
void TQVX_Antenna::Clear() {
    ID.clear();
    UserDefined = false;
    Manufacturer.clear();
    ShortName.clear();
    Comment.clear();
    Radius = MeasurePointHeight = 0;
    for (auto& c : calibration_) c = TAntennaCalibration{};
}

// TypeNotFound stays true and ID empty unless a row is found. A name matching OldID loads that row
// under its current ID, so ID can differ from the name asked for. Clearing first keeps
// calibrations of the previous type from lingering where the new one has no row.
void TQVX_Antenna::LoadByID(std::string_view typeName) {
    TypeNotFound = true;
    Clear();
    const std::string name(typeName);
    if (!Database || text::Trim(name, " \t\r\n").empty()) return;
    auto rs = Database->OpenRecordsetBound("SELECT * FROM Antenna WHERE ID = ? OR OldID = ?", {name, name});
    if (rs->Eof()) return;
    TypeNotFound = false;
    ID = Cut(rs->GetString("ID"), 60);
    UserDefined = rs->GetBoolean("UserDefined");
    Visible = rs->GetBoolean("Visible");
    Manufacturer = rs->GetString("Manufacturer");
    ShortName = rs->GetString("ShortName");
    Radius = rs->GetDouble("Radius") / 1000.0;
    MeasurePointHeight = rs->GetDouble("MeasurePointHeight") / 1000.0;
    Comment = rs->GetString("Comment");
    AntennaID = rs->GetInteger("AntennaID");

    auto cal = Database->OpenRecordsetBound("SELECT * FROM AntennaAPCV WHERE AntennaId = ?", {AntennaID});
    for (; !cal->Eof(); cal->MoveNext()) {
        const int kind = cal->GetBoolean("Abs") ? 1 : 0;
        const int f = cal->GetInteger("Freq");
        // 255 marks no frequency; 20..254 have no slot among the 20 frequencies.
        if (f < 0 || f >= kAntennaFrequencies) continue;
        TAntennaCalibration& c = Calibration(kind, f);
        c = TAntennaCalibration{};
        c.up = cal->GetDouble("up") / 1000.0;
        c.east = cal->GetDouble("east") / 1000.0;
        c.north = cal->GetDouble("north") / 1000.0;
        c.azi1 = cal->GetDouble("azi1");
        c.azi2 = cal->GetDouble("azi2");
        c.dazi = cal->GetDouble("dazi");
        c.nazi = cal->GetInteger("nazi");
        c.zen1 = cal->GetDouble("zen1");
        c.zen2 = cal->GetDouble("zen2");
        c.dzen = cal->GetDouble("dzen");
        c.nzen = cal->GetInteger("nzen");
        // Checked before the casts to size_t, where -1 would become a huge count; the upper limits
        // cap a grid at a million values.
        if (c.nzen < 0 || c.nazi < 0 || c.nzen > 1000 || c.nazi > 1000) throw ExceptionQVX("Bad dimehsions");
        if (c.nzen > 0 && !ParseCalibrationValues(cal->GetString("noazi"), static_cast<size_t>(c.nzen), c.noazi))
            throw ExceptionQVX("Bad dimehsions");
        if (c.nazi > 0 && c.nzen > 0) {
            std::vector<double> flat;
            if (!ParseCalibrationValues(cal->GetString("pcv"), static_cast<size_t>(c.nazi) * static_cast<size_t>(c.nzen), flat))
                throw ExceptionQVX("Bad dimehsions");
            c.pcv.assign(static_cast<size_t>(c.nazi), {});
            // The text lists the zenith values of one azimuth after another. With 73 azimuths and
            // 19 zenith angles it holds 1387 values, and row 2 starts at value 38.
            for (size_t i = 0; i < static_cast<size_t>(c.nazi); ++i)
                c.pcv[i].assign(flat.begin() + static_cast<ptrdiff_t>(i * static_cast<size_t>(c.nzen)),
                                flat.begin() + static_cast<ptrdiff_t>((i + 1) * static_cast<size_t>(c.nzen)));
        }
    }
}

void TQVX_Antenna::Save() {
    if (!Database) throw ExceptionQVX(GetStr(77));
    auto rs = Database->OpenRecordsetBound("SELECT * FROM Antenna WHERE ID = ?", {ID});
    if (rs->Eof()) {
        rs->AddNew();
        rs->SetValue("ID", ID);
    } else {
        rs->Edit();
    }
    rs->SetValue("UserDefined", UserDefined);
    rs->SetValue("Manufacturer", Manufacturer);
    rs->SetValue("ShortName", ShortName);
    rs->SetValue("Radius", Radius * 1000.0);
    rs->SetValue("MeasurePointHeight", MeasurePointHeight * 1000.0);
    rs->SetValue("Comment", Comment);
    rs->SetValue("Visible", Visible);
    // Taken while the row is still open for adding or editing; the calibration rows below are
    // keyed by it.
    AntennaID = rs->GetInteger("AntennaID");
    rs->Update();

    // The calibrations are replaced as a whole: rewriting leaves no duplicates, and one the object
    // no longer holds disappears. Those with nzen 0 get no row, which LoadByID reads as absent.
    Database->ExecuteBound("DELETE FROM AntennaAPCV WHERE AntennaId = ?", {AntennaID});
    auto w = Database->OpenRecordset("SELECT * FROM AntennaAPCV");
    for (int kind = 0; kind < 2; ++kind)
        for (int f = 0; f < kAntennaFrequencies; ++f) {
            const TAntennaCalibration& c = Calibration(kind, f);
            if (c.nzen <= 0) continue;
            w->AddNew();
            w->SetValue("AntennaId", AntennaID);
            w->SetValue("Abs", kind == 1);
            w->SetValue("Freq", f);
            w->SetValue("up", c.up * 1000.0);
            w->SetValue("east", c.east * 1000.0);
            w->SetValue("north", c.north * 1000.0);
            w->SetValue("azi1", c.azi1);
            w->SetValue("azi2", c.azi2);
            w->SetValue("dazi", c.dazi);
            w->SetValue("nazi", c.nazi);
            w->SetValue("zen1", c.zen1);
            w->SetValue("zen2", c.zen2);
            w->SetValue("dzen", c.dzen);
            w->SetValue("nzen", c.nzen);
            w->SetValue("noazi", JoinMillimetres(c.noazi));
            std::vector<double> flat;
            for (const auto& row : c.pcv) flat.insert(flat.end(), row.begin(), row.end());
            w->SetValue("pcv", JoinMillimetres(flat));
            w->Update();
        }
}

// The current name is not loaded again. An unknown one is kept as ID, cut to the 60 characters
// LoadByID allows, with TypeNotFound telling that it has no catalogue data.
void TQVX_Antenna::SetAntennaType(std::string_view typeName) {
    if (typeName != ID) LoadByID(typeName);
    if (ID.empty()) ID = Cut(typeName, 60);
}

void TQVX_Antenna::SetVisible(bool flag) {
    if (flag != Visible && Database) Database->ExecuteBound("UPDATE Antenna SET Visible = ? WHERE ID = ?", {flag, ID});
    Visible = flag;
}

double TQVX_Antenna::VerticalHeight() const {
    double h;
    if (Slant)
        h = SlantToVertical(Height, Radius, MeasurePointHeight);
    else
        h = Height + (ToARP ? 0.0 : MeasurePointHeight);
    return h + DeltaH;
}

std::string TQVX_Antenna::VerticalHeightText() const { return FormatFloatPattern("0.000", VerticalHeight()); }

std::string TQVX_Antenna::HeightDescription() const {
    std::string unit;
    UnitNameRuEn(7, TQVX_ResStrings::Instance().LangID == 1049, unit);
    return FormatFloatPattern("0.000", Height) + " " + unit + " (" + GetStr(Slant ? 498 : 512) + ")";
}

bool TQVX_Antenna::HasCalibration(int kind, int frequency) const { return Calibration(kind, frequency).nzen > 0; }

// Tries the frequency of table A, then that of table B, then frequency 0, taking the first that
// has a calibration of the chosen kind: system 1, band 5 tries 2, 1 and 0. A 255 is replaced
// before use because Calibration accepts no such index. False means even frequency 0 has none,
// though the selection is stored all the same.
bool TQVX_Antenna::SelectFrequency(int system, int item) {
    SelectedKind = CalibrType ? 1 : 0;
    if (item < 1 || item > 24) throw std::out_of_range("observation item out of range");
    if (system < 1 || system > 8) throw std::out_of_range("system index out of range");
    const int band = gnss::models::ItemBand(item);
    auto orZero = [](uint8_t v) { return v == 255 ? 0 : v; };
    int c = kFreqA[system][band];
    if (c == 255) c = orZero(kFreqB[system][band]);
    if (Calibration(SelectedKind, c).nzen == 0) {
        c = orZero(kFreqB[system][band]);
        if (Calibration(SelectedKind, c).nzen == 0) c = 0;
    }
    SelectedFrequency = static_cast<uint8_t>(c);
    return Calibration(SelectedKind, c).nzen > 0;
}

AntennaOffsets TQVX_Antenna::SelectedOffsets() const {
    const TAntennaCalibration& c = Calibration(SelectedKind, SelectedFrequency);
    return {c.north, c.east, c.up};
}

// Takes radians and gives metres. An elevation of 52.5 degrees is a zenith angle of 37.5; on a
// grid from 0 in steps of 5, q is 7.5, so v = 7 and t = 0.5, halfway between columns 7 and 8.
// Angles outside the grid take its edge value and are not extrapolated.
double TQVX_Antenna::InterpolatePcv(double azimuth, double elevation) const {
    const TAntennaCalibration& c = Calibration(SelectedKind, SelectedFrequency);
    if (c.nzen <= 0 || c.dzen <= 0 || c.noazi.size() != static_cast<size_t>(c.nzen))
        throw std::out_of_range("antenna has no calibration for this frequency");
    const double z = 90.0 - elevation * 180.0 / M_PI;
    // Grid indexes count from the grid's first zenith angle and azimuth.
    int v;
    double t;
    if (z <= c.zen1) {
        v = 0;
        t = 0;
    } else if (z >= c.zen2) {
        v = c.nzen - 1;
        t = 0;
    } else {
        const double q = Snap((z - c.zen1) / c.dzen);
        v = static_cast<int>(q);
        t = q - v;
        if (v >= c.nzen - 1) {
            v = c.nzen - 1;
            t = 0;
        }
    }
    if (c.nazi != 0) {
        if (c.dazi <= 0 || c.pcv.size() != static_cast<size_t>(c.nazi) || c.nazi < 2 || c.nzen < 2)
            throw std::out_of_range("antenna PCV grid is incomplete");
        // The four-point formula reads column V + 1, so the last node is expressed as the end of
        // the cell before it: with 19 columns, v = 18, t = 0 becomes v = 17, t = 1.
        if (v + 1 == c.nzen) {
            v -= 1;
            t = 1;
        }
        double a = azimuth * 180.0 / M_PI;
        // Into 0..360, 360 itself staying the grid's last azimuth.
        const bool positive = a > 0;
        // fmod alone would turn 360 into 0 and leave negative angles negative: here -90 becomes
        // 270 and 720 becomes 360.
        a = std::fmod(a, 360.0);
        if (a < 0) a += 360.0;
        if (a == 0 && positive) a = 360.0;
        double qa = Snap((a - c.azi1) / c.dazi);
        if (qa < 0) qa = 0;
        int u = static_cast<int>(qa);
        double s = qa - u;
        // At or past the last azimuth its row gets the full weight. For 0 to 360 in steps of 5, 73
        // rows, an azimuth of 360 gives qa = 72 and ends as u = 71, s = 1.
        if (u + 1 >= c.nazi) {
            u = c.nazi - 2;
            s = 1;
        }
        const auto& P = c.pcv;
        const auto U = static_cast<size_t>(u), V = static_cast<size_t>(v);
        return (1 - t) * (1 - s) * P.at(U).at(V) + (1 - t) * s * P.at(U + 1).at(V) + t * (1 - s) * P.at(U).at(V + 1) +
               t * s * P.at(U + 1).at(V + 1);
    }
    const auto V = static_cast<size_t>(v);
    // The test on t also guards the index: at the last column t is 0, and asking for V + 1 there
    // would throw.
    if (t != 0) return t * c.noazi.at(V + 1) + (1 - t) * c.noazi.at(V);
    return c.noazi.at(V);
}

double TQVX_Antenna::NoaziL1(int column) const {
    const TAntennaCalibration& c = Cal(0);
    return column >= 0 && column < c.nzen && static_cast<size_t>(column) < c.noazi.size() ? c.noazi[static_cast<size_t>(column)]
                                                                                          : 0;
}

double TQVX_Antenna::NoaziL2(int column) const {
    const TAntennaCalibration& c = Cal(1);
    return column >= 0 && column < c.nzen && static_cast<size_t>(column) < c.noazi.size() ? c.noazi[static_cast<size_t>(column)]
                                                                                          : 0;
}

// A fixed-width text in millimetres: a header line, then for each of two frequencies the north,
// east and up offsets and 19 azimuth-free values, ten and nine to a line. Values are taken by
// column index, whatever the grid's step, and missing ones print as 0.0.
std::string TQVX_Antenna::CalibrationText() const {
    auto pad = [](std::string s, size_t n) {
        if (s.size() < n) s.append(n - s.size(), ' ');
        return s;
    };
    std::string out = pad(ID, 21) + pad(Comment, 41) + "\r\n";
    for (int f = 0; f < 2; ++f) {
        const TAntennaCalibration& c = Cal(f);
        out += FormatFloatRight("#######0.0", c.north * 1000, 10) + FormatFloatRight("#######0.0", c.east * 1000, 10) +
               FormatFloatRight("#######0.0", c.up * 1000, 10) + "\r\n";
        auto value = [&](int j) {
            return j < c.nzen && static_cast<size_t>(j) < c.noazi.size() ? c.noazi[static_cast<size_t>(j)] * 1000 : 0.0;
        };
        for (int j = 0; j < 10; ++j) out += FormatFloatRight("###0.0", value(j), 6);
        out += "\r\n";
        for (int j = 10; j < 19; ++j) out += FormatFloatRight("###0.0", value(j), 6);
        out += "\r\n";
    }
    return out;
}

void TQVX_Antenna::WriteCalibrationText(TQVX_TextFileWriter& writer) const { writer.Write(CalibrationText()); }

}  // namespace qvx
