#include "rawfiles/RinexFiles.h"

#include "gnss/files/RinexObsItems.h"
#include "gnss/files/RinexWrite.h"

#include "rawfiles/GlonassRecords.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/EphemerisStore.h"
#include "gnss/EventFiles.h"
#include "gnss/FileHeader.h"
#include "project/Occupation.h"
#include "project/ObservationRecordset.h"
#include "rawfiles/RinexNavWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace qvx {

namespace fs = std::filesystem;

// --- versions ---------------------------------------------------------------------

namespace {

constexpr uint16_t Sys(std::initializer_list<int> systems) {
    uint16_t s = 0;
    for (int i : systems) s = static_cast<uint16_t>(s | (1u << i));
    return s;
}

bool IsIn(std::string_view code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == c) return true;
    return false;
}

}  // namespace

double RinexVersionNumber(int v) {
    static const double numbers[gnss::files::kRinexVersionCodes + 1] = {0,    2,    2.10, 2.11, 2.12, 3.00,
                                                                        3.01, 3.02, 3.03, 3.04, 3.05};
    return v >= 1 && v <= gnss::files::kRinexVersionCodes ? numbers[v] : 0;
}

uint16_t RinexVersionSystems(int v) {
    switch (v) {
        case 1:
            return Sys({1, 2});
        case 2:
            return Sys({1, 2, 4});
        case 3:
            return Sys({1, 2, 3, 4});
        case 4:
            return Sys({1, 2, 3, 4, 7, 8});
        case 5:
        case 6:
            return Sys({1, 2, 3, 4});
        case 7:
            return Sys({1, 2, 3, 4, 7, 8});
        case 8:
        case 9:
        case 10:
            return Sys({1, 2, 3, 4, 5, 7, 8});
        default:
            return 0;
    }
}

bool RinexVersionAllows(int v, int codeIndex) {
    if (v >= 5 && v <= gnss::files::kRinexVersionCodes) return codeIndex >= 43 && codeIndex <= gnss::models::kRinexObsCodeCount;
    if (codeIndex < 1 || codeIndex > 42) return false;
    const std::string code = gnss::models::RinexObsCode(codeIndex);
    switch (v) {
        case 1:
            return IsIn(code, {"C1", "P1", "L1", "D1", "P2", "L2", "D2"});
        case 2:
            return IsIn(code, {"C1", "P1", "L1", "D1", "S1", "P2", "L2", "D2", "S2"});
        case 3:
            return IsIn(code, {"C1", "P1", "L1", "D1", "S1", "C2", "P2", "L2", "D2", "S2", "C5", "L5", "D5",
                               "S5", "C6", "L6", "D6", "S6", "C7", "L7", "D7", "S7", "C8", "L8", "D8", "S8"});
        case 4:
            return true;
        default:
            return false;
    }
}

