#include "EngineInputs.h"

#include "SettingsOptions.h"
#include "WorkerPool.h"

#include "core/ResStrings.h"
#include "gnss/Antenna.h"
#include "gnss/TimeScales.h"
#include "gnss/files/NgsAntinfo.h"
#include "gnss/files/RinexObs.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "rawfiles/PreciseClockFiles.h"
#include "rawfiles/ProcessingFiles.h"
#include "rawfiles/Rinex3Writer.h"
#include "utils/SatSystem.h"
#include "utils/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;
using namespace qvx;

namespace mzp {

namespace {

// The header of a written RINEX 3 observation file; false where it cannot be read.
bool ReadObsHeader(const fs::path& obs, gnss::files::RinexObsHeader& header) {
    std::ifstream in(obs);
    std::string line;
    gnss::files::RinexObsReader reader([&](std::string_view& out) {
        if (!std::getline(in, line)) return false;
        out = line;
        return true;
    });
    std::string error;
    return reader.ReadHeader(header, error);
}

// Whether a RINEX 3 observation file lists signal-strength observations.
bool HasSignalStrength(const fs::path& obs) {
    gnss::files::RinexObsHeader header;
    if (!ReadObsHeader(obs, header)) return false;
    for (const auto& [system, types] : header.Types3)
        for (const std::string& t : types)
            if (t.starts_with('S')) return true;
    return false;
}

// The systems of both files' observation types, as RTKLIB bits.
int SystemsOfBoth(const fs::path& a, const fs::path& b) {
    int both = ~0;
    for (const fs::path& f : {a, b}) {
        gnss::files::RinexObsHeader header;
        int bits = 0;
        if (ReadObsHeader(f, header))
            for (const auto& [letter, types] : header.Types3)
                if (const auto s = gnss::SatSystemFromLetter(letter); s != gnss::SatSystem::None && !types.empty())
                    bits |= gnss::RtklibSystemBit(s);
        both &= bits;
    }
    return both;
}

// Where the files share none of the chosen systems (GPS alone unless the
// settings choose: a GLONASS- or Galileo-only receiver against a base of
// every system), the systems they share, so that the vector is of them.
void UseSharedSystems(const fs::path& rover, const fs::path& base, mzb::BaselineOptions& o, std::vector<std::string>& notes) {
    const int both = SystemsOfBoth(rover, base);
    using gnss::RtklibSystemBit, gnss::SatSystem;
    int shared = 0;
    std::string names;
    // the systems the own engine positions with
    for (const SatSystem s : {SatSystem::Gps, SatSystem::Glonass, SatSystem::Galileo, SatSystem::Beidou})
        if ((both & RtklibSystemBit(s)) != 0)
            shared |= RtklibSystemBit(s), names += (names.empty() ? "" : ", ") + std::string(gnss::EnglishName(s));
    if ((RtklibSystems(o.Systems) & both) != 0 || shared == 0) return;
    o.Systems = SystemLetters(shared);
    notes.push_back("the chosen systems are not in both files; " + names + " used");
}

// "23:45:00" of a GPS time.
std::string GpsText(gnss::models::GpsTime t) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", c.hour, c.minute, static_cast<unsigned>(std::lround(std::floor(c.seconds))));
    return buf;
}

// The part of [from, to] the project's precise orbit files span, first
// file's start to last file's end ({0, 0} for none).
std::pair<gnss::models::GpsTime, gnss::models::GpsTime> PreciseCoverage(TXNV_Database& db, gnss::models::GpsTime from,
                                                                        gnss::models::GpsTime to) {
    auto rs = db.OpenRecordsetBound(
        "SELECT Min (GPSTimeBeg) AS First, Max (GPSTimeEnd) AS Last FROM PreciseNav_Header "
        "WHERE GPSTimeEnd >= ? AND GPSTimeBeg <= ?",
        {dao::Currency{from}, dao::Currency{to}});
    if (rs->Eof() || rs->GetValue("First").IsNull()) return {0, 0};
    const auto ticks = [&](const char* column) {
        return static_cast<gnss::models::GpsTime>(std::llround(rs->GetDouble(column) * gnss::models::kTicksPerSecond));
    };
    return {std::max(from, ticks("First")), std::min(to, ticks("Last"))};
}

// Writes one record set of a vector (part 0 the base, 1 the rover) as
// RINEX 3.03 with its navigation files into the vector's folder, with the
// calling thread's connections; what failed is kept for Complete.
void WriteRecordset(WrittenRecordsets& written, VectorRun& run, int part, ReadConnections& c) {
    TQVX_Vector* v = run.Vector;
    VectorInputs& in = run.Inputs;
    try {
        if (part == 0)
            written.Put(c, *v->Rec1, v->GPSTimeBeg, v->GPSTimeEnd, run.Excluded, in.Folder, "base", in.BaseObs, in.Nav);
        else
            written.Put(c, *v->Rec2, v->GPSTimeBeg, v->GPSTimeEnd, run.Excluded, in.Folder, "rover", in.RoverObs, run.RoverNav);
    } catch (const std::exception& e) {
        run.WriteError[part] = e.what();
        // None of the record set's satellites is processed: say where that is chosen.
        if (run.WriteError[part] == GetStr(303) && run.Excluded.any())
            run.WriteError[part] += " (every satellite of " + (part == 0 ? v->Rec1 : v->Rec2)->Name +
                                    " is left out by the project's satellites: Project > Properties, Satellites; a new "
                                    "project takes the systems of Options > Satellites, Process)";
    }
}

}  // namespace

