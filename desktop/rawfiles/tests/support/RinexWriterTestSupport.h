// A project holding one imported RINEX file with a record set over all its
// epochs, and the export of that record set, for the tests of the writers
// and of the interpolator.
#pragma once

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "core/ProgramDatabase.h"
#include "gnss/FileHeader.h"
#include "platform/Process.h"
#include "rawfiles/Rinex3Writer.h"
#include "rawfiles/RinexNavReader.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/RinexWriter.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rinexwriter {

// A record set over every epoch of a file row, with the file's position and antenna; returns its RecID.
inline int32_t MakeRecordset(GnssTestDb& db, int32_t fileId) {
    db.project->ExecuteBound(
        "INSERT INTO Recordset (FileID, Name, GPSTimeBeg, GPSTimeEnd, X, Y, Z, AntennaNumber, AntennaType, AntennaHeight, "
        "AntennaSlant, AntennaARP, AntennaDeltaH, AntennaDeltaE, AntennaDeltaN) SELECT FileID, MarkerName, GPSTimeBeg, "
        "GPSTimeEnd, ApproxX, ApproxY, ApproxZ, AntennaNumber, AntennaType, AntennaHeight, AntennaSlant, AntennaARP, "
        "AntennaDeltaH, AntennaDeltaE, AntennaDeltaN FROM RinexFiles WHERE FileID = ?",
        {fileId});
    dao::Variant rec;
    db.project->QueryValueBound("SELECT Max(RecID) FROM Recordset", {}, 0, rec);
    db.project->ExecuteBound("UPDATE Epochs SET RecID = ? WHERE FileID = ?", {rec.AsInt32(), fileId});
    return rec.AsInt32();
}

// An outside program in a folder, with two minutes to finish; its exit code.
inline int RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    int code = -1;
    platform::RunAndWait(program, args, platform::SW_HIDE, 120000, folder, &code);
    return code;
}

// Imports a navigation (optional) and an observation file; returns the new record set.
inline int32_t ImportRecordset(GnssTestDb& db, const std::string& obs, const std::string& nav = {}) {
    if (!nav.empty()) {
        qvx::TQVX_RinexNavReader n(nav, db.project.get());
        n.Import();
    }
    qvx::TQVX_RinexReader r(obs, db.project.get(), db.param.get());
    r.ComputePositions = !nav.empty();
    r.SetLogSink([](const std::string&) {});
    r.Import();
    return MakeRecordset(db, r.FileID());
}

// All systems a version can hold, nothing excluded.
inline qvx::RRnxWriterSettings SettingsFor(int version) {
    qvx::RRnxWriterSettings s;
    s.Version = static_cast<uint8_t>(version);
    s.Systems = qvx::RinexVersionSystems(version);
    s.ProgramVersion = "1.0";
    return s;
}

inline std::unique_ptr<qvx::TQVX_RinexObservations> MakeWriter(GnssTestDb& db, int version) {
    if (version >= 5) return std::make_unique<qvx::TQVX_Rinex3Writer>(db.project.get(), db.param.get());
    return std::make_unique<qvx::TQVX_RinexWriter>(db.project.get(), db.param.get());
}

// Writes the record set into a folder; returns the observation file.
inline std::string Export(GnssTestDb& db, int32_t recID, const qvx::RRnxWriterSettings& settings, const std::string& folder,
                          const qvx::RRnxTimeWindow& window = {}) {
    std::filesystem::create_directories(folder);
    auto w = MakeWriter(db, settings.Version);
    w->Settings = settings;
    w->TimeWindow = window;
    w->SetBaseName(folder + "/BASE092a.05");
    w->RecID = recID;
    w->WriteObsFile();
    return w->OutputFile();
}

inline std::vector<std::string> Lines(const std::string& path) { return gnsstest::ReadLines(path); }

inline std::string HeaderValue(const std::vector<std::string>& lines, const std::string& label) {
    for (const auto& l : lines) {
        // convbin pads the label with blanks
        if (l.size() > 60 && l.substr(60, l.find_last_not_of(' ') + 1 - 60) == label) return l.substr(0, 60);
        if (l.find("END OF HEADER") != std::string::npos) break;
    }
    return {};
}

}  // namespace rinexwriter
