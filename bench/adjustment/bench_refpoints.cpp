// Importing a reference-point document of 10,000 points into a fresh copy of
// the parameter database, against the floor of the same work: the XML reader parsing
// the text into rows, and bare prepared SQLite inserts of those rows.
#include "adjustment/ReferencePointFiles.h"

#include "core/ProgramDatabase.h"
#include "core/Wgs84Definitions.h"
#include "processing/ProcessObjects.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <xml/XmlEvents.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times the import of a generated reference-point document and the parts of that work on their
// own: parsing alone, and a hand-written XML pass followed by bare SQLite inserts. All three
// benchmarks read the same text from Document() and check that exactly kPoints points came
// through. The two that write a database take a fresh copy for each iteration, with the copying
// and deleting kept off the clock.
constexpr int kPoints = 10000;

std::string Document() {
    std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document id=\"QVX\" version=\"1\">\r\n";
    for (int g = 0; g < 10; ++g) {
        d += "\t<Folder>\r\n\t\t<name>Group " + std::to_string(g) + "</name>\r\n";
        for (int i = 0; i < kPoints / 10; ++i) {
            // Numbers run from 0 to 9999 across the ten folders; the factor 1000 matches kPoints /
            // 10 and has to change with it.
            const std::string n = std::to_string(g * 1000 + i);
            // The number is padded with zeros to the 12 digits of the last guid group, so 42
            // becomes 000000000042 and each point has its own guid. The same digits are appended
            // to the Y value below, giving 307045.642.
            d += "\t\t<Placemark type=\"ReferencePoint\" guid=\"{6F1D0000-0000-0000-0000-" + std::string(12 - n.size(), '0') + n +
                 "}\">\r\n\t\t\t<name>P" + n +
                 "</name>\r\n\t\t\t<Point>\r\n\t\t\t\t<coordinates>\r\n"
                 "4.3592157270,50.7978151570,149.6664\r\n\t\t\t\t</coordinates>\r\n\t\t\t</Point>\r\n"
                 "\t\t\t<RefType>0</RefType>\r\n\t\t\t<Sigma>0.001;0.002;0.003;0;0;0</Sigma>\r\n"
                 "\t\t\t<XYZ>4027894.006;307045.6" +
                 n +
                 ";4919474.91</XYZ>\r\n"
                 "\t\t\t<EXEYEZ>0.886;0.076;149.666</EXEYEZ>\r\n"
                 "<CoordSys guid=\"{1}\"><name>WGS 84</name><type>GEODETIC</type><datum>" +
                 qvx::wgs84::GeographicDefinition() + "</datum></CoordSys>\r\n\t\t</Placemark>\r\n";
        }
        d += "\t</Folder>\r\n";
    }
    return d + "</Document>";
}

std::filesystem::path FreshCopy(const char* name) { return mztest::CopyParams(std::filesystem::temp_directory_path() / name); }

void BM_ImportDocument(benchmark::State& state) {
    const std::string doc = Document();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy each time keeps the points of one iteration from being there already in the
        // next, where Added has to reach kPoints again.
        const auto path = FreshCopy("bench-refpoints.zqd");
        auto db = qvx::TXNV_Database::Create(path.string(), "");
        state.ResumeTiming();
        const auto r = qvx::ImportReferencePointBytes(doc, "bench.qvx", *db);
        if (r.Added != kPoints) state.SkipWithError("not every point was added");
        state.PauseTiming();
        // The database object is released before its file is removed.
        db.reset();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_ImportDocument)->Unit(benchmark::kMillisecond);