int32_t FirmwareNumberOf(const std::string& text) {
    int parts[3] = {0, 0, 0};
    size_t i = 0;
    const std::string t = text::Trim(text);
    for (int k = 0; k < 3; ++k) {
        const size_t start = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        if (i == start) return k == 0 ? 0 : parts[0] * 10000 + parts[1] * 100 + parts[2];
        parts[k] = std::stoi(t.substr(start, std::min<size_t>(i - start, 6)));
        if (i >= t.size() || t[i] != '.') break;
        ++i;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

std::string RinexExportBasePath(const std::string& folder, const std::string& recordsetName, gnss::models::GpsTime firstTime) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string name = recordsetName.substr(0, 4);
    // the name is the user's text: it must not lead out of the folder
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    while (name.size() < 3) name += '0';
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(firstTime);
    const std::string day = WideFormatDot("%3.3d", gnss::models::GpsTimeDayOfYear(firstTime));
    const std::string year = WideFormatDot("%2.2d", c.year % 100);
    for (int attempt = 0;; ++attempt) {
        const std::string four = name.size() < 4 ? name + std::to_string(attempt) : name;
        for (char session = 'a'; session <= 'z'; ++session) {
            const std::string base = dir + four + day + session + "." + year;
            std::error_code ec;
            if (!fs::exists(base + "n", ec)) return base;
        }
        if (name.size() >= 4 || attempt > 99) return {};
    }
}

// --- TQVX_RinexFiles --------------------------------------------------------------

TQVX_RinexFiles::TQVX_RinexFiles(TXNV_Database* database, TXNV_Database* paramDatabase) : TQVX_TextFileWriter({}, database) {
    if (paramDatabase) ParamDatabase = paramDatabase;
}

TQVX_RinexFiles::~TQVX_RinexFiles() = default;

void TQVX_RinexFiles::CopyFrom(const TQVX_RinexFiles& w) {
    finished_ = w.finished_;
    Settings = w.Settings;
    TimeWindow = w.TimeWindow;
    Facts = w.Facts;
    basePath_ = w.basePath_;
    SystemsWritten = w.SystemsWritten;
    ExportedSats = w.ExportedSats;
    Epoch = w.Epoch;
    OnProgress = w.OnProgress;
    logSink_ = w.logSink_;
}

void TQVX_RinexFiles::CreateOutputFile(const std::string& name) {
    Close();
    std::unique_ptr<durable::Replacement> part;
    try {
        part = std::make_unique<durable::Replacement>(name);
    } catch (const std::system_error& e) {
        throw ExceptionQVX(e.what());
    }
    Open(part->Path().string());  // (its own Close finds nothing open)
    open_ = std::move(part);
    fileName_ = name;  // messages name the file the user sees
    CreatedFiles.push_back(name);
}

void TQVX_RinexFiles::OpenScratchFile(const std::string& name) {
    if (IsOpen()) Close();
    Open(name);
}

void TQVX_RinexFiles::Close() {
    std::unique_ptr<durable::Replacement> written = std::move(open_);
    TQVX_TextFileWriter::Close();
    if (!written) return;
    if (finished_) {
        finished_->push_back(std::move(written));
        return;
    }
    std::error_code ec;
    if (!written->Commit(ec)) throw ExceptionQVX::CreateFmt("Can't write %s: %s", written->Target().string(), ec.message());
}

void TQVX_RinexFiles::HoldOutputFiles() { finished_ = std::make_shared<std::vector<std::unique_ptr<durable::Replacement>>>(); }

void TQVX_RinexFiles::CommitOutputFiles() {
    if (!finished_) return;
    auto held = std::move(finished_);
    for (auto& f : *held) {
        std::error_code ec;
        if (!f->Commit(ec)) throw ExceptionQVX::CreateFmt("Can't write %s: %s", f->Target().string(), ec.message());
    }
}

void TQVX_RinexFiles::DiscardOutputFiles() {
    open_.reset();
    finished_.reset();
}

void TQVX_RinexFiles::WriteLine(std::string_view text) {
    if (!Settings.KeepTrailingBlanks)
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    WriteStr(text);
}

void TQVX_RinexFiles::WriteVersionLine() {
    const int v = Settings.Version;
    WriteLine(gnss::files::VersionLine(RinexVersionNumber(v), v == 1, FileTypeText, SystemText));
}

void TQVX_RinexFiles::WriteProgramLine() {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(CurrentGpsTime());
    WriteLine(gnss::files::ProgramLine(Settings.ProgramName + " v." + Settings.ProgramVersion, "Corvane GNSS", c.year, c.month,
                                       c.day, c.hour, c.minute, static_cast<int>(c.seconds)));
}

void TQVX_RinexFiles::WriteMarkerLines() {
    WriteLine(gnss::files::MarkerNameLine(Facts.MarkerName));
    if (Facts.MarkerNumber != "-Unknown-" && !text::Trim(Facts.MarkerNumber).empty())
        WriteLine(gnss::files::MarkerNumberLine(Facts.MarkerNumber));
}

void TQVX_RinexFiles::WriteLeapSeconds() {
    if (Facts.LeapSeconds > 0) WriteLine(gnss::files::LeapSecondsLine(Facts.LeapSeconds));
}

void TQVX_RinexFiles::WriteEndOfHeader() { WriteLine(gnss::files::EndOfHeaderLine()); }

std::string TQVX_RinexFiles::BuildFileName() const {
    // RINEX short names keep the type letter in lower case (Linux file names
    // are case-sensitive).
    if (!(Settings.UseRinexNames && Settings.Version >= 7)) return basePath_ + text::ToLowerAscii(Letter);
    const fs::path folder = fs::path(basePath_).parent_path();
    std::string marker = Facts.MarkerName.substr(0, 4);
    for (char& c : marker)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    int number = 0;
    try {
        size_t used = 0;
        const std::string t = text::Trim(Facts.MarkerNumber);
        number = std::stoi(t, &used);
        if (used != t.size() || number < 0) number = 0;
    } catch (const std::exception&) {
        number = 0;
    }
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(Facts.FirstTime);
    const int64_t d = std::llround(static_cast<double>(Facts.LastTime - Facts.FirstTime) / gnss::models::kTicksPerSecond);
    int64_t span = 0;
    const char* spanUnit = "S";
    if (d < 59)
        span = d, spanUnit = "S";
    else if (d < 3500)
        span = (d + 29) / 60, spanUnit = "M";
    else if (d < 86000)
        span = (d + 1799) / 3600, spanUnit = "H";
    else
        span = (d + 43199) / 86400, spanUnit = "D";
    int64_t t = std::llround(Facts.Interval * gnss::models::kTicksPerSecond);
    if (t <= 0) t = gnss::models::kTicksPerSecond;
    int64_t rate = 0;
    const char* rateUnit = "S";
    if (t < 10000)
        rate = std::llround(10000.0 / static_cast<double>(t)), rateUnit = "Z";
    else if (t < 600000)
        rate = std::llround(static_cast<double>(t) / 10000), rateUnit = "S";
    else if (t < 36000000)
        rate = std::llround(static_cast<double>(t) / 60 / 10000), rateUnit = "M";
    else if (t < 864000000)
        rate = std::llround(static_cast<double>(t) / 3600 / 10000), rateUnit = "H";
    else
        rate = std::llround(static_cast<double>(t) / 86400 / 10000), rateUnit = "D";
    const std::string name =
        WideFormatDot("%s%2.2d%s_R_%4.4d%3.3d%2.2d%2.2d_%2.2d%1.1s_%2.2d%1.1s_%1.1s%1.1s.rnx", marker, number % 100, "RUS",
                      c.year, gnss::models::GpsTimeDayOfYear(Facts.FirstTime), c.hour, c.minute, static_cast<int>(span), spanUnit,
                      static_cast<int>(rate), rateUnit, ContentLetters.substr(0, 1), ContentLetters.substr(1, 1));
    return (folder / name).string();
}

// --- TQVX_RinexObservations -------------------------------------------------------

TQVX_RinexObservations::TQVX_RinexObservations(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_RinexFiles(database, paramDatabase) {
    FileTypeText = "OBSERVATION DATA";
    Letter = "o";
    UseDotSeparator = true;
}

TQVX_RinexObservations::~TQVX_RinexObservations() = default;

void TQVX_RinexObservations::LoadRecordset() {
    if (Database->OpenRecordsetBound("SELECT RecID FROM Recordset WHERE RecID = ?", {RecID})->Eof())
        throw ExceptionQVX::CreateFmt("Recordset %d not found", RecID);
    TQVX_Recordset r(Database, ParamDatabase);
    r.LoadByID(RecID);
    const TQVX_FileHeader& h = *r.FileHeader;
    RRnxFileFacts f;
    f.MarkerName = h.MarkerName;
    f.MarkerNumber = h.MarkerNumber;
    f.Observer = h.ObserverName;
    f.Agency = h.ObserverAgency;
    f.Interval = h.ObsInterval;
    f.LeapSeconds = h.NumberLeapSec;
    f.EpochCount = h.NumberObsEpochs > 0 ? h.NumberObsEpochs : r.EpochCount();
    f.ItemsPresent = h.ObsPresents;
    f.SatsPresent = h.Sats;
    f.SystemItems = h.SatObs;
    f.HasSystemItems = h.SatObsValid;
    // the project's placeholder of a receiver no file named is RINEX's blank:
    // read back, "-Unknown-" would name a receiver, and two such files one make
    const auto named = [](const std::string& v) { return v == "-Unknown-" ? std::string() : v; };
    f.ReceiverNumber = named(h.Receiver.ReceiverNumber);
    f.ReceiverType = named(h.Receiver.ReceiverType);
    f.FirmwareVersion = named(h.Receiver.ReceiverFirmwareVersion);
    // A receiver loaded from the project carries no firmware number: it is
    // read from the stored version text, as the native log reader does.
    f.FirmwareNumber = FirmwareNumberOf(f.FirmwareVersion);
    f.X = r.X, f.Y = r.Y, f.Z = r.Z;
    f.FirstTime = r.GPSTimeBeg;
    f.LastTime = r.GPSTimeEnd;
    const TQVX_Antenna& a = *r.Antenna;
    f.AntennaNumber = a.SerialNumber;
    f.AntennaType = a.ID;
    f.AntennaHeight = a.Height;
    f.AntennaSlant = a.Slant;
    f.AntennaToArp = a.ToARP;
    f.AntennaDeltaE = a.DeltaE;
    f.AntennaDeltaN = a.DeltaN;
    f.AntennaInCatalogue = !a.TypeNotFound;
    // A vertical height to the reference point needs no catalogue; a slant
    // height or one to another mark of an antenna the catalogue lacks is
    // written as measured and said so (WriteAntennaLines).
    f.AntennaHeightToArp = a.VerticalHeight();
    f.FileID = r.FileID;
    f.OrigFileTyp = h.OrigFileTyp;
    Facts = f;
}

void TQVX_RinexObservations::WriteAntennaLines() {
    const RRnxFileFacts& f = Facts;
    WriteLine(gnss::files::AntennaTypeLine(f.AntennaNumber, f.AntennaType));
    const bool named = !text::Trim(f.AntennaType).empty() && f.AntennaType != "-Unknown-";
    if (!f.AntennaInCatalogue && named) WriteLine(gnss::files::AntennaNotFoundComment(f.AntennaType));
    WriteLine(gnss::files::AntennaDeltaLine(f.AntennaHeightToArp, f.AntennaDeltaE, f.AntennaDeltaN));
    if (f.AntennaSlant)
        WriteLine(gnss::files::AntennaSlantComment(f.AntennaHeight));
    else if (!f.AntennaToArp)
        WriteLine(gnss::files::AntennaToMarkerComment(f.AntennaHeight));
    if (!f.AntennaInCatalogue && (f.AntennaSlant || !f.AntennaToArp)) WriteLine(gnss::files::AntennaNotReducedComment());
}

void TQVX_RinexObservations::WriteGlonassLines() {
    if (Settings.Version < 7 || !(SystemsWritten & (1u << 2))) return;
    std::vector<std::pair<int, int>> channels;
    for (int sat = 1; sat < 256; ++sat) {
        if (SatPlace(sat) == 255 || gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)) != 2) continue;
        const int k = glonassChannel_[static_cast<size_t>(sat)];
        if (k >= -7 && k <= 24) channels.emplace_back(gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(sat)), k);
    }
    std::sort(channels.begin(), channels.end());
    for (const auto& l : gnss::files::GlonassSlotLines(channels)) WriteLine(l);
    // The four FDMA codes the record knows, those of the file's GLONASS list
    // (all four when it has none of them), with the receiver's code-phase
    // biases where its RTCM 3 stream sent them (1230); the others unknown.
    const std::array<double, 4> kept =
        Database ? LoadGlonassBiases(*Database, Facts.FileID) : std::array<double, 4>{NAN, NAN, NAN, NAN};
    auto bias = [&](int i) {
        const double b = kept[static_cast<size_t>(i)];
        return std::isfinite(b) ? std::optional<double>(b) : std::nullopt;
    };
    std::vector<std::pair<std::string, std::optional<double>>> biases;
    const std::vector<int>& listed = ColumnCodes(2);
    for (int i = 0; i < 4; ++i)
        if (std::find(listed.begin(), listed.end(), gnss::models::RinexObsCodeIndex(kGlonassBiasCodes[i])) != listed.end())
            biases.emplace_back(kGlonassBiasCodes[i], bias(i));
    if (biases.empty())
        for (int i = 0; i < 4; ++i) biases.emplace_back(kGlonassBiasCodes[i], bias(i));
    WriteLine(gnss::files::GlonassBiasLine(biases));
}

