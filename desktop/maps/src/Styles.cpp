// Map layer styles: comparison by property group, the shared LayerProps and SymbolProps rows,
// symbol pictures, and the ".zql" style files (INI text with the picture as hex PNG).
#include "maps/Styles.h"
#include "utils/Text.h"

#include "maps/MapDrawing.h"

#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "utils/DurableReplace.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace qvx {

// Symbol properties only; the picture is compared by SamePicture.
bool SameSymbol(const TXNV_LayerProps& a, const TXNV_LayerProps& b) {
    // Exact comparison field by field, font size included, so 9.5 and 9.4999 pt are different
    // symbols. SameImage relies on it for character symbols, and FindOrAddStyle applies it to a
    // candidate row whatever kind of symbol the style has.
    return a.SymbolType == b.SymbolType && a.BitmapSize == b.BitmapSize && a.BitmapTransparent == b.BitmapTransparent &&
           a.BitmapName == b.BitmapName && a.SymbolColor == b.SymbolColor && a.FloatColor == b.FloatColor &&
           a.SymbolFontName == b.SymbolFontName && a.SymbolFontSize == b.SymbolFontSize && a.FontBold == b.FontBold &&
           a.FontItalic == b.FontItalic && a.FontUnderline == b.FontUnderline && a.SymbolChar == b.SymbolChar &&
           a.Halo == b.Halo && a.FontShadow == b.FontShadow;
}

// Backs eetPolyline. A hidden line still has its width and colour compared, so two invisible lines
// of different colour are not the same.
bool SameLine(const TXNV_LayerProps& a, const TXNV_LayerProps& b) {
    return a.LineVisible == b.LineVisible && a.LineWidth == b.LineWidth && a.LineColor == b.LineColor;
}

// Backs eetPolygon. Fill and border form one group, so a change to the border alone makes the
// whole region differ, and AssignTypes copies both together.
bool SameRegion(const TXNV_LayerProps& a, const TXNV_LayerProps& b) {
    return a.FillBackColor == b.FillBackColor && a.RegionBorderColor == b.RegionBorderColor &&
           a.RegionBorderStyle == b.RegionBorderStyle && a.RegionBorderWidth == b.RegionBorderWidth &&
           a.RegionBorderWidthUnit == b.RegionBorderWidthUnit && a.FillColor == b.FillColor && a.FillPattern == b.FillPattern &&
           a.FillTransparent == b.FillTransparent;
}

// Backs eetText, which covers how label text looks; what a label contains and where it goes
// belongs to SameLabel. A new text field has to be added here and to the eetText case of
// AssignTypes, or comparing and copying drift apart.
bool SameText(const TXNV_LayerProps& a, const TXNV_LayerProps& b) {
    return a.LabelFontName == b.LabelFontName && a.LabelFontSize == b.LabelFontSize && a.TextFontBold == b.TextFontBold &&
           a.TextFontItalic == b.TextFontItalic && a.TextFontUnderline == b.TextFontUnderline && a.LabelColor == b.LabelColor &&
           a.HaloColor == b.HaloColor && a.UpperCase == b.UpperCase && a.LabelOutline == b.LabelOutline &&
           a.TextFontOpaque == b.TextFontOpaque && a.LabelShadow == b.LabelShadow && a.TextFontDblSpace == b.TextFontDblSpace &&
           a.TextFontRotation == b.TextFontRotation;
}

// Backs eetLabel. LabelKinds is a list, so its order counts as well as its content: {1, 2} and {2,
// 1} differ.
bool SameLabel(const TXNV_LayerProps& a, const TXNV_LayerProps& b) {
    return a.Separator == b.Separator && a.LabelKinds == b.LabelKinds && a.LabelVisible == b.LabelVisible &&
           a.LabelDuplicate == b.LabelDuplicate && a.LabelCoordMode == b.LabelCoordMode && a.LabelPosition == b.LabelPosition &&
           a.LabelMax == b.LabelMax && a.LabelPartialObjects == b.LabelPartialObjects && a.LabelOverlap == b.LabelOverlap &&
           a.LabelOffset == b.LabelOffset && a.DrawArrow == b.DrawArrow;
}

bool SamePicture(const QImage& a, const QImage& b) {
    // Two null pictures are equal, a null and a real one are not. Settling this first means the
    // pixel loop sees two real images.
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    // The loop takes its row count and row length from x alone, so it would read past the end of a
    // smaller y without this test.
    if (a.size() != b.size()) return false;
    // The same picture may be held in different pixel formats, for instance one decoded from a PNG
    // and one drawn by SymbolToPng. Raw bytes can only be compared once both are in one 32-bit
    // format.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    // Each row compares width * 4 bytes, so a picture 16 px wide compares 64 bytes a row. The
    // first differing row ends the search.
    for (int row = 0; row < x.height(); ++row)
        if (std::memcmp(x.constScanLine(row), y.constScanLine(row), static_cast<size_t>(x.width()) * 4) != 0) return false;
    return true;
}

bool SameImage(const TXNV_LayerProps& a, const TXNV_LayerProps& b) {
    if (a.ColourByPrecision != b.ColourByPrecision || a.ImageIndex != b.ImageIndex || a.CharSymbol != b.CharSymbol) return false;
    // CharSymbol is known to be equal in both by now, so testing a alone decides for both. A
    // character symbol is judged by its font properties and its picture is ignored; any other
    // symbol is judged by its picture and the font properties are ignored.
    return a.CharSymbol ? SameSymbol(a, b) : SamePicture(a.Symbol, b.Symbol);
}

