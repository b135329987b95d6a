// Points of a text file, one "key,R1,R2,R3,name" a line, into one layer.
#include "AgentContext.h"
#include "ImportTransactions.h"

#include "base/BoundedText.h"

#include <dbschema/SchemaConstants.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zava {

void AgentContext::ShowProgress(const char16_t* title, const char16_t* operation, const char16_t* object,
                                const char16_t* counter) {
    if (!progressDialog) return;
    if (title) progressTitle_ = title;
    progressDialog->SetItemText(kItemTitle, progressTitle_);
    progressDialog->SetItemText(kItemOperation, operation ? operation : u"");
    progressDialog->SetItemText(kItemObject, object ? object : u"");
    progressDialog->SetItemText(kItemCounter, counter ? counter : u"");
    progressDialog->Redraw();
}

void agentProgressCallback(void* context, const char16_t* title, const char16_t* operation, const char16_t* object,
                           const char16_t* counter) {
    if (context) static_cast<AgentContext*>(context)->ShowProgress(title, operation, object, counter);
}

namespace {

std::u16string Number(int v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// As "%lf" reads a field: blanks skipped, text after the number ignored.
bool ReadNumber(const std::u16string& field, double& out) {
    std::string narrow;
    for (char16_t c : field) {
        if (c > 0x7f) break;
        narrow += static_cast<char>(c);
    }
    size_t i = narrow.find_first_not_of(" \t\r\n\v\f");
    if (i == std::string::npos) return false;
    if (narrow[i] == '+') ++i;
    const auto r = std::from_chars(narrow.data() + i, narrow.data() + narrow.size(), out);
    return r.ec == std::errc();
}

// Splits a line into its five fields by the format's rule; false for a
// line outside it (fewer or more fields, an empty one, a quote early on).
bool SplitPointLine(const std::u16string& line, std::u16string (&fields)[5]) {
    int index = 0;
    bool start = true;
    bool started[5] = {};
    for (char16_t c : line) {
        if (c == u',') {
            if (++index > 4) return false;
            start = true;
            continue;
        }
        if (c == u'"') {
            if (index != 4) break;
            if (start) continue;
            break;
        }
        if (start) {
            started[index] = true;
            start = false;
        }
        fields[index] += c;
    }
    for (int i = 0; i < 5; ++i)
        if (!started[i] || fields[i].empty()) return false;
    return true;
}

}  // namespace

DBRes importPointTextFile(int layerIndex, AgentContext& host, q7kdatabase::FieldMapDB* map, const char16_t* path,
                          int totalCount) {
    if (!map || !path || !*path) return 13;
    std::string narrowPath;
    if (q7kdatabase::DBStrCpy(narrowPath, path, q7kdatabase::CP_UTF8) != 0) return 13;
    std::unique_ptr<FILE, decltype(&fclose)> in(std::fopen(narrowPath.c_str(), "rb"), &fclose);
    if (!in) return 1;
    std::vector<q7kdatabase::Layer> layers;
    const DBRes listed = map->GetLayers(layers, true);
    if (listed != 0) return listed;
    if (layers.empty()) return 1;
    if (layerIndex < 0 || static_cast<size_t>(layerIndex) >= layers.size()) layerIndex = 0;
    const boost::uuids::uuid layerId = layers[layerIndex].GetID();
    // The maps engine keeps no coordinates without their system: the
    // numbers are taken in the target layer's system.
    const boost::uuids::uuid systemId = *layers[layerIndex].GetCoordSysID();
    const std::u16string suffix = totalCount > 0 ? u" of  " + Number(totalCount) : u"";

    // The whole file is one transaction (each point a savepoint inside it):
    // a kill leaves none of its points, and the disk is synced once.
    ImportTransactions transactions(*map, *host.maps.GetGenMapsDB());
    if (!transactions.Open()) return 1;
    DBRes result = 0;
    char buffer[2048];
    int lineNumber = 0;
    while (std::fgets(buffer, sizeof buffer, in.get())) {
        ++lineNumber;
        if (buffer[0] == '\0') continue;
        std::u16string line;
        if (q7kdatabase::DBStrCpy(line, buffer, q7kdatabase::CP_UTF8) != 0 || line.size() > 1023) continue;
        std::u16string fields[5];
        if (!SplitPointLine(line, fields)) continue;
        // The name loses its line-end characters: they would break the rows
        // it is exported into.
        std::u16string& name = fields[4];
        std::erase_if(name, [](char16_t c) { return c == u'\n' || c == u'\r'; });
        if (name.empty()) continue;
        if (host.progressDialog) {
            host.progressDialog->SetItemText(kItemTitle, map->GetName());
            host.progressDialog->SetItemText(kItemOperation, u"Inserting point");
            host.progressDialog->SetItemText(kItemObject, name);
            host.progressDialog->SetItemText(kItemCounter, (Number(lineNumber) + suffix).substr(0, 15));
            host.progressDialog->Redraw();
        }
        q7kdatabase::Shape point(1);
        point.SetGeodeticType(dbschema::GEODETIC_TYPE_POINT);
        point.SetName(name);
        point.SetLayer(layerId);
        q7kdatabase::Coords record;
        record.SetCoordsType(1);
        record.SetCoordSysID(systemId);
        double r[3];
        if (!ReadNumber(fields[1], r[0]) || !ReadNumber(fields[2], r[1]) || !ReadNumber(fields[3], r[2])) continue;
        record.SetR1(r[0]);
        record.SetR2(r[1]);
        record.SetR3(r[2]);
        (void)point.AddCoords(record);
        // A point that cannot be stored is passed over, but the import
        // reports it instead of a plain success.
        const DBRes stored = map->AddShape(point, true);
        if (result == 0) result = stored;
    }
    const DBRes committed = transactions.Commit();
    return committed != 0 ? committed : result;
}

}  // namespace zava
