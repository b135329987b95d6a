#include "receivers/StationImport.h"

#include "core/BaseObject.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"

#include <charconv>
#include <optional>
#include <cmath>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

namespace {

bool Number(const std::string& s, double& v) {
    if (s.empty()) return false;
    const char* b = s.data();
    if (*b == '+') ++b;
    const auto r = std::from_chars(b, s.data() + s.size(), v);
    return r.ec == std::errc{} && r.ptr == s.data() + s.size() && std::isfinite(v);
}

double Must(const std::string& s) {
    double v = 0;
    if (!Number(s, v)) throw EConvertError("'" + s + "' is not a valid floating point value");
    return v;
}

}  // namespace

TQVX_ImportGNSSSTations::TQVX_ImportGNSSSTations(const std::string& fileName, TXNV_Database* param)
    : TQVX_TextFileReader(fileName, param), param_(param) {}

TQVX_ImportGNSSSTations::~TQVX_ImportGNSSSTations() = default;

std::vector<std::string> TQVX_ImportGNSSSTations::Fields(const std::string& line) const {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t from = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > from) out.push_back(line.substr(from, i - from));
    }
    return out;
}

void TQVX_ImportGNSSSTations::NotCartesian() const {
    throw ExceptionQVX::CreateFmt("File %s is not Cartesian CORS Pos. file", FileName());
}

int TQVX_ImportGNSSSTations::Import(int sysId, const progress::Report& progress) {
    SysId = sysId;
    ReadHeader();
    const std::string text = ProgressText.empty() ? "Loading " + fs::path(FileName()).stem().string() + "..." : ProgressText;
    bool goOn = progress(progress::Share(Position(), Size()), text);
    int stored = 0;
    // One transaction for the list: a list of many thousand stations is
    // otherwise one file sync a row.
    param_->BeginTrans();
    try {
        Prepare();
        while (goOn && !Eof()) {
            bool read = false;
            try {
                read = ReadStation();
            } catch (const std::exception&) {
                read = false;  // a line that cannot be read is dropped
            }
            if (!read) continue;
            // Positions on WGS 84, velocities turned to north, east and up there.
            XYZToBLH(X, Y, Z, &kWGS84, Lat, Lon, Height);
            const double f = Lat * M_PI / 180, l = Lon * M_PI / 180;
            Vn = -std::sin(f) * std::cos(l) * VX - std::sin(f) * std::sin(l) * VY + std::cos(f) * VZ;
            Ve = -std::sin(l) * VX + std::cos(l) * VY;
            Vu = std::cos(f) * std::cos(l) * VX + std::cos(f) * std::sin(l) * VY + std::sin(f) * VZ;
            const double now = NowLocalDateTime();
            try {
                StoreStation(now);
                ++stored;
            } catch (const std::exception&) {
                // The station is dropped; the list goes on.
            }
            goOn = progress(progress::Share(Position(), Size()), text);
        }
        statements_.clear();
        param_->CommitTrans();
    } catch (...) {
        statements_.clear();
        param_->Rollback();
        throw;
    }
    return stored;
}

void TQVX_ImportGNSSSTations::Prepare() {
    // A list holds many thousand stations: each statement is prepared once.
    dao::Database& db = param_->Database();
    statements_.clear();
    for (const char* sql :
         {"SELECT ID FROM Sites WHERE SysId = ?1 AND Site = ?2",
          "INSERT INTO Sites (SysId, Site, Created, Updated) VALUES (?1, ?2, ?3, ?3)",
          "UPDATE Sites SET Updated = ?2 WHERE ID = ?1", "SELECT ID FROM SiteCrd WHERE ID = ?1",
          "INSERT INTO SiteCrd (ID, Created) VALUES (?1, ?2)",
          "UPDATE SiteCrd SET RefEpoch = ?2, X = ?3, Y = ?4, Z = ?5, Vx = ?6, Vy = ?7, Vz = ?8, Lat = ?9, Lon = ?10, "
          "Height = ?11, Vn = ?12, Ve = ?13, Vu = ?14, Updated = ?15 WHERE ID = ?1"})
        statements_.push_back(db.Prepare(sql));
}