// True exactly when GetDifferences returns an empty list. SameImage comes last because it may have
// to compare pixels, and && skips that as soon as another group differs.
bool SameStyle(const TXNV_LayerProps& a, const TXNV_LayerProps& b) {
    return SameLine(a, b) && SameText(a, b) && SameRegion(a, b) && SameLabel(a, b) && SameImage(a, b);
}

namespace {
// The one place that maps a group to its comparison, shared by SameStyleIn and GetDifferences. A
// new enumerator needs a case here and in AssignTypes.
bool SameGroup(const TXNV_LayerProps& a, const TXNV_LayerProps& b, EEqualType g) {
    switch (g) {
        case EEqualType::eetImage:
            return SameImage(a, b);
        case EEqualType::eetPolyline:
            return SameLine(a, b);
        case EEqualType::eetPolygon:
            return SameRegion(a, b);
        case EEqualType::eetText:
            return SameText(a, b);
        case EEqualType::eetLabel:
            return SameLabel(a, b);
    }
    // Reached only by a value with no case above. It counts as different, so SameStyleIn fails on
    // it instead of passing it over.
    return false;
}
}  // namespace

bool SameStyleIn(const TXNV_LayerProps& a, const TXNV_LayerProps& b, const AEEqualType& groups) {
    // all_of is true for an empty range, so without this line a question about no groups would
    // report any two styles as equal.
    if (groups.empty()) return false;
    return std::all_of(groups.begin(), groups.end(), [&](EEqualType g) { return SameGroup(a, b, g); });
}

// The result follows the fixed order of the list below (line, text, region, label, image) and
// holds a group at most once, so callers may rely on the order.
AEEqualType GetDifferences(const TXNV_LayerProps& a, const TXNV_LayerProps& b) {
    AEEqualType out;
    for (EEqualType g :
         {EEqualType::eetPolyline, EEqualType::eetText, EEqualType::eetPolygon, EEqualType::eetLabel, EEqualType::eetImage})
        if (!SameGroup(a, b, g)) out.push_back(g);
    return out;
}

// Copies only the named groups; other fields of the target, StyleID among them, keep their values.
// The groups write separate fields, so neither the order of the list nor a repeated group changes
// the result, and an empty list changes nothing.
void AssignTypes(TXNV_LayerProps& to, const TXNV_LayerProps& f, const AEEqualType& groups) {
    for (EEqualType g : groups) {
        switch (g) {
            case EEqualType::eetImage:
                to.ColourByPrecision = f.ColourByPrecision;
                to.ImageIndex = f.ImageIndex;
                to.CharSymbol = f.CharSymbol;
                // The source's flag chooses which half is copied, the same choice SameImage makes.
                // A character symbol leaves the target's picture as it was, and a picture symbol
                // leaves the target's font properties as they were.
                if (f.CharSymbol) {
                    to.SymbolType = f.SymbolType;
                    to.BitmapSize = f.BitmapSize;
                    to.BitmapTransparent = f.BitmapTransparent;
                    to.BitmapName = f.BitmapName;
                    to.SymbolColor = f.SymbolColor;
                    to.FloatColor = f.FloatColor;
                    to.SymbolFontName = f.SymbolFontName;
                    to.SymbolFontSize = f.SymbolFontSize;
                    to.FontBold = f.FontBold;
                    to.FontItalic = f.FontItalic;
                    to.FontUnderline = f.FontUnderline;
                    to.SymbolChar = f.SymbolChar;
                    to.Halo = f.Halo;
                    to.FontShadow = f.FontShadow;
                } else {
                    // QImage shares its pixels until one side is changed, so this costs little
                    // even for a large picture.
                    to.Symbol = f.Symbol;
                }
                break;
            case EEqualType::eetPolyline:
                to.LineVisible = f.LineVisible;
                to.LineWidth = f.LineWidth;
                to.LineColor = f.LineColor;
                to.DrawArrow = f.DrawArrow;
                break;
            case EEqualType::eetPolygon:
                to.FillBackColor = f.FillBackColor;
                to.RegionBorderColor = f.RegionBorderColor;
                to.RegionBorderStyle = f.RegionBorderStyle;
                to.RegionBorderWidth = f.RegionBorderWidth;
                to.RegionBorderWidthUnit = f.RegionBorderWidthUnit;
                to.FillColor = f.FillColor;
                to.FillPattern = f.FillPattern;
                to.FillTransparent = f.FillTransparent;
                break;
            case EEqualType::eetText:
                to.LabelFontName = f.LabelFontName;
                to.LabelFontSize = f.LabelFontSize;
                to.TextFontBold = f.TextFontBold;
                to.TextFontItalic = f.TextFontItalic;
                to.TextFontUnderline = f.TextFontUnderline;
                to.LabelColor = f.LabelColor;
                to.HaloColor = f.HaloColor;
                to.UpperCase = f.UpperCase;
                to.LabelOutline = f.LabelOutline;
                to.TextFontOpaque = f.TextFontOpaque;
                to.LabelShadow = f.LabelShadow;
                to.TextFontDblSpace = f.TextFontDblSpace;
                to.TextFontRotation = f.TextFontRotation;
                break;
            case EEqualType::eetLabel:
                to.Separator = f.Separator;
                to.LabelKinds = f.LabelKinds;
                to.LabelVisible = f.LabelVisible;
                to.LabelDuplicate = f.LabelDuplicate;
                to.LabelCoordMode = f.LabelCoordMode;
                to.LabelPosition = f.LabelPosition;
                to.LabelMax = f.LabelMax;
                to.LabelPartialObjects = f.LabelPartialObjects;
                to.LabelOverlap = f.LabelOverlap;
                to.LabelOffset = f.LabelOffset;
                break;
        }
    }
}

