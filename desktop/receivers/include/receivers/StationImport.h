// Station coordinate lists of reference-station networks into tables Sites
// and SiteCrd of the parameter database: the plain and EPN layouts, the
// CORS list with its own header, and the SOPAC list. Latitude, longitude
// and height come from X, Y, Z on WGS 84; the velocity is also given in
// local north, east and up. A second import updates the stations it finds
// by name (Updated changes, Created stays) and never deletes. Progress
// reports the share of the file read; a caller that answers stop ends the
// import after the station it is at, and the stations stored so far stay.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/FileIO.h"
#include "utils/Progress.h"

#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

class TQVX_ImportGNSSSTations : public TQVX_TextFileReader {
public:
    TQVX_ImportGNSSSTations(const std::string& fileName, TXNV_Database* param);
    ~TQVX_ImportGNSSSTations() override;
    // Imports the file as stations of the system, all of it unless the
    // caller stops it; returns the stations stored.
    int Import(int sysId, const progress::Report& progress = {});
    using TQVX_TextFileReader::Import;
    virtual void ReadHeader() = 0;
    virtual bool ReadStation() = 0;

    double X = 0, Y = 0, Z = 0, VX = 0, VY = 0, VZ = 0, Lat = 0, Lon = 0, Height = 0, Vn = 0, Ve = 0, Vu = 0;
    std::string Name;
    double RefEpoch = 0;
    int SysId = 0;

protected:
    std::vector<std::string> Fields(const std::string& line) const;
    [[noreturn]] void NotCartesian() const;
    std::string ProgressText;
    TXNV_Database* param_;

private:
    void Prepare();
    void StoreStation(double now);
    std::vector<std::shared_ptr<dao::Database::Statement>> statements_;
};

class TQVX_ImportOther : public TQVX_ImportGNSSSTations {
public:
    using TQVX_ImportGNSSSTations::TQVX_ImportGNSSSTations;
    void ReadHeader() override;
    bool ReadStation() override;
    bool Epn = false;

protected:
    // The plain header from the line given on.
    void ReadPlainHeader(std::string first);
};

class TQVX_ImportCORS : public TQVX_ImportOther {
public:
    using TQVX_ImportOther::TQVX_ImportOther;
    void ReadHeader() override;
};

class TQVX_ImportSOPAC : public TQVX_ImportGNSSSTations {
public:
    using TQVX_ImportGNSSSTations::TQVX_ImportGNSSSTations;
    void ReadHeader() override;
    bool ReadStation() override;
};

// The importer of a system's list: 1 CORS, 2 SOPAC, others plain.
std::unique_ptr<TQVX_ImportGNSSSTations> MakeStationImporter(int sysId, const std::string& fileName, TXNV_Database* param);

}  // namespace qvx