void WriteRinex(TXNV_Database& db, TXNV_Database& param, const TQVX_Recordset& r, gnss::models::GpsTime begin,
                gnss::models::GpsTime end, const gnss::models::SatSet& excluded, const fs::path& root, const std::string& sub,
                std::string& obs, std::vector<std::string>& nav) {
    const fs::path folder = root / sub;
    fs::create_directories(folder);
    TQVX_Rinex3Writer w(&db, &param);
    w.Settings.Version = 8;  // 3.03
    w.Settings.Systems = RinexVersionSystems(8);
    w.Settings.ExcludedSats = excluded;
    w.Settings.FreeEvents = false;
    w.Settings.NoOccupations = true;
    w.Settings.ProgramName = "mzprocess";
    // Only the broadcast records of the span: the engine searches them all.
    w.Settings.NavTimeWindow = true;
    w.TimeWindow.Start = begin;
    w.TimeWindow.Final = end;
    w.TimeWindow.Flags = twStartChanged | twFinalChanged;
    const std::string base = RinexExportBasePath(folder.string() + "/", r.Name, begin);
    if (base.empty()) throw std::runtime_error("no free RINEX name in " + folder.string());
    w.SetBaseName(base);
    w.RecID = r.ID;
    w.WriteObsFile();
    obs = (fs::path(sub) / fs::path(w.OutputFile()).filename()).string();
    for (const std::string& f : w.CreatedFiles) {
        if (fs::path(f).filename() == fs::path(w.OutputFile()).filename()) continue;
        if (fs::exists(f)) nav.push_back((fs::path(sub) / fs::path(f).filename()).string());
    }
}

WrittenRecordsets::~WrittenRecordsets() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void WrittenRecordsets::Put(ReadConnections& c, const TQVX_Recordset& r, gnss::models::GpsTime begin, gnss::models::GpsTime end,
                            const gnss::models::SatSet& excluded, const fs::path& root, const std::string& sub, std::string& obs,
                            std::vector<std::string>& nav) {
    const std::string key =
        std::to_string(r.ID) + "|" + std::to_string(begin) + "|" + std::to_string(end) + "|" + excluded.to_string();
    std::promise<Written> mine;
    std::shared_future<Written> made;
    fs::path own;
    {
        std::lock_guard<std::mutex> g(lock_);
        const auto [it, first] = written_.try_emplace(key);
        if (first)
            it->second = mine.get_future().share(), own = folder_ / ("r" + std::to_string(written_.size()));
        else
            made = it->second;
    }
    if (!made.valid()) {
        // The first to ask writes it; those waiting get its error as well.
        try {
            Written w;
            w.Folder = own;
            WriteRinex(*c.Db, *c.Param, r, begin, end, excluded, w.Folder, "", w.Obs, w.Nav);
            mine.set_value(std::move(w));
        } catch (...) {
            mine.set_exception(std::current_exception());
        }
        std::lock_guard<std::mutex> g(lock_);
        made = written_.at(key);
    }
    const Written& w = made.get();
    const fs::path folder = root / sub;
    fs::create_directories(folder);
    // A link where both are on one file system, else a copy.
    auto put = [&](const std::string& name) {
        const fs::path from = w.Folder / name, to = folder / fs::path(name).filename();
        std::error_code ec;
        fs::create_hard_link(from, to, ec);
        if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return (fs::path(sub) / fs::path(name).filename()).string();
    };
    obs = put(w.Obs);
    for (const std::string& n : w.Nav) nav.push_back(put(n));
}