// Returns the id of a stored row equal to the style, or of a newly saved one, and writes it to
// style.StyleID in both cases. If several rows are equal, the lowest StyleID wins, because the
// query is ordered and the first match returns.
int32_t FindOrAddStyle(TXNV_Database& db, TXNV_LayerProps& style) {
    // Narrow by a few stored integers (bound), then compare every stored
    // value and the picture of each candidate; an empty picture matches a
    // row without PointImage, so equal styles never pile up rows.
    auto rs = db.OpenRecordsetBound(
        "SELECT StyleID FROM [LayerProps] WHERE LineColor = ? AND LineWidth = ? AND TextFontColor = ? AND RegionColor = ? ORDER "
        "BY StyleID",
        {static_cast<int64_t>(style.LineColor), std::clamp(style.LineWidth, 0, 255), static_cast<int64_t>(style.LabelColor),
         static_cast<int64_t>(style.FillColor)});
    // The ids are collected and the recordset released before any row is loaded, so LoadByStyleID
    // runs with no cursor of this function still open.
    std::vector<int32_t> candidates;
    for (; !rs->Eof(); rs->MoveNext()) candidates.push_back(rs->GetInteger("StyleID"));
    rs.reset();
    for (int32_t id : candidates) {
        // A fresh object for each candidate, so nothing loaded from an earlier row can take part
        // in the comparison.
        TXNV_LayerProps row;
        try {
            if (!row.LoadByStyleID(db, id)) continue;
        } catch (const std::exception&) {
            continue;  // a damaged row is never shared
        }
        // Opacity is not a stored column: it must not keep a row from matching.
        row.SymbolOpaque = style.SymbolOpaque;
        // SameStyle alone is not enough here: through SameImage it looks at the symbol fields or
        // at the picture, depending on CharSymbol. A shared row has to match in both, or the style
        // would later load with another font or picture than it was stored with.
        if (SameStyle(row, style) && SameSymbol(row, style) && row.ImageIndex == style.ImageIndex &&
            SamePicture(row.Symbol, style.Symbol)) {
            style.StyleID = id;
            return id;
        }
    }
    // Clearing the id keeps one left over from an earlier load from reaching SaveByStyleID. The
    // save leaves the row's id in the style, which is what gets returned.
    style.StyleID = 0;
    style.SaveByStyleID(db);
    return style.StyleID;
}

// ---- symbol catalogue and pictures ---------------------------------------

namespace {
// Compares only what the symbol catalogue holds; SymbolType and the bitmap fields play no part.
// Colours are read as signed integers and cast back, so a value with the top bit set still equals
// the unsigned field.
bool SameSymbolRow(TXNV_Recordset& rs, const TXNV_LayerProps& s) {
    return rs.GetString("FontName") == s.SymbolFontName && rs.GetDouble("FontSize") == s.SymbolFontSize &&
           static_cast<uint32_t>(rs.GetInteger("FontColor")) == s.SymbolColor && rs.GetInteger("SymbolChar") == s.SymbolChar &&
           rs.GetBoolean("FontBold") == s.FontBold && rs.GetBoolean("FontItalic") == s.FontItalic &&
           rs.GetBoolean("FontUnderline") == s.FontUnderline &&
           static_cast<uint32_t>(rs.GetInteger("BackColor")) == s.FloatColor && rs.GetBoolean("FontHalo") == s.Halo &&
           rs.GetBoolean("FontShadow") == s.FontShadow;
}
}  // namespace

// Returns the SymbolPropsID of a matching row or of a new one. The query narrows by font and
// character, then SameSymbolRow checks the rest, so the same glyph in two colours gets two rows.
int32_t StoreSymbolProps(TXNV_Database& db, const TXNV_LayerProps& s) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM SymbolProps WHERE FontName = ? AND SymbolChar = ? ORDER BY SymbolPropsID",
                                    {s.SymbolFontName, std::clamp(s.SymbolChar, -32768, 32767)});
    bool found = false;
    for (; !rs->Eof(); rs->MoveNext())
        if (SameSymbolRow(*rs, s)) {
            found = true;
            // Leaving the loop here keeps the cursor on the matching row, which is the row Edit
            // works on below.
            break;
        }
    if (found)
        rs->Edit();
    else
        rs->AddNew();
    // Read while the edit is still open. For a new row this relies on AddNew having already given
    // it a SymbolPropsID.
    const int32_t id = rs->GetInteger("SymbolPropsID");
    rs->SetValue("FontName", s.SymbolFontName);
    // FontSize is a Currency column: points in 1/10000.
    rs->SetValue("FontSize", dao::Currency{static_cast<int64_t>(std::llround(s.SymbolFontSize * 10000))});
    // The unsigned colour is widened to 64 bits, so one with the top bit set is handed over as a
    // positive number and does not turn negative on the way.
    rs->SetValue("FontColor", static_cast<int64_t>(s.SymbolColor));
    rs->SetValue("SymbolChar", std::clamp(s.SymbolChar, -32768, 32767));
    rs->SetValue("FontBold", s.FontBold);
    rs->SetValue("FontItalic", s.FontItalic);
    rs->SetValue("FontUnderline", s.FontUnderline);
    rs->SetValue("BackColor", static_cast<int64_t>(s.FloatColor));
    rs->SetValue("FontHalo", s.Halo);
    rs->SetValue("FontShadow", s.FontShadow);
    // As in DAO, the values set above reach the table only with this call.
    rs->Update();
    return id;
}

