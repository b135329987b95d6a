/*
 * Reads reference points from an XML document or from a binary record stream, stores those the
 * database lacks, and writes chosen points back as an XML document. ImportReferencePointBytes
 * picks the parser by the first character. The parsers know nothing of storage: they hand whole
 * folders or single records to a sink, which sets the group and passes each point to StoreWriter
 * inside a transaction. Export builds the whole document in memory before the target file is
 * touched. The closing functions build a point's coordinate system from its stored text and hook
 * import and export into the process manager.
 */
#include "adjustment/ReferencePointFiles.h"
#include "utils/Text.h"

#include "coordsys/DefinitionText.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/XmlScanner.h"
#include "coordsys/YQVCoordSys.h"
#include "coordsys/legacy/LegacyDefinitions.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "gnss/models/Geodesy.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/Wgs84Definitions.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "utils/DurableReplace.h"
#include "utils/XmlWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace qvx {

namespace {

constexpr const char* kCrLf = "\r\n";

// Format errors go through here so that the message names the file. Since it does not return,
// callers use the checked value on the very next line.
[[noreturn]] void Fail(const std::string& fileName, const std::string& what) {
    throw ExceptionQVX("File \"" + fileName + "\": " + what);
}

// --- document reading ---

double ParseNumber(const std::string& text, const std::string& fileName) {
    double v = 0;
    // Text such as "inf" or "nan" may convert, yet it must not get into coordinates or sigmas, so
    // finiteness is tested apart from the conversion.
    if (!TextToFloat(text, '.', v) || !std::isfinite(v)) Fail(fileName, "'" + text + "' is not a valid floating point value");
    return v;
}

// The n-th value of a ";" list to the n-th field; an empty value leaves its field.
void ParseList(const std::string& text, std::initializer_list<double*> fields, const std::string& fileName) {
    const std::vector<std::string> values = SplitString(text, ";");
    size_t i = 0;
    for (double* field : fields) {
        // A short list leaves the remaining fields as they were, and values beyond the last field
        // are ignored. With fields X, Y, Z the text "1;;3" sets X to 1 and Z to 3 and keeps Y.
        if (i >= values.size()) break;
        const std::string value = text::Trim(values[i++]);
        if (!value.empty()) *field = ParseNumber(value, fileName);
    }
}

// An empty tag such as <name/> has no end tag, so the scanner must stay where it is and the text
// is empty. The calling loops take the next end tag they meet as their own, so a child's end tag
// has to be consumed here.
std::string ContentOf(XmlScanner& s) {
    std::string text;
    if (s.Current().kind == XmlPart::StartTag) XmlReadContent(s, text);
    return text;
}

// After the start tag of a Placemark, through its end tag.
void ReadPlacemark(XmlScanner& s, TQVX_Fiducial& p, const std::string& fileName) {
    if (s.Current().kind != XmlPart::StartTag) return;
    while (s.Scan()) {
        const XmlPart& part = s.Current();
        if (part.kind == XmlPart::EndTag) return;
        if (part.kind != XmlPart::StartTag && part.kind != XmlPart::EmptyTag) continue;
        // Placemark writes these tags as name, RefType and Sigma, so reading an exported document
        // back depends on Is ignoring case.
        if (part.Is("NAME")) {
            p.Name = ContentOf(s);
        } else if (part.Is("XYZ")) {
            ParseList(ContentOf(s), {&p.X, &p.Y, &p.Z}, fileName);
        } else if (part.Is("EXEYEZ")) {
            ParseList(ContentOf(s), {&p.EX, &p.EY, &p.EZ}, fileName);
        } else if (part.Is("SIGMA")) {
            ParseList(ContentOf(s), {&p.SX, &p.SY, &p.SZ, &p.SXY, &p.SXZ, &p.SYZ}, fileName);
        } else if (part.Is("REFTYPE")) {
            const std::string text = text::Trim(ContentOf(s));
            int type = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), type);
            // Comparing the end pointer refuses trailing characters: "5x" parses as 5 but stops
            // before the x. The upper limit protects the narrowing below, where 256 would turn
            // into 0.
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() || type < 0 || type > 255)
                Fail(fileName, "'" + text + "' is not a valid integer value");
            p.PointType = static_cast<uint8_t>(type);
        } else if (part.Is("COORDSYS")) {
            // The whole element as it stands, with everything in it.
            const size_t start = part.start;
            size_t end = part.end;
            // For an empty tag the tag itself is the whole element. Otherwise the scanner first
            // moves to the matching end tag, whose end closes the slice taken from the source.
            if (part.kind == XmlPart::StartTag) {
                XmlSkipElement(s);
                end = s.Current().end;
            }
            p.SetCoordSysText(std::string(s.Source(start, end)));
        } else if (part.kind == XmlPart::StartTag) {
            // Unknown elements are passed over with their children, or their end tags would be
            // taken for the end of the placemark. The Point element that the export writes goes
            // this way too, so a position comes back from XYZ alone.
            XmlSkipElement(s);
        }
    }
}

