/*
 * Moves layer styles between TXNV_LayerProps and rows of the LayerProps table, and supplies file
 * coordinates, substitute pictures and the shared project context. The Load methods find a row by
 * name, StyleID or EngineMode, let ReadRow fill a copy and take it over only when the whole row
 * was read. The Save methods look for the row by the same keys, open it with AddNew or Edit, let
 * WriteRow set the columns and finish with Update. The context and the picture caches are function
 * statics made at first use.
 */
#include "project/MapServices.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "project/ObjectList.h"
#include "project/ObservationRecordset.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>
#include <sstream>

namespace qvx {

// One integer a line, each line ended by CR LF; a line that is no integer
// fails the read (the style stays as it was).
std::vector<int> ParseLabelValues(const std::string& text) {
    std::vector<int> kinds;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, '\n')) {
        // getline splits at LF only, so Trim has to take off the CR: the lines "1" and "12", each
        // ended by CR LF, give 1 and 12. Blank lines are skipped.
        item = text::Trim(item);
        if (item.empty()) continue;
        size_t used = 0;
        int v = 0;
        try {
            v = std::stoi(item, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // stoi stops at the first character that is no digit, so "12a" sets used to 2 against a
        // size of 3 and is refused. A failed conversion leaves used at 0, which can't equal the
        // size of a non-empty item.
        if (used != item.size()) throw ExceptionQVX("'" + item + "' is not a valid integer value");
        kinds.push_back(v);
    }
    return kinds;
}

std::string LabelValuesText(const std::vector<int>& kinds) {
    std::string t;
    for (int k : kinds) t += std::to_string(k) + "\r\n";
    return t;
}

// Overwrites this style from the current row, so callers test Eof first. Columns checked with has
// are optional, and a table without them leaves the member as it was; the others are read without
// a test. A bad LabelValues text or picture throws with the object half filled, which is why the
// Load methods call this on a copy.
void TXNV_LayerProps::ReadRow(TXNV_Recordset& rs) {
    const auto has = [&](const char* n) { return rs.Recordset()->FieldIndex(n) >= 0; };
    StyleID = rs.GetInteger(has("StyleID") ? "StyleID" : "LayerID");
    if (has("EngineMode")) EngineMode = rs.GetInteger("EngineMode");
    // LineStyle 5 stands for an invisible line and any other value for a visible one; WriteRow
    // stores just 5 or 0.
    LineVisible = rs.GetInteger("LineStyle") != 5;
    LineColor = static_cast<uint32_t>(rs.GetInteger("LineColor"));
    LineWidth = std::max(1, rs.GetInteger("LineWidth"));
    DrawArrow = rs.GetBoolean("DrawArrow");
    CharSymbol = rs.GetBoolean("IsSymbol");
    SymbolChar = rs.GetInteger("SymbolChar");
    SymbolFontName = rs.GetString("FontName");
    SymbolFontSize = rs.GetDouble("FontSize");
    SymbolColor = static_cast<uint32_t>(rs.GetInteger("FontColor"));
    FloatColor = static_cast<uint32_t>(rs.GetInteger("BackColor"));
    Halo = rs.GetBoolean("FontHalo");
    ColourByPrecision = rs.GetBoolean("Rainbow");
    LabelKinds = ParseLabelValues(rs.GetString("LabelValues"));
    Separator = rs.GetString("Separator");
    UpperCase = rs.GetBoolean("TextFontAllCaps");
    LabelPosition = rs.GetInteger("LabelPosition");
    LabelOffset = rs.GetInteger("LabelOffset");
    LabelVisible = rs.GetBoolean("LabelVisible");
    LabelOutline = rs.GetBoolean("TextFontHalo");
    LabelShadow = rs.GetBoolean("TextFontShadow");
    LabelFontName = rs.GetString("TextFontName");
    LabelFontSize = rs.GetDouble("TextFontSize");
    LabelColor = static_cast<uint32_t>(rs.GetInteger("TextFontColor"));
    LabelCoordMode = rs.GetInteger("LabelAlong");
    // Null becomes -1 and not 0, because 0 is an index in use: CreateForKind fetches a picture for
    // values from 0 up.
    ImageIndex = rs.GetValue("ImageIndex").IsNull() ? -1 : rs.GetInteger("ImageIndex");
    FillColor = static_cast<uint32_t>(rs.GetInteger("RegionColor"));
    FillBackColor = static_cast<uint32_t>(rs.GetInteger("RegionBackColor"));
    FillPattern = rs.GetInteger("RegionPattern");
    FillTransparent = rs.GetBoolean("RegionTransparent");
    if (Separator.empty()) Separator = "/";
    const auto integer = [&](const char* n, int& v) {
        if (has(n)) v = rs.GetInteger(n);
    };
    const auto boolean = [&](const char* n, bool& v) {
        if (has(n)) v = rs.GetBoolean(n);
    };
    integer("SymbolType", SymbolType);
    integer("BitmapSize", BitmapSize);
    boolean("BitmapTransparent", BitmapTransparent);
    if (has("BitmapName")) BitmapName = rs.GetString("BitmapName");
    boolean("FontBold", FontBold);
    boolean("FontItalic", FontItalic);
    boolean("FontUnderline", FontUnderline);
    boolean("FontShadow", FontShadow);
    boolean("TextFontBold", TextFontBold);
    boolean("TextFontItalic", TextFontItalic);
    boolean("TextFontUnderline", TextFontUnderline);
    boolean("TextFontOpaque", TextFontOpaque);
    boolean("TextFontDblSpace", TextFontDblSpace);
    integer("TextFontRotation", TextFontRotation);
    if (has("TextBackColor")) HaloColor = static_cast<uint32_t>(rs.GetInteger("TextBackColor"));
    integer("RegionBorderStyle", RegionBorderStyle);
    if (has("RegionBorderColor")) RegionBorderColor = static_cast<uint32_t>(rs.GetInteger("RegionBorderColor"));
    integer("RegionBorderWidth", RegionBorderWidth);
    integer("RegionBorderWidthUnit", RegionBorderWidthUnit);
    boolean("LabelDuplicate", LabelDuplicate);
    integer("LabelMax", LabelMax);
    boolean("LabelPartialObjects", LabelPartialObjects);
    boolean("LabelOverlap", LabelOverlap);
    TArrayOfByte png;
    rs.GetBytes("PointImage", png);
    // The old picture goes first, so a row without PointImage bytes ends with a null Symbol and
    // not with the one copied from the earlier style.
    Symbol = QImage();
    if (!png.empty()) {
        Symbol = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
        if (Symbol.isNull())
            throw ExceptionQVX("The PointImage of style " + std::to_string(StyleID) +
                               (LayerName.empty() ? "" : " (" + LayerName + ")") + " is not a PNG picture");
    }
}

// Sets the columns of a row that the caller has already opened with AddNew or Edit; the caller's
// Update completes the write. withName is false for rows found by StyleID or EngineMode, whose
// LayerName is then not set. StyleID is not written here: the Save methods use it as a key or take
// it from the row.
void TXNV_LayerProps::WriteRow(TXNV_Recordset& rs, bool withName) {
    if (withName) rs.SetValue("LayerName", LayerName);
    if (rs.Recordset()->FieldIndex("EngineMode") >= 0) rs.SetValue("EngineMode", EngineMode);
    rs.SetValue("LineStyle", LineVisible ? 0 : 5);
    rs.SetValue("LineColor", static_cast<int64_t>(LineColor));
    rs.SetValue("LineWidth", std::clamp(LineWidth, 0, 255));
    rs.SetValue("DrawArrow", DrawArrow);
    rs.SetValue("IsSymbol", CharSymbol);
    rs.SetValue("SymbolChar", std::clamp(SymbolChar, -32768, 32767));
    rs.SetValue("FontName", SymbolFontName);
    // Currency takes the amount in ten-thousandths: a size of 8.25 is passed as 82500, and the
    // cast drops anything finer.
    rs.SetValue("FontSize", dao::Currency{static_cast<int64_t>(SymbolFontSize * 10000)});
    rs.SetValue("FontColor", static_cast<int64_t>(SymbolColor));
    rs.SetValue("BackColor", static_cast<int64_t>(FloatColor));
    rs.SetValue("FontHalo", Halo);
    rs.SetValue("Rainbow", ColourByPrecision);
    rs.SetValue("LabelValues", LabelValuesText(LabelKinds));
    rs.SetValue("Separator", Separator);
    rs.SetValue("TextFontAllCaps", UpperCase);
    rs.SetValue("LabelPosition", LabelPosition);
    rs.SetValue("LabelOffset", LabelOffset);
    rs.SetValue("LabelVisible", LabelVisible);
    rs.SetValue("TextFontHalo", LabelOutline);
    rs.SetValue("TextFontShadow", LabelShadow);
    rs.SetValue("TextFontName", LabelFontName);
    rs.SetValue("TextFontSize", LabelFontSize);
    rs.SetValue("TextFontColor", static_cast<int64_t>(LabelColor));
    rs.SetValue("LabelAlong", LabelCoordMode);
    rs.SetValue("ImageIndex", ImageIndex);
    rs.SetValue("RegionColor", static_cast<int64_t>(FillColor));
    rs.SetValue("RegionBackColor", static_cast<int64_t>(FillBackColor));
    rs.SetValue("RegionPattern", FillPattern);
    rs.SetValue("RegionTransparent", FillTransparent);
    // Optional columns are written only where the table has them; a missing one is skipped without
    // an error, as in ReadRow.
    const auto set = [&](const char* n, const dao::Variant& v) {
        if (rs.Recordset()->FieldIndex(n) >= 0) rs.SetValue(n, v);
    };
    set("SymbolType", std::clamp(SymbolType, 0, 255));
    set("BitmapSize", std::clamp(BitmapSize, 0, 255));
    set("BitmapTransparent", BitmapTransparent);
    set("BitmapName", BitmapName);
    set("FontBold", FontBold);
    set("FontItalic", FontItalic);
    set("FontUnderline", FontUnderline);
    set("FontShadow", FontShadow);
    set("TextFontBold", TextFontBold);
    set("TextFontItalic", TextFontItalic);
    set("TextFontUnderline", TextFontUnderline);
    set("TextFontOpaque", TextFontOpaque);
    set("TextFontDblSpace", TextFontDblSpace);
    set("TextFontRotation", TextFontRotation);
    set("TextBackColor", static_cast<int64_t>(HaloColor));
    set("RegionBorderStyle", RegionBorderStyle);
    set("RegionBorderColor", static_cast<int64_t>(RegionBorderColor));
    set("RegionBorderWidth", RegionBorderWidth);
    set("RegionBorderWidthUnit", RegionBorderWidthUnit);
    set("LabelDuplicate", LabelDuplicate);
    set("LabelMax", std::clamp(LabelMax, -32768, 32767));
    set("LabelPartialObjects", LabelPartialObjects);
    set("LabelOverlap", LabelOverlap);
    // A null Symbol doesn't touch PointImage, so a picture already stored in an edited row remains
    // there.
    if (!Symbol.isNull()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Symbol.save(&buffer, "PNG");
        rs.SetBlob("PointImage", bytes.constData(), static_cast<int>(bytes.size()));
    }
}

// LayerName is the search key and must be set beforehand. Returns false and changes nothing when
// no row has that name. The copy also carries over members that ReadRow doesn't set, such as
// LayerName itself.
bool TXNV_LayerProps::LoadByName(TXNV_Database& db) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM [LayerProps] WHERE LayerName = ?", {LayerName});
    if (rs->Eof()) return false;
    TXNV_LayerProps read(*this);  // a failed read leaves the style unchanged
    read.ReadRow(*rs);
    *this = std::move(read);
    return true;
}