std::vector<gnss::models::GpsTime> RoverEpochTimes(TXNV_Database& db, int32_t recId, gnss::models::GpsTime beg,
                                                   gnss::models::GpsTime end) {
    std::vector<gnss::models::GpsTime> out;
    auto rs =
        db.OpenRecordsetBound("SELECT GPSTime FROM [Epochs] WHERE RecID = ? AND GPSTime >= ? AND GPSTime <= ? ORDER BY GPSTime",
                              {recId, dao::Currency{beg}, dao::Currency{end}});
    while (!rs->Eof()) {
        out.push_back(rs->GetInt64("GPSTime"));
        rs->MoveNext();
    }
    return out;
}

void ReadSatellites(VectorRun& run, ReadConnections& c) {
    if (!run.NeedsSatellites) return;
    const TQVX_Vector& v = *run.Vector;
    try {
        auto sats = std::make_unique<TQVX_SatArrayNew>();
        sats->LoadCommonFromSatArray(*c.Db, v.Rec1->FileID, v.Rec2->FileID, v.CommonBeg, v.CommonEnd);
        run.Satellites = std::move(sats);
    } catch (const std::exception&) {
        run.Satellites.reset();
    }
}

void EngineInputs::StartWriters() {
    // A writer a worker, two at least (each vector's two record sets
    // written at once, so that the first runs start after one record set's
    // writing) and kMaxInputWriters at most, and no more than the record
    // sets of the vectors they can form.
    const size_t recordsets = copy_.Recordsets();
    const size_t writerCount = std::clamp(static_cast<size_t>(std::max(ctx_.Request.Jobs, 1)), size_t{2}, kMaxInputWriters);
    writers_.emplace(std::min<size_t>(writerCount, recordsets * (recordsets - 1)), copy_.Path(), copy_.ParamPath(),
                     copy_.Deadline());
}

void EngineInputs::UseProject() {
    TQVX_ProjectProperties& props = *p_.Props;
    if (props.Sats) projectExcluded_ = props.Sats->ExcludedSatsSet(false);
}

void EngineInputs::Fill(VectorRun& run) {
    TQVX_Vector* v = run.Vector;
    TQVX_Site* baseSite = v->Rec1->GetSite();
    run.Excluded = projectExcluded_;
    if (v->Satellites) run.Excluded |= v->Satellites->ExcludedSatsSet(false);
    VectorInputs& in = run.Inputs;
    in.Folder = (fs::path(folders_) / ("v" + std::to_string(v->ID))).string();
    in.TimeLimit = ctx_.Request.TimeLimitSeconds;
    in.BaseX = baseSite->GetX(), in.BaseY = baseSite->GetY(), in.BaseZ = baseSite->GetZ();
    in.BaseAntennaHeight = v->Rec1->Antenna->VerticalHeight();
    in.BaseAntennaEast = v->Rec1->Antenna->DeltaE, in.BaseAntennaNorth = v->Rec1->Antenna->DeltaN;
    in.BaseAntennaType = v->Rec1->Antenna->ID;
    in.RoverAntennaHeight = v->Rec2->Antenna->VerticalHeight();
    in.RoverAntennaEast = v->Rec2->Antenna->DeltaE, in.RoverAntennaNorth = v->Rec2->Antenna->DeltaN;
    in.RoverAntennaType = v->Rec2->Antenna->ID;
    // Looked up here, with the connections the main thread holds, so that
    // the writer threads need no connection to the user's parameter database.
    try {
        run.Calibrations = {CalibrationOf(in.RoverAntennaType), CalibrationOf(in.BaseAntennaType)};
    } catch (const std::exception& e) {
        run.CalibrationError = e.what();
    }
    run.NeedsSatellites = v->Satellites && (v->Satellites->Count() == 0 || v->Satellites->Items(0).IntervalCount() == 0);
}

// An antenna type's calibration, looked up once a run.
const Calibration& EngineInputs::CalibrationOf(const std::string& type) {
    const auto known = calibrations_.find(type);
    if (known != calibrations_.end()) return known->second;
    return calibrations_.emplace(type, LookUpCalibration({copy_.UserParam(), &*p_.Param}, type)).first->second;
}

// Whether the user's parameter database holds the type as an antenna the user defined.
bool EngineInputs::UserDefinedAntenna(const std::string& type) {
    if (!copy_.UserParam() || text::Trim(type).empty()) return false;
    TQVX_Antenna a(copy_.UserParam());
    return FindCalibration(copy_.UserParam(), type, a) && a.UserDefined;
}