// Id 0 asks for the first row of the catalogue, the one with the lowest SymbolPropsID; any other
// id is looked up exactly. If there is no row, the result is false and the style is untouched. The
// picture is not redrawn, so a caller that needs it calls MakeSymbolPicture afterwards.
bool LoadSymbolProps(TXNV_Database& db, TXNV_LayerProps& s, int32_t id) {
    auto rs = id == 0 ? db.OpenRecordset("SELECT * FROM SymbolProps ORDER BY SymbolPropsID")
                      : db.OpenRecordsetBound("SELECT * FROM SymbolProps WHERE SymbolPropsID = ?", {id});
    if (rs->Eof()) return false;
    s.SymbolFontName = rs->GetString("FontName");
    s.SymbolFontSize = rs->GetDouble("FontSize");
    s.SymbolColor = static_cast<uint32_t>(rs->GetInteger("FontColor"));
    s.SymbolChar = rs->GetInteger("SymbolChar");
    s.FontBold = rs->GetBoolean("FontBold");
    s.FontItalic = rs->GetBoolean("FontItalic");
    s.FontUnderline = rs->GetBoolean("FontUnderline");
    s.FloatColor = static_cast<uint32_t>(rs->GetInteger("BackColor"));
    s.Halo = rs->GetBoolean("FontHalo");
    s.FontShadow = rs->GetBoolean("FontShadow");
    return true;
}

// Paints back to front: the optional fill, the shadow, the halo, then the glyph, each covering
// what lies below. It uses QFont and font metrics, so a QGuiApplication must exist.
QImage SymbolToPng(const TXNV_LayerProps& s) {
    QFont font(QString::fromStdString(s.SymbolFontName));
    // 8 pt and the letter 'o' stand in for a missing size or character.
    font.setPointSizeF(s.SymbolFontSize > 0 ? s.SymbolFontSize : 8);
    font.setBold(s.FontBold);
    font.setItalic(s.FontItalic);
    font.setUnderline(s.FontUnderline);
    // The picture is the glyph with 2 px of margin for the halo and the shadow.
    const QString text(QChar(static_cast<char16_t>(s.SymbolChar > 0 ? s.SymbolChar : 'o')));
    // Measured only after size, bold and italic are set, because these change the glyph's width.
    // The font is not changed afterwards, so the measured and the drawn glyph agree.
    const QFontMetricsF fm(font);
    // Both sizes are rounded up and gain 4 px, 2 for each side. An advance of 7.3 and a height of
    // 14.6 give a picture of 12 x 19.
    const int w = static_cast<int>(std::ceil(fm.horizontalAdvance(text))) + 4, h = static_cast<int>(std::ceil(fm.height())) + 4;
    QImage out(w, h, QImage::Format_ARGB32);
    // Transparent white, so an opaque fill is the only background.
    out.fill(0x00FFFFFF);
    QPainter p(&out);
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // FloatColor serves as both fill and halo colour, so on an opaque symbol the halo shows only
    // where it covers the shadow.
    if (s.SymbolOpaque) p.fillRect(QRect(0, 0, w, h), QColor::fromRgba(WinColorToRgb(s.FloatColor)));
    // drawText places text by its baseline, so the ascent is added to the top margin. With y = 2
    // alone most of the glyph would fall above the picture.
    const QPointF at(2, 2 + fm.ascent());
    // One of the halo's copies lands at (1, 1) and would cover a shadow drawn there, which is why
    // the shadow moves out to (2, 2) when there is a halo.
    if (s.FontShadow) {
        p.setPen(QColor(128, 128, 128));
        // The shadow sits below the halo when both are drawn.
        p.drawText(at + (s.Halo ? QPointF(2, 2) : QPointF(1, 1)), text);
    }
    if (s.Halo) {
        p.setPen(QColor::fromRgba(WinColorToRgb(s.FloatColor)));
        // The halo: the glyph in the background colour at the four diagonal 1 px offsets.
        for (QPointF o : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) p.drawText(at + o, text);
    }
    p.setPen(QColor::fromRgba(WinColorToRgb(s.SymbolColor)));
    p.drawText(at, text);
    return out;
}

// Replaces the picture with the glyph drawn from the current font fields. Call it again after
// changing those fields: neither AssignTypes nor LoadSymbolProps redraws it.
void MakeSymbolPicture(TXNV_LayerProps& style) { style.Symbol = SymbolToPng(style); }

// INI sections Symbol, Line, Text, Region, Label and Extra; keys case-insensitive; CRLF lines.
// ---- ".zql" files -------------------------------------------------------

