// Imports RINEX files into a new project in the order given (an observation
// file before its navigation shows the phases held by a stand-in channel),
// makes a record set of each observation file and writes it three ways: as
// RINEX 3.04 (rinex/), as an MSM7 stream (stream.rtcm3, for convbin) and as
// a native log (log.qrl), the log imported again into a project of its own
// and exported as RINEX 3.04 too (qrl/). Comparing each satellite's phases
// of these tells whether the stream writers carry the cycles the RINEX
// export carries: stream_phase_check.py.
// usage: stream_phase_dump OUT_FOLDER FILE...
#include "core/ProgramDatabase.h"
#include "mztest/ProjectCopy.h"
#include "rawfiles/NativeLogReader.h"
#include "rawfiles/NativeLogWriter.h"
#include "rawfiles/Rinex3Writer.h"
#include "rawfiles/RinexNavReader.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/RtcmWriter.h"

#include "RinexToQrl.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

void ExportRinex(TXNV_Database& db, TXNV_Database& param, int32_t rec, const fs::path& folder) {
    fs::create_directories(folder);
    TQVX_Rinex3Writer w(&db, &param);
    w.Settings.Version = 9;
    w.Settings.Systems = RinexVersionSystems(9);
    w.Settings.ProgramVersion = "1.0";
    w.SetBaseName((folder / "EXPT001a.20").string());
    w.RecID = rec;
    w.WriteObsFile();
    std::printf("%s: %d epochs\n", folder.c_str(), w.EpochsWritten());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: stream_phase_dump OUT_FOLDER FILE...\n");
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    auto db = mztest::OpenProjectCopy(out / "p.wqa");
    auto param = mztest::OpenParamsCopy(out / "Param.zqd");
    std::vector<int32_t> recs;
    for (int i = 2; i < argc; ++i) {
        TQVX_RinexReader reader(argv[i], db.get(), param.get());
        reader.SetLogSink([](const std::string&) {});
        try {
            ImportRinexFile(reader, argv[i]);
        } catch (const std::exception& e) {
            std::printf("%s refused: %s\n", argv[i], e.what());
            continue;
        }
        if (reader.EpochsWritten() > 0) recs.push_back(qrltest::MakeRecordset(*db, *param, reader.FileID()));
    }
    int failed = 0;
    for (size_t k = 0; k < recs.size(); ++k) {
        const fs::path folder = out / ("rec" + std::to_string(k + 1));
        try {
            ExportRinex(*db, *param, recs[k], folder / "rinex");
            RtcmStreamSettings s;
            s.MsmType = 7;
            TQVX_RtcmRecordsetStream stream(db.get(), param.get(), recs[k], s);
            stream.WriteFile((folder / "stream.rtcm3").string());
            const std::string log = (folder / "log.qrl").string();
            qrltest::WriteQrl(*db, *param, recs[k], log);
            auto back = mztest::OpenProjectCopy(folder / "q.wqa");
            RFileInfo info;
            info.FileName = log;
            info.ShortName = "log.qrl";
            TQVX_QRL_Reader reader(info, param.get(), back.get());
            reader.Init();
            reader.ComputePositions = false;
            reader.SetLogSink([](const std::string&) {});
            reader.Import();
            ExportRinex(*back, *param, qrltest::MakeRecordset(*back, *param, reader.FileIds()[0]), folder / "qrl");
            back.reset();
            fs::remove(folder / "q.wqa");
        } catch (const std::exception& e) {
            std::printf("%s: refused: %s\n", folder.filename().c_str(), e.what());
            ++failed;
        }
    }
    db.reset();
    param.reset();
    fs::remove(out / "p.wqa");
    fs::remove(out / "Param.zqd");
    return failed > 0 ? 1 : 0;
}
