// A project of three static sites about 700 m apart near 48 N 11 E with
// one record set each observed on 14 February 2025, and a kinematic record
// set without a site; solutions are added as rows of the true differences.
// The coordinate library of the build and the generated CRS database serve
// the export systems.
#pragma once

#include "CoordSysTestSupport.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "gnss/TimeScales.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace vectortest {

namespace fs = std::filesystem;

// Takes the place of the program's window during a test: messages the manager reports are kept in
// order in errors, so a test can check how many came and what they said.
class Host : public qvx::TQVX_ProcessHost {
public:
    void ShowError(const std::string& t) override { errors.push_back(t); }
    std::vector<std::string> errors;
};

// Binary mode keeps "\r\n" as stored, so line ends can be checked too. A file that cannot be
// opened gives an empty string rather than an error.
inline std::string ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The output of a command line (stderr joined) and its exit status.
inline int Run(const std::string& command, std::string& output) {
    output.clear();
    // The redirection is added at the end of the text, so in a chain of commands it covers the
    // last one only.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) output.append(buf, n);
    // Zero means the command ran and ended with code 0. Other values come in the encoding of
    // waitpid: on Linux exit code 1 reads as 256.
    return pclose(p);
}

// Time columns are stored in seconds with four decimals.
inline double Seconds(gnss::models::GpsTime t) { return static_cast<double>(t) / gnss::models::kTicksPerSecond; }

// Degrees for lat and lon, metres above the ellipsoid for h, in the order BLHToXYZ takes them.
struct SiteSpec {
    const char* name;
    double lat, lon, h;
};
// The place in this array plus one becomes the file, record set and site ID. SITE2 lies about 556
// m north and 447 m east of SITE1, which makes some 713 m.
inline const SiteSpec kSites[] = {
    {"SITE1", 48.0, 11.0, 500.0}, {"SITE2", 48.005, 11.006, 520.25}, {"SITE3", 48.01, 10.995, 510.5}};

// Tests build their data in a fixed order: AddRecordsets fills the database and makes the vectors,
// AddSolution adds rows for them, and manager->LoadSolutions() brings those rows into the manager.
// Only then can Solution and AllSolutions find them.
class VectorProject : public qvx::test::CoordSysFixture {
protected:
    void SetUp() override {
        qvx::test::CoordSysFixture::SetUp();
        props = std::make_unique<qvx::TQVX_ProjectProperties>(project_.get(), param_.get());
        props->ProjectFile = (dir_ / "Project.wqa").string();
        props->Load(0, false);
        // Path and name are assigned after Load, so these values stand whatever Load has put
        // there.
        props->ProjectFile = (dir_ / "Project.wqa").string();
        props->ProjectName = "Project";
        props->MakeCurrent();
        // The manager gets plain pointers to the project, the parameters, props and host, so all
        // four must exist before it and stay until it is gone.
        manager = std::make_unique<qvx::TQVX_ProcessManager>(project_.get(), param_.get(), props.get(), &host);
        out = dir_ / "out";
        fs::create_directories(out);
    }
    void TearDown() override {
        // The manager goes first because it was given a pointer to props; the base class then
        // takes down the project that both were built on.
        manager.reset();
        props.reset();
        qvx::test::CoordSysFixture::TearDown();
    }

    qvx::TXNV_Database& db() { return *project_; }

    // Three static record sets at their sites (kSites unless given) and one
    // kinematic without a site, made into vectors.
    void AddRecordsets(bool withKinematic = true, std::span<const SiteSpec> sites = kSites) {
        const gnss::models::GpsTime begin = qvx::EncodeGpsTime(2025, 2, 14, 10, 0, 0);
        const gnss::models::GpsTime end = begin + 3600 * gnss::models::kTicksPerSecond;
        // One counter serves as FileID, RecID and SiteID, so record set 2 was observed at site 2
        // and xyz[2] is its position. VectorOf and position count on this.
        int k = 1;
        for (const SiteSpec& s : sites) {
            double x, y, z;
            qvx::BLHToXYZ(s.lat, s.lon, s.h, &qvx::kWGS84, x, y, z);
            xyz[k] = {x, y, z};
            db().ExecuteBound("INSERT INTO RinexFiles (FileID, FileName) VALUES (?, ?)", {k, "f" + std::to_string(k)});
            db().ExecuteBound(
                "INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapedObjType, SnapID, Comment) VALUES (?, ?, ?, ?, ?, 0, "
                "0, ?)",
                {k, s.name, x, y, z, std::string("mark ") + s.name});
            db().ExecuteBound(
                "INSERT INTO Recordset (RecID, FileID, Name, GPSTimeBeg, GPSTimeEnd, TimeInterval, RecType, RMS, X, Y, "
                "Z, SiteID, OFile) VALUES (?, ?, ?, ?, ?, 30, 0, 1, ?, ?, ?, ?, FALSE)",
                {k, k, "R" + std::to_string(k), Seconds(begin), Seconds(end), x, y, z, k});
            ++k;
        }
        // The kinematic set has the fixed ID 4 and SiteID 0, which stands for no site. It starts
        // 50 m along X from the first site, so sites must hold at least one entry, and at most
        // three or ID 4 would be used twice.
        if (withKinematic) {
            db().Execute("INSERT INTO RinexFiles (FileID, FileName) VALUES (4, 'f4')");
            db().ExecuteBound(
                "INSERT INTO Recordset (RecID, FileID, Name, GPSTimeBeg, GPSTimeEnd, TimeInterval, RecType, RMS, X, Y, "
                "Z, SiteID, OFile) VALUES (4, 4, 'K4', ?, ?, 1, 1, 1, ?, ?, ?, 0, FALSE)",
                {Seconds(begin), Seconds(end), xyz[1][0] + 50, xyz[1][1], xyz[1][2]});
        }
        // Both calls must follow the inserts, since the record sets and sites reach the manager
        // only through the database.
        manager->ImportFileList(true);
        manager->LoadSites();
    }

