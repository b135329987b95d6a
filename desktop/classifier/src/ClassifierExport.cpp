// Classifier export: writes the codes of one classifier folder and its sub-folders as KML placemarks, as a
// zipped package (buf.xml with pictures), as delimited text after a classifier template, or into a copy of
// the handheld's classifier database; colours travel as "FF" + RRGGBB text.
#include "classifier/ClassifierExport.h"
#include "utils/DurableReplace.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Folders.h"
#include "core/Format.h"
#include "core/TextRoutines.h"
#include "importexport/CoordTemplate.h"
#include "importexport/TextImport.h"
#include "kml/Writer.h"

#include <utils/XmlEscape.h>
#include <utils/XmlWriter.h>

#include <sqlbridge/Statement.h>
#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace qvx {

std::string PackageColorText(int64_t value) {
    char buf[24];
    // Opaque alpha "FF" ahead of the six hex digits of the 24-bit colour value.
    std::snprintf(buf, sizeof buf, "FF%06X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return buf;
}

int64_t PackageColorValue(std::string_view text) {
    if (text.size() <= 2) return 0;
    // The alpha pair is skipped: stored colours carry no transparency.
    text = text.substr(2, 6);
    int64_t v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) throw ExceptionQVX("'" + std::string(text) + "' is not a valid colour");
        v = v * 16 + d;
    }
    return v;
}

namespace {

// KML has no place for a code without a position: placemarks are laid out on a 0.001° grid (about 110 m north-south)
// from this start, one step east per code and one row south per folder, so a viewer shows the symbols side by side.
constexpr double kStartLatitude = 55.799416, kStartLongitude = 37.522328, kStep = 0.001;

std::string Num(double v) { return FloatToStrDot(v, -1); }

std::string X(std::string_view text) { return xml::Escape(text); }

// The open handheld database with its statements.
class HandheldDb {
public:
    explicit HandheldDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const std::string m = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw ExceptionQVX("Can't open " + path + ": " + m);
        }
        // One transaction for the whole export: a failure rolls the copied database back to the template's content.
        Exec("BEGIN");
    }
    ~HandheldDb() {
        if (db_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
        }
    }
    void Commit() {
        Exec("COMMIT");
        sqlite3_close(db_);
        db_ = nullptr;
    }
    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string m = err ? err : "";
            sqlite3_free(err);
            throw ExceptionQVX(m + " in " + sql);
        }
    }
    // Binds Values (nullptr_t-like empty optional for NULL) and steps; rows
    // go to OnRow.
    struct Value {
        enum Kind { Null, Text, Blob, Int, Real } kind = Null;
        std::string s;
        int64_t i = 0;
        double d = 0;
        static Value T(std::string v) { return {Text, std::move(v)}; }
        static Value B(std::string v) { return {Blob, std::move(v)}; }
        static Value I(int64_t v) { return {Int, {}, v}; }
        static Value R(double v) { return {Real, {}, 0, v}; }
    };
    void Run(const std::string& sql, const std::vector<Value>& values,
             const std::function<void(const sqlbridge::Statement&)>& onRow = nullptr) {
        sqlbridge::Statement st(db_, sql);
        auto fail = [&] { return ExceptionQVX(st.Message() + " in " + sql); };
        if (!st.Ok()) throw fail();
        for (size_t k = 0; k < values.size(); ++k) {
            const int i = static_cast<int>(k + 1);
            const Value& v = values[k];
            int rc = SQLITE_OK;
            switch (v.kind) {
                case Value::Null:
                    rc = st.BindNull(i);
                    break;
                case Value::Text:
                    rc = st.BindText(i, v.s);
                    break;
                case Value::Blob:
                    rc = st.BindBlob(i, v.s.data(), v.s.size());
                    break;
                case Value::Int:
                    rc = st.BindInt64(i, v.i);
                    break;
                case Value::Real:
                    rc = st.BindDouble(i, v.d);
                    break;
            }
            if (rc != SQLITE_OK) throw fail();
        }
        for (;;) {
            const int r = st.Step();
            if (r == SQLITE_DONE) break;
            if (r != SQLITE_ROW) throw fail();
            if (onRow) onRow(st);
        }
    }
    static std::string ColumnText(const sqlbridge::Statement& st, int i) { return st.Text(i); }
    static std::string ColumnBlob(const sqlbridge::Statement& st, int i) {
        const void* b = st.BlobData(i);
        return b ? std::string(static_cast<const char*>(b), static_cast<size_t>(st.Bytes(i))) : std::string();
    }