void TQVX_RinexObservations::WriteInterval() {
    double interval = interval_;
    // Fewer than two epochs measure no spacing: the file's own interval holds.
    if (interval >= 1000000.0) interval = Facts.Interval;
    if (interval <= 0) interval = 1.0;
    WriteLine(gnss::files::IntervalLine(interval, Settings.Version == 1));
}

void TQVX_RinexObservations::WriteTimeLine(gnss::models::GpsTime t, bool last) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    WriteLine(gnss::files::ObsTimeLine(last, c.year, c.month, c.day, c.hour, c.minute, c.seconds, "GPS"));
}

void TQVX_RinexObservations::WritePhaseShiftLines() {
    if (Settings.Version < 4) return;
    CollectPhaseShifts();
    for (int system = 1; system <= 8; ++system)
        for (int band = 1; band <= 6; ++band) {
            const gnss::models::SatSet& sats = phaseSats_[system][band];
            if (sats.none()) continue;
            // The phases of an RTCM 3 stream are the ones it sent, no shift
            // applied: the code is listed without a correction.
            std::optional<double> shift;
            std::vector<std::string> listed;
            if (Facts.OrigFileTyp != 6 && Facts.OrigFileTyp != 4) {
                shift = phaseTables_.QuarterCycleShift(system, band);
                for (int sat = 1; sat < 256; ++sat)
                    if (sats.test(static_cast<size_t>(sat)))
                        listed.push_back(gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat)));
            }
            for (const auto& l : gnss::files::PhaseShiftLines(gnss::models::SystemIndexToLetter(system),
                                                              phaseCodes_[system][band], shift, listed))
                WriteLine(l);
        }
}

