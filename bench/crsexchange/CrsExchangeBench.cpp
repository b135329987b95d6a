// The catalogue's description and line name of every system of the largest
// group, beside bare SQLite running the same statements per system with each
// statement prepared once. BENCH_CRS_DUMP=path writes the descriptions there.
#include "crsexchange/CSCommunicator.h"
#include "crsexchange/CSDataBase.h"
#include "crsexchange/TransScriptParser.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace CoordinateSystemCommunication;

// Measures how long it takes to describe and name a whole group of coordinate systems, through the
// catalogue and through plain SQLite statements. Both benchmarks first read the same list of id
// and zone pairs, then fill a fresh description and build a line name for each pair on every pass.
// The catalogue works on a database set through free functions, so its benchmark closes it before
// and after; the SQLite side keeps its connection and statements in one object. A last benchmark,
// independent of the database, parses a transformation script and prints it back.
const std::u16string kGroup = u"GRP_USA";

// The (id, zone) pairs of the group, read once.
std::vector<std::pair<std::u16string, std::u16string>> GroupSystems() {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(MZ_CRS_DB, &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlbridge::PrepareHandle(db, "select CoordinateSystemID, CoordinateSystemZN from CoordinateSystems where GroupID = 'GRP_USA'",
                             &st);
    // SQLite's text pointers hold only until the next step or the finalize, so each row is copied
    // into strings at once.
    while (sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(static_cast<const char16_t*>(sqlite3_column_text16(st, 0)),
                         static_cast<const char16_t*>(sqlite3_column_text16(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Every field of a description and its line name, for $BENCH_CRS_DUMP.
void Append(std::string& out, const CS::TCS& cs, const std::u16string& line) {
    // Two zero bytes close each text, so neighbouring fields can't run together: "ab" then "c"
    // gives other bytes than "a" then "bc".
    auto text = [&](const std::u16string& t) {
        out.append(reinterpret_cast<const char*>(t.data()), t.size() * 2);
        out.append(2, '\0');
    };
    // Values go out as they lie in memory, so dumps compare only between builds with the same type
    // sizes, layout and byte order.
    auto bytes = [&](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    for (const auto* t : {&cs.id.text, &cs.name, &cs.spareText, &cs.remarks, &cs.areaId, &cs.informationSource, &cs.baseId.text,
                          &cs.groupId, &cs.ellipsoidId, &cs.projectionId, &cs.projectionModelId})
        text(*t);
    bytes(&cs.bounds, sizeof cs.bounds);
    bytes(&cs.type, sizeof cs.type);
    bytes(&cs.semiMajorAxis, sizeof(double));
    bytes(&cs.flattening, sizeof(double));
    for (const auto& p : cs.projectionParameters) {
        text(p.id);
        bytes(&p.value, sizeof p.value);
        text(p.unitType);
    }
    text(line);
}

void BM_CatalogueGetCSAndLineName(benchmark::State& state) {
    const auto systems = GroupSystems();
    // The catalogue's database is state shared by the whole program. Closing it before the path is
    // set makes the run start without a connection left from earlier use.
    CloseCSDataBase();
    SetCSDataBasePath(std::filesystem::path(MZ_CRS_DB).u16string().c_str());
    // When the variable is unset the pointer is null, and nothing is gathered or written.
    const char* dumpPath = std::getenv("BENCH_CRS_DUMP");
    std::string dump;
    // Only the first pass appends, so the dump holds each system once. The flag is local: if the
    // library calls this function again to settle the iteration count, the file is written anew,
    // not extended.
    bool dumped = false;
    for (auto _ : state) {
        for (const auto& [id, zone] : systems) {
            CSTableLineKey key{1, {id, zone}};
            CS::TCS cs;
            if (!CSCommunicator::GetCS(key, cs, u"en-US")) state.SkipWithError("system not found");
            std::u16string line = CSCommunicator::FormLineName(key, u"en-US");
            if (!dumped && dumpPath) Append(dump, cs, line);
            benchmark::DoNotOptimize(line);
        }
        // The first pass's descriptions as bytes, to compare two builds with cmp.
        if (!dumped && dumpPath && *dumpPath)
            if (std::FILE* f = std::fopen(dumpPath, "wb")) {
                std::fwrite(dump.data(), 1, dump.size(), f);
                std::fclose(f);
            }
        dumped = true;
    }
    state.counters["systems"] = static_cast<double>(systems.size());
    // Counts systems, not passes, so the rate compares directly with that of the bare SQLite
    // benchmark.
    state.SetItemsProcessed(state.iterations() * systems.size());
    CloseCSDataBase();
}
BENCHMARK(BM_CatalogueGetCSAndLineName)->Unit(benchmark::kMillisecond);

// The same statements through the SQLite API, prepared once.
struct Bare {
    sqlite3* db = nullptr;
    sqlite3_stmt *system = nullptr, *name = nullptr, *english = nullptr, *ellipsoid = nullptr, *model = nullptr,
                 *values = nullptr;

    Bare() {
        sqlite3_open_v2(MZ_CRS_DB, &db, SQLITE_OPEN_READONLY, nullptr);
        auto prepare = [&](const char* sql, sqlite3_stmt** st) { sqlbridge::PrepareHandle(db, sql, st); };
        // Describe reads these columns by position: 0 to 14 as text, 15 to 18 as the area's
        // bounds. Keep the order when changing the list. The outer join keeps a system whose area
        // has no row; its bounds are then NULL, which SQLite reads as 0.0.
        prepare(
            "SELECT a.CoordinateSystemID, a.CoordinateSystemZN, a.BaseSystemID, a.BaseSystemZN, "
            "a.CoordinateSystemType, a.CoordinateAxesName, a.ProjectionID, a.EllipsoidID, a.PrimeMeridianID, "
            "a.GroupID, a.AreaID, a.Editable, a.InformationSource, a.RevisionDate, a.Remarks, b.SouthBoundLat, "
            "b.NorthBoundLat, b.WestBoundLon, b.EastBoundLon FROM CoordinateSystems a LEFT OUTER JOIN "
            "GeographicAreas b ON a.AreaID=b.AreaID where CoordinateSystemID = ?1 and CoordinateSystemZN = ?2",
            &system);
        prepare("select ObjectID,LanguageID,LocalizedName from LocalizedNames where ObjectID = ?1 and LanguageID = ?2", &name);
        // The language is fixed in the text, so this fallback has a single parameter to bind.
        prepare(
            "select ObjectID,LanguageID,LocalizedName from LocalizedNames where ObjectID = ?1 and LanguageID = "
            "'en-US'",
            &english);
        // The join matches the system id without its zone, so several rows can come back for one
        // id; Describe reads just the first.
        prepare(
            "SELECT Ellipsoids.EllipsoidID, Ellipsoids.SemiMajorAxis, Ellipsoids.Flattening FROM Ellipsoids, "
            "CoordinateSystems WHERE Ellipsoids.EllipsoidID = CoordinateSystems.EllipsoidID AND "
            "CoordinateSystems.CoordinateSystemID = ?1",
            &ellipsoid);
        prepare(
            "select TransformationID,TransformationModelID,SourceCoordinateSystemID,SourceCoordinateSystemZN,"
            "SourceVerticalSystemID,SourceVerticalSystemZN,TargetCoordinateSystemID,TargetCoordinateSystemZN,"
            "TargetVerticalSystemID,TargetVerticalSystemZN,AreaID,Editable,Preferable,InformationSource,Remarks,"
            "RevisionDate from Transformations where TransformationID = ?1",
            &model);
        // The sort decides the order in which Describe appends the projection parameters.
        prepare(
            "SELECT TransformationValues.DoubleValue, TransformationParameters.ParameterOrder, "
            "TransformationParameters.TransformationParameterID, TransformationParameters.UnitType FROM "
            "TransformationValues, TransformationParameters WHERE TransformationValues.TransformationModelID = "
            "TransformationParameters.TransformationModelID AND TransformationValues.TransformationParameterID = "
            "TransformationParameters.TransformationParameterID AND TransformationValues.TransformationID = ?1 "
            "ORDER BY TransformationParameters.ParameterOrder",
            &values);
    }
    ~Bare() {
        // Statements must go before the connection, because sqlite3_close refuses to close while
        // any is left. Finalizing a null statement does nothing.
        for (sqlite3_stmt* st : {system, name, english, ellipsoid, model, values}) sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the string must live until
    // the statement has been stepped and reset; don't pass a temporary. The length is in bytes: 7
    // characters are bound as 14.
    static void Bind(sqlite3_stmt* st, int i, const std::u16string& v) {
        sqlite3_bind_text16(st, i, v.data(), static_cast<int>(v.size() * 2), SQLITE_STATIC);
    }
    // A NULL column becomes an empty string. The byte count is asked for after the conversion to
    // UTF-16 and halved to get characters.
    static std::u16string Text(sqlite3_stmt* st, int i) {
        auto p = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
        return p ? std::u16string(p, sqlite3_column_bytes16(st, i) / 2) : std::u16string();
    }
    // Looks up the name in the given language, then in English if that yields nothing. The callers
    // here all pass en-US, so a missing name costs both queries.
    std::u16string Name(const std::u16string& id, const std::u16string& language) {
        std::u16string out;
        Bind(name, 1, id);
        Bind(name, 2, language);
        if (sqlite3_step(name) == SQLITE_ROW) out = Text(name, 2);
        // The text is already copied, and a statement must be reset before it can be bound again
        // for the next name.
        sqlite3_reset(name);
        if (out.empty()) {
            Bind(english, 1, id);
            if (sqlite3_step(english) == SQLITE_ROW) out = Text(english, 2);
            sqlite3_reset(english);
        }
        return out;
    }
    bool Describe(const std::u16string& id, const std::u16string& zone, CS::TCS& cs) {
        // Parameters count from 1, while the result columns read below count from 0.
        Bind(system, 1, id);
        Bind(system, 2, zone);
        if (sqlite3_step(system) != SQLITE_ROW) {
            sqlite3_reset(system);
            return false;
        }
        // All columns are copied out before the reset, which ends the life of SQLite's own text
        // pointers.
        std::u16string row[15];
        for (int i = 0; i < 15; ++i) row[i] = Text(system, i);
        cs.bounds = GeoRect{sqlite3_column_double(system, 15), sqlite3_column_double(system, 16),
                            sqlite3_column_double(system, 17), sqlite3_column_double(system, 18)};
        sqlite3_reset(system);
        const std::u16string a = Name(id, u"en-US"), b = Name(zone, u"en-US");
        // The separator appears only when both names exist: "A" and "B" give "A / B", while "A"
        // and an empty name give "A".
        cs.name = !a.empty() && !b.empty() ? a + u" / " + b : a + b;
        cs.baseId = CS::CSID(row[2], row[3]);
        // A system of type GRID takes the ellipsoid of its base system, found in column 2; others
        // use their own id.
        Bind(ellipsoid, 1, row[4] == u"GRID" ? row[2] : id);
        if (sqlite3_step(ellipsoid) == SQLITE_ROW) {
            cs.ellipsoidId = Text(ellipsoid, 0);
            cs.semiMajorAxis = sqlite3_column_double(ellipsoid, 1);
            cs.flattening = sqlite3_column_double(ellipsoid, 2);
        }
        sqlite3_reset(ellipsoid);
        cs.projectionId = row[6];
        Bind(model, 1, row[6]);
        if (sqlite3_step(model) == SQLITE_ROW) cs.projectionModelId = Text(model, 1);
        sqlite3_reset(model);
        Bind(values, 1, row[6]);
        // Rows are appended to what the description already holds, so the caller must pass a new
        // one for each system.
        while (sqlite3_step(values) == SQLITE_ROW)
            cs.projectionParameters.emplace_back(Text(values, 2), sqlite3_column_double(values, 0), Text(values, 3));
        sqlite3_reset(values);
        return true;
    }
};

void BM_BareSqlitePreparedOnce(benchmark::State& state) {
    const auto systems = GroupSystems();
    // Built ahead of the loop, so opening the database and preparing the statements are not timed.
    Bare bare;
    for (auto _ : state) {
        for (const auto& [id, zone] : systems) {
            CS::TCS cs;
            if (!bare.Describe(id, zone, cs)) state.SkipWithError("system not found");
            // Both names are queried again after Describe, as the catalogue benchmark calls
            // FormLineName after GetCS. Reusing the earlier results would make the two sides do
            // unequal work.
            std::u16string line = bare.Name(id, u"en-US");
            const std::u16string second = bare.Name(zone, u"en-US");
            if (!second.empty()) line += u" / " + second;
            benchmark::DoNotOptimize(line);
        }
    }
    state.counters["systems"] = static_cast<double>(systems.size());
    state.SetItemsProcessed(state.iterations() * systems.size());
}
BENCHMARK(BM_BareSqlitePreparedOnce)->Unit(benchmark::kMillisecond);

// Parsing and printing a typical TRANSFORM_LIST.
void BM_ParseAndPrintScript(benchmark::State& state) {
    std::u16string text =
        u"<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
        u"TARGET_COORDINATE_SYSTEM_ID=\"CSP_ETRS89\"><TRANSFORM selected=\"true\">";
    // Eight identical steps give the script its length.
    for (int i = 0; i < 8; ++i)
        text +=
            u"<MDL_HELMERT forward=\"true\" PAR_X_AXIS_TRANSLATION=\"1.5\" PAR_Y_AXIS_TRANSLATION=\"-2.25\" "
            u"PAR_SEMI_MAJOR_AXIS_SOURCE=\"6378137\" PAR_FLATTENING_SOURCE=\"0.00335281066474748\"/>";
    text += u"</TRANSFORM></TRANSFORM_LIST>";
    TransScriptParser parser;
    for (auto _ : state) {
        parser.ParseScript(text.c_str());
        benchmark::DoNotOptimize(parser.GetScriptTree().ToString());
    }
    // Counts the input alone, at two bytes a UTF-16 unit; the printed text is not included.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_ParseAndPrintScript);

}  // namespace

BENCHMARK_MAIN();
