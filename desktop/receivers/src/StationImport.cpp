#include "receivers/StationImport.h"

#include "core/BaseObject.h"
#include "core/Database.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"

#include <charconv>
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

int TQVX_ImportGNSSSTations::Import(int sysId, const StationProgress& progress) {
    SysId = sysId;
    ReadHeader();
    const std::string text = ProgressText.empty() ? "Loading " + fs::path(FileName()).stem().string() + "..." : ProgressText;
    if (progress) progress(text, Position(), Size());
    int stored = 0;
    // One transaction for the list: a list of many thousand stations is
    // otherwise one file sync a row.
    param_->BeginTrans();
    try {
        while (!Eof()) {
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
                dao::Variant id;
                param_->QueryValueBound("SELECT ID FROM Sites WHERE SysId = ? AND Site = ?", {sysId, Name}, 0, id);
                if (id.IsNull()) {
                    param_->ExecuteBound("INSERT INTO Sites (SysId, Site, Created, Updated) VALUES (?, ?, ?, ?)",
                                         {sysId, Name, now, now});
                    param_->QueryValueBound("SELECT ID FROM Sites WHERE SysId = ? AND Site = ?", {sysId, Name}, 0, id);
                } else {
                    param_->ExecuteBound("UPDATE Sites SET Updated = ? WHERE ID = ?", {now, id.AsInt32()});
                }
                const int32_t site = id.AsInt32();
                dao::Variant crd;
                param_->QueryValueBound("SELECT ID FROM SiteCrd WHERE ID = ?", {site}, 0, crd);
                if (crd.IsNull())
                    param_->ExecuteBound("INSERT INTO SiteCrd (ID, Created) VALUES (?, ?)", {site, now});
                param_->ExecuteBound(
                    "UPDATE SiteCrd SET RefEpoch = ?, X = ?, Y = ?, Z = ?, Vx = ?, Vy = ?, Vz = ?, Lat = ?, Lon = ?, "
                    "Height = ?, Vn = ?, Ve = ?, Vu = ?, Updated = ? WHERE ID = ?",
                    {RefEpoch, X, Y, Z, VX, VY, VZ, Lat, Lon, Height, Vn, Ve, Vu, now, site});
                ++stored;
            } catch (const std::exception&) {
                // The station is dropped; the list goes on.
            }
            if (progress) progress(text, Position(), Size());
        }
        param_->CommitTrans();
    } catch (...) {
        param_->Rollback();
        throw;
    }
    return stored;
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