void TQVX_RinexObservations::SelectOutputSatellites() {
    outputSats_.reset();
    for (int sat = 1; sat < 256; ++sat)
        if (Settings.Systems & (1u << gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat))))
            outputSats_.set(static_cast<size_t>(sat));
    outputSats_ &= ~Settings.ExcludedSats;
}

void TQVX_RinexObservations::DropSystem(int system) {
    Settings.Systems = static_cast<uint16_t>(Settings.Systems & ~(1u << system));
    for (int sat = 1; sat < 256; ++sat)
        if (gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)) == system)
            outputSats_.reset(static_cast<size_t>(sat));
}

void TQVX_RinexObservations::WriteCountLines(bool leadingZeros) {
    WriteLine(gnss::files::SatelliteCountLine(static_cast<int>(satsWritten_.size())));
    for (int sat = 1; sat < 256; ++sat) {
        if (SatPlace(sat) == 255) continue;
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
        const std::vector<int>& counts = CountsOf(sat);
        const size_t n = std::min(ColumnCodes(system).size(), counts.size());
        const std::string id =
            gnss::files::SatelliteId(gnss::models::SystemIndexToLetter(system),
                                     gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(sat)), leadingZeros);
        for (const auto& l :
             gnss::files::PrnCountLines(id, std::vector<int>(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(n))))
            WriteLine(l);
    }
}

