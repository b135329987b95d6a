// The JSON document of a report, saved as "JSONReport.json" beside the text
// report: one object whose members are arrays of objects with string values
// only, written compactly ("/" as "\/") as UTF-8 followed by CR LF.
#pragma once

#include "core/MemTable.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvx {

using TJsonObject = std::vector<std::pair<std::string, std::string>>;
using TJsonArray = std::vector<TJsonObject>;

class TJsonDocument {
public:
    TJsonArray* Find(std::string_view name);
    // Appends a member (an existing one of that name stays as it is).
    TJsonArray& Add(std::string name);
    // The member of that name, added when missing.
    TJsonArray& FindOrAdd(const std::string& name);
    bool Empty() const { return members_.empty(); }
    const std::vector<std::pair<std::string, TJsonArray>>& Members() const { return members_; }
    // The compact JSON text, without the line end.
    std::string Text() const;

private:
    std::vector<std::pair<std::string, TJsonArray>> members_;
};

// A JSON string literal of UTF-8 text.
std::string JsonQuote(std::string_view text);

extern const std::vector<std::string> kJsonTitleKeys, kJsonTitleSubKeys, kJsonSiteTitleKeys, kJsonRefFrameKeys,
    kJsonBaseStationKeys, kJsonResidualKeys;

// An object of the keys in order: value i of the list, "" past its end.
TJsonObject JsonFixedObject(std::span<const std::string> values, std::span<const std::string> keys);
void JsonAddStrings(TJsonDocument& doc, const std::string& name, std::span<const std::string> lines,
                    std::span<const std::string> keys);
inline void JsonAddTexts(TJsonDocument& doc, const std::string& name, std::span<const std::string> values,
                         std::span<const std::string> keys) {
    JsonAddStrings(doc, name, values, keys);
}
TJsonArray& JsonAppendObject(TJsonArray& array, std::span<const std::string> values, std::span<const std::string> keys);
// Nothing without a document.
void JsonAddTitle(TJsonDocument* doc, std::span<const std::string> captions, std::span<const std::string> values);
void JsonAddTitleSub(TJsonDocument& doc, std::span<const std::string> captions, std::span<const std::string> values);
void JsonAddSiteTitle(TJsonDocument& doc, std::span<const std::string> captions, std::span<const std::string> values);
void JsonAddReferenceFrame(TJsonDocument& doc, std::span<const std::string> captions, std::span<const std::string> values,
                           std::span<const std::string> values2);
void JsonAddBaseStations(TJsonDocument& doc, const std::vector<std::vector<std::string>>& rows);
void JsonAddResiduals(TJsonDocument& doc, const std::vector<std::vector<std::string>>& rows);
// The member of one column of a row; invisible columns and other types add nothing.
void JsonAddField(TJsonObject& object, const TMemField& field, const dao::Variant& value);
// Name + "_Cap" gets the captions, Name the rows; a second call with the same name appends.
void JsonAddDataSet(const std::string& name, TJsonDocument& doc, const TQVX_MemTable& table);
// Writes the text and CR LF, replacing the file; a file error raises.
void SaveJson(const std::string& path, const TJsonDocument& doc);
// SaveJson to the folder of Path + Name + ".json".
void SaveJsonBeside(const std::string& name, const std::string& path, const TJsonDocument& doc);

}  // namespace qvx