private:
    sqlite3* db_ = nullptr;
};

// GUID columns of the handheld database: a 16-byte blob column beside its text twin S<column>; the device
// reads the blobs, the statements here match on the texts.
constexpr std::pair<const char*, const char*> kGuidColumns[] = {{"SymbolProps", "SymbolPropsID"},
                                                                {"Classifier", "ID"},
                                                                {"Classifier", "SymbolPropsID"},
                                                                {"Attributes", "AttributesID"},
                                                                {"Attributes", "ClassifierID"}};

// The GUID bridge: blobs to their texts in the S columns, or back.
void ConvertGuidColumns(HandheldDb& h, bool toText) {
    using V = HandheldDb::Value;
    for (const auto& [table, column] : kGuidColumns) {
        const std::string t = table, c = column;
        if (toText) {
            std::vector<std::string> blobs;
            h.Run("SELECT " + c + " FROM " + t + " WHERE " + c + " IS NOT NULL", {},
                  [&](const sqlbridge::Statement& st) { blobs.push_back(HandheldDb::ColumnBlob(st, 0)); });
            for (const std::string& b : blobs)
                // A GUID blob is the 16 bytes in memory order (first three fields little-endian); other sizes are not GUIDs.
                if (b.size() == 16)
                    h.Run("UPDATE " + t + " SET S" + c + " = ? WHERE " + c + " = ?",
                          {V::T(GUIDToString(GuidFromBlob(b))), V::B(b)});
        } else {
            std::vector<std::string> texts;
            h.Run("SELECT S" + c + " FROM " + t + " WHERE S" + c + " <> ''", {},
                  [&](const sqlbridge::Statement& st) { texts.push_back(HandheldDb::ColumnText(st, 0)); });
            for (const std::string& s : texts) {
                TGUID g;
                if (StringToGUID(s, g))
                    h.Run("UPDATE " + t + " SET " + c + " = ? WHERE S" + c + " = ?", {V::B(GuidBlob(g)), V::T(s)});
            }
        }
    }
}

struct RCode {
    int32_t ID = 0;
    TGUID Guid;
    std::string Number, Code, Description, Scale;
    std::string Image, Dwg;
    bool HasStyle = false;
    std::string FontName, FontSize;
    int64_t FontColor = 0, BackColor = 0;
    int32_t SymbolChar = 0;
    bool Bold = false, Italic = false, Underline = false, Halo = false, Shadow = false;
};

class Exporter {
public:
    Exporter(TXNV_Database& db, EClassifierExport form, const std::string& output, const RClassifierExportOptions& o)
        : db_(db), form_(form), output_(output), o_(o) {}