void EngineInputs::Begin(VectorRun& run, const JobPool& pool) {
    const std::string folder = run.Inputs.Folder;
    std::error_code ec;
    if (pool.KeepsInputs(folder)) {
        run.KeptFolder = folder;
        run.Inputs.Folder = folder + ".again";
    }
    fs::remove_all(run.Inputs.Folder, ec);  // what a stopped run began there
    fs::create_directories(run.Inputs.Folder);
}

void EngineInputs::Write(std::vector<VectorRun*> runs, InputWriters::Finish done) {
    written_.emplace(fs::path(copy_.WorkFolder()) / "recordsets");
    auto write = [this](VectorRun& run, int part, ReadConnections& c) { WriteRecordset(*written_, run, part, c); };
    writers_->Start(std::move(runs), write, [this, done = std::move(done)](VectorRun& run, ReadConnections& c) {
        Complete(run, c);
        done(run, c);
    });
}

// Once all are written the vectors' folders hold the only links the engines need.
void EngineInputs::Wait() {
    writers_->Wait();
    written_.reset();
}

// Completes one vector's inputs once both record sets are written (the
// files the engine reads beside them) with the calling thread's
// connections and makes the vector's jobs (Prepared); otherwise Failure
// says why. The jobs point back to a kept folder and are named. Fields of
// the shared project objects are only read.
void EngineInputs::Complete(VectorRun& run, ReadConnections& c) {
    if (CompleteFiles(run, c)) {
        run.Forward = run.Engine->MakeJob(run.Inputs, run.Settings, Direction::Forward);
        run.Backward = run.Engine->MakeJob(run.Inputs, run.Settings, Direction::Backward);
        run.Prepared = true;
    }
    PointBack(run);
    const std::string name = "v" + std::to_string(run.Vector->ID);
    run.Forward.Name = name + "-fwd";
    run.Backward.Name = name + "-bwd";
}

// The navigation files of both record sets, the options the written files
// allow, the project's precise orbits and the antenna calibrations; false
// with Failure when the vector cannot be run.
bool EngineInputs::CompleteFiles(VectorRun& run, ReadConnections& c) {
    TQVX_Vector* v = run.Vector;
    VectorInputs& in = run.Inputs;
    const fs::path folder = in.Folder;
    for (const std::string& e : run.WriteError)
        if (!e.empty()) {
            run.Failure = "RINEX files could not be written: " + e;
            return false;
        }
    // Both writers take the records of the project's one store: the base's suffice.
    if (in.Nav.empty()) in.Nav = run.RoverNav;
    if (run.Settings.Options.SnrMask > 0 &&
        !(HasSignalStrength(folder / in.BaseObs) && HasSignalStrength(folder / in.RoverObs))) {
        run.Settings.Options.SnrMask = 0;
        run.Notes.push_back("the SNR mask is not applied: the files hold no signal strengths");
    }
    if (in.Nav.empty()) {
        run.Failure = "no navigation data";
        return false;
    }
    UseSharedSystems(folder / in.RoverObs, folder / in.BaseObs, run.Settings.Options, run.Notes);
    // Both engines take the project's precise orbits where the settings ask
    // for them: the own engine with the broadcast ones for satellites they
    // lack, rnx2rtkp without those satellites.
    if (run.PreciseOrbits) {
        auto& notes = run.Notes;
        notes.erase(std::remove(notes.begin(), notes.end(), std::string(kNoPreciseOrbitsNote)), notes.end());
        std::string why;
        if (WritePreciseOrbits(*c.Db, *c.Param, v->GPSTimeBeg, v->GPSTimeEnd, (folder / "precise.sp3").string(), why)) {
            in.Nav.push_back("precise.sp3");
            notes.push_back("precise orbits of the project used");
        } else {
            notes.push_back("precise orbits not used (" + why + "); broadcast orbits used");
        }
    }
    if (!run.CalibrationError.empty()) {
        run.Failure = run.CalibrationError;
        return false;
    }
    try {
        WriteAntennaCalibrations(run.Calibrations, in.Folder, {&in.RoverAntennaType, &in.BaseAntennaType}, in.PcvFile, run.Notes);
    } catch (const std::exception& e) {
        run.Failure = e.what();
        return false;
    }
    return true;
}

