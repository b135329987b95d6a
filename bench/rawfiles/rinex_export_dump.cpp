// Imports RINEX files into a new project (a meteo file's rows joined to the
// observation file before it), makes a record set of each observation file
// and exports it in every RINEX version the writers offer, with its
// navigation and meteo files: for comparing a tree's exports before and
// after a change that must not change them.
// usage: rinex_export_dump OUT_FOLDER FILE...
#include "core/ProgramDatabase.h"
#include "mztest/ProjectCopy.h"
#include "rawfiles/Rinex3Writer.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/RinexWriter.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

using namespace qvx;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rinex_export_dump OUT_FOLDER FILE...\n");
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    auto db = mztest::OpenProjectCopy(out / "p.wqa");
    auto param = mztest::OpenParamsCopy(out / "Param.zqd");
    std::vector<int32_t> recs;
    int32_t lastObs = 0;
    for (int i = 2; i < argc; ++i) {
        TQVX_RinexReader reader(argv[i], db.get(), param.get());
        reader.SetLogSink([](const std::string&) {});
        try {
            ImportRinexFile(reader, argv[i]);
        } catch (const std::exception& e) {
            std::printf("%s refused: %s\n", argv[i], e.what());
            continue;
        }
        if (reader.EpochsWritten() > 0) {
            lastObs = reader.FileID();
            db->ExecuteBound(
                "INSERT INTO Recordset (FileID, Name, GPSTimeBeg, GPSTimeEnd, X, Y, Z, AntennaARP) SELECT "
                "FileID, 'EXPT', GPSTimeBeg, GPSTimeEnd, ApproxX, ApproxY, ApproxZ, True FROM RinexFiles "
                "WHERE FileID = ?",
                {lastObs});
            dao::Variant rec;
            db->QueryValueBound("SELECT Max(RecID) FROM Recordset", {}, 0, rec);
            recs.push_back(rec.AsInt32());
            db->ExecuteBound("UPDATE Epochs SET RecID = ? WHERE FileID = ?", {recs.back(), lastObs});
        } else if (lastObs > 0) {
            db->ExecuteBound("UPDATE MeteoHeader SET FileID = ? WHERE FileID <> ?", {lastObs, lastObs});
        }
    }
    int failed = 0;
    for (size_t k = 0; k < recs.size(); ++k) {
        for (int v = 1; v <= 10; ++v) {
            const fs::path folder = out / ("rec" + std::to_string(k + 1) + "_v" + std::to_string(v));
            fs::create_directories(folder);
            std::unique_ptr<TQVX_RinexObservations> w;
            if (v >= 5)
                w = std::make_unique<TQVX_Rinex3Writer>(db.get(), param.get());
            else
                w = std::make_unique<TQVX_RinexWriter>(db.get(), param.get());
            w->Settings.Version = static_cast<uint8_t>(v);
            w->Settings.Systems = RinexVersionSystems(v);
            w->Settings.ProgramVersion = "1.0";
            w->SetBaseName((folder / "EXPT001a.20").string());
            w->RecID = recs[k];
            try {
                w->WriteObsFile();
                std::printf("%s: %d epochs\n", folder.filename().c_str(), w->EpochsWritten());
            } catch (const std::exception& e) {
                std::printf("%s: refused: %s\n", folder.filename().c_str(), e.what());
                ++failed;
            }
        }
    }
    db.reset();
    param.reset();
    fs::remove(out / "p.wqa");
    fs::remove(out / "Param.zqd");
    return failed > 0 ? 1 : 0;
}