void TQVX_ImportGNSSSTations::StoreStation(double now) {
    dao::Database& db = param_->Database();
    std::optional<int64_t> id = db.Run(*statements_[0], {SysId, Name});
    if (!id) {
        db.Run(*statements_[1], {SysId, Name, now});
        id = db.LastInsertId();
    } else {
        db.Run(*statements_[2], {static_cast<int32_t>(*id), now});
    }
    const int32_t site = static_cast<int32_t>(*id);
    if (!db.Run(*statements_[3], {site})) db.Run(*statements_[4], {site, now});
    db.Run(*statements_[5], {site, RefEpoch, X, Y, Z, VX, VY, VZ, Lat, Lon, Height, Vn, Ve, Vu, now});
}

void TQVX_ImportOther::ReadPlainHeader(std::string line) {
    ProgressText = "Loading CORS " + fs::path(FileName()).stem().string() + "...";
    auto f = Fields(line);
    if (f.size() > 4 && f[3] == "EPN") {
        Epn = true;
        for (int i = 0; i < 5 && !Eof(); ++i) ReadLine();
        return;
    }
    for (int i = 0; i < 6 && !(f.size() > 3 && f[2] == "x") && !Eof(); ++i) f = Fields(ReadLine());
    if (!(f.size() > 3 && f[2] == "x")) NotCartesian();
    for (int i = 0; i < 2 && !Eof(); ++i) ReadLine();
}

void TQVX_ImportOther::ReadHeader() { ReadPlainHeader(ReadLine()); }

bool TQVX_ImportOther::ReadStation() {
    const auto f = Fields(ReadLine());
    double v = 0;
    if (Epn) {
        if (f.size() <= 5 || !Number(f[3], v)) return false;
        Name = f[1];
        X = Must(f[3]);
        Y = Must(f[4]);
        Z = Must(f[5]);
        VX = VY = VZ = 0;
        RefEpoch = 2008.0;
        return true;
    }
    // Without all three velocities a line is no station.
    if (f.size() < 8 || !Number(f[2], v)) return false;
    Name = f[0];
    RefEpoch = Must(f[1]);
    X = Must(f[2]);
    Y = Must(f[3]);
    Z = Must(f[4]);
    VX = Must(f[5]) / 1000;
    VY = Must(f[6]) / 1000;
    VZ = Must(f[7]) / 1000;
    return true;
}

void TQVX_ImportCORS::ReadHeader() {
    std::string third;
    for (int i = 0; i < 3; ++i) third = ReadLine();
    if (third.find("Cartesian CORS Pos.") == std::string::npos) NotCartesian();
    ReadLine();
    ReadPlainHeader(ReadLine());
}

void TQVX_ImportSOPAC::ReadHeader() { ProgressText = "Loading SOPAC " + fs::path(FileName()).stem().string() + "..."; }

bool TQVX_ImportSOPAC::ReadStation() {
    const auto f = Fields(ReadLine());
    double v = 0;
    if (f.size() < 8 || !Number(f[1], v)) return false;
    Name = f[0].substr(0, 4);
    X = Must(f[1]);
    Y = Must(f[2]);
    Z = Must(f[3]);
    VX = Must(f[4]);
    VY = Must(f[5]);
    VZ = Must(f[6]);
    RefEpoch = Must(f[7]);
    return true;
}

std::unique_ptr<TQVX_ImportGNSSSTations> MakeStationImporter(int sysId, const std::string& fileName, TXNV_Database* param) {
    if (sysId == 1) return std::make_unique<TQVX_ImportCORS>(fileName, param);
    if (sysId == 2) return std::make_unique<TQVX_ImportSOPAC>(fileName, param);
    return std::make_unique<TQVX_ImportOther>(fileName, param);
}

}  // namespace qvx
