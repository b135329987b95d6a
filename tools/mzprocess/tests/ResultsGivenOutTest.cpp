// mzprocess --results as the processing service asks it: the files read
// from folders of the service's own (a user's upload under a name of the
// service, a station's files), named as they were sent (--name). The
// results, the CSV and the project given out name them so, and no folder
// of the service stays in any text of the project given out; the CSV as a
// spreadsheet takes it (RFC 4180, no formula from a file's name).
#include "MzRun.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <set>

using namespace mzrun;

namespace {

// Every text of every table of a project that holds needle.
std::vector<std::string> TextsHolding(const fs::path& project, const std::string& needle) {
    std::vector<std::string> found;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(project.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"cannot open " + project.string()};
    }
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string& t : tables) {
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
                    const std::string v = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    if (v.find(needle) != std::string::npos) found.push_back(t + ": " + v);
                }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return found;
}

std::set<std::string> FileNames(const fs::path& project) {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    sqlite3_open_v2(project.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT FileName FROM RinexFiles", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) names.emplace(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return names;
}

}  // namespace

TEST(mzprocessResults, FilesNamedAsSentAndTheProjectGivenOutWithoutTheServicesFolders) {
    mztest::IsolatedFolder dir("mzprocess-given-out-");
    // the service's folders: a job's upload, a station
    const fs::path upload = dir.Path() / "work" / "alice" / "web-1" / "files" / "upload-1";
    const fs::path station = dir.Path() / "stations" / "TSKB";
    fs::create_directories(upload);
    fs::create_directories(station);
    for (const char* f : {"07590920.05o", "07590920.05n"}) fs::copy_file(Rinex(f), upload / f);
    for (const char* f : {"30400920.05o", "30400920.05n"}) fs::copy_file(Rinex(f), station / f);
    const fs::path in = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa", res = dir.Path() / "result";
    ASSERT_EQ(Exec(dir.Path(),
                   {Program(), "--new", in.string(), (station / "30400920.05o").string(), (station / "30400920.05n").string(),
                    (upload / "07590920.05o").string(), (upload / "07590920.05n").string()})
                  .Code,
              0);
    const Result run = Exec(dir.Path(), {Program(), in.string(), out.string()}, 600);
    ASSERT_EQ(run.Code, 0) << run.Err;
    ASSERT_FALSE(TextsHolding(out, dir.Path().string()).empty()) << "the processed project names the folders";

    // the rover as its surveyor sent it: a comma, and = first
    const std::string sent = "=rover, day 92.05o";
    const Result written = Exec(dir.Path(), {Program(), "--results", res.string(), out.string(), "--name", "07590920.05o", sent,
                                             "--name", "07590920.05n", "rover.05n"});
    ASSERT_EQ(written.Code, 0) << written.Err;

    const nlohmann::json json = nlohmann::json::parse(ReadText(res / "results.json"));
    std::map<std::string, std::string> files;  // project's name -> shown
    for (const auto& s : json["sites"]) files[s["project_file"].get<std::string>()] = s["file"].get<std::string>();
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"07590920.05o", sent}, {"30400920.05o", "30400920.05o"}}));

    // the CSV as Python's csv module and a spreadsheet read it: the cell quoted
    // for its comma, the name no formula; a plain name unquoted
    const std::string csv = ReadText(res / "coordinates.csv");
    EXPECT_NE(csv.find("\n0759,\"'=rover, day 92.05o\",1,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n3040,30400920.05o,0,"), std::string::npos) << csv;

    // the project given out: the files by their names as sent, no folder of the service left
    const fs::path given = res / "project.wqa";
    ASSERT_TRUE(fs::is_regular_file(given));
    EXPECT_EQ(TextsHolding(given, dir.Path().string()), std::vector<std::string>{});
    EXPECT_EQ(FileNames(given), (std::set<std::string>{sent, "30400920.05o"}));
    // and it is a project the program reads again
    const Result again = Exec(dir.Path(), {Program(), "--results", (dir.Path() / "again").string(), given.string()});
    EXPECT_EQ(again.Code, 0) << again.Err;
    // the project it was given is left as it was
    EXPECT_FALSE(TextsHolding(out, dir.Path().string()).empty());
}

TEST(mzprocessResults, ACommandLineItCannotReadIsRefusedAndWritesNothing) {
    mztest::IsolatedFolder dir("mzprocess-results-usage-");
    const fs::path in = dir.Path() / "in.wqa", res = dir.Path() / "result";
    ASSERT_EQ(Exec(dir.Path(), {Program(), "--new", in.string(), Rinex("07590920.05o"), Rinex("07590920.05n")}).Code, 0);
    const std::vector<std::vector<std::string>> wrong = {
        {"--name", "07590920.05o"},                                   // no name it was sent under
        {"--name", "07590920.05o", ""},                               // an empty one
        {"--name", "", "rover.05o"},                                  // no file
        {"--system"},                                                 // no system
        {"--system", "CSP_JGD2011", "Z", "--system", "CSP_JGD2011"},  // twice
        {"--names", "07590920.05o", "rover.05o"},                     // no such option
    };
    for (const auto& extra : wrong) {
        std::vector<std::string> argv = {Program(), "--results", res.string(), in.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const Result r = Exec(dir.Path(), argv);
        EXPECT_NE(r.Code, 0) << extra.front();
        EXPECT_NE(r.Err.find("--results needs DIR and PROJECT.wqa"), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(res / "results.json"));
    }
}

// The catalogues a client offers (the service's form), as mzprocess reads
// them: every antenna of the shipped parameter template and every plane
// system of the coordinate database, counted by SQLite here.
TEST(mzprocessCatalogue, EveryShippedAntennaAndPlaneSystem) {
    mztest::IsolatedFolder dir("mzprocess-catalogue-");
    const Result r = Exec(dir.Path(), {Program(), "--catalogue"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const nlohmann::json catalogue = nlohmann::json::parse(r.Out);
    const auto count = [](const fs::path& file, const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    };
    const fs::path bin = fs::path(Program()).parent_path();
    EXPECT_EQ(static_cast<int>(catalogue["antennas"].size()), count(bin / "mzprocess-param.zqd", "SELECT count(*) FROM Antenna"));
    EXPECT_EQ(static_cast<int>(catalogue["systems"].size()),
              count(bin / "GeoData" / "CoordinateSystemDB.db3",
                    "SELECT count(*) FROM CoordinateSystems WHERE CoordinateSystemType = 'GRID'"));
    bool trimble = false, japan = false;
    for (const auto& a : catalogue["antennas"])
        trimble = trimble || (a["type"] == "TRM29659.00     NONE" && a["radius"].is_number());
    for (const auto& s : catalogue["systems"])
        japan = japan || (s["id"] == "CSP_JGD2011" && s["zone"] == "ZNA_JAPAN_PLANE_RECTANGULAR_CS_IX");
    EXPECT_TRUE(trimble);
    EXPECT_TRUE(japan);
    EXPECT_NE(Exec(dir.Path(), {Program(), "--catalogue", "more"}).Code, 0);
}
