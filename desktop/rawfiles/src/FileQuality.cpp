#include "rawfiles/FileQuality.h"
#include "gnss/quality/QualityOrbits.h"
#include "utils/OutputCheck.h"
#include "utils/Text.h"

#include "core/DataModule.h"
#include "core/ProjectFiles.h"
#include "core/Transaction.h"
#include "gnss/Epoch.h"
#include "gnss/EphemerisStore.h"
#include "gnss/FileHeader.h"
#include "gnss/ModelNumerics.h"
#include "rawfiles/FileKinds.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/RtcmStreamReader.h"
#include "utils/TempFolder.h"


#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <filesystem>
#include <system_error>

namespace qvx {

using namespace gnss::quality;
namespace fs = std::filesystem;

namespace {

// Orbits are looked up two hours around the observations: the validity of
// a GPS, Galileo or BeiDou broadcast ephemeris about its reference time.
constexpr gnss::models::GpsTime kOrbitMargin = 2 * 3600 * gnss::models::kTicksPerSecond;

std::string StripCompression(std::string name) {
    for (const char* ext : {".gz", ".z", ".zip", ".bz2"}) {
        const std::string e = ext;
        if (name.size() > e.size() && text::ToLowerAscii(name.substr(name.size() - e.size())) == e)
            return name.substr(0, name.size() - e.size());
    }
    return name;
}

// The broadcast orbits of the project around the observations, the
// receiver's approximate position, and the conversion of an epoch's slots
// into the computation's input with the orbits' elevations.
class EpochInput {
public:
    EpochInput(TXNV_Database& project, TXNV_Database& param, const QualitySettings& settings)
        : store_(std::make_unique<TQVX_EphemArray>(&project, &param)), orbits_(settings.ElevationMask) {}

    // Loads the orbits of a window about t (again when t leaves the last one).
    void LoadAround(gnss::models::GpsTime first, gnss::models::GpsTime last) {
        store_->Load(first - kOrbitMargin, last + kOrbitMargin);
        windowEnd_ = last;
    }
    void SetReceiver(const Point3D& p) { orbits_.SetReceiver(p.X, p.Y, p.Z); }
    bool HasNavigation() const { return store_->RecordCount() > 0; }
    bool Known() const { return HasNavigation() && orbits_.HaveReceiver(); }
    TQVX_EphemArray* Store() const { return store_.get(); }
    gnss::models::GpsTime WindowEnd() const { return windowEnd_; }
    bool GlonassUnknown() const { return glonassUnknown_; }
    // The channels the file itself gives its GLONASS satellites (a RINEX 3
    // header's), for those the navigation lacks; -128 none.
    void SetFileChannels(std::function<int(int)> channel) { fileChannel_ = std::move(channel); }

