// The engines' inputs, written from the project: each vector's base and
// rover over the vector's span as RINEX 3.03 with the navigation files of
// the span (by the writer threads, each with connections of its own), the
// project's precise orbits where the settings ask for them, the antennas'
// calibrations, the options the files allow (the SNR mask where they hold
// strengths, the systems both hold) and the engine's jobs; and a single
// receiver's files for precise point positioning (its RINEX, the project's
// orbits, clocks and processing files or the products given, its antenna)
// with its job.
#pragma once

#include "InputWriters.h"
#include "Runs.h"

#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mzp {

class JobPool;

// Writes one record set over [begin, end] as RINEX 3.03 into root/sub;
// the observation file and the navigation files, relative to root.
void WriteRinex(qvx::TXNV_Database& db, qvx::TXNV_Database& param, const qvx::TQVX_Recordset& r, gnss::models::GpsTime begin,
                gnss::models::GpsTime end, const gnss::models::SatSet& excluded, const std::filesystem::path& root,
                const std::string& sub, std::string& obs, std::vector<std::string>& nav);

// The epochs of the rover's record set, to join engine epochs onto.
std::vector<gnss::models::GpsTime> RoverEpochTimes(qvx::TXNV_Database& db, int32_t recId, gnss::models::GpsTime beg,
                                                   gnss::models::GpsTime end);

// Reads the satellite list a vector without one gets when its solution
// copies it (what TQVX_Vector::RebuildSatellites reads), with the calling
// thread's connection; on failure the main thread rebuilds it itself.
void ReadSatellites(VectorRun& run, ReadConnections& c);

// The record sets written once for every vector that takes the same one
// over the same span and satellites (a site's file in each of its vectors
// of a session), kept in a folder of their own and linked into each
// vector's folder, so that a network's writing costs its record sets, not
// twice its vectors. Any thread may ask; a record set asked for while
// another thread writes it is waited for.
class WrittenRecordsets {
public:
    explicit WrittenRecordsets(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~WrittenRecordsets();
    WrittenRecordsets(const WrittenRecordsets&) = delete;
    WrittenRecordsets& operator=(const WrittenRecordsets&) = delete;

    // WriteRinex's files of the record set over [begin, end] in root/sub,
    // written the first time and linked (or copied) from then on.
    void Put(ReadConnections& c, const qvx::TQVX_Recordset& r, gnss::models::GpsTime begin, gnss::models::GpsTime end,
             const gnss::models::SatSet& excluded, const std::filesystem::path& root, const std::string& sub, std::string& obs,
             std::vector<std::string>& nav);

private:
    struct Written {
        std::filesystem::path Folder;
        std::string Obs;
        std::vector<std::string> Nav;
    };
    std::filesystem::path folder_;
    std::mutex lock_;
    std::map<std::string, std::shared_future<Written>> written_;
};

class EngineInputs {
public:
    EngineInputs(RunContext& ctx, ProjectCopy& copy) : ctx_(ctx), copy_(copy), p_(copy.Objects()) {}

    // Before the project's objects load: the writer threads, whose
    // connections open meanwhile.
    void StartWriters();
    // Once they are loaded: the satellites the project leaves out.
    void UseProject();
    // Where the vectors' and single receivers' folders go: the work folder, or a cluster run's folder.
    void SetFolders(std::string folders) { folders_ = std::move(folders); }

    // What a vector's inputs need of the project's objects, read in the
    // main thread before the writer threads write the files.
    void Fill(VectorRun& run);
    // Readies a vector's folder for its inputs; where an earlier run of the
    // same project left them there for jobs that still use them, they are
    // written beside it (for what the results need) and the jobs point back.
    void Begin(VectorRun& run, const JobPool& pool);
    // The vectors handed to the writer threads; once a vector's inputs are
    // complete (Prepared, with its jobs, else its Failure), done runs in the
    // thread that wrote its second record set.
    void Write(std::vector<VectorRun*> runs, InputWriters::Finish done);
    // Waits for the writers; the first error one of them met is thrown.
    void Wait();

    // A single receiver's files (its record set as RINEX 3.03, the project's
    // broadcast and precise orbits, or the products given: on a cluster
    // copied into its folder, which every node sees) and its run of
    // mzbaseline --ppp; false with run.Failure when they cannot be written.
    bool PreparePoint(PointRun& run, const OwnEngine& own);

private:
    void Complete(VectorRun& run, ReadConnections& c);
    bool CompleteFiles(VectorRun& run, ReadConnections& c);
    void PointBack(VectorRun& run);
    bool WritePointRinex(PointRun& run, const std::filesystem::path& folder, std::string& obs, std::vector<std::string>& files);
    bool ProjectOrbits(PointRun& run, const std::filesystem::path& folder, std::vector<std::string>& files,
                       std::vector<std::string>& clocks);
    bool ProjectProcessingFiles(PointRun& run, const std::filesystem::path& folder, std::vector<std::string>& files,
                                std::vector<std::string>& calibrationFiles, std::string& pcv);
    bool GivenProducts(PointRun& run, const std::filesystem::path& folder, std::vector<std::string>& files);
    bool PointAntenna(PointRun& run, const std::filesystem::path& folder, const std::vector<std::string>& calibrationFiles,
                      std::string& pcv);
    void PointJob(PointRun& run, const std::filesystem::path& folder, const std::string& obs,
                  const std::vector<std::string>& files, const std::string& pcv, const OwnEngine& own);
    const Calibration& CalibrationOf(const std::string& type);
    bool UserDefinedAntenna(const std::string& type);

    RunContext& ctx_;
    ProjectCopy& copy_;
    Project& p_;
    gnss::models::SatSet projectExcluded_;
    std::map<std::string, Calibration> calibrations_;  // by antenna type
    std::string folders_;
    std::optional<WrittenRecordsets> written_;  // outlives the writer threads
    std::optional<InputWriters> writers_;
};

}  // namespace mzp