// Collects the points until the folder ends, because the name element may stand after the
// placemarks. The sink is then called once with the final name and the whole list. A number that
// can't be read throws before that call, so such a folder delivers none of its points.
void ReadFolder(XmlScanner& s, TXNV_Database* db, const std::string& fileName, const RefPointFolderSink& sink) {
    std::string name;
    std::vector<std::unique_ptr<TQVX_Fiducial>> points;
    if (s.Current().kind == XmlPart::StartTag) {
        while (s.Scan()) {
            const XmlPart& part = s.Current();
            if (part.kind == XmlPart::EndTag) break;
            if (part.kind != XmlPart::StartTag) continue;
            if (part.Is("NAME")) {
                name = ContentOf(s);
            } else if (part.Is("PLACEMARK")) {
                auto p = std::make_unique<TQVX_Fiducial>(db);
                ReadPlacemark(s, *p, fileName);
                points.push_back(std::move(p));
            } else {
                // A folder nested in this one is skipped here together with its points.
                XmlSkipElement(s);
            }
        }
    }
    // A folder without points never reaches the sink, so importing it creates no group.
    if (!points.empty() && sink) sink(name, points);
}

void ReadBody(XmlScanner& s, TXNV_Database* db, const std::string& fileName, const RefPointFolderSink& sink) {
    if (s.Current().kind != XmlPart::StartTag) return;
    while (s.Scan()) {
        const XmlPart& part = s.Current();
        if (part.kind == XmlPart::EndTag) return;
        if (part.kind != XmlPart::StartTag) continue;
        if (part.Is("FOLDER")) {
            ReadFolder(s, db, fileName, sink);
        } else if (part.Is("PLACEMARK")) {
            // A point outside any folder has no group: read and dropped.
            TQVX_Fiducial dropped(db);
            // The placemark still has to be parsed to get past its end tag, so a malformed number
            // in a dropped point fails the import as well.
            ReadPlacemark(s, dropped, fileName);
        } else {
            XmlSkipElement(s);
        }
    }
}

// --- binary reading ---

