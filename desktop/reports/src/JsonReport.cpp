/*
 * Builds a report as an ordered list of named arrays of flat objects, then turns it into JSON text
 * and writes it to a file. Every value is held and written as a string, numbers and booleans
 * included. The JsonAdd functions pair positional values with the key lists below, or take names
 * and captions from a table's visible fields. Headings go into a member of their own, named with
 * the suffix "_Cap", beside the member with the data. Nothing reaches the disk until SaveJson or
 * SaveJsonBeside is called.
 */
#include "reports/JsonReport.h"
#include "utils/Text.h"

#include "core/FileIO.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"

#include <cstdio>

namespace qvx {

// Keys are matched to values by position alone, here and in the lists below, so their order has to
// follow the order in which callers fill their vectors.
const std::vector<std::string> kJsonTitleKeys = {"Program", "Version",          "Creator", "Agency",     "Project", "Processed",
                                                 "Unknown", "CoordinateSystem", "Units",   "HeightType", "Time"};
// NetworkSettingsBlock pushes seven pairs in this order, the first with an empty value for
// "Network". A setting inserted there without a key at the same place here would shift all later
// values onto the wrong keys.
const std::vector<std::string> kJsonTitleSubKeys = {"Network", "AdjustmentMethod", "Blunders", "Constraints", "Mode",
                                                    "Chi2",    "ConfidenceLevel"};
const std::vector<std::string> kJsonSiteTitleKeys = {"User",      "File",    "Data",    "Time",      "Software",
                                                     "Ephemeris", "OBSUsed", "AntName", "AntHeight", "AntDelta",
                                                     "Start",     "Stop",    "GeomFac", "FixAMB",    "OverallRMS"};
const std::vector<std::string> kJsonRefFrameKeys = {
    "RefName", "X",   "SX",   "Y",      "SY",        "Z",        "SZ",    "Lat",  "SLat",        "Lon",        "SLon",
    "WLon",    "HGT", "SHGT", "OrtHGT", "GeoidName", "ZoneName", "North", "East", "Convergence", "PointScale", "CombinedFactor"};
const std::vector<std::string> kJsonBaseStationKeys = {"PID", "Name", "Lat", "Lon", "Dist"};
const std::vector<std::string> kJsonResidualKeys = {"Name", "X", "Y", "Z", "N", "E", "U"};

// Linear search that returns the first member of that name, or null if there is none.
TJsonArray* TJsonDocument::Find(std::string_view name) {
    for (auto& m : members_)
        if (m.first == name) return &m.second;
    return nullptr;
}

// Appends without looking for the name, so adding one name twice yields two members; FindOrAdd is
// the way to extend an existing one.
TJsonArray& TJsonDocument::Add(std::string name) {
    members_.emplace_back(std::move(name), TJsonArray{});
    return members_.back().second;
}

TJsonArray& TJsonDocument::FindOrAdd(const std::string& name) {
    if (TJsonArray* a = Find(name)) return *a;
    return Add(name);
}

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative: they would otherwise
    // pass the test for control characters below instead of being copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '/':
                out += "\\/";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Members and keys come out in insertion order, with the comma written before each element but the
// first. An empty document gives {} and a member without objects gives [].
std::string TJsonDocument::Text() const {
    std::string out = "{";
    for (size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ',';
        out += JsonQuote(members_[i].first) + ":[";
        const TJsonArray& a = members_[i].second;
        for (size_t j = 0; j < a.size(); ++j) {
            if (j) out += ',';
            out += '{';
            for (size_t k = 0; k < a[j].size(); ++k) {
                if (k) out += ',';
                out += JsonQuote(a[j][k].first) + ":" + JsonQuote(a[j][k].second);
            }
            out += '}';
        }
        out += ']';
    }
    return out + "}";
}

// The result has exactly the given keys: missing values become empty strings and surplus values
// are dropped. Two values with the five base station keys fill PID and Name and leave Lat, Lon and
// Dist empty.
TJsonObject JsonFixedObject(std::span<const std::string> values, std::span<const std::string> keys) {
    TJsonObject o;
    for (size_t i = 0; i < keys.size(); ++i) o.emplace_back(keys[i], i < values.size() ? values[i] : std::string());
    return o;
}

void JsonAddStrings(TJsonDocument& doc, const std::string& name, std::span<const std::string> lines,
                    std::span<const std::string> keys) {
    doc.Add(name).push_back(JsonFixedObject(lines, keys));
}

TJsonArray& JsonAppendObject(TJsonArray& array, std::span<const std::string> values, std::span<const std::string> keys) {
    array.push_back(JsonFixedObject(values, keys));
    return array;
}

// Does nothing on a null document, so callers without JSON output need no test of their own.
void JsonAddTitle(TJsonDocument* doc, std::span<const std::string> captions, std::span<const std::string> values) {
    if (!doc) return;
    JsonAddStrings(*doc, "Title_Cap", captions, kJsonTitleKeys);
    JsonAddStrings(*doc, "Title", values, kJsonTitleKeys);
}

void JsonAddTitleSub(TJsonDocument& doc, std::span<const std::string> captions, std::span<const std::string> values) {
    JsonAddStrings(doc, "TitleSub_Cap", captions, kJsonTitleSubKeys);
    JsonAddStrings(doc, "TitleSub", values, kJsonTitleSubKeys);
}

// Writes the same member names as JsonAddTitle but with other keys, so a document should get one
// or the other.
void JsonAddSiteTitle(TJsonDocument& doc, std::span<const std::string> captions, std::span<const std::string> values) {
    JsonAddStrings(doc, "Title_Cap", captions, kJsonSiteTitleKeys);
    JsonAddStrings(doc, "Title", values, kJsonSiteTitleKeys);
}

void JsonAddReferenceFrame(TJsonDocument& doc, std::span<const std::string> captions, std::span<const std::string> values,
                           std::span<const std::string> values2) {
    JsonAddStrings(doc, "RefFrame_Cap", captions, kJsonRefFrameKeys);
    JsonAddStrings(doc, "RefFrame", values, kJsonRefFrameKeys);
    JsonAddStrings(doc, "RefFrame2", values2, kJsonRefFrameKeys);
}

// The first row holds the captions and the rest are stations. With captions only, no
// "BaseStations" member is made.
void JsonAddBaseStations(TJsonDocument& doc, const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return;
    JsonAddStrings(doc, "BaseStations_Cap", rows[0], kJsonBaseStationKeys);
    if (rows.size() < 2) return;
    TJsonArray& a = doc.Add("BaseStations");
    for (size_t i = 1; i < rows.size(); ++i) JsonAppendObject(a, rows[i], kJsonBaseStationKeys);
}

// Takes rows laid out as for the base stations, but the data member is added even when there are
// no rows, as an empty array.
void JsonAddResiduals(TJsonDocument& doc, const std::vector<std::vector<std::string>>& rows) {
    if (!rows.empty()) JsonAddStrings(doc, "Residials_Cap", rows[0], kJsonResidualKeys);
    TJsonArray& a = doc.Add("Residials");
    for (size_t i = 1; i < rows.size(); ++i) JsonAppendObject(a, rows[i], kJsonResidualKeys);
}

// A hidden field adds no key at all, in step with the captions in JsonAddDataSet. A null becomes
// an empty string for text, "-" for numbers and dates, and the same word as false for a boolean.
void JsonAddField(TJsonObject& object, const TMemField& field, const dao::Variant& value) {
    if (!field.Visible) return;
    std::string text;
    switch (field.Type) {
        case TMemFieldType::Text:
            // The local variable does not hide the namespace here, because lookup of a name before
            // :: ignores variables.
            text = value.IsNull() ? std::string() : text::Trim(value.AsString());
            break;
        case TMemFieldType::Integer:
        case TMemFieldType::Float:
            text = value.IsNull() ? "-" : FieldText(field, value);
            break;
        case TMemFieldType::Boolean:
            text = GetStr(!value.IsNull() && value.AsBool() ? 365 : 366);
            break;
        case TMemFieldType::Currency:
        case TMemFieldType::Variant:
            text = value.IsNull() ? "-" : FormatPicture("0.000", value.AsDouble());
            break;
        case TMemFieldType::DateTime:
            text = value.IsNull() ? "-" : value.AsString();
            break;
    }
    object.emplace_back(field.Name, std::move(text));
}

// Calls with the same name accumulate, as NetworkSubnetBlock does once for each sub-network: a
// table of 3 rows and then one of 4 leave 7 objects under the name and 2 under its "_Cap" member.
// An empty table still adds its captions and, on first use, an empty array.
void JsonAddDataSet(const std::string& name, TJsonDocument& doc, const TQVX_MemTable& table) {
    TJsonObject caps;
    for (int i = 0; i < table.FieldCount(); ++i)
        if (table.Field(i).Visible) caps.emplace_back(table.Field(i).Name, table.Field(i).Caption());
    doc.FindOrAdd(name + "_Cap").push_back(std::move(caps));
    // Fetched after the captions are stored, so no member is added while this reference is in use.
    TJsonArray& rows = doc.FindOrAdd(name);
    for (size_t r = 0; r < table.RowCount(); ++r) {
        TJsonObject o;
        for (int i = 0; i < table.FieldCount(); ++i) JsonAddField(o, table.Field(i), table.Value(r, i));
        rows.push_back(std::move(o));
    }
}

void SaveJson(const std::string& path, const TJsonDocument& doc) {
    TQVX_BinaryFileWriter w(path, nullptr, 0);
    const std::string text = doc.Text() + "\r\n";
    w.Write(text.data(), text.size());
    w.Close();
}

// Only the directory of path is used; its file name is dropped. Name "Net" with "C:\jobs\a.txt"
// gives "C:\jobs\Net.json", and "C:a.txt" gives "C:Net.json" because the colon also counts as a
// separator. Without any separator the file goes to the current directory.
void SaveJsonBeside(const std::string& name, const std::string& path, const TJsonDocument& doc) {
    const size_t cut = path.find_last_of("/\\:");
    SaveJson((cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + name + ".json", doc);
}

}  // namespace qvx