namespace {

using IniSections = std::map<std::string, std::map<std::string, std::string>>;

// CR is trimmed too because getline cuts at LF only and leaves the CR of a CRLF line at its end.
// Text made up of blanks alone comes back empty.
std::string TrimIni(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Never fails: lines it can't use are dropped. Section and key names are lowercased here and again
// in IniReader's lookups, so both must fold case the same way; values keep their case. Keys before
// the first header land in a nameless section that LoadFromIniText does not ask for.
IniSections ParseIni(const std::string& text) {
    IniSections out;
    std::string section;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = TrimIni(line);
        // Tested after trimming, so indented comments are skipped as well. Only whole lines can be
        // comments; a ';' inside a value stays part of it.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // In "[Line]" the bracket closes at index 5, so 4 characters from index 1 give "Line".
            // Without a closing bracket the rest of the line is the name. A section that appears
            // twice goes on filling the same map.
            section = text::ToLowerAscii(TrimIni(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them. "Key=" stores an
        // empty value, while a line with no '=' is dropped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        out[section].emplace(text::ToLowerAscii(TrimIni(line.substr(0, eq))),
                             TrimIni(line.substr(eq + 1)));  // the first of a repeated key counts
    }
    return out;
}

// Typed access to the parsed sections that gives a default in place of an error: a missing or
// malformed value reads as empty text, 0, false or 0.0. It holds a reference, so the sections must
// outlive the reader.
class IniReader {
public:
    explicit IniReader(const IniSections& s) : s_(s) {}
    // A missing section, a missing key and an empty value all give the same empty string; the
    // caller can't tell them apart.
    std::string Str(const char* sec, const char* key) const {
        auto a = s_.find(text::ToLowerAscii(sec));
        if (a == s_.end()) return {};
        auto b = a->second.find(text::ToLowerAscii(key));
        return b == a->second.end() ? std::string() : b->second;
    }
    int Int(const char* sec, const char* key) const {
        const std::string v = Str(sec, key);
        int64_t r = 0;
        const char* first = v.data();
        const char* last = v.data() + v.size();
        // Decimal unless a prefix says otherwise. The length tests below let a bare "$" or "0x"
        // fall through to the decimal parse, which rejects it, so it reads as 0.
        int base = 10;
        // Integers may be Delphi-style hex ("$FF") or C-style ("0xFF"); colours are unsigned 32-bit values read back as int32.
        if (v.size() > 1 && v[0] == '$') {
            ++first;
            base = 16;
        } else if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
            first += 2;
            base = 16;
        }
        // The 64-bit result has room for the full uint32 range before it is checked. Comparing p
        // with last refuses trailing text, so "12px" gives 0 and not 12.
        auto [p, ec] = std::from_chars(first, last, r, base);
        // Anything that is not a whole number in the int32 or uint32 range reads as 0.
        if (ec != std::errc() || p != last || r < INT32_MIN || r > UINT32_MAX) return 0;
        // The upper half of the unsigned range wraps to negative numbers: "4294967295" and "-1"
        // both give -1, and Color turns either back into 0xFFFFFFFF.
        return static_cast<int>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(r))));
    }
    uint32_t Color(const char* sec, const char* key) const { return static_cast<uint32_t>(Int(sec, key)); }
    // Only numbers count: "1" and "-1" are true, while the word "true" does not parse, reads as 0
    // and so is false.
    bool Bool(const char* sec, const char* key) const { return Int(sec, key) != 0; }
    // from_chars ignores the locale, so "9.5" reads the same on every system, while "9,5" stops at
    // the comma and gives 0. Infinity and NaN do parse, and isfinite turns them into 0.
    double Float(const char* sec, const char* key) const {
        const std::string v = Str(sec, key);
        double r = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), r);
        return (ec == std::errc() && p == v.data() + v.size() && std::isfinite(r)) ? r : 0.0;
    }

private:
    const IniSections& s_;
};

// Builds the text in the order of the calls. A key belongs to the section opened last, so Section
// has to come before the keys it should hold.
class IniWriter {
public:
    // CRLF lines and a blank line between sections.
    void Section(const char* name) { out_ += (out_.empty() ? "[" : "\r\n[") + std::string(name) + "]\r\n"; }
    // A line break left in a value would start a new line, which ParseIni could take for a key or
    // a section of its own.
    void Str(const char* key, const std::string& v) {
        std::string clean;
        for (char c : v) clean += (c == '\r' || c == '\n') ? ' ' : c;  // one line a value
        out_ += std::string(key) + "=" + clean + "\r\n";
    }
    void Int(const char* key, int64_t v) { Str(key, std::to_string(v)); }
    void Bool(const char* key, bool v) { Str(key, v ? "1" : "0"); }
    // to_chars writes the shortest text that reads back as the same double, with a point in any
    // locale, so IniReader::Float restores the exact value. If it failed, the value would be empty
    // and read as 0.
    void Float(const char* key, double v) {
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
        Str(key, std::string(buf, ec == std::errc() ? p : buf));
    }
    const std::string& Text() const { return out_; }

private:
    std::string out_;
};

std::string PngBytes(const QImage& image) {
    // Empty text for a null image stays empty through Hex, so a style without a picture writes
    // "PointImage=" with nothing after it.
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes must be taken as unsigned: a signed char above 0x7F would give a negative index.
    // Byte 0x89 becomes digits[8] and digits[9], "89".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The reverse of Hex, accepting lowercase digits too. On false the output may hold the bytes
// decoded so far, so use it only after true.
bool Unhex(const std::string& hex, std::string& bytes) {
    // Besides refusing half a byte, the even length keeps hex[i + 1] in range for the last pair.
    if (hex.size() % 2) return false;
    bytes.clear();
    // Gives a meaningful result only for hex digits, which is why the loop tests both characters
    // first. For "4A" it returns 4 and 10, making 4 * 16 + 10 = 74.
    auto val = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return false;
        bytes += static_cast<char>(val(hex[i]) * 16 + val(hex[i + 1]));
    }
    return true;
}

// A .zql holds LabelValues in one value: the integers joined by commas.
std::vector<int> IniLabelValues(const std::string& v) {
    // Numbers keep their order in the text, repeats included. An item that is not wholly a number
    // is dropped without losing the others: "3, x,5" gives 3 and 5.
    std::vector<int> out;
    std::string item;
    std::istringstream in(v);
    while (std::getline(in, item, ',')) {
        item = TrimIni(item);
        int r = 0;
        auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), r);
        if (!item.empty() && ec == std::errc() && p == item.data() + item.size()) out.push_back(r);
    }
    return out;
}

}  // namespace