    void Run(const std::string& nodeName, int32_t group) {
        const bool xml = form_ == EClassifierExport::Kml || form_ == EClassifierExport::Package;
        if (form_ == EClassifierExport::Handheld) {
            // The handheld database is never built from scratch: the template file carries its schema and fixed rows.
            const std::string tmpl =
                o_.HandheldTemplate.empty() ? Dirs().ProgramDir + "classifier.sqlitedb" : o_.HandheldTemplate;
            std::error_code ec;
            if (!fs::is_regular_file(tmpl, ec)) throw ExceptionQVX("Can't find " + tmpl);
            fs::copy_file(tmpl, output_, fs::copy_options::overwrite_existing, ec);
            if (ec) throw ExceptionQVX("Can't copy " + tmpl + " to " + output_ + ": " + ec.message());
            handheld_ = std::make_unique<HandheldDb>(output_);
            // Texts first so that rows can be matched by GUID text; they are turned back into blobs before the commit.
            ConvertGuidColumns(*handheld_, true);
        } else {
            // Pictures go beside the package's buf.xml, or beside the KML file.
            folder_ =
                form_ == EClassifierExport::Package ? WithSlash(output_) : WithSlash(fs::path(output_).parent_path().string());
        }
        if (xml) {
            xml_.Declaration().Break();
            if (form_ == EClassifierExport::Kml) xml_.Start("kml").Break();
            xml_.Start("Document").Attribute("id", "QCL").Break();
            Element("\t", "name", "Morvex Zava Classifier");
            if (form_ == EClassifierExport::Package) xml_.Text("\t").Start("Classifier").Attribute("version", "1.0").Break();
            // The folder stays two levels in whether or not the Classifier element is there.
            Open("\t\t", "Folder");
            Element("\t\t\t", "name", nodeName);
        }
        const bool hh = form_ == EClassifierExport::Handheld;
        latitude_ = kStartLatitude;
        GroupCodes(group, hh ? nodeName : "\t\t", kStartLongitude);
        // Group 0 is the "Default" folder, which has no sub-folders; -1 ("All") walks the top-level folders.
        if (group != 0) Subfolders(group < 0 ? 0 : group, hh ? nodeName : "\t\t\t", kStartLongitude);
        if (xml) {
            Close("\t\t");
            if (form_ == EClassifierExport::Package) Close("\t");
            // The icon styles from the KML codec, one a line.
            for (const std::string& s : styles_) xml_.Raw(s).Break();
            xml_.End().Break();
            if (form_ == EClassifierExport::Kml) xml_.End().Break();
        }
        if (hh) {
            ConvertGuidColumns(*handheld_, false);
            handheld_->Commit();
        } else {
            const std::string path = form_ == EClassifierExport::Package ? folder_ + "buf.xml" : output_;
            std::string text = out_.str();
            // The text form is read by eight-bit tools; KML and the package stay UTF-8.
            if (form_ == EClassifierExport::Text) text = EncodeEightBit(text);
            WriteFile(path, text);
        }
    }

private:
    static std::string WithSlash(std::string p) {
        if (!p.empty() && p.back() != '/') p += '/';
        return p;
    }
    static std::string EncodeEightBit(const std::string& utf8) {
        // Latin-1 where a character has one, else kept as UTF-8 bytes.
        std::u16string w = text::Utf8ToUtf16(utf8);
        for (char16_t c : w)
            if (c > 0xFF) return utf8;
        std::string out;
        for (char16_t c : w) out += static_cast<char>(c);
        return out;
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << bytes;
        f.close();
        if (!f) throw ExceptionQVX("Can't write " + path);
    }

