// Input: text fields separated by newlines, stored into the test database in
// place of a display name, a kind, a base system, a projection, a parameter
// text, two ids and an area; then the factory lists, describes and
// enumerates geoids over it. Every listing must be well-formed XML.
#include "xml/XmlEvents.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CSTransFactory.h"
#include "factory_test_util.h"

using SpacialReferencing::CSTransFactory;

namespace {

// Rebuilds a small SQLite catalogue for each input, overwrites chosen columns with fields cut from
// that input, and closes it before the factory opens the same file. The factory's listings then go
// through an XML reader, and a null or unreadable listing traps. Datum lookups run over the same
// data, but their results are ignored.
bool wellFormed(const char* text) {
    if (!text) return false;
    xml::EventReader reader;
    return reader.Load(text);
}

// Takes over the factory's string and gives it back through the factory's own release call, so the
// pointer must not be used afterwards.
void check(char* text) {
    if (!wellFormed(text)) __builtin_trap();
    CSTransFactory::freeString(text);
}

// Text that does not start with a number, or is out of range, leaves 0, while "12abc" gives 12.
double number(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static factory_test::TempDir dir;
    static const std::string path = factory_test::writeFixture(dir);
    std::vector<std::string> f;
    std::string field;
    for (std::size_t i = 0; i < size && f.size() < 12; ++i) {
        if (data[i] == '\n') {
            f.push_back(field);
            field.clear();
        } else {
            field += static_cast<char>(data[i]);
        }
    }
    f.push_back(field);
    // Pads or cuts to twelve, so the fixed indexes below are valid: "a\nb" fills fields 0 and 1
    // and leaves the other ten empty.
    f.resize(12);

    const std::string work = (dir.path() / "work.db3").string();
    // Removes the previous input's database, so each run starts from the fixture alone and a
    // finding can be repeated by itself.
    std::remove(work.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(work.c_str(), &db);
    sqlite3_exec(db, factory_test::kFixtureSql, nullptr, nullptr, nullptr);
    const char* updates[] = {
        "UPDATE LocalizedNames SET LocalizedName=?1 WHERE ObjectID='TRN_A_TO_B'",
        "UPDATE CoordinateSystems SET CoordinateSystemType=?1 WHERE CoordinateSystemID='CSG_B'",
        "UPDATE CoordinateSystems SET BaseSystemID=?1 WHERE CoordinateSystemID='CSP_A'",
        "UPDATE CoordinateSystems SET ProjectionID=?1 WHERE CoordinateSystemID='CSP_B'",
        "UPDATE TransformationValues SET StringValue=?1 WHERE TransformationID='TRN_A_TO_C_GRID'",
        "UPDATE Transformations SET TargetCoordinateSystemID=?1 WHERE TransformationID='TRN_A_TO_FAR'",
        "UPDATE CoordinateSystems SET CoordinateSystemID=?1 WHERE CoordinateSystemID='CSG_FAR'",
    };
    for (int i = 0; i < 7; ++i) {
        sqlite3_stmt* st = nullptr;
        sqlbridge::PrepareHandle(db, updates[i], &st);
        sqlite3_bind_text(st, 1, f[i].data(), static_cast<int>(f[i].size()), SQLITE_TRANSIENT);
        // The result is not examined: an update the database refuses leaves the fixture's value in
        // place and the run goes on.
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_stmt* st = nullptr;
    sqlbridge::PrepareHandle(db,
                             "UPDATE GeographicAreas SET SouthBoundLat=?1, NorthBoundLat=?2, WestBoundLon=?3, "
                             "EastBoundLon=?4 WHERE AreaID='AR_SMALL'",
                             &st);
    // Fields 7 to 10 are the south, north, west and east bounds, with no check that south lies
    // below north.
    for (int i = 0; i < 4; ++i) sqlite3_bind_double(st, i + 1, number(f[7 + i]));
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(db);

    CSTransFactory factory(work.c_str());
    // The last field serves as an id and also as a language. Passed through c_str(), it ends at
    // its first zero byte.
    const std::string& other = f[11];
    check(factory.fetchTransListUtf8("CSP_A", "Z1", "", "", "", "CSP_B", "Z1", "", "", "", "en-US"));
    check(factory.fetchTransListUtf8(other.c_str(), "", "", "", "", "CSG_A", "", "CSV_H", "", "TRN_GEOID_A", "en-US"));
    check(factory.fetchTransListUtf8("CSG_A", "", "", "", "", other.c_str(), "", "", "", "", other.c_str()));
    check(factory.fetchGeoidsUtf8("", "", "en-US"));
    (void)factory.getDatumInfo(other.c_str(), "");
    (void)factory.getDatumInfo("CSP_A", "Z1");
    SpacialReferencing::DatumInfo found;
    (void)factory.findDatumInfo(other.c_str(), "", found);
    return 0;
}