// Overwrites each field that has a key below, so a key missing from the text resets its field to
// 0, false or empty. Only the separator and the picture are treated differently. Fields without a
// key, such as StyleID and SymbolOpaque, are left alone, and malformed text is not reported.
void LoadFromIniText(TXNV_LayerProps& s, const std::string& text) {
    const IniSections sections = ParseIni(text);
    const IniReader r(sections);
    s.SymbolType = r.Int("Symbol", "SymbolType");
    s.BitmapSize = r.Int("Symbol", "BitmapSize");
    s.BitmapTransparent = r.Bool("Symbol", "BitmapTransparent");
    s.BitmapName = r.Str("Symbol", "BitmapName");
    s.SymbolFontName = r.Str("Symbol", "FontName");
    s.SymbolFontSize = r.Float("Symbol", "FontSize");
    s.FontBold = r.Bool("Symbol", "FontBold");
    s.FontItalic = r.Bool("Symbol", "FontItalic");
    s.FontUnderline = r.Bool("Symbol", "FontUnderline");
    s.SymbolChar = r.Int("Symbol", "SymbolChar");
    s.SymbolColor = r.Color("Symbol", "FontColor");
    s.FloatColor = r.Color("Symbol", "BackColor");
    s.Halo = r.Bool("Symbol", "FontHalo");
    s.FontShadow = r.Bool("Symbol", "FontShadow");
    // Line style 5 is the invisible pen (psClear); any other style means a visible line.
    s.LineVisible = r.Int("Line", "LineStyle") != 5;
    s.LineWidth = r.Int("Line", "LineWidth");
    s.LineColor = r.Color("Line", "LineColor");
    // Keys and fields are not named alike: TextBackColor fills HaloColor and TextFontHalo fills
    // LabelOutline. The keys are the file format, so renaming a field must not rename its key.
    s.LabelFontName = r.Str("Text", "TextFontName");
    s.LabelFontSize = r.Float("Text", "TextFontSize");
    s.TextFontBold = r.Bool("Text", "TextFontBold");
    s.TextFontItalic = r.Bool("Text", "TextFontItalic");
    s.TextFontUnderline = r.Bool("Text", "TextFontUnderline");
    s.LabelColor = r.Color("Text", "TextFontColor");
    s.HaloColor = r.Color("Text", "TextBackColor");
    s.UpperCase = r.Bool("Text", "TextFontAllCaps");
    s.LabelOutline = r.Bool("Text", "TextFontHalo");
    s.TextFontOpaque = r.Bool("Text", "TextFontOpaque");
    s.LabelShadow = r.Bool("Text", "TextFontShadow");
    s.TextFontDblSpace = r.Bool("Text", "TextFontDblSpace");
    s.TextFontRotation = r.Int("Text", "TextFontRotation");
    // Two similar keys for two colours: RegionBackColor goes to FillBackColor, while RegionColor
    // further down goes to FillColor.
    s.FillBackColor = r.Color("Region", "RegionBackColor");
    s.RegionBorderColor = r.Color("Region", "RegionBorderColor");
    s.RegionBorderStyle = r.Int("Region", "RegionBorderStyle");
    s.RegionBorderWidth = r.Int("Region", "RegionBorderWidth");
    s.RegionBorderWidthUnit = r.Int("Region", "RegionBorderWidthUnit");
    s.FillColor = r.Color("Region", "RegionColor");
    s.FillPattern = r.Int("Region", "RegionPattern");
    s.FillTransparent = r.Bool("Region", "RegionTransparent");
    s.LabelVisible = r.Bool("Label", "LabelVisible");
    s.LabelDuplicate = r.Bool("Label", "LabelDuplicate");
    // "LabelAlong" holds the label coordinate mode.
    s.LabelCoordMode = r.Int("Label", "LabelAlong");
    s.LabelPosition = r.Int("Label", "LabelPosition");
    s.LabelMax = r.Int("Label", "LabelMax");
    s.LabelPartialObjects = r.Bool("Label", "LabelPartialObjects");
    s.LabelOverlap = r.Bool("Label", "LabelOverlap");
    s.LabelOffset = r.Int("Label", "LabelOffset");
    s.LabelKinds = IniLabelValues(r.Str("Label", "LabelValues"));
    s.Separator = r.Str("Extra", "Separator");
    // "/" is the default separator between label values.
    if (s.Separator.empty()) s.Separator = "/";
    s.ImageIndex = r.Int("Extra", "ImageIndex");
    s.CharSymbol = r.Bool("Extra", "IsSymbol");
    s.ColourByPrecision = r.Bool("Extra", "Rainbow");
    s.DrawArrow = r.Bool("Extra", "DrawArrow");
    // The style's present picture survives a value that is missing, is not valid hex or does not
    // decode, because Symbol is assigned only after each of these steps has succeeded.
    const std::string hex = r.Str("Extra", "PointImage");
    std::string png;
    if (!hex.empty() && Unhex(hex, png)) {
        const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
        if (!image.isNull()) s.Symbol = image;
    }
}