    std::vector<RCode> ReadCodes(int32_t group) {
        const std::string sql =
            "SELECT C.ID, C.CodeGuid, C.Number, C.Code, C.Description, C.Scale, C.Image, C.DWGSymbol, S.FontName, "
            "S.FontSize, S.FontColor, S.SymbolChar, S.FontBold, S.FontItalic, S.FontUnderline, S.BackColor, "
            "S.FontHalo, S.FontShadow FROM ClassifierRecognize AS C LEFT JOIN SymbolProps AS S ON C.SymbolPropsID = "
            "S.SymbolPropsID WHERE ";
        auto rs = group == -1 || group == 0
                      // "All" and "Default" both start with the codes of group 0; codes of group -1 belong to no folder and are
                      // never exported.
                      ? db_.OpenRecordset(sql + "C.[Group] = 0 ORDER BY C.ID")
                      : db_.OpenRecordsetBound(
                            sql + "C.[Group] IN (SELECT GroupID FROM Groups WHERE Type = ? AND GroupID = ?) ORDER BY C.ID",
                            {kClassifierGroupType, group});
        std::vector<RCode> codes;
        for (; !rs->Eof(); rs->MoveNext()) {
            RCode c;
            c.ID = rs->GetInteger("ID");
            rs->GetGUID("CodeGuid", c.Guid);
            auto text = [&](const char* name) {
                dao::Variant v = rs->GetValue(name);
                return v.IsNull() ? std::string() : v.AsString();
            };
            c.Number = text("Number");
            c.Code = rs->GetString("Code");
            c.Description = rs->GetString("Description");
            dao::Variant scale = rs->GetValue("Scale");
            c.Scale = scale.IsNull() ? std::string() : Num(rs->GetDouble("Scale"));
            TArrayOfByte b;
            rs->GetBytes("Image", b);
            c.Image.assign(b.begin(), b.end());
            b.clear();
            rs->GetBytes("DWGSymbol", b);
            c.Dwg.assign(b.begin(), b.end());
            c.FontName = rs->GetString("FontName");
            // A code has a symbol style exactly when its outer-joined SymbolProps row names a font.
            c.HasStyle = !c.FontName.empty();
            if (c.HasStyle) {
                c.FontSize = Num(rs->GetDouble("FontSize"));
                c.FontColor = rs->GetInteger("FontColor");
                c.BackColor = rs->GetInteger("BackColor");
                c.SymbolChar = rs->GetInteger("SymbolChar");
                c.Bold = rs->GetBoolean("FontBold");
                c.Italic = rs->GetBoolean("FontItalic");
                c.Underline = rs->GetBoolean("FontUnderline");
                c.Halo = rs->GetBoolean("FontHalo");
                c.Shadow = rs->GetBoolean("FontShadow");
            }
            codes.push_back(std::move(c));
        }
        return codes;
    }

    // The XML forms' lines: the indentation (tabs), the markup, CR LF.
    void Open(const std::string& indent, const char* name) { xml_.Text(indent).Start(name).Break(); }
    void Close(const std::string& indent) { xml_.Text(indent).End().Break(); }
    void Element(const std::string& indent, const char* name, const std::string& value) {
        xml_.Text(indent).Element(name, value).Break();
    }

    static std::string DescriptionTable(const RCode& c, const std::string& id) {
        const std::string picture = id + ".png";
        std::string t = "<TABLE cellPadding=4 cellSpacing=2>";
        t += "<TR><TD align=middle>Scale</TD><TD align=middle>Number</TD><TD align=middle>Code</TD><TD "
             "align=middle>Description</TD>";
        t += "<TD align=middle>Image</TD></TR>";
        t += "<TR><TD align=middle>" + X(c.Scale) + "</TD><TD align=middle>" + X(c.Number) + "</TD><TD align=middle>" +
             X(c.Code) + "</TD><TD align=middle>" + X(c.Description) + "</TD>";
        // The picture is named ID.png even when the code has none, so the balloon's layout stays the same.
        t += "<TD align=middle><img id=\"id_photo\" src=\"" + picture + "\" width=\"42\" height=\"42\"></TD></TR>";
        return t + "</TABLE>";
    }