void TQVX_RinexObservations::CollectPhaseCodes() {
    for (int sat : satsWritten_) {
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
        const std::vector<int>& counts = CountsOf(sat);
        const auto& codes = ColumnCodes(system);
        for (size_t j = 0; j < codes.size() && j < counts.size(); ++j) {
            const int item = ColumnItem(system, codes[j]);
            if (counts[j] == 0 || item < 1 || item > 18 || gnss::models::ItemKind(item) != 2) continue;
            phaseSats_[system][gnss::models::ItemBand(item)].set(static_cast<size_t>(sat));
            phaseCodes_[system][gnss::models::ItemBand(item)] = gnss::models::RinexObsCode(codes[j]);
        }
    }
}

std::vector<int> TQVX_RinexObservations::TakeEpochSatellites() {
    epochSlots_.clear();
    auto* store = dynamic_cast<TQVX_EphemArray*>(Epoch->Ephemerides());
    if (store) store->SelectTime(Epoch->GPSTime);
    for (int i = 0; i < Epoch->SlotCount(); ++i) {
        const int sat = Epoch->Slot(i).Sat;
        if (sat < 1 || sat > 255 || !outputSats_.test(static_cast<size_t>(sat))) continue;
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
        // GLONASS and IRNSS only while their ephemeris is known, GLONASS also
        // where the file's observations gave its channel
        if ((gnss::SatSystemOf(system) == gnss::SatSystem::Glonass || gnss::SatSystemOf(system) == gnss::SatSystem::Irnss) &&
            !(store && store->CurrentSatellites().test(static_cast<size_t>(sat)))) {
            const auto k = fileChannels_.find(static_cast<gnss::models::SatNumber>(sat));
            if (gnss::SatSystemOf(system) != gnss::SatSystem::Glonass || k == fileChannels_.end()) continue;
            Epoch->Slot(i).GlonassK = static_cast<int8_t>(k->second);
        }
        if (satPlace_[static_cast<size_t>(sat)] == 255) {
            satPlace_[static_cast<size_t>(sat)] = static_cast<uint8_t>(satsWritten_.size());
            satsWritten_.push_back(sat);
            counts_.emplace_back(static_cast<size_t>(columnsPerSat_), 0);
            // the channel of the ephemeris that lets the satellite in (the slot's own where none)
            if (gnss::SatSystemOf(system) == gnss::SatSystem::Glonass)
                glonassChannel_[static_cast<size_t>(sat)] = static_cast<int8_t>(Epoch->GlonassChannel(Epoch->Slot(i)));
            SystemsWritten = static_cast<uint16_t>(SystemsWritten | (1u << system));
            ExportedSats.set(static_cast<size_t>(sat));
        }
        epochSlots_.push_back(i);
    }
    return epochSlots_;
}