// The counterpart of LoadFromIniText: a key must have the same name and section in both, or it
// reads back as its default. StyleID, EngineMode and SymbolOpaque are not written.
std::string SaveToIniText(const TXNV_LayerProps& s) {
    IniWriter w;
    w.Section("Symbol");
    w.Int("SymbolType", s.SymbolType);
    w.Int("BitmapSize", s.BitmapSize);
    w.Bool("BitmapTransparent", s.BitmapTransparent);
    w.Str("BitmapName", s.BitmapName);
    w.Str("FontName", s.SymbolFontName);
    w.Float("FontSize", s.SymbolFontSize);
    w.Bool("FontBold", s.FontBold);
    w.Bool("FontItalic", s.FontItalic);
    w.Bool("FontUnderline", s.FontUnderline);
    w.Int("SymbolChar", s.SymbolChar);
    // Colours are written as unsigned decimal numbers, so 0x00FFFFFF becomes 16777215;
    // IniReader::Color reads that back unchanged.
    w.Int("FontColor", s.SymbolColor);
    w.Int("BackColor", s.FloatColor);
    w.Bool("FontHalo", s.Halo);
    w.Bool("FontShadow", s.FontShadow);
    w.Section("Line");
    // LineVisible is a flag, so only styles 0 and 5 are written. A file with style 2 loads as
    // visible and is saved with 0.
    w.Int("LineStyle", s.LineVisible ? 0 : 5);
    w.Int("LineWidth", s.LineWidth);
    w.Int("LineColor", s.LineColor);
    w.Section("Text");
    w.Str("TextFontName", s.LabelFontName);
    w.Float("TextFontSize", s.LabelFontSize);
    w.Bool("TextFontBold", s.TextFontBold);
    w.Bool("TextFontItalic", s.TextFontItalic);
    w.Bool("TextFontUnderline", s.TextFontUnderline);
    w.Int("TextFontColor", s.LabelColor);
    w.Int("TextBackColor", s.HaloColor);
    w.Bool("TextFontAllCaps", s.UpperCase);
    w.Bool("TextFontHalo", s.LabelOutline);
    w.Bool("TextFontOpaque", s.TextFontOpaque);
    w.Bool("TextFontShadow", s.LabelShadow);
    w.Bool("TextFontDblSpace", s.TextFontDblSpace);
    w.Int("TextFontRotation", s.TextFontRotation);
    w.Section("Region");
    w.Int("RegionBackColor", s.FillBackColor);
    w.Int("RegionBorderColor", s.RegionBorderColor);
    w.Int("RegionBorderStyle", s.RegionBorderStyle);
    w.Int("RegionBorderWidth", s.RegionBorderWidth);
    w.Int("RegionBorderWidthUnit", s.RegionBorderWidthUnit);
    w.Int("RegionColor", s.FillColor);
    w.Int("RegionPattern", s.FillPattern);
    w.Bool("RegionTransparent", s.FillTransparent);
    w.Section("Label");
    w.Bool("LabelVisible", s.LabelVisible);
    w.Bool("LabelDuplicate", s.LabelDuplicate);
    w.Int("LabelAlong", s.LabelCoordMode);
    w.Int("LabelPosition", s.LabelPosition);
    w.Int("LabelMax", s.LabelMax);
    w.Bool("LabelPartialObjects", s.LabelPartialObjects);
    w.Bool("LabelOverlap", s.LabelOverlap);
    w.Int("LabelOffset", s.LabelOffset);
    std::string values;
    // The comma goes in front of each number but the first: {1, 4, 7} gives "1,4,7". An empty list
    // gives an empty value, which IniLabelValues turns back into an empty list.
    for (int v : s.LabelKinds) values += (values.empty() ? "" : ",") + std::to_string(v);
    w.Str("LabelValues", values);
    w.Section("Extra");
    w.Str("Separator", s.Separator);
    w.Int("ImageIndex", s.ImageIndex);
    w.Bool("IsSymbol", s.CharSymbol);
    w.Bool("Rainbow", s.ColourByPrecision);
    w.Bool("DrawArrow", s.DrawArrow);
    // The picture as uppercase hex of its PNG bytes; empty when there is none.
    w.Str("PointImage", Hex(PngBytes(s.Symbol)));
    return w.Text();
}

// False means the file could not be opened, and the style is then untouched. An open file with
// unusable content still returns true and resets the fields, as LoadFromIniText does.
bool LoadFromIniFile(TXNV_LayerProps& style, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    LoadFromIniText(style, ss.str());
    return true;
}

// The whole text is built before the file is replaced. Failure throws std::runtime_error, unlike
// LoadFromIniFile, which returns false.
void SaveToIniFile(const TXNV_LayerProps& style, const std::string& path) {
    std::error_code ec;
    // Written through a durable replace: a crash leaves the old file or the new one, never half of either.
    if (!durable::ReplaceFileContents(path, SaveToIniText(style), ec)) throw std::runtime_error("Can't write " + path);
}

// Changes the caller's font in place, so properties not set here, such as strikeout, stay as they
// were. The font gets whole points: 9.75 becomes 10.
void GetLabelFont(const TXNV_LayerProps& style, QFont& font, QColor& colour) {
    font.setFamily(QString::fromStdString(style.LabelFontName));
    // Rounded to 1/10000 pt first, as the Currency column holds it, so 9.4999999 (a stored 9.5) rounds to 10.
    const double size = std::round(style.LabelFontSize * 10000.0) / 10000.0;
    font.setPointSize(static_cast<int>(std::lround(size)));
    font.setBold(style.TextFontBold);
    font.setItalic(style.TextFontItalic);
    font.setUnderline(style.TextFontUnderline);
    colour = QColor::fromRgba(WinColorToRgb(style.LabelColor));
}

// Red goes into the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x00563412, and alpha is
// dropped. A fractional point size is kept, while GetLabelFont rounds it.
void SetLabelFont(TXNV_LayerProps& style, const QFont& font, const QColor& colour) {
    style.LabelFontName = font.family().toStdString();
    style.LabelFontSize = font.pointSizeF() > 0 ? font.pointSizeF() : font.pointSize();
    style.TextFontBold = font.bold();
    style.TextFontItalic = font.italic();
    style.TextFontUnderline = font.underline();
    // Stored as a Windows RGB value 0x00BBGGRR.
    style.LabelColor = static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
                       static_cast<uint32_t>(colour.blue()) << 16;
}