// Inputs written beside a folder an earlier run's jobs still use: the
// written ones removed and the vector's jobs pointed at that folder.
void EngineInputs::PointBack(VectorRun& run) {
    if (run.KeptFolder.empty()) return;
    const std::string aside = run.Inputs.Folder, folder = run.KeptFolder;
    std::error_code ec;
    fs::remove_all(aside, ec);
    run.Inputs.Folder = folder;
    for (EngineJob* j : {&run.Forward, &run.Backward}) {
        j->Folder = folder;
        for (std::string* f : {&j->StdoutFile, &j->StderrFile})
            if (f->rfind(aside, 0) == 0) *f = folder + f->substr(aside.size());
    }
}

bool EngineInputs::PreparePoint(PointRun& run, const OwnEngine& own) {
    const ProcessRequest& req = ctx_.Request;
    const fs::path folder = fs::path(folders_) / ("p" + std::to_string(run.Rec->ID));
    std::string obs, pcv;
    std::vector<std::string> files;
    if (!WritePointRinex(run, folder, obs, files)) return false;
    // Where the receiver's antenna may be calibrated beside the program's database.
    std::vector<std::string> calibrationFiles = req.Products;
    if (req.Products.empty()) {
        std::vector<std::string> clocks;
        if (!ProjectOrbits(run, folder, files, clocks) || !ProjectProcessingFiles(run, folder, files, calibrationFiles, pcv))
            return false;
        files.insert(files.end(), clocks.begin(), clocks.end());
    } else if (!GivenProducts(run, folder, files)) {
        return false;
    }
    if (!PointAntenna(run, folder, calibrationFiles, pcv)) return false;
    PointJob(run, folder, obs, files, pcv, own);
    return true;
}

// The receiver's record set as RINEX 3.03 in its folder, with the
// navigation files of the systems the engine positions with (no QZSS or
// SBAS records).
bool EngineInputs::WritePointRinex(PointRun& run, const fs::path& folder, std::string& obs, std::vector<std::string>& files) {
    try {
        fs::create_directories(folder);
        WriteRinex(*p_.Db, *p_.Param, *run.Rec, run.Rec->GPSTimeBeg, run.Rec->GPSTimeEnd, projectExcluded_, folder, "rover", obs,
                   files);
    } catch (const std::exception& e) {
        run.Failure = std::string("RINEX files could not be written: ") + e.what();
        return false;
    }
    files.erase(
        std::remove_if(files.begin(), files.end(), [&](const std::string& f) { return !PositioningNavigation(folder / f); }),
        files.end());
    return true;
}

// The project's precise orbits over the span, or over the part of it they
// cover (an hour at least; a day's file ends 15 minutes before the day
// does): the rest is left out; and the clock files the project keeps for
// that span (clocks, given after the other files), without them the SP3
// file's clocks.
bool EngineInputs::ProjectOrbits(PointRun& run, const fs::path& folder, std::vector<std::string>& files,
                                 std::vector<std::string>& clocks) {
    int64_t from = run.Rec->GPSTimeBeg, to = run.Rec->GPSTimeEnd;
    std::string orbits;
    bool written = WritePreciseOrbits(*p_.Db, *p_.Param, from, to, (folder / "precise.sp3").string(), orbits);
    if (!written) {
        const auto [begin, end] = PreciseCoverage(*p_.Db, from, to);
        if (end - begin >= 3600 * gnss::models::kTicksPerSecond) {
            std::string why;
            written = WritePreciseOrbits(*p_.Db, *p_.Param, begin, end, (folder / "precise.sp3").string(), why);
            // The engine leaves out the epochs the orbits do not reach by its
            // own rule, as it does with the same files given to it directly.
            if (written) {
                from = begin, to = end;
                run.Notes.push_back("precise orbits cover " + GpsText(from) + " to " + GpsText(to) +
                                    " (GPS) of its data: the epochs they do not reach are left out");
            }
        }
    }
    if (!written) {
        run.Notes.push_back("precise orbits not used (" + orbits + ")");
        return true;
    }
    files.push_back("precise.sp3");
    const double seconds = static_cast<double>(gnss::models::kTicksPerSecond);
    try {
        clocks = WriteClockFiles(*p_.Db, static_cast<double>(from) / seconds, static_cast<double>(to) / seconds, folder.string());
    } catch (const std::exception& e) {
        run.Failure = e.what();
        return false;
    }
    std::string names;
    for (const std::string& c : clocks) names += (names.empty() ? "" : ", ") + c;
    run.Notes.push_back(clocks.empty() ? "precise orbits and clocks of the project used"
                                       : "precise orbits of the project used, and its precise clocks: " + names);
    return true;
}