    void GroupCodes(int32_t group, const std::string& indent, double longitude) {
        const std::vector<RCode> codes = ReadCodes(group);
        const bool xml = form_ == EClassifierExport::Kml || form_ == EClassifierExport::Package;
        const std::string in2 = indent + "\t\t";
        for (size_t e = 0; e < codes.size(); ++e) {
            const RCode& c = codes[e];
            const std::string id = std::to_string(c.ID);
            const std::string display = !c.Description.empty() ? c.Description : !c.Code.empty() ? c.Code : id;
            if (xml) {
                Open(indent + "\t", "Placemark");
                if (form_ == EClassifierExport::Kml) {
                    Element(in2, "name", display);
                    // Icon at half size and label at 0.55 of the viewer's default; the styles are written after the folders.
                    styles_.push_back(kml::KmlIconStyle(id, id + ".png", "0.5", "0.55"));
                    longitude += kStep;
                    // The style URL is the bare id, as the classifier's readers take it.
                    xml_.Text(in2).Start("description").CData(DescriptionTable(c, id)).End().Element("styleUrl", id);
                    xml_.Raw(kml::KmlPointGeometry(longitude, latitude_, 0)).Break();
                }
                if (c.HasStyle) {
                    const std::string in3 = in2 + "\t", in4 = in3 + "\t";
                    Open(in2, "SymbolStyle");
                    Element(in3, "Font", c.FontName);
                    Element(in3, "Size", c.FontSize);
                    Element(in3, "Color", PackageColorText(c.FontColor));
                    Element(in3, "Char", std::to_string(c.SymbolChar));
                    Element(in3, "Bold", c.Bold ? "1" : "0");
                    Element(in3, "Italic", c.Italic ? "1" : "0");
                    Element(in3, "Underline", c.Underline ? "1" : "0");
                    Open(in3, "BackGround");
                    Element(in4, "BackColor", PackageColorText(c.BackColor));
                    Element(in4, "Halo", c.Halo ? "1" : "0");
                    Element(in4, "Shadow", c.Shadow ? "1" : "0");
                    Close(in3);
                    Close(in2);
                }
                if (o_.ExportPictures) {
                    if (!c.Image.empty()) {
                        WriteFile(folder_ + id + ".png", c.Image);
                        Element(in2, "Png", id + ".png");
                    }
                    if (!c.Dwg.empty()) {
                        WriteFile(folder_ + id + ".dwg", c.Dwg);
                        Element(in2, "Dwg", id + ".dwg");
                    }
                }
                Element(in2, "Scale", c.Scale);
                Element(in2, "Number", c.Number);
                Element(in2, "Code", c.Code);
                Element(in2, "Description", c.Description);
                auto rs = db_.OpenRecordsetBound("SELECT * FROM Attributes WHERE CLID = ? AND Type = ? ORDER BY AttributeID",
                                                 {c.ID, kClassifierAttributeType});
                if (!rs->Eof()) {
                    Open(in2, "Attributes");
                    for (; !rs->Eof(); rs->MoveNext()) {
                        Open(in2 + "\t", "Attribute");
                        Element(in2 + "\t\t", "name", rs->GetString("Name"));
                        Element(in2 + "\t\t", "Value", rs->GetString("Value"));
                        Close(in2 + "\t");
                    }
                    Close(in2);
                }
                Close(indent + "\t");
            } else if (form_ == EClassifierExport::Text) {
                ++row_;
                std::string line;
                for (const TQVX_FiducialFieldRec& f : o_.Template->Fields) {
                    switch (f.DestID) {
                        // Template field kinds: 24 running row number, 27 scale, 28 code, 29 description, 0 an empty column;
                        // other kinds are skipped.
                        case 24:
                            line += std::to_string(row_);
                            break;
                        case 27:
                            line += c.Scale;
                            break;
                        case 28:
                            line += c.Code;
                            break;
                        case 29:
                            line += c.Description;
                            break;
                        case 0:
                            break;
                        default:
                            continue;
                    }
                    line += o_.Template->Separator;
                }
                out_ << line << "\r\n";
            } else {
                StoreHandheld(c, indent + " / ");
            }
            // The progress callback may throw the cancellation, which ends the export at the next code.
            if (o_.Progress) o_.Progress(static_cast<double>(e + 1) / static_cast<double>(codes.size()), " - " + c.Description);
        }
    }

    void Subfolders(int32_t group, const std::string& indent, double longitude) {
        for (const RClassifierFolder& f : ClassifierSubfolders(db_, group)) {
            const bool xml = form_ == EClassifierExport::Kml || form_ == EClassifierExport::Package;
            if (xml) {
                Open(indent, "Folder");
                Element(indent + "\t", "name", f.Name);
            }
            if (form_ == EClassifierExport::Kml) {
                // Each folder starts one row further south, each sibling folder one step further east.
                latitude_ -= kStep;
                longitude += kStep;
            }
            if (form_ == EClassifierExport::Handheld) {
                // The handheld has no folders: the folder path becomes each code's Category text ("Node / Folder / Sub").
                const std::string path = indent + " / " + f.Name;
                GroupCodes(f.GroupID, path, longitude);
                Subfolders(f.GroupID, path, longitude);
            } else {
                GroupCodes(f.GroupID, indent, longitude);
                Subfolders(f.GroupID, indent + "\t", longitude);
            }
            if (xml) Close(indent);
        }
    }