gnss::models::GpsCalendarTime TQVX_RinexObservations::EpochLineTime() const {
    const double tag = Settings.ReceiverTimeTags && std::isfinite(Epoch->TimeTag) ? Epoch->TimeTag : 0;
    const double ticks = tag * gnss::models::kTicksPerSecond;
    const double whole = std::floor(ticks);
    gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(Epoch->GPSTime + static_cast<gnss::models::GpsTime>(whole));
    c.seconds += (ticks - whole) / gnss::models::kTicksPerSecond;  // below 0.1 ms: the seconds stay under 60
    return c;
}

bool TQVX_RinexObservations::AppendObsField(std::string& line, int slot, int item, bool excluded) {
    ObsValue o;
    if (!excluded && item > 0) Epoch->GetObs(slot, item, o);
    // the range the receiver measured at its own time tag (an epoch copied
    // without its tag keeps the moved ranges, true at its moved time)
    if (Settings.ReceiverTimeTags && Epoch->TimeTag != 0 && item >= 1 && item <= 18 && gnss::models::ItemKind(item) != 3 &&
        o.Value != 0 && std::isfinite(o.Value))
        if (const double shift = Epoch->RangeShift(Epoch->Slot(slot).Sat); shift != 0) {
            const double lambda = gnss::models::ItemKind(item) == 2 ? Epoch->ItemWavelength(slot, item) : 1.0;
            if (lambda > 0) o.Value -= shift / lambda;
        }
    if (item >= 1 && item <= 18 && gnss::models::ItemKind(item) == 2 && o.Value != 0 && std::isfinite(o.Value))
        o.Value = phases_.AddOffsets(*Epoch, slot, item, o.Value);
    return gnss::files::AppendObsField(line, o.Value, o.LossOfLock, o.Strength);
}

void TQVX_RinexObservations::WriteFreeEvent(const TQVX_FreeEvent& e) {
    const int kind = e.Kind;
    if (!Settings.KnownFreeEvents && ((kind >= 1 && kind <= 7) || kind == 10 || kind == 11 || kind == 14)) return;
    if (e.Time < savedFirstTime_) return;
    if (kind != 12 && kind != 13) {
        ++freeEventCounter_;
        WriteLine(FormatEventLine(e.Time, 5, 1, 0));
        WriteLine(gnss::files::FreeEventComment(freeEventCounter_, e.EventName, e.Param));
        return;
    }
    const auto parts = SplitString(e.Param, ",");
    double a = 0, b = 0;
    if (parts.size() < 2 || !TextToFloat(text::Trim(parts[0]), '.', a) || !TextToFloat(text::Trim(parts[1]), '.', b)) {
        Log(FormatText("Bad external event %s=%s", e.EventName, e.Param));
        return;
    }
    const gnss::models::GpsTime second = e.Time + std::llround((b - a) * gnss::models::kTicksPerSecond);
    WriteLine(FormatEventLine(e.Time, 5, 2, a));
    auto stamp = [](gnss::models::GpsTime t, double fraction) {
        const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
        return gnss::files::EventStamp{c.year, c.month,  c.day,
                                       c.hour, c.minute, std::floor(c.seconds) + (fraction - std::trunc(fraction))};
    };
    for (const auto& l : gnss::files::ExternalEventComments(kind == 12 ? "XA" : "XB", stamp(e.Time, a), stamp(second, b)))
        WriteLine(l);
}