class ByteReader {
public:
    // Holds a view and no copy: the bytes must outlive the reader.
    ByteReader(std::string_view bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - pos_; }
    size_t Position() const { return pos_; }
    // All or nothing: when too few bytes are left the position does not move.
    bool Read(void* out, size_t n) {
        if (n > Left()) return false;
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool Int32(int32_t& v) {
        uint8_t b[4];
        if (!Read(b, 4)) return false;
        // Built byte by byte, lowest first, so the result does not depend on the byte order of the
        // machine. The bytes 2C 01 00 00 give 44 + 1 * 256 = 300. The widening to uint32_t keeps
        // the shift by 24 out of the sign bit.
        v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        return true;
    }
    bool Double(double& v) {
        uint8_t b[8];
        if (!Read(b, 8)) return false;
        uint64_t u = 0;
        // Goes from the last byte to the first because the lowest byte is stored first. The
        // finished bit pattern is then copied into the double, not converted as a number.
        for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
        std::memcpy(&v, &u, 8);
        return true;
    }
    // A 32-bit byte count and that many bytes of UTF-16LE; the count is
    // checked against the bytes left before anything is taken.
    bool String(std::string& text) {
        int32_t n = 0;
        // An odd count can't hold whole UTF-16 units; a count of 6 gives three units and 0 gives
        // an empty text. When the check fails the count has already been consumed, so Position
        // points just after it.
        if (!Int32(n) || n < 0 || n % 2 != 0 || static_cast<size_t>(n) > Left()) return false;
        std::u16string wide(static_cast<size_t>(n) / 2, u'\0');
        for (char16_t& c : wide) {
            const auto lo = static_cast<uint8_t>(bytes_[pos_]), hi = static_cast<uint8_t>(bytes_[pos_ + 1]);
            c = static_cast<char16_t>(lo | hi << 8);
            pos_ += 2;
        }
        text = text::Utf16ToUtf8(wide);
        return true;
    }
    void Rewind() { pos_ = 0; }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// Five bytes without a terminating zero, so it is compared by length and not as a C string.
constexpr char kMagic[5] = {4, 'Q', 'V', 'X', 'V'};

// --- writing ---

// The shortest text that reads back as the value, cut to at most the given
// decimals (trailing zeros dropped); '.' always.
std::string Number(double v, int decimals) {
    // to_chars would write "inf" or "nan" here, which ParseNumber refuses on reading, so such
    // values go out as 0.
    if (!std::isfinite(v)) v = 0;
    char buffer[64];
    const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    const std::string text(buffer, shortest.ptr);
    const size_t dot = text.find('.');
    // Text that is already short enough is returned unchanged: 12.5 with 4 decimals has one digit
    // after the dot and stays "12.5", and 4000000 has no dot at all. Only longer fractions are
    // rounded by FloatToStrDot.
    if (dot == std::string::npos || text.size() - dot - 1 <= static_cast<size_t>(decimals)) return text;
    return FloatToStrDot(v, decimals);
}

// The document's layout: tabs, CR LF, an element a line.
const xml::Layout kDocumentLayout{"\t", "\r\n", false, xml::EmptyElement::Pair};

std::string Tabs(int level) { return std::string(static_cast<size_t>(level), '\t'); }

void Line(xml::Writer& w, int level, const char* name, const std::string& text) {
    w.Text(Tabs(level)).Element(name, text).Break();
}

// Writes one point in the form ReadPlacemark understands. The guid is made anew on each call, so
// two exports of the same point are not byte for byte equal.
void Placemark(xml::Writer& w, TQVX_Fiducial& p, int level) {
    const double x = p.GetX(), y = p.GetY(), z = p.GetZ();
    const gnss::models::GeodeticRadians g =
        gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, x, y, z);
    // Turns radians into degrees, in spite of its name.
    const double rad = 180.0 / 3.14159265358979323846;
    w.Text(Tabs(level)).Start("Placemark").Attribute("type", "ReferencePoint").Attribute("guid", GuidToText(NewGUID())).Break();
    Line(w, level + 1, "name", p.Name);
    // This geographic position is derived from the same x, y, z as the XYZ element below. The
    // reader skips it, so a change here does not affect import.
    w.Text(Tabs(level + 1)).Start("Point").Break();
    // Longitude, latitude in degrees, height in metres, on a line of their own.
    const std::string coordinates = Number(static_cast<double>(g.lon) * rad, 10) + "," +
                                    Number(static_cast<double>(g.lat) * rad, 10) + "," + Number(static_cast<double>(g.h), 4);
    w.Text(Tabs(level + 2)).Start("coordinates").Text(kCrLf + coordinates + kCrLf + Tabs(level + 2)).End().Break();
    w.Text(Tabs(level + 1)).End().Break();
    Line(w, level + 1, "RefType", std::to_string(static_cast<int>(p.PointType)));
    // The order is fixed by position, three sigmas and then XY, XZ, YZ, and must stay the same as
    // the field list in ReadPlacemark.
    Line(w, level + 1, "Sigma",
         Number(p.SX, 10) + ";" + Number(p.SY, 10) + ";" + Number(p.SZ, 10) + ";" + Number(p.SXY, 10) + ";" + Number(p.SXZ, 10) +
             ";" + Number(p.SYZ, 10));
    Line(w, level + 1, "XYZ", Number(x, 10) + ";" + Number(y, 10) + ";" + Number(z, 10));
    Line(w, level + 1, "EXEYEZ", Number(p.EX, 10) + ";" + Number(p.EY, 10) + ";" + Number(p.EZ, 10));
    // The stored CoordSys element goes in as UTF-8 when it is well-formed;
    // a damaged one is left out rather than breaking the document.
    const std::string& cs = p.CoordSysText();
    // Raw puts the text in without escaping, which is why it is checked first. IsWellFormedXml
    // gives 0 for well-formed text.
    if (!cs.empty() && IsWellFormedXml(cs) == 0) w.Raw(cs).Break();
    w.Text(Tabs(level)).End().Break();
}

std::string ReadWholeFile(const std::string& fileName) {
    // Binary mode keeps line ends untranslated; the byte counts and positions of the binary form
    // depend on that.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw ExceptionQVX(FormatText(GetStr(407), fileName));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) Fail(fileName, "read error");
    return bytes.str();
}

// Adds the points a store does not have by name and group, in one
// transaction per batch; the names are bound.
class StoreWriter {
public:
    // Loads the names and groups once, so that each later check is a lookup in memory. The LEFT
    // JOIN also brings in points that have no matching group row. Points stored by other means
    // after this moment are not noticed.
    explicit StoreWriter(TXNV_Database& db) : db_(db) {
        auto rs = db_.OpenRecordset(
            "SELECT RP.Name, RG.GroupName FROM ([ReferencePoint] RP LEFT JOIN [ReferenceGroup] RG ON RP.GroupID = "
            "RG.GroupID)");
        for (; !rs->Eof(); rs->MoveNext()) known_.insert(Key(rs->GetString("Name"), rs->GetString("GroupName")));
    }
    // True when the point was added.
    bool Add(TQVX_Fiducial& p) {
        // The key is entered as it is tested, so a repeat within the imported file is skipped just
        // like a point already stored. If "P1" and then "p1" come for one group, the first is
        // added and the second counted as skipped.
        if (!known_.insert(Key(p.Name, p.GroupName)).second) {
            ++result.Skipped;
            return false;
        }
        // Opened at the first new point and kept for the following ones, so an import that adds
        // nothing never opens it.
        if (!insert_) insert_ = db_.OpenRecordset("SELECT * FROM [ReferencePoint] WHERE PointID = -1");
        p.ID = -1;
        p.Insert(*insert_);
        ++result.Added;
        return true;
    }
    // Running totals; ImportReferencePointBytes returns them once parsing is over.
    RefPointImportResult result;

private:
    // Names compared as the database compares text: without regard to case.
    static std::pair<std::string, std::string> Key(const std::string& name, const std::string& group) {
        return {text::ToUpperAscii(name), text::ToUpperAscii(group)};
    }
    TXNV_Database& db_;
    std::set<std::pair<std::string, std::string>> known_;
    std::unique_ptr<TXNV_Recordset> insert_;
};

}  // namespace