void TXNV_LayerProps::SaveByName(TXNV_Database& db) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM [LayerProps] WHERE LayerName = ?", {LayerName});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    WriteRow(*rs, true);
    rs->Update();
}

bool TXNV_LayerProps::LoadByStyleID(TXNV_Database& db, int32_t styleID) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM [LayerProps] WHERE StyleID = ?", {styleID});
    if (rs->Eof()) return false;
    TXNV_LayerProps read(*this);  // a failed read leaves the style unchanged
    read.ReadRow(*rs);
    *this = std::move(read);
    return true;
}

void TXNV_LayerProps::SaveByStyleID(TXNV_Database& db) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM [LayerProps] WHERE StyleID = ?", {StyleID});
    if (rs->Eof()) {
        rs->AddNew();
        // The new row's StyleID can be read before Update. It is taken over here so that a later
        // save finds and edits this row instead of adding another.
        StyleID = rs->GetInteger("StyleID");
    } else {
        rs->Edit();
    }
    WriteRow(*rs, false);
    rs->Update();
}

bool TXNV_LayerProps::LoadByEngineMode(TXNV_Database& db, int mode) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM [LayerProps] WHERE EngineMode = ?", {mode});
    if (rs->Eof()) return false;
    TXNV_LayerProps read(*this);  // a failed read leaves the style unchanged
    read.ReadRow(*rs);
    *this = std::move(read);
    return true;
}