void TQVX_RinexObservations::WriteOccupation(TQVX_Occupation& o) {
    if (o.Current.BegTime < savedFirstTime_) o.Current.BegTime = savedFirstTime_;
    const std::string block = o.RinexHeaderBlock();
    const size_t end = block.find("\r\n");
    if (end == std::string::npos) return;
    int lines = 0;
    for (size_t i = end; i != std::string::npos; i = block.find("\r\n", i + 2)) ++lines;
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(o.Current.BegTime);
    WriteLine(FormatEventLine(o.Current.BegTime, o.Current.Static ? 3 : 2, lines, c.seconds));
    for (size_t i = end; i != std::string::npos;) {
        const size_t next = block.find("\r\n", i + 2);
        WriteLine(block.substr(i + 2, next == std::string::npos ? std::string::npos : next - i - 2));
        i = next;
    }
}

void TQVX_RinexObservations::WriteNavAndMeteo() {
    auto collect = [this](TQVX_RinexFiles& w) {
        CreatedFiles.insert(CreatedFiles.end(), w.CreatedFiles.begin(), w.CreatedFiles.end());
        w.CreatedFiles.clear();
    };
    const std::pair<int, int> order[] = {{2, 0}, {1, 0}, {3, 0}, {7, 0}, {8, 0}, {5, 0}, {4, 0}};
    for (const auto& [system, unused] : order) {
        (void)unused;
        auto nav = CreateNavigationWriter(*this, system);
        try {
            nav->WriteNavFile();
            nav->Close();
        } catch (...) {
            collect(*nav);
            throw;
        }
        collect(*nav);
    }
    TQVX_RinexMeteo meteo(*this);
    try {
        meteo.WriteMeteoFile();
        meteo.Close();
    } catch (const std::exception& e) {
        collect(meteo);
        throw ExceptionQVX(FormatText("Meteo file: %s", e.what()));
    }
    collect(meteo);
}

void TQVX_RinexObservations::WriteBody(const std::string& bodyFile) {
    OpenScratchFile(bodyFile);  // the temporary folder goes as a whole
    const bool window = (TimeWindow.Flags & (twStartChanged | twFinalChanged | twIntervalChanged)) != 0;
    gnss::models::GpsTime step = 0;
    if (window) {
        Facts.FirstTime = Facts.LastTime = 0;
        step = std::llround(TimeWindow.Interval * 1000) * 10;
    }
    interval_ = 1000000.0;
    gnss::models::GpsTime previous = 0;
    bool anyWritten = false;

    // OpenSources
    epoch_ = std::make_unique<TQVX_Epoch>(Database, ParamDatabase, true);
    TQVX_Epoch* epoch = epoch_.get();
    epoch->Init();
    epoch->PhaseTables = phaseTables_;
    epoch->SetRecordset(Database->OpenRecordset(epoch->BuildSelectSql(RecID)), true);
    Epoch = epoch;
    auto* store = dynamic_cast<TQVX_EphemArray*>(epoch->Ephemerides());
    if (store) store->Load(savedFirstTime_, Facts.LastTime);
    if (epoch->IonoStore()) epoch->IonoStore()->LoadAround(savedFirstTime_, Facts.LastTime);
    std::unique_ptr<TQVX_FreeEvent> events;
    bool eventPending = false;
    if (Settings.FreeEvents) {
        events = std::make_unique<TQVX_FreeEvent>(Database, ParamDatabase);
        events->SetRecordset(
            Database->OpenRecordsetBound("SELECT * FROM FreeEvents WHERE FileID = ? ORDER BY GpsTime", {Facts.FileID}), true);
        eventPending = !events->Read();
    }
    auto occupations = std::make_unique<TQVX_Occupation>(Database, ParamDatabase);
    occupations->SetRecordset(
        Database->OpenRecordsetBound("SELECT * FROM Occupations WHERE FileID = ? ORDER BY BegTime", {Facts.FileID}), true);
    bool occupationPending = !occupations->Read();
    Name = "Writing " + Name;
    StartProgress(std::max(Facts.EpochCount, 1));
    int done = 0;

    phases_ = TQVX_MeasuredPhases(Database);
    while (!epoch->Read()) {
        const gnss::models::GpsTime t = epoch->GPSTime;
        // the GLONASS phases back in cycles by the channels they were stored with
        phases_.Begin(*epoch);
        if (window) {
            if (t < TimeWindow.Start) {
                Progress(++done);
                continue;
            }
            if (t > TimeWindow.Final) break;
        }
        while (eventPending && events->Time < t) {
            WriteFreeEvent(*events);
            eventPending = !events->Read();
        }
        while (!Settings.NoOccupations && occupationPending && occupations->Current.BegTime < t) {
            WriteOccupation(*occupations);
            occupationPending = !occupations->Read();
        }
        if (window && (TimeWindow.Flags & twIntervalChanged) && step > 0 && t % step != 0) continue;
        if (window) {
            if (Facts.FirstTime == 0) Facts.FirstTime = t;
            Facts.LastTime = t;
        }
        interval_ = std::min(interval_, static_cast<double>(t - previous) / gnss::models::kTicksPerSecond);
        previous = t;
        if (!anyWritten) firstWritten_ = t;
        lastWritten_ = t;
        anyWritten = true;
        ++epochsWritten_;
        WriteEpochLine();
        WriteObsLines();
        Progress(++done);
    }
    ReportProgress(100);
    Close();
    WriteNavAndMeteo();
    Epoch = nullptr;
    epoch_.reset();
    if (!anyWritten) firstWritten_ = lastWritten_ = 0;
}