// Only a byte order mark may stand before the '<'. Blanks in front of it, or empty input, make the
// answer false and send the bytes to the binary parser.
bool IsReferencePointDocument(std::string_view bytes) {
    bytes = text::WithoutUtf8Bom(bytes);
    return !bytes.empty() && bytes[0] == '<';
}

void ParseReferencePointDocument(std::string_view text, const std::string& fileName, TXNV_Database* db,
                                 const RefPointFolderSink& sink) {
    XmlScanner s;
    if (!s.Load(text)) Fail(fileName, s.Error());
    while (s.Scan()) {
        const XmlPart& part = s.Current();
        // End tags are ignored at this level, so going down into an element needs no depth count:
        // its children simply appear as the next start tags.
        if (part.kind != XmlPart::StartTag) continue;
        if (part.Is("QVX")) continue;  // descended into as another top level
        if (part.Is("DOCUMENT")) {
            if (SameTextNoCase(part.Attribute("id"), "QVX")) ReadBody(s, db, fileName, sink);
            // another document's children are scanned at this level
            continue;
        }
        // Anything else is skipped whole. That includes the folders of a document with another id,
        // so their points are not imported, while a nested QVX document is still found.
        XmlSkipElement(s);
    }
}

// The stream is an optional signature with a version, a point count, and then the records. Without
// the signature the version stays 0 and the count comes first.
void ParseReferencePointBinary(std::string_view bytes, const std::string& fileName, TXNV_Database* db,
                               const RefPointRecordSink& sink) {
    ByteReader r(bytes);
    int32_t version = 0;
    char head[5];
    if (r.Read(head, 5) && std::memcmp(head, kMagic, 5) == 0) {
        if (!r.Int32(version)) Fail(fileName, "the version is missing");
    } else {
        // The five bytes just read belong to the count and the first record, so reading starts
        // over.
        r.Rewind();
    }
    int32_t count = 0;
    if (!r.Int32(count) || count < 0) Fail(fileName, "the point count is missing or negative");
    // One object serves all records and its fields are overwritten in each round. A sink that
    // wants to keep a point has to copy it.
    TQVX_Fiducial p(db);
    for (int32_t i = 0; i < count; ++i) {
        int32_t coordSys = 0, datum = 0, type = 0;
        std::string name, group, geoid;
        double x = 0, y = 0, z = 0, sx = 0, sy = 0, sz = 0;
        // The order of the calls is the order of the fields in the file, and && stops at the first
        // one that fails. The type is read from version 1 on; before that it stays 0.
        const bool ok = r.String(name) && r.String(group) && r.Double(x) && r.Double(y) && r.Double(z) && r.Int32(coordSys) &&
                        r.Int32(datum) && r.Double(sx) && r.Double(sy) && r.Double(sz) && r.String(geoid) &&
                        (version < 1 || r.Int32(type));
        // Numbered from 1 for the reader of the message. The records before this one have already
        // gone to the sink.
        if (!ok)
            Fail(fileName, "point " + std::to_string(i + 1) + " of " + std::to_string(count) +
                               " is truncated or damaged at byte " + std::to_string(r.Position()));
        p.Name = name;
        p.GroupName = group;
        p.X = x, p.Y = y, p.Z = z;
        p.CoordSysID = coordSys;
        p.DatumID = datum;
        p.SX = sx, p.SY = sy, p.SZ = sz;
        p.GeoidName = geoid;
        p.PointType = static_cast<uint8_t>(type);
        p.ID = -1;
        if (sink) sink(p);
    }
}