void TXNV_LayerProps::SaveByEngineMode(TXNV_Database& db) {
    if (EngineMode < 1 || EngineMode > 10)
        throw ExceptionQVX("A processing-mode style needs a mode of 1 to 10, not " + std::to_string(EngineMode));
    auto rs = db.OpenRecordsetBound("SELECT * FROM [LayerProps] WHERE EngineMode = ?", {EngineMode});
    if (rs->Eof()) {
        rs->AddNew();
        StyleID = rs->GetInteger("StyleID");
    } else {
        rs->Edit();
        // The row was found by mode, so its key may differ from the StyleID held so far; taking it
        // ties the style to the row being written.
        StyleID = rs->GetInteger("StyleID");
    }
    WriteRow(*rs, false);
    rs->Update();
}

Vec3 TQVX_GeographicWGS84::FromXYZ(double x, double y, double z) const {
    Vec3 r;
    XYZToBLH(x, y, z, &kWGS84, r[0], r[1], r[2]);
    return r;
}

// Turns geocentric X, Y, Z into the order files want, x before y. Kind E is returned as it comes,
// other kinds have their first two values swapped, and kind P is also divided by the metres in a
// unit, height included. With 0.3048 metres a unit, {3048, 304.8, 30.48} becomes {1000, 10000,
// 100}.
Vec3 FileCoordinates(const TQVX_DisplayCoordSys& system, double X, double Y, double Z) {
    const Vec3 c = system.FromXYZ(X, Y, Z);
    const char kind = system.Kind();
    // The system's first value (latitude, northing) is y.
    if (kind == 'E') return c;
    if (kind != 'P') return {c[1], c[0], c[2]};
    const double m = system.MetresPerUnit();
    // A unit size that is zero, negative, NaN or infinite falls back to a factor of 1, leaving the
    // values unscaled.
    const double k = m > 0 && std::isfinite(m) ? 1 / m : 1.0;
    return {k * c[1], k * c[0], k * c[2]};
}