    // The epoch's slots; the phases are in metres of the carrier the epoch
    // knew (a GLONASS one is rescaled to the channel the orbits give).
    void Convert(const TQVX_CustomEpoch& epoch, QualityEpoch& q) {
        q.Time = epoch.GPSTime;
        q.Satellites.clear();
        if (HasNavigation()) store_->SelectTime(q.Time);
        orbits_.At(store_->Set(), q.Time, q);
        for (int i = 0; i < epoch.SlotCount(); ++i) {
            const ObsSlotRecord& s = const_cast<TQVX_CustomEpoch&>(epoch).Slot(i);
            if (s.Sat <= 0 || s.Sat > 255) continue;
            QualitySatellite sat;
            sat.Sat = static_cast<gnss::models::SatNumber>(s.Sat);
            sat.System = s.System;
            sat.Elevation = orbits_.Elevation(sat.Sat);
            if (std::isnan(sat.Elevation) && !std::isnan(s.Elevation) && s.Elevation != 0) sat.Elevation = s.Elevation * kRadToDeg;
            // a GLONASS carrier is known from the satellite's frequency
            // channel, which the navigation gives, else the file's header
            const int used = epoch.GlonassChannel(s);
            int k = used;
            bool carrierKnown = true;
            if (gnss::SatSystemOf(s.System) == gnss::SatSystem::Glonass) {
                const gnss::models::EphemData* e = HasNavigation() ? store_->EphemDataOf(sat.Sat) : nullptr;
                const int given = fileChannel_ ? fileChannel_(s.Sat) : -128;
                carrierKnown = e != nullptr || given != -128;
                if (e) k = e->freqNum;
                else if (given != -128)
                    k = given;
                if (!carrierKnown) glonassUnknown_ = true;
            }
            for (int b = 1; b <= 6; ++b) {
                QualitySignal& g = sat.Bands[static_cast<size_t>(b)];
                const int code = gnss::models::ObsSlotIndex(b, 1), phase = gnss::models::ObsSlotIndex(b, 2);
                g.Frequency = carrierKnown ? gnss::models::CarrierFrequency(s.System, phase, k) : 0;
                if ((s.Present >> code) & 1u) {
                    g.Code = s.Items[code - 1].value;
                    const int snr = s.Items[code - 1].quality;
                    if (snr >= 1 && snr <= 99) g.Snr = snr;
                }
                if (((s.Present >> phase) & 1u) && g.Frequency > 0) {
                    g.Phase = s.Items[phase - 1].value;
                    if (k != used) {
                        const double f = gnss::models::CarrierFrequency(s.System, phase, used);
                        if (f > 0) g.Phase *= f / g.Frequency;
                    }
                }
                if (const int doppler = gnss::models::ObsSlotIndex(b, 3); ((s.Present >> doppler) & 1u) && g.Frequency > 0)
                    g.Doppler = s.Items[doppler - 1].value;
            }
            q.Satellites.push_back(sat);
        }
    }

    void AddNotes(QualityResult& r) const { AddOrbitNotes(r, HasNavigation(), orbits_.HaveReceiver(), glonassUnknown_); }

private:
    std::unique_ptr<TQVX_EphemArray> store_;
    QualityOrbits orbits_;
    bool glonassUnknown_ = false;
    gnss::models::GpsTime windowEnd_ = 0;
    std::function<int(int)> fileChannel_;
};

// A folder of this computation's own for the temporary project.
class TemporaryFolder {
public:
    TemporaryFolder() {
        try {
            folder_.emplace(fs::temp_directory_path(), "mzqc-");
        } catch (const std::exception& e) {
            throw ExceptionQVX(std::string("Can't create a temporary folder for the quality check: ") + e.what());
        }
    }
    const fs::path& Path() const { return folder_->Path(); }

private:
    std::optional<utils::TempFolder> folder_;
};

}  // namespace

namespace {

QualityResult QualityOfProject(TXNV_Database& project, TXNV_Database& param, const QualitySource& source,
                               const QualitySettings& settings, const std::function<void(const QualityEpoch&)>& tap) {
    const bool byRecordset = source.RecID != 0;
    const dao::Variant key = byRecordset ? source.RecID : source.FileID;
    const std::string where = byRecordset ? "e.RecID = ?" : "e.FileID = ?";
    dao::Variant first, last, fileOf;
    project.QueryValueBound("SELECT Min(e.GPSTime) FROM Epochs AS e WHERE " + where, {key}, 0, first);
    project.QueryValueBound("SELECT Max(e.GPSTime) FROM Epochs AS e WHERE " + where, {key}, 0, last);
    project.QueryValueBound("SELECT Min(e.FileID) FROM Epochs AS e WHERE " + where, {key}, 0, fileOf);

    TQVX_DataQuality quality(settings);
    if (first.IsNull()) {
        QualityResult r = quality.Finish();
        r.Name = source.Name;
        r.Notes.push_back("No epochs");
        return r;
    }
    // Currency columns hold seconds with four decimals; an aggregate gives the seconds
    const gnss::models::GpsTime t0 = std::llround(first.AsDouble() * gnss::models::kTicksPerSecond), t1 = std::llround(last.AsDouble() * gnss::models::kTicksPerSecond);

    EpochInput input(project, param, settings);
    input.LoadAround(t0, t1);
    TQVX_FileHeader header(&project, &param);
    if (!fileOf.IsNull() && header.LoadByFileID(fileOf.AsInt32())) input.SetReceiver({header.ApproxX, header.ApproxY, header.ApproxZ});
    quality.SetOrbitsKnown(input.Known());

    TQVX_Epoch epoch(&project, &param, true);
    epoch.ShareEphemerides(input.Store());
    epoch.SetRecordset(project.OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON e.EpochID "
                                                  "= s.EpochID WHERE " + where + " ORDER BY e.GPSTime, s.SatNum",
                                                  {key}),
                       true);
    QualityEpoch q;
    while (!epoch.Read()) {
        input.Convert(epoch, q);
        if (tap) tap(q);
        quality.Add(q);
    }
    QualityResult r = quality.Finish();
    r.Name = source.Name;
    input.AddNotes(r);
    return r;
}

}  // namespace