RefPointImportResult ImportReferencePointBytes(std::string_view bytes, const std::string& fileName, TXNV_Database& db) {
    StoreWriter writer(db);
    if (IsReferencePointDocument(bytes)) {
        ParseReferencePointDocument(bytes, fileName, &db, [&](const std::string& folder, auto& points) {
            // One transaction per folder, with the group lookup inside it, so a group and its
            // points are stored together. Folders committed earlier stay when a later one fails.
            ScopedTransaction transaction(db);
            const int32_t groupId = TQVX_Fiducial::GetGroupID(&db, folder);
            for (auto& p : points) {
                p->GroupID = groupId;
                // Add compares by GroupName, so the folder name has to be set before the call, not
                // only the id.
                p->GroupName = folder;
                writer.Add(*p);
            }
            transaction.Commit();
        });
        return writer.result;
    }
    // The records before a damaged one stay: each batch is committed before
    // the fault is passed on.
    std::unique_ptr<ScopedTransaction> transaction = std::make_unique<ScopedTransaction>(db);
    std::map<std::string, int32_t> groups;
    int pending = 0;
    try {
        ParseReferencePointBinary(bytes, fileName, &db, [&](TQVX_Fiducial& p) {
            auto g = groups.find(p.GroupName);
            // Each distinct group name is looked up once and its id reused for the following
            // records.
            if (g == groups.end()) g = groups.emplace(p.GroupName, TQVX_Fiducial::GetGroupID(&db, p.GroupName)).first;
            p.GroupID = g->second;
            writer.Add(p);
            // Counts the records read, including skipped ones. With 2500 records there are commits
            // after 1000 and 2000, and the last 500 are committed after the parse.
            if (++pending == 1000) {
                // Must come before the next line, because make_unique starts the new transaction
                // while the old object still exists.
                transaction->Commit();
                transaction = std::make_unique<ScopedTransaction>(db);
                pending = 0;
            }
        });
    } catch (const ExceptionQVX&) {
        // Only ExceptionQVX arrives here; an exception of another type leaves without this commit.
        transaction->Commit();
        throw;
    }
    transaction->Commit();
    return writer.result;
}

RefPointImportResult ImportReferencePointFile(const std::string& fileName, TXNV_Database& db) {
    // The temporary string lives until the call returns, which keeps the view passed on valid.
    return ImportReferencePointBytes(ReadWholeFile(fileName), fileName, db);
}

// Blank items are passed over and anything but a whole integer throws: "1, 2,,3" gives 1, 2, 3,
// while "4x" is refused. Text without ids gives an empty list, which exports as a document without
// folders.
std::vector<int32_t> ParsePointIdList(std::string_view text) {
    std::vector<int32_t> ids;
    for (const std::string& item : SplitString(text, ",")) {
        const std::string t = text::Trim(item);
        if (t.empty()) continue;
        int32_t id = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
        if (ec != std::errc() || end != t.data() + t.size()) throw ExceptionQVX("Bad point id \"" + t + "\"");
        ids.push_back(id);
    }
    return ids;
}