    // Accepts the two record sets in either order, so a caller need not know which one the manager
    // made Rec1. Gives nullptr if no vector joins them, and AddSolution must not be handed that.
    qvx::TQVX_Vector* VectorOf(int a, int b) {
        for (int i = 0; i < manager->Vectors().Count(); ++i) {
            auto* v = static_cast<qvx::TQVX_Vector*>(manager->Vectors().Items(i));
            if ((v->Rec1->ID == a && v->Rec2->ID == b) || (v->Rec1->ID == b && v->Rec2->ID == a)) return v;
        }
        return nullptr;
    }

    // A solution row of the vector with the true components from its first to its second record set.
    int AddSolution(qvx::TQVX_Vector* v, int vectorType = 0, bool enabled = true, const std::string& name = {}) {
        // IDs run from 1 in the order of the calls, so a test can ask for Solution(1) after its
        // first AddSolution.
        const int id = ++solutions;
        const int a = v->Rec1->ID, b = v->Rec2->ID;
        // The components run from Rec1 to Rec2, whatever order was given to VectorOf. Between
        // record sets 1 and 4 dX is 50 if Rec1 is 1 and -50 if it is 4.
        const std::array<double, 3> pa = position(a), pb = position(b);
        const gnss::models::GpsTime begin = qvx::EncodeGpsTime(2025, 2, 14, 10, 0, 0);
        // The sigmas, correlations and counts are constants that tests look for in the exported
        // files. They differ among themselves, 0.25, -0.125 and 0.5 for instance, so two swapped
        // columns would show.
        db().ExecuteBound(
            "INSERT INTO Solution (SolutionID, VectorID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ, RmsResID, "
            "ContrastRatio, NumFixed, NumMeas, NumUsed, EpochCount, ProcessDateTime, GPSTimeBeg, GPSTimeEnd, "
            "EnableForAdjust, VectorType, Visible, Name) VALUES (?, ?, ?, ?, ?, 0.0012, 0.0015, 0.0021, 0.25, -0.125, "
            "0.5, 0.0012, 3.5, 9, 1200, 1180, 120, 45702.5, ?, ?, ?, ?, TRUE, ?)",
            {id, v->ID, pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2], Seconds(begin), Seconds(begin) + 3600, enabled, vectorType,
             name});
        return id;
    }

    // Record set 4 is worked out here because AddRecordsets puts only the sites into xyz. For an
    // unknown ID the map would add and return a position of zeros.
    std::array<double, 3> position(int rec) {
        if (rec == 4) return {xyz[1][0] + 50, xyz[1][1], xyz[1][2]};
        return xyz[rec];
    }

    qvx::TQVX_Solution* Solution(int id) { return static_cast<qvx::TQVX_Solution*>(manager->Solutions().FindByID(id)); }
    // Takes the manager's order and leaves nothing out: disabled and kinematic solutions are
    // included.
    std::vector<qvx::TQVX_Solution*> AllSolutions() {
        std::vector<qvx::TQVX_Solution*> v;
        for (int i = 0; i < manager->Solutions().Count(); ++i)
            v.push_back(static_cast<qvx::TQVX_Solution*>(manager->Solutions().Items(i)));
        return v;
    }

    // Two static solutions (SITE1-SITE2, SITE1-SITE3) and one kinematic.
    void TwoStaticOneKinematic() {
        // The solutions get the IDs 1, 2 and 3 in this order; the kinematic one is 3.
        AddRecordsets();
        AddSolution(VectorOf(1, 2));
        AddSolution(VectorOf(1, 3));
        AddSolution(VectorOf(1, 4), 1, true, "K1");
        manager->LoadSolutions();
    }

    // A geographic system such as CSG_WGS_84 needs no zone; a projected one names it, as
    // CSP_WGS_84 does with ZNA_UTM_ZONE_32N.
    std::unique_ptr<qvx::TQVX_YQVCoordSys> System(const std::string& id, const std::string& zone = {}) {
        auto cs = std::make_unique<qvx::TQVX_YQVCoordSys>();
        cs->AssignById(id, zone, "", "", "");
        return cs;
    }

    // Declared before manager and so destroyed after it, as the manager holds its address.
    Host host;
    std::unique_ptr<qvx::TQVX_ProjectProperties> props;
    std::unique_ptr<qvx::TQVX_ProcessManager> manager;
    std::map<int, std::array<double, 3>> xyz;
    int solutions = 0;
    fs::path out;
};

}  // namespace vectortest