    void StoreHandheld(const RCode& c, const std::string& category) {
        using V = HandheldDb::Value;
        HandheldDb& h = *handheld_;
        std::string style;
        if (c.HasStyle) {
            const std::vector<V> ten = {V::T(c.FontName), V::T(c.FontSize), V::I(c.FontColor), V::I(c.SymbolChar),
                                        V::I(c.Bold),     V::I(c.Italic),   V::I(c.Underline), V::I(c.BackColor),
                                        V::I(c.Halo),     V::I(c.Shadow)};
            // Identical styles share one SymbolProps row: look for the same ten values before adding a row.
            h.Run(
                "SELECT SSymbolPropsID FROM SymbolProps WHERE FontName = ? AND FontSize = ? AND FontColor = ? AND "
                "SymbolChar = ? AND FontBold = ? AND FontItalic = ? AND FontUnderline = ? AND BackColor = ? AND "
                "FontHalo = ? AND FontShadow = ? LIMIT 1",
                ten, [&](const sqlbridge::Statement& st) { style = HandheldDb::ColumnText(st, 0); });
            if (style.empty()) {
                style = GUIDToString(NewClassifierGuid());
                std::vector<V> values = {V::T(style), V::T(style)};
                values.insert(values.end(), ten.begin(), ten.end());
                h.Run(
                    "INSERT INTO SymbolProps (SymbolPropsID, SSymbolPropsID, FontName, FontSize, FontColor, SymbolChar, "
                    "FontBold, FontItalic, FontUnderline, BackColor, FontHalo, FontShadow) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                    values);
            }
        }
        // An empty number or scale is stored as NULL, which "Code IS ? AND Number IS ?" below still matches.
        const V number = c.Number.empty() ? V{} : V::T(c.Number);
        const V scale = c.Scale.empty() ? V{} : V::T(c.Scale);
        const V styleValue = style.empty() ? V{} : V::T(style);
        std::string sid;
        const std::string own = c.Guid == TGUID{} ? std::string() : GUIDToString(c.Guid);
        // A code already on the device (same GUID, or same code and number) is updated in place rather than doubled.
        h.Run("SELECT SID FROM Classifier WHERE (SID = ? AND SID <> '') OR (Code IS ? AND Number IS ?) LIMIT 1",
              {V::T(own), V::T(c.Code), number}, [&](const sqlbridge::Statement& st) { sid = HandheldDb::ColumnText(st, 0); });
        if (!sid.empty()) {
            h.Run(
                "UPDATE Classifier SET Category = ?, Code = ?, Number = ?, Description = ?, Scale = ?, SSymbolPropsID = ? WHERE "
                "SID = ?",
                {V::T(category), V::T(c.Code), number, V::T(c.Description), scale, styleValue, V::T(sid)});
        } else {
            sid = own.empty() ? GUIDToString(NewClassifierGuid()) : own;
            h.Run(
                "INSERT INTO Classifier (ID, SID, Category, Code, Number, Description, Scale, SSymbolPropsID) VALUES "
                "(?,?,?,?,?,?,?,?)",
                {V::T(sid), V::T(sid), V::T(category), V::T(c.Code), number, V::T(c.Description), scale, styleValue});
        }
        // No picture is stored as an empty text with size 0, the template database's own form.
        auto blob = [](const std::string& b) { return b.empty() ? V::T("") : V::B(b); };
        h.Run("UPDATE Classifier SET SizeImage = ?, Image = ?, SizeDWGSymbol = ?, DWGSymbol = ? WHERE SID = ?",
              {V::I(static_cast<int64_t>(c.Image.size())), blob(c.Image), V::I(static_cast<int64_t>(c.Dwg.size())), blob(c.Dwg),
               V::T(sid)});
    }

    TXNV_Database& db_;
    EClassifierExport form_;
    std::string output_, folder_;
    const RClassifierExportOptions& o_;
    std::ostringstream out_;
    // The XML forms' writer (the text form writes its lines itself).
    xml::Writer xml_{out_, xml::Layout{"\t", "\r\n", false, xml::EmptyElement::Pair}};
    std::vector<std::string> styles_;
    std::unique_ptr<HandheldDb> handheld_;
    double latitude_ = kStartLatitude;
    int row_ = 0;
};

}  // namespace