std::string WriteReferencePointDocument(TXNV_Database& db, const std::vector<int32_t>& ids) {
    std::string out;
    xml::Writer w(out, kDocumentLayout);
    w.Declaration("UTF-8").Break().Start("Document").Attribute("id", "QVX").Attribute("version", "1").Break();
    // An empty list would produce "IN ()", which is no valid SQL, so the query is left out and
    // only the Document element is written.
    if (!ids.empty()) {
        std::string marks;
        std::vector<dao::Variant> params;
        for (const int32_t id : ids) {
            // One placeholder for each id: two ids give "?, ?", with the values bound in the same
            // order.
            marks += marks.empty() ? "?" : ", ?";
            params.emplace_back(id);
        }
        // The INNER JOIN leaves out points without a group row. The sort by group name is
        // essential, since the loop below opens a folder at each change of name.
        auto rs = db.OpenRecordsetBound(
            "SELECT ReferencePoint.*, ReferenceGroup.GroupName FROM ReferencePoint INNER JOIN ReferenceGroup ON "
            "ReferencePoint.GroupID = ReferenceGroup.GroupID WHERE ReferencePoint.PointID IN (" +
                marks + ") ORDER BY ReferenceGroup.GroupName",
            std::span<const dao::Variant>(params));
        bool open = false;
        std::string current;
        TQVX_Fiducial p(&db);
        while (!rs->Eof()) {
            // The loop has no MoveNext of its own and relies on LoadFromRecordset to step to the
            // next row, so the group name has to be read before that call.
            const std::string group = rs->GetString("GroupName");
            // The flag tells "no folder yet" from a first group with an empty name, which would
            // equal the initial value of current.
            if (!open || group != current) {
                if (open) w.Text("\t").End().Break();
                w.Text("\t").Start("Folder").Break();
                Line(w, 2, "name", group);
                current = group;
                open = true;
            }
            p.LoadFromRecordset(*rs);
            Placemark(w, p, 2);
        }
        // The loop closes a folder only when another begins, so the last one is closed here.
        if (open) w.Text("\t").End().Break();
    }
    w.End();
    return out;
}

void ExportReferencePointFile(const std::string& fileName, TXNV_Database& db, const std::vector<int32_t>& ids) {
    // The text is complete before the file is replaced, so a database error leaves an existing
    // file as it was.
    const std::string text = WriteReferencePointDocument(db, ids);
    std::error_code ec;
    if (!durable::ReplaceFileContents(fileName, text, ec))
        throw ExceptionQVX("Can't write file \"" + fileName + "\": " + ec.message());
}

// Tries three sources in turn: a CoordSys element with a definition, a bare transform list, and
// finally WGS 84 with a message to the user. The result is never null.
std::shared_ptr<TQVX_YQVCoordSys> MakeReferencePointSystem(const std::string& pointName, const std::string& text) {
    const CoordSysXml cs = ReadCoordSysXml(text);
    if (!cs.Definition.empty()) {
        auto system = std::make_shared<TQVX_YQVCoordSysReferencePoint>();
        system->LoadFromXml(cs.Kind, cs.Name, cs.Definition);
        return system;
    }
    auto system = std::make_shared<TQVX_YQVCoordSys>();
    const std::string trimmed = text::Trim(text);
    // rfind with position 0 tests the prefix only, without searching the rest of the text.
    if (trimmed.rfind("<TRANSFORM_LIST", 0) == 0 && IsWellFormedXml(trimmed) == 0) {
        // A bare definition (points made from sites store one): the kind follows from its target.
        XmlScanner s;
        // Kept when the definition does not name its target system.
        std::string name = "WGS 84";
        if (s.Load(trimmed) && s.Scan() && !s.Current().Attribute("TARGET_COORDINATE_SYSTEM_NAME").empty())
            name = s.Current().Attribute("TARGET_COORDINATE_SYSTEM_NAME");
        system->LoadFromXml("", name, trimmed);
        return system;
    }
    ShowMessageFmt("Reference point \"%s\" don't have coordinate system", pointName);
    system->LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
    return system;
}

void InstallReferencePoints(TQVX_ProcessManager& manager) {
    SetFiducialCoordSysBuilder(MakeReferencePointSystem);
    // The manager is captured by reference; the hook is stored in that same manager. An import
    // into any database other than the parameter database ends once the points are stored.
    manager.Hooks.ImportReferencePointFile = [&manager](const std::string& fileName, TXNV_Database& db) {
        ImportReferencePointFile(fileName, db);
        // Library points from older files get their systems and earth-centred values.
        if (&db == manager.ParamDatabase()) {
            AssignReferencePointCoordSys(db, "");
            ComputeReferencePointXYZ(db, "");
        }
    };
    manager.Hooks.ExportReferencePointFile = [&manager](const std::string& fileName, const std::string& ids) {
        // Export reads the parameter database only, and there may be none loaded.
        if (!manager.ParamDatabase()) throw ExceptionQVX("No parameter database");
        ExportReferencePointFile(fileName, *manager.ParamDatabase(), ParsePointIdList(ids));
    };
}

}  // namespace qvx