// The products the project keeps (antenna calibrations, biases, ocean
// loading, ERP), as the engine's command line takes them; a kept NGS file
// that holds the receiver's antenna is its calibration (pcv), a kept ANTEX
// file the engine searches as one given by hand (calibrationFiles).
bool EngineInputs::ProjectProcessingFiles(PointRun& run, const fs::path& folder, std::vector<std::string>& files,
                                          std::vector<std::string>& calibrationFiles, std::string& pcv) {
    try {
        std::string names;
        for (const WrittenProcessingFile& f : WriteProcessingFiles(*p_.Db, folder.string())) {
            names += (names.empty() ? "" : ", ") + f.Name;
            if (f.Kind == ProcessingFileKind::NgsCalibrations) {
                gnss::files::NgsEntry entry;
                std::string error;
                if (pcv.empty() && !text::Trim(run.Rec->Antenna->ID).empty() &&
                    gnss::files::FindNgsEntry(f.Text, gnss::files::AntennaTypeColumns(run.Rec->Antenna->ID), entry, error))
                    pcv = f.Name;
                continue;
            }
            if (f.Kind == ProcessingFileKind::Antex) calibrationFiles.push_back((folder / f.Name).string());
            files.push_back(f.Name);
        }
        if (!names.empty()) run.Notes.push_back("the project's processing files used: " + names);
    } catch (const std::exception& e) {
        run.Failure = e.what();
        return false;
    }
    return true;
}

// The products given, as they are on this machine; on a cluster copied
// into the receiver's folder, which every node sees.
bool EngineInputs::GivenProducts(PointRun& run, const fs::path& folder, std::vector<std::string>& files) {
    int n = 0;
    for (const std::string& f : ctx_.Request.Products) {
        if (!ctx_.OnCluster()) {
            files.push_back(fs::absolute(f).string());
            continue;
        }
        // Each in a numbered folder of its own, so that two products of
        // one name in different folders stay two and each keeps its
        // name (the engine's notes name the files as the user gave them).
        const std::string sub = "product" + std::to_string(++n);
        const std::string name = sub + "/" + fs::path(f).filename().string();
        std::error_code ec;
        fs::create_directories(folder / sub, ec);
        if (!ec) fs::copy_file(f, folder / name, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            run.Failure = "the product " + f + " could not be copied to the cluster's shared folder: " + ec.message();
            return false;
        }
        files.push_back(name);
    }
    return true;
}

// The receiver antenna: an antenna the user defined in the program, as
// the user defined it; else the engine's own search (the products'
// ANTEX, then the calibrations shipped beside it), and where those lack
// the type, the program's antenna database (one imported by the user).
// A kept NGS file of the type (pcv) and kept ANTEX files count as the
// products given do.
bool EngineInputs::PointAntenna(PointRun& run, const fs::path& folder, const std::vector<std::string>& calibrationFiles,
                                std::string& pcv) {
    std::string type = run.Rec->Antenna->ID;
    if (UserDefinedAntenna(type) || (pcv.empty() && !CalibrationFilesHold(calibrationFiles, type))) {
        try {
            WriteAntennaCalibrations({CalibrationOf(type)}, folder.string(), {&type}, pcv, run.Notes);
        } catch (const std::exception& e) {
            run.Failure = e.what();
            return false;
        }
    }
    return true;
}

// The receiver's run of mzbaseline --ppp on its files.
void EngineInputs::PointJob(PointRun& run, const fs::path& folder, const std::string& obs, const std::vector<std::string>& files,
                            const std::string& pcv, const OwnEngine& own) {
    EngineJob& job = run.Job;
    job.Folder = folder.string();
    mzb::PppRun ppp;
    ppp.Files = {obs};
    ppp.Files.insert(ppp.Files.end(), files.begin(), files.end());
    ppp.Options.Kinematic = run.Kinematic;
    ppp.PcvFile = pcv;
    ppp.Output = "ppp.pos";
    job.Argv = {own.Program(), "--ppp"};
    for (std::string& a : mzb::ToArguments(ppp)) job.Argv.push_back(std::move(a));
    job.StdoutFile = (folder / "ppp.out").string();
    job.StderrFile = (folder / "ppp.err").string();
    job.TimeLimit = ctx_.Request.TimeLimitSeconds;
    job.Name = "p" + std::to_string(run.Rec->ID);
    run.Submitted = true;
}

}  // namespace mzp
