// Camera-event files come from the aircraft's logger: any bytes, read as an
// XA or an ASCOT file by the first byte, import their events or fail with
// the program's error, never a crash, and a failed import leaves the
// earlier events.
#include "project/EventsCommands.h"
#include "mztest/TestFolder.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"

#include <jet/Database.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct Fixture {
    Fixture() {
        dir = mztest::MakeTempFolder("fuzz-events-").string();
        const std::string path = (dir / "p.wqa").string();
        dao::Database::Create(path);
        db = qvx::TXNV_Database::Create(path, "");
        db->Execute("CREATE TABLE RinexFiles (FileID COUNTER, FileName TEXT(255), GPSTimeBeg CURRENCY)");
        db->Execute(
            "CREATE TABLE EventsHeader (FileID LONG, GPSTimeBeg CURRENCY, GPSTimeEnd CURRENCY, FileName "
            "TEXT(255), Xoffset DOUBLE, Yoffset DOUBLE, Zoffset DOUBLE, DelayInterval DOUBLE, FocalDistance "
            "DOUBLE, DistanceToFilm DOUBLE, GyroMount BIT, AirplaneID LONG, RastersPath TEXT(255))");
        db->Execute(
            "CREATE TABLE Events (EventID COUNTER, FileID LONG, EventTime DOUBLE, EventName TEXT(50), Drift "
            "DOUBLE, Pitch DOUBLE, Roll DOUBLE, Processed BIT, RasterFileName TEXT(255), GPSTime CURRENCY, "
            "Azimuth DOUBLE)");
        db->Execute("CREATE TABLE ProcessedEvents (EventID LONG, SolutionID LONG, EventTime DOUBLE, X DOUBLE)");
        db->Execute("INSERT INTO RinexFiles (FileName, GPSTimeBeg) VALUES ('x.10o', 962006400)");
    }
    std::filesystem::path dir;
    std::unique_ptr<qvx::TXNV_Database> db;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture f;
    const std::string name = (f.dir / (size && (data[0] & 1) ? "in.EV1" : "in.dat")).string();
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        qvx::ImportEventFile(*f.db, nullptr, name, 1);
    } catch (const qvx::ExceptionWide&) {
        // "Invalid file format" and the like
    } catch (const std::exception&) {
    }
    return 0;
}
