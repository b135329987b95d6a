// Running the mzprocess program and rnx2rtkp from a test: a child process
// in a folder of the test's own, with a deadline of minutes, and the rows
// the tests compare.
#pragma once

#include "PosFile.h"
#include "WorkerPool.h"

#include "core/ProgramDatabase.h"
#include "project/ProjectProperties.h"
#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mzrun {

namespace fs = std::filesystem;

// A file's bytes as text.
inline std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Program() { return std::string(MZ_BINARY_DIR) + "/bin/mzprocess"; }
inline std::string Rinex(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/rinex/" + name; }

struct Result {
    int Code = -1;
    std::string Out, Err;
    // The text after "summary: " on the last such line.
    std::string Summary() const {
        const auto p = Out.rfind("summary: ");
        if (p == std::string::npos) return {};
        const auto e = Out.find('\n', p);
        return Out.substr(p + 9, e == std::string::npos ? std::string::npos : e - p - 9);
    }
};

// Runs argv in folder; a run that outlives the deadline fails the test.
inline Result Exec(const fs::path& folder, const std::vector<std::string>& argv, double seconds = 240) {
    mzp::EngineJob job;
    job.Folder = folder.string();
    job.Argv = argv;
    job.StdoutFile = (folder / "run.out").string();
    job.StderrFile = (folder / "run.err").string();
    job.TimeLimit = seconds;
    mzp::LocalPool::RunOne(job, mzp::LocalPool::Clock::time_point::max());
    Result r;
    EXPECT_EQ(job.Outcome, mzp::EngineJob::State::Done) << job.Describe();
    r.Code = job.Signal ? 128 + job.Signal : job.ExitCode;
    r.Out = mzp::ReadWholeFile(job.StdoutFile);
    r.Err = mzp::ReadWholeFile(job.StderrFile);
    return r;
}

inline std::unique_ptr<qvx::TXNV_Database> Open(const fs::path& project) {
    return qvx::TXNV_Database::Create(project.string(), qvx::TXNV_Database::DatabasesPassword());
}

inline double Value(qvx::TXNV_Database& db, const std::string& sql, std::initializer_list<dao::Variant> p = {}) {
    dao::Variant v;
    db.QueryValueBound(sql, p, 0, v);
    return v.IsNull() ? 0 : v.AsDouble();
}

inline std::string Text(qvx::TXNV_Database& db, const std::string& sql) {
    dao::Variant v;
    db.QueryValueBound(sql, {}, 0, v);
    return v.IsNull() ? std::string() : v.AsString();
}

// The project's default static engine row: cut-off and frequency mode (1 L1 & L2, 2 L1 only);
// and the engine (Project.StaticEngine: 2 the default, the own engine; qvx::kRtklibStaticEngine rnx2rtkp).
inline void SetStatic(const fs::path& project, int mask, int mode, int engine) {
    auto db = Open(project);
    db->ExecuteBound(
        "UPDATE StaticSettings SET MinElevation = ?, EngineMode = ? WHERE SettingsID IN "
        "(SELECT SettingsID FROM ProcessSettings WHERE Engine = 2 AND [Default] AND Static)",
        {mask, mode});
    db->ExecuteBound("UPDATE Project SET StaticEngine = ?", {engine});
}

// A copy of a RINEX observation file under another marker name (of four characters).
inline void CopyAsMarker(const fs::path& from, const fs::path& to, const std::string& marker) {
    std::ifstream in(from);
    std::ofstream o(to);
    for (std::string line; std::getline(in, line);) {
        if (line.find("MARKER NAME") != std::string::npos) line.replace(0, marker.size(), marker);
        o << line << "\n";
    }
}

inline void WriteScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// The two stations of 2005 day 92 (0759 and 3040, 1 h at 30 s), made into a
// project by mzprocess --new.
struct TwoStations {
    TwoStations() {
        const Result r = Exec(dir.Path(), {Program(), "--new", project.string(), Rinex("07590920.05o"), Rinex("30400920.05o"),
                                           Rinex("07590920.05n"), Rinex("30400920.05n")});
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.Summary(), "2 record sets, 2 sites, 1 vectors");
    }
    mztest::IsolatedFolder dir{"mzprocess-test-"};
    fs::path project = dir.Path() / "in.wqa";
    fs::path out = dir.Path() / "out.wqa";
};

// The static vector 0759 - 3040 by rnx2rtkp run here on the original RINEX
// 2.10 files, the base at the project's 0759 mark; `extra` lines go into the
// options file after the common ones.
struct HandVector {
    double dx = 0, dy = 0, dz = 0;
    int fixedEpochs = 0;
    bool fixed = false;
};

inline HandVector StaticByHand(const fs::path& folder, qvx::TXNV_Database& db, const std::string& tag, const std::string& armode,
                               int mask, int freq, const std::string& extra = {}) {
    const double bx = Value(db, "SELECT X FROM Site WHERE SiteName = '0759'");
    const double by = Value(db, "SELECT Y FROM Site WHERE SiteName = '0759'");
    const double bz = Value(db, "SELECT Z FROM Site WHERE SiteName = '0759'");
    char conf[2048];
    std::snprintf(conf, sizeof conf,
                  "pos1-posmode=static\npos1-frequency=%s\npos1-soltype=forward\npos1-elmask=%d\n"
                  "pos1-ionoopt=off\npos1-tropopt=saas\npos1-navsys=1\npos2-armode=%s\npos2-arthres=3\n"
                  "out-solformat=xyz\nout-timeform=tow\nant2-postype=xyz\nant2-pos1=%.4f\nant2-pos2=%.4f\n"
                  "ant2-pos3=%.4f\n",
                  freq == 2 ? "l1+2" : "l1", mask, armode.c_str(), bx, by, bz);
    const fs::path c = folder / ("hand-" + tag + ".conf");
    std::ofstream(c) << conf << extra;
    const fs::path pos = fs::path(c).replace_extension(".pos");
    Exec(folder, {"/usr/bin/rnx2rtkp", "-x", "0", "-k", c.string(), "-o", pos.string(), Rinex("30400920.05o"),
                  Rinex("07590920.05o"), Rinex("07590920.05n"), Rinex("30400920.05n")});
    const auto epochs = mzp::ParsePosText(mzp::ReadWholeFile(pos.string()));
    HandVector v;
    if (epochs.empty()) return v;
    v.dx = epochs.back().X - bx, v.dy = epochs.back().Y - by, v.dz = epochs.back().Z - bz;
    for (const auto& e : epochs) v.fixedEpochs += e.Quality == 1;
    v.fixed = epochs.back().Quality == 1;
    return v;
}

// Distance between two vectors, metres.
inline double Apart(const HandVector& a, const HandVector& b) {
    return std::sqrt(std::pow(a.dx - b.dx, 2) + std::pow(a.dy - b.dy, 2) + std::pow(a.dz - b.dz, 2));
}

}  // namespace mzrun