TQVX_ProjectContext& ProjectContext() {
    static TQVX_ProjectContext context;
    return context;
}

TQVX_Recordset* TQVX_ProjectContext::RecordsetByID(int32_t id) const {
    TQVX_ObjectList* l = Layer(okRecordset);
    // The cast relies on the okRecordset layer holding nothing but TQVX_Recordset objects. An
    // unknown id passes through as null.
    return l ? static_cast<TQVX_Recordset*>(l->FindByID(id)) : nullptr;
}

namespace {
QImage Substitute(int index, int hueStep) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The step spreads neighbouring indices around the colour circle: index 5 with step 97 gives
    // 485 % 360 = 125. The steps in use, 97 and 37, share no factor with 360, so hues repeat only
    // after 360 indices.
    p.setBrush(QColor::fromHsv((index * hueStep) % 360, 200, 220));
    p.setPen(Qt::black);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return img;
}
}  // namespace

// Pictures are made once and shared (QImage copies share their data); the
// lists are used on the main thread only.
QImage ObjectImage(int index) {
    static std::unordered_map<int, QImage> cache;
    auto [it, added] = cache.try_emplace(index);
    if (added) it->second = Substitute(index, 97);
    return it->second;
}

QImage MenuImage(int index) {
    static std::unordered_map<int, QImage> cache;
    // try_emplace inserts a null image and tells whether the index was new, so each picture is
    // drawn once. ObjectImage has its own cache because its hue step differs.
    auto [it, added] = cache.try_emplace(index);
    if (added) it->second = Substitute(index, 37);
    return it->second;
}

}  // namespace qvx
