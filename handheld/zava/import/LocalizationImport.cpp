// Localization point pairs into two layers of a map: WGS 84 points into one
// layer on WGS 84, local points into another on a local system of its own.
// Everything goes into the map and the catalogue inside one transaction
// each, so a failure leaves both as they were.
#include "AgentContext.h"
#include "Favorites.h"
#include "FixedTypeShape.h"
#include "ImportTransactions.h"

#include "base/DBBase.h"
#include "base/BoundedText.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace zava {

using Point = q7kdatabase::FixedTypeShapeT<1>;

namespace {

// A part of the line as "%lf" reads it; false when it yields no number.
bool ReadPart(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text;
}

}  // namespace

DBRes readLocalizationFile(std::vector<Point>& local, std::vector<Point>& wgs, AgentContext& host, const char16_t* path,
                           const boost::uuids::uuid& localId, const boost::uuids::uuid& wgsId) {
    local.clear();
    wgs.clear();
    std::string narrowPath;
    if (q7kdatabase::DBStrCpy(narrowPath, path, q7kdatabase::CP_UTF8) != 0) return 1;
    std::unique_ptr<FILE, decltype(&fclose)> in(std::fopen(narrowPath.c_str(), "rb"), &fclose);
    if (!in) return 1;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, in.get())) {
        char* semicolon = std::strchr(buffer, ';');
        if (buffer[0] == '\0' || !semicolon) continue;
        *semicolon = '\0';
        std::u16string name;
        if (q7kdatabase::DBStrCpy(name, buffer, q7kdatabase::CP_UTF8) == 0)
            host.ShowProgress(nullptr, u"Read point", name.c_str(), u"");
        else
            name.clear();
        // Decimal commas are decimal points; parts close at ';' or the end.
        double numbers[6];
        bool given[6] = {};
        char* part = semicolon + 1;
        for (int i = 0; i < 6 && *part && *part != '\n'; ++i) {
            char* end = part;
            while (*end && *end != ';' && *end != '\n') {
                if (*end == ',') *end = '.';
                ++end;
            }
            const bool last = *end != ';';
            *end = '\0';
            given[i] = ReadPart(part, numbers[i]);
            if (last) break;
            part = end + 1;
        }
        const auto add = [&](std::vector<Point>& list, int first, const boost::uuids::uuid& system,
                             const std::u16string& pointName) {
            if (!given[first] || !given[first + 1] || !given[first + 2]) return;
            Point p;
            p.SetName(pointName);
            q7kdatabase::Coords record;
            record.SetCoordsType(1);
            record.SetCoordSysID(system);
            record.SetR1(numbers[first]);
            record.SetR2(numbers[first + 1]);
            record.SetR3(numbers[first + 2]);
            (void)p.AddCoords(record);
            list.push_back(p);
        };
        add(local, 0, localId, u"l_" + name);
        add(wgs, 3, wgsId, name);
    }
    return 0;
}

namespace {

// The favourites connection of one job, closed at every end of it.
struct FavoritesSlot {
    sqlite3* db = nullptr;
    FavoritesSlot() { (void)OpenFavoritesDB(db); }
    ~FavoritesSlot() { CloseFavoritesDB(db); }
};

DBRes StoreInto(q7kdatabase::FieldMapDB& map, std::vector<Point>& list, const boost::uuids::uuid& layer) {
    for (Point& p : list) {
        p.SetLayer(layer);
        const DBRes r = map.AddShape(p, false);
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace

DBRes agentInitLayersAndCoordSystems(AgentContext& host, const char16_t* mapName, int localLayer, int wgsLayer,
                                     const char16_t* path) {
    if (!mapName || !*mapName || !path || !*path) return 13;
    if (static_cast<unsigned>(localLayer) > 9 || static_cast<unsigned>(wgsLayer) > 9) return 13;
    q7kdatabase::CoordSys localSystem;
    DBRes r = localSystem.SetUnknown();
    if (r != 0) return r;
    const boost::uuids::uuid wgsId = Util::ConvertValueType(dbschema::UUID_CSG_WGS_84);
    std::vector<Point> local, wgs;
    r = readLocalizationFile(local, wgs, host, path, localSystem.GetID(), wgsId);
    if (r != 0) return r;

    FavoritesSlot favorites;
    host.ShowProgress(mapName, u"open", nullptr, nullptr);
    q7kdatabase::Maps& maps = host.maps;
    q7kdatabase::FieldMapDB& map = *maps.GetCurMap();
    map.CloseDB();
    r = maps.OpenMap(mapName);
    if (r == 11) r = maps.CreateMap(mapName);
    if (r != 0) {
        map.CloseDB();
        return r;
    }
    if (!map.Connected()) return 3;
    host.ShowProgress(mapName, u"Layers and Coord Systems init", nullptr, nullptr);

    ImportTransactions transactions(map, *maps.GetGenMapsDB());
    if (!wgs.empty()) {
        q7kdatabase::Layer layer;
        if ((r = map.GetLayer(layer, wgsLayer)) != 0) return r;
        if (*layer.GetCoordSysID() != wgsId) {
            layer.SetCoordSysID(wgsId);
            if ((r = map.UpdateLayer(layer)) != 0) return r;
        }
        if ((r = StoreInto(map, wgs, layer.GetID())) != 0) return r;
    }
    if (!local.empty()) {
        q7kdatabase::Layer layer;
        if ((r = map.GetLayer(layer, localLayer)) != 0) return r;
        q7kdatabase::CoordSys current;
        if ((r = map.GetCoordSystem(current, *layer.GetCoordSysID())) != 0) return r;
        // Code 40 is a predefined system: a layer on one of the catalogue's
        // own systems other than the WGS 84 every layer starts with keeps
        // it. A layer already on its unknown local system (from an earlier
        // run) keeps that system and gains the new points on it.
        if (q7kdatabase::IsPredefinedCoordSys(current.GetID()) && current.GetID() != wgsId) return 40;
        if (current.IsUnknown() && current.GetSysType() == static_cast<dbschema::ECoordSysType>(4)) {
            for (Point& p : local)
                for (auto& c : p.GetCoordsList()) c.SetCoordSysID(current.GetID());
        } else {
            if ((r = map.AddCoordSystem(localSystem, false)) != 0) return r;
            (void)AddFavoriteCoordSystem(favorites.db, localSystem);
            layer.SetCoordSysID(localSystem.GetID());
            for (Point& p : local)
                for (auto& c : p.GetCoordsList()) c.SetCoordSysID(localSystem.GetID());
            if ((r = map.UpdateLayer(layer)) != 0) return r;
        }
        if ((r = StoreInto(map, local, layer.GetID())) != 0) return r;
    }
    return transactions.Commit();
}

}  // namespace zava