void ExportClassifier(TXNV_Database& db, const std::string& nodeName, int32_t group, EClassifierExport form,
                      const std::string& output, const RClassifierExportOptions& options) {
    if (form == EClassifierExport::Text && !options.Template) return;
    Exporter(db, form, output, options).Run(nodeName, group);
}

void ZipFolder(const std::string& folder, const std::string& archive) {
    std::error_code ec;
    // The archive may lie inside the folder being packed: it is left out of its own content.
    const fs::path target = fs::weakly_canonical(archive, ec);
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && fs::weakly_canonical(it->path(), ec) != target) files.push_back(it->path());
    if (ec) throw ExceptionQVX("Can't read " + folder + ": " + ec.message());
    std::sort(files.begin(), files.end());
    // Written beside the target and put in place at the end, so a failed pack never leaves a truncated archive under the real
    // name.
    std::optional<durable::Replacement> part;
    try {
        part.emplace(archive, false);
    } catch (const std::system_error& e) {
        throw ExceptionQVX(std::string("Can't write ") + e.what());
    }
    const std::string partial = part->Path().string();
    int err = 0;
    zip_t* z = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw ExceptionQVX("Can't create " + archive);
    for (const fs::path& p : files) {
        zip_source_t* src = zip_source_file(z, p.c_str(), 0, -1);
        const zip_int64_t i = src ? zip_file_add(z, p.filename().c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            throw ExceptionQVX("Can't pack " + p.string());
        }
        // Deflate at level 9; entries take their bare file names (the package is flat).
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(z) != 0) {
        const std::string m = zip_strerror(z);
        zip_discard(z);
        throw ExceptionQVX("Can't write " + archive + ": " + m);
    }
    if (!part->Commit(ec)) throw ExceptionQVX("Can't write " + archive + ": " + ec.message());
}

void ExportClassifierPackage(TXNV_Database& db, const std::string& nodeName, int32_t group, const std::string& target,
                             const RClassifierExportOptions& options) {
    const std::string dir = CreateTempDir();
    try {
        ExportClassifier(db, nodeName, group, EClassifierExport::Package, dir, options);
        ZipFolder(dir, dir + "buf.zip");
        std::error_code ec;
        fs::copy_file(dir + "buf.zip", target, fs::copy_options::overwrite_existing, ec);
        if (ec) throw ExceptionQVX("Can't write " + target + ": " + ec.message());
    } catch (...) {
        DeleteDirTree(dir, true);
        throw;
    }
    DeleteDirTree(dir, true);
}

std::string ExportClassifierForDevice(TXNV_Database& db, const std::string& nodeName, int32_t group,
                                      const std::string& workFolder, const RClassifierExportOptions& options) {
    std::string work = workFolder;
    if (!work.empty() && work.back() != '/') work += '/';
    const std::string dir = CreateTempDir();
    try {
        RClassifierExportOptions o = options;
        // The device shows the symbol pictures, so they always travel in its package.
        o.ExportPictures = true;
        ExportClassifier(db, nodeName, group, EClassifierExport::Package, dir, o);
        ZipFolder(dir, work + "buf.zip");
    } catch (...) {
        DeleteDirTree(dir, true);
        throw;
    }
    DeleteDirTree(dir, true);
    return work + "buf.zip";
}

}  // namespace qvx