QualityResult ComputeQuality(TXNV_Database& project, TXNV_Database& param, const QualitySource& source,
                             const QualitySettings& settings) {
    return QualityOfProject(project, param, source, settings, {});
}

std::vector<QualityResult> ComputeFileQuality(const std::vector<std::string>& files, const QualitySettings& settings,
                                              const QualityFileOptions& options) {
    // each file by what it holds, not by its name
    std::vector<std::string> navigation, observation;
    // u-blox logs and RTCM 3 streams, read into the project as the import reads them
    std::vector<std::pair<size_t, TQVX_QRL_RTCM_StreamReader::Format>> streams;
    // a result a file in the order of the names
    std::vector<std::optional<QualityResult>> ordered(files.size());
    std::vector<size_t> observationIndex;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& f = files[i];
        std::error_code ec;
        const GnssFileRecognition r = fs::is_regular_file(f, ec) ? RecogniseGnssFile(f) : GnssFileRecognition{};
        if (r.Kind == GnssFileKind::Navigation) {
            navigation.push_back(f);
        } else if (r.Kind == GnssFileKind::Observation || r.Kind == GnssFileKind::CompactObservation ||
                   !fs::is_regular_file(f, ec)) {
            observation.push_back(f);
            observationIndex.push_back(i);
        } else if ((r.Kind == GnssFileKind::Ubx || r.Kind == GnssFileKind::Rtcm3) && r.Packing == FilePacking::None) {
            streams.emplace_back(i, r.Kind == GnssFileKind::Ubx ? TQVX_QRL_RTCM_StreamReader::Format::Ubx
                                                                : TQVX_QRL_RTCM_StreamReader::Format::Rtcm3);
        } else {
            QualityResult q;
            q.Name = fs::path(f).filename().string();
            q.Error = r.Kind == GnssFileKind::Unknown || r.Kind == GnssFileKind::Empty
                          ? DescribeGnssFile(r)
                          : DescribeGnssFile(r) +
                                ": the quality check reads RINEX observation and navigation files, u-blox logs and RTCM 3 "
                                "streams (a packed log or stream unpacked first)";
            ordered[i] = std::move(q);
        }
    }
    // the navigation file of the same name beside a RINEX 2 observation file
    for (const auto& f : observation) {
        const std::string plain = StripCompression(f);
        const std::string ext = fs::path(plain).extension().string();
        if (ext.size() != 4 || std::tolower(static_cast<unsigned char>(ext.back())) != 'o') continue;
        for (char kind : {'n', 'g'}) {
            for (const std::string suffix : {"", ".gz", ".Z"}) {
                std::string nav = plain;
                nav.back() = std::isupper(static_cast<unsigned char>(plain.back())) ? static_cast<char>(std::toupper(kind)) : kind;
                nav += suffix;
                if (fs::exists(nav) && std::find(navigation.begin(), navigation.end(), nav) == navigation.end()) {
                    navigation.push_back(nav);
                    break;
                }
            }
        }
    }

    TemporaryFolder folder;
    const fs::path projectFile = folder.Path() / "Quality.wqa", paramFile = folder.Path() / "Param.zqd";
    fs::copy_file(options.ProjectTemplate.empty() ? ProjectTemplatePath() : options.ProjectTemplate, projectFile);
    fs::copy_file(options.ParamTemplate.empty() ? TQVX_DataForm::ParamTemplatePath() : options.ParamTemplate, paramFile);
    auto project = TXNV_Database::Create(projectFile.string(), "");
    auto param = TXNV_Database::Create(paramFile.string(), "");

    std::vector<std::string> navigationErrors;
    // one unpacking budget for the run's packed files
    unpack::Budget budget;
    for (const auto& f : navigation) {
        try {
            TQVX_RinexReader reader(std::string(), project.get(), param.get());
            reader.UnpackBudget = &budget;
            ScopedTransaction transaction(*project);
            ImportRinexFile(reader, f);
            transaction.Commit();
        } catch (const std::exception& e) {
            navigationErrors.push_back(fs::path(f).filename().string() + ": " + e.what());
        }
    }
    for (size_t k = 0; k < observation.size(); ++k) {
        const std::string& f = observation[k];
        std::optional<QualityResult>& result = ordered[observationIndex[k]];
        const std::string name = fs::path(f).filename().string();
        try {
            if (const std::string why = outputcheck::NotRegularFile(f); !why.empty())
                throw ExceptionQVX(why == "no such file" ? "File not found: " + f : f + ": " + why);
            TQVX_RinexReader reader(std::string(), project.get(), param.get());
            reader.ComputePositions = false;
            reader.StoreEpochs = false;
            reader.UnpackBudget = &budget;
            // the epochs go straight from the reader into the computation
            EpochInput input(*project, *param, settings);
            input.SetFileChannels([&reader](int sat) { return reader.HeaderGlonassChannel(sat); });
            TQVX_DataQuality quality(settings);
            QualityEpoch q;
            bool started = false;
            reader.EpochObserver = [&](TQVX_CustomEpoch& epoch) {
                if (!started || epoch.GPSTime > input.WindowEnd()) {
                    // a day at a time: the file's length is not known before its end
                    input.LoadAround(epoch.GPSTime, epoch.GPSTime + gnss::models::kTicksPerDay);
                    if (!started && reader.Header())
                        input.SetReceiver({reader.Header()->ApproxX, reader.Header()->ApproxY, reader.Header()->ApproxZ});
                    quality.SetOrbitsKnown(input.Known());
                    started = true;
                }
                input.Convert(epoch, q);
                if (options.EpochTap) options.EpochTap(q);
                quality.Add(q);
            };
            {
                ScopedTransaction transaction(*project);
                ImportRinexFile(reader, f);
                transaction.Commit();
            }
            if (!started) throw ExceptionQVX("No observations in " + name);
            result = quality.Finish();
            result->Name = name;
            input.AddNotes(*result);
            for (const auto& e : navigationErrors) result->Notes.push_back("Navigation not read: " + e);
        } catch (const std::exception& e) {
            QualityResult r;
            r.Name = name;
            r.Error = e.what();
            result = std::move(r);
        }
    }
    // the logs and streams through the import's own readers, their epochs
    // and ephemerides into the project, each file's figures from there
    for (const auto& [index, format] : streams) {
        const std::string& f = files[index];
        const std::string name = fs::path(f).filename().string();
        std::optional<QualityResult>& result = ordered[index];
        try {
            RFileInfo info;
            info.FileName = f;
            info.ShortName = name;
            info.Size = static_cast<int64_t>(fs::file_size(f));
            // the file's own time dates a stream that carries no date, as the import dates it
            info.FileTime = FileDateTime(f);
            std::vector<std::string> log;
            int32_t fileId = 0;
            {
                ScopedTransaction transaction(*project);
                TQVX_QRL_RTCM_StreamReader reader(info, project.get(), param.get(), format);
                reader.Init();
                reader.SetLogSink([&](const std::string& l) { log.push_back(l); });
                fileId = reader.ImportFile();
                transaction.Commit();
            }
            if (fileId <= 0) throw ExceptionQVX("No observations in " + name);
            QualitySource source;
            source.FileID = fileId;
            source.Name = name;
            result = QualityOfProject(*project, *param, source, settings, options.EpochTap);
            for (const auto& e : navigationErrors) result->Notes.push_back("Navigation not read: " + e);
        } catch (const std::exception& e) {
            QualityResult r;
            r.Name = name;
            r.Error = e.what();
            result = std::move(r);
        }
    }
    std::vector<QualityResult> results;
    for (auto& r : ordered)
        if (r) results.push_back(std::move(*r));
    return results;
}

}  // namespace qvx