void SaveByEngineMode(TXNV_Database& db, TXNV_LayerProps& style) {
    dao::Variant id;
    // The first row of the engine mode is reused; the engine-mode style carries no picture.
    db.QueryValueBound("SELECT MIN(StyleID) FROM [LayerProps] WHERE EngineMode = ?", {style.EngineMode}, 0, id);
    // Working on a copy leaves the caller's picture in place. Only the id is handed back at the
    // end, so if the save throws, the caller's style is unchanged.
    TXNV_LayerProps withoutPicture(style);
    withoutPicture.Symbol = QImage();
    // MIN over no rows yields NULL, so NULL means the mode has no row yet, and the save starts
    // from id 0 as in FindOrAddStyle.
    withoutPicture.StyleID = id.IsNull() ? 0 : id.AsInt32();
    withoutPicture.SaveByStyleID(db);
    style.StyleID = withoutPicture.StyleID;
}

namespace {

// The sample bitmap of a rectangle, cleared to the painter's brush colour,
// and its copy into the canvas.
QImage SampleBitmap(const QPainter& p, const QRect& r) {
    // A QImage with a zero side is null and can't be painted on, so an empty rectangle still gets
    // one pixel.
    QImage bmp(std::max(1, r.width()), std::max(1, r.height()), QImage::Format_ARGB32);
    // Callers choose the background through the painter's brush before drawing a sample. A new
    // QPainter has no brush, and its brush colour would be black, hence the white.
    bmp.fill(p.brush().style() == Qt::NoBrush ? QColor(Qt::white) : p.brush().color());
    return bmp;
}

}  // namespace

void DrawLineSample(QPainter& p, const QRect& r, const TXNV_LayerProps& style) {
    QImage bmp = SampleBitmap(p, r);
    // A hidden line leaves the plain background, which is still copied to the canvas below.
    if (style.LineVisible) {
        // The sample line runs from bottom left to top right, inset by half its width.
        const double inset = style.LineWidth / 2 + 1;
        // A width of 5 halves to 2 in integer division, so the inset is 3; in a 40 x 20 bitmap the
        // line runs from (3, 16) to (36, 3).
        const QPointF a(inset, bmp.height() - 1 - inset), b(bmp.width() - 1 - inset, inset);
        // The copy draws the path without an arrow, because DrawArrowHead adds the head on top of
        // the finished line. The test below therefore reads the original style.
        TXNV_LayerProps line = style;
        line.DrawArrow = false;
        DrawStyledPath(QRect(0, 0, bmp.width(), bmp.height()), bmp, {a, b}, false, false, line);
        if (style.DrawArrow)
            DrawArrowHead(bmp, TPen32{style.LineColor, style.LineWidth}, QRect(0, 0, bmp.width(), bmp.height()), false, b, a);
    }
    p.drawImage(r.topLeft(), bmp);
}

void DrawRegionSample(QPainter& p, const QRect& r, const TXNV_LayerProps& style) {
    QImage bmp = SampleBitmap(p, r);
    // Leaves room for half the border plus a pixel. A border of 4 gives an inset of 3, so a 40 x
    // 20 bitmap gets a rectangle from (3, 3) to (37, 17).
    const double inset = style.RegionBorderWidth / 2 + 1;
    const double x0 = inset, y0 = inset, x1 = bmp.width() - inset, y1 = bmp.height() - inset;
    // With a border too wide for the bitmap the corners would meet or cross: a border of 4 in a
    // width of 6 puts both sides at x = 3. Only the background is shown then.
    if (x1 > x0 && y1 > y0)
        DrawStyledPath(QRect(0, 0, bmp.width(), bmp.height()), bmp, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, false, true, style);
    p.drawImage(r.topLeft(), bmp);
}

void DrawPictureSample(QPainter& p, const QRect& r, const TXNV_LayerProps& style) {
    QImage bmp = SampleBitmap(p, r);
    if (!style.Symbol.isNull()) {
        // This painter ends with the block, so its drawing is finished before the bitmap is copied
        // to the canvas.
        QPainter q(&bmp);
        // Pictures wider than 10 px are shown once, smaller ones as a scatter of six.
        if (style.Symbol.width() > 10) {
            // Drawn at its own size; whatever reaches past the bitmap's edge is cut off.
            q.drawImage(QPoint(2, 0), style.Symbol);
        } else {
            for (const auto& [x, y] : {std::pair{4, 4}, {8, 4}, {12, 6}, {14, 10}, {14, 14}, {12, 18}})
                q.drawImage(QPoint(x, y), style.Symbol);
        }
    }
    p.drawImage(r.topLeft(), bmp);
}

// Keeps the pickers' indexes for ApplyStyleDialog, so this must run first, on the same hooks
// object and for the same dialog.
void TPolygonStyleHooks::AdjustStyleDialog(TStyleDialog& dialog, TXNV_LayerProps& style) {
    dialog.HideLayerPage();
    border_ = dialog.AddColorPicker("Border color", style.RegionBorderColor);
    selected_ = dialog.AddColorPicker("Selected color", style.FillColor);
}

// A negative index means there is no such picker, and the colour it would set stays as it is. The
// border colour is also written to LineColor, so the two fields are equal afterwards.
void TPolygonStyleHooks::ApplyStyleDialog(TStyleDialog& dialog, TXNV_LayerProps& style) {
    if (border_ >= 0) {
        style.LineColor = dialog.PickedColor(border_);
        style.RegionBorderColor = style.LineColor;
    }
    if (selected_ >= 0) style.FillColor = dialog.PickedColor(selected_);
}

}  // namespace qvx