// The reader alone, handing whole folders to nowhere.
void BM_ParseDocument(benchmark::State& state) {
    const std::string doc = Document();
    for (auto _ : state) {
        size_t n = 0;
        // The callback receives one batch of points at a time, so the count is summed over the
        // batches.
        qvx::ParseReferencePointDocument(doc, "bench.qvx", nullptr,
                                         [&](const std::string&, auto& points) { n += points.size(); });
        if (n != kPoints) state.SkipWithError("not every point was read");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

// The fields stay as text until the insert loop converts them; coordSys holds the raw XML of the
// element, tags included.
struct Row {
    std::string name, group, coordSys, xyz, sigma, exeyez, type;
};

// State of the hand-written pass. depth is 1 inside the root element; coordSysDepth is -1 except
// within a CoordSys element, where it holds that element's depth, and coordSysStart is its offset
// in the document.
struct FloorState {
    std::vector<Row> rows;
    Row current;
    std::string text, folder;
    int depth = 0, coordSysDepth = -1;
    size_t coordSysStart = 0;
};

void BM_XmlReaderAndSqlite(benchmark::State& state) {
    const std::string doc = Document();
    for (auto _ : state) {
        state.PauseTiming();
        const auto path = FreshCopy("bench-refpoints-floor.db");
        state.ResumeTiming();
        FloorState s;
        xml::EventReader reader;
        reader.Load(doc);
        for (const xml::Event& e : reader.Events()) {
            if (e.kind == xml::Event::Text) {
                // Text is appended because it may come in several pieces; each start tag clears
                // it, so at the end of a leaf element it holds just that element's content.
                s.text += e.Value();
            } else if (e.kind == xml::Event::Start) {
                ++s.depth;
                s.text.clear();
                // Only the outermost CoordSys is recorded, so a nested one could not move the
                // start offset.
                if (s.coordSysDepth < 0 && std::string_view(e.Name()) == "CoordSys") {
                    s.coordSysDepth = s.depth;
                    s.coordSysStart = e.start;
                }
            } else if (e.kind == xml::Event::End) {
                const std::string_view n(e.Name());
                if (s.coordSysDepth == s.depth) {
                    // Cuts the whole element out of the document unparsed, which works because the
                    // event offsets count in the same text.
                    s.current.coordSys = doc.substr(s.coordSysStart, e.end - s.coordSysStart);
                    s.coordSysDepth = -1;
                } else if (s.coordSysDepth < 0) {
                    // A name at depth 3 lies directly in a Folder (Document 1, Folder 2, name 3);
                    // a point's name is one level deeper, inside its Placemark.
                    if (n == "name")
                        (s.depth == 3 ? s.folder : s.current.name) = s.text;
                    else if (n == "XYZ")
                        s.current.xyz = s.text;
                    else if (n == "Sigma")
                        s.current.sigma = s.text;
                    else if (n == "EXEYEZ")
                        s.current.exeyez = s.text;
                    else if (n == "RefType")
                        s.current.type = s.text;
                    else if (n == "Placemark") {
                        s.current.group = s.folder;
                        s.rows.push_back(std::move(s.current));
                        // Clearing the moved-from row keeps a value of this point from showing up
                        // in a later one that lacks the element.
                        s.current = {};
                    }
                }
                // Lowered only after the checks above, so an end tag sees the same depth as its
                // start tag.
                --s.depth;
            }
        }

        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlbridge::PrepareHandle(db,
                                 "INSERT INTO ReferencePoint (Name, GroupID, X, Y, Z, SX, SY, SZ, SXY, SXZ, SYZ, Type, EX, "
                                 "EY, EZ, CoordSysDatum) VALUES (?, 1, ?, ?, ?, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?, ?)",
                                 &st);
        for (const Row& r : s.rows) {
            // Reads three numbers and skips one separator after each. From
            // "0.001;0.002;0.003;0;0;0" it takes the first three and ignores the rest; at the end
            // of the text the pointer stays on the terminator, so missing numbers become 0.
            const auto split = [](const std::string& t, double* out) {
                const char* p = t.c_str();
                for (int i = 0; i < 3; ++i) {
                    char* end = nullptr;
                    out[i] = std::strtod(p, &end);
                    p = *end ? end + 1 : end;
                }
            };
            double xyz[3], sigma[3], e[3];
            split(r.xyz, xyz);
            split(r.sigma, sigma);
            split(r.exeyez, e);
            // SQLITE_STATIC makes SQLite use the text in place without a copy; this holds because
            // s.rows stays unchanged until the statement is finalized.
            sqlite3_bind_text(st, 1, r.name.c_str(), int(r.name.size()), SQLITE_STATIC);
            // Parameters 2 to 4 are the position, 5 to 7 the sigmas, 8 the type, 9 to 11 the
            // EXEYEZ values and 12 the coordinate system.
            for (int i = 0; i < 3; ++i) sqlite3_bind_double(st, 2 + i, xyz[i]);
            for (int i = 0; i < 3; ++i) sqlite3_bind_double(st, 5 + i, sigma[i]);
            sqlite3_bind_int(st, 8, std::atoi(r.type.c_str()));
            for (int i = 0; i < 3; ++i) sqlite3_bind_double(st, 9 + i, e[i]);
            sqlite3_bind_text(st, 12, r.coordSys.c_str(), int(r.coordSys.size()), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (s.rows.size() != kPoints) state.SkipWithError("the XML reader found another number of points");
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_XmlReaderAndSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