void TQVX_RinexObservations::WriteObsFile() {
    UseDotDecimalSeparator();
    struct Restore {
        TQVX_RinexObservations* w;
        ~Restore() { w->RestoreDecimalSeparator(); }
    } restore{this};

    LoadRecordset();
    fileChannels_ = Database ? LoadGlonassChannels(*Database, Facts.FileID) : std::map<gnss::models::SatNumber, int>{};
    phaseTables_.SelectForFirmware(Facts.FirmwareNumber);
    Name = fs::path(basePath_).stem().string();
    savedFirstTime_ = Facts.FirstTime;
    gnss::models::SatSet usable = Facts.SatsPresent & ~Settings.ExcludedSats;
    for (int system = 1; system <= 8; ++system) {
        if (!(Settings.Systems & (1u << system))) continue;
        bool any = false;
        for (int sat = 1; sat < 256 && !any; ++sat)
            any = usable.test(static_cast<size_t>(sat)) &&
                  gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)) == system;
        if (!any) Settings.Systems = static_cast<uint16_t>(Settings.Systems & ~(1u << system));
    }
    satsWritten_.clear();
    satPlace_.fill(255);
    glonassChannel_.fill(-128);
    counts_.clear();
    SystemsWritten = 0;
    ExportedSats.reset();
    epochsWritten_ = 0;
    freeEventCounter_ = 0;
    PrepareObsTypes();

    const std::string temp = CreateTempDir();
    HoldOutputFiles();
    try {
        OpenScratchFile(temp + "obsheader.tmp");
        WriteVersionLine();
        WriteProgramLine();
        WriteLine(gnss::files::ObserverLine(Facts.Observer, Facts.Agency));
        WriteMarkerLines();
        WriteLine(gnss::files::ReceiverLine(Facts.ReceiverNumber, Facts.ReceiverType, Facts.FirmwareVersion));
        WriteLine(gnss::files::PositionLine(Facts.X, Facts.Y, Facts.Z));
        WriteAntennaLines();
        WriteWavelengthFactors();
        WriteObsTypes();
        Close();

        WriteBody(temp + "obsbody.tmp");

        Facts.FirstTime = firstWritten_;
        Facts.LastTime = lastWritten_;
        outputFile_ = BuildFileName();
        CreateOutputFile(outputFile_);
        Name = "Compiling " + fs::path(basePath_).stem().string();
        AppendFile(temp + "obsheader.tmp");
        WriteInterval();
        WriteTimeLine(Facts.FirstTime, false);
        WriteTimeLine(Facts.LastTime, true);
        WriteLeapSeconds();
        WritePhaseShiftLines();
        WriteGlonassLines();
        WriteSatelliteCounts();
        WriteEndOfHeader();
        AppendFile(temp + "obsbody.tmp");
        Close();
        CommitOutputFiles();
    } catch (...) {
        // nothing of a failed or cancelled run stays behind: the files it
        // would have replaced stay as they were
        try {
            if (IsOpen()) Close();
        } catch (...) {
        }
        DiscardOutputFiles();
        CreatedFiles.clear();
        outputFile_.clear();
        epoch_.reset();
        Epoch = nullptr;
        DeleteDirTree(temp, true);
        throw;
    }
    DeleteDirTree(temp, true);
}

}  // namespace qvx
