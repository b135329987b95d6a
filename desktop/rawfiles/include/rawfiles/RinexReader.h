// RINEX 2.00 to 3.05 files into the open project: observation files become a
// file header row, epochs with observation slots (each with its stand-alone
// position), occupations and free events; navigation and meteo files go to
// the navigation reader. Compressed input (.Z, .gz, .zip, .bz2) and compact
// RINEX are unpacked in a private temporary folder by outside programs.
// The header and the epoch records (observations, events, header changes)
// are read by the one RINEX observation reader (gnss/files RinexObs), which
// hands each header line and event line over as values: this reader only
// maps them into the project's tables, reading no RINEX text itself; the
// epoch records are parsed on a thread of their own, from lines another
// thread reads ahead, which also maps them into slots up to the file's first
// event (the worker maps those with GLONASS satellites, whose phases take
// their channel from the navigation); a worker thread positions them, while
// the calling thread, which owns the databases, writes them and the events
// in file order.
//
// Method: each file told by its first 64 KiB, which must begin with its
// version line (RINEX or compact RINEX); versions 3.05 and
// 4.xx read by the rules of 3.04. Each epoch's stand-alone position from the
// project's broadcast ephemerides (desktop/gnss EpochPosition).
//
// Limits: an epoch's position needs the broadcast ephemerides of its time
// in the project and four satellites with an ephemeris, a code and 5 degrees
// of elevation (five for a checked one); see docs/limits.md.
//
// Accuracy: every value as the file holds it (convbin's epochs, in its
// order, with its GPS C/A codes to 1 mm); stand-alone positions within 5 m
// horizontally of rnx2rtkp -p 0 at every epoch both solve (RinexReaderTest).
#pragma once

#include "core/FileIO.h"
#include "gnss/Epoch.h"
#include "gnss/FileHeader.h"
#include "gnss/files/RinexObsItems.h"
#include "project/CameraEvents.h"
#include "project/Occupation.h"
#include "rawfiles/EpochAlignment.h"
#include "rawfiles/PhaseOffsets.h"
#include "utils/UnpackBudget.h"

#include <array>
#include <exception>
#include <cstdint>
#include <map>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace gnss::files {
enum class RinexHeaderKind : uint8_t;
struct RinexHeaderItem;
class RinexObsReader;
struct RinexObsHeader;
struct RinexObsEpoch;
struct RinexSatRecord;
}  // namespace gnss::files

namespace qvx {

namespace rinex {
class EpochHandOff;
class LinesAhead;
class FileTransaction;
struct ParsedRecord;
}  // namespace rinex

// While set, "ANTENNA: DELTA H/E/N" reads as zeros (station downloads).
extern bool IgnoreAntennaOffsets;

// Which slot item a RINEX code fills (gnss/files), under the names the import uses.
using gnss::files::kRinexVersionCodes;
using gnss::files::OriginalFileVersionOf;
using gnss::files::Rinex2Item;
using gnss::files::Rinex3Item;
using gnss::files::Rinex3ReadSignal;
using gnss::files::Rinex3Signal;

// What an import made of a file, for the import's account of it.
// What a RINEX (or packed SP3) file read as.
enum class RinexContent : uint8_t { None, Observation, Navigation, Meteo, PreciseOrbits };

struct RinexImportAccount {
    RinexContent Kind = RinexContent::None;
    // navigation: the records written, and the ionosphere their file gives
    int NavigationRecords = 0;
    std::string Ionosphere;
    // observation: the epochs written and those with a position, the
    // ionosphere the positions used ("the broadcast model", "the
    // ionosphere-free code", "none") and why epochs lack a position
    int Epochs = 0, Positioned = 0;
    std::string PositionIonosphere;
    std::string WhyNoPositions;
    // what was odd in the file and left out (satellites that copy others)
    std::vector<std::string> Notes;
};

class TQVX_RinexReader : public TQVX_TextFileReader {
public:
    explicit TQVX_RinexReader(const std::string& fileName = {}, TXNV_Database* database = nullptr,
                              TXNV_Database* paramDatabase = nullptr);
    ~TQVX_RinexReader() override;

    void Init() override;
    void Open(const std::string& fileName) override;
    // Raises UI texts 185, 187, 146, 147 or "Unsupportable rinex version %s";
    // bad epochs are logged and skipped.
    void Import() override;
    bool HasOccupations() const { return occupations_; }
    // The GLONASS frequency channel the header's "GLONASS SLOT / FRQ #" gives
    // a satellite, -128 none.
    int HeaderGlonassChannel(int sat) const { return sat > 0 && sat < 256 ? glonassChannels_[static_cast<size_t>(sat)] : -128; }
    // Lines of the thread that reads the epochs reach the sink in file order
    // from the thread that writes them.
    void Log(std::string_view text) override;
    // While the epochs are read, of the lines the reader has taken.
    bool Eof() const override;

    // Settings of the driver.
    bool ComputePositions = true;
    bool Alignment = true;
    std::string HeaderFileName;
    // The job's unpacking budget a packed file is unpacked within (besides
    // the bounds of any file from outside); none: those bounds alone.
    unpack::Budget* UnpackBudget = nullptr;
    // Each observation epoch as read (codes and phases in metres, before the
    // stored form's phase normalisation), in file order, on the thread that
    // reads the epochs.
    std::function<void(TQVX_CustomEpoch& epoch)> EpochObserver;
    // Cleared: the epochs go to the observer only; the file's header row is
    // written, no epoch is.
    bool StoreEpochs = true;

    int32_t FileID() const { return fileId_; }
    // What the last Import made of its file.
    const RinexImportAccount& Account() const { return account_; }
    RinexImportAccount& Account() { return account_; }
    int EpochsRead() const { return epochsRead_; }
    int EpochsWritten() const { return epochsWritten_; }
    int VersionCode() const { return versionCode_; }
    // The epoch object of the last observation import (positions, state).
    TQVX_Epoch* Epoch() const { return epoch_.get(); }
    TQVX_FileHeader* Header() const { return header_.get(); }

private:
    friend void ReadHatanaka(TQVX_RinexReader& reader, const std::string& fileName);
    friend void ReadCompressedFile(TQVX_RinexReader& reader, const std::string& fileName);
    int DetectFileType();
    void ImportObservations();
    // The steps of ImportObservations: the reading's state made anew; the
    // systems that position a file of neither GPS nor GLONASS; the epoch
    // reader on the lines after the header; the header row and the
    // occupation it opens; the mapping of records; the epochs written as the
    // worker hands them on (the number the project refused); what the parsing
    // thread mapped joined to the worker's; the phase channels given; the
    // notes of the reading; a file that leaves no epoch refused; the header
    // row completed; the camera events written.
    void StartReading();
    void PositionByObservedSystems();
    void OpenEpochReader();
    void WriteHeaderRow();
    void StartEpochMapping();
    int64_t WriteEpochs();
    int64_t WriteHandedEpochs(rinex::EpochHandOff& handOff);
    void JoinMappedAhead();
    void SaveGivenPhaseChannels();
    void LogReadingNotes();
    void RefuseEmptyFile(rinex::FileTransaction& transaction, int64_t refused);
    void CompleteHeaderRow();
    void WriteEvents();
    // The header's lines from the file (lines null), or a header event's
    // lines numbered from firstLine.
    void ReadObsHeader(const std::vector<std::string>* lines, int firstLine);
    // A header time in GPS time (a GLONASS one moved by the leap seconds);
    // raises UI text 147 or 21 where it did not read.
    gnss::models::GpsTime HeaderTime(const gnss::files::RinexHeaderItem& item);
    void TakeTagTimeSystem(const gnss::files::RinexObsHeader& header);
    // The items of a whole list of observation types.
    void ParseObsTypes2(const std::vector<std::string>& codes);
    void ParseObsTypes3(int system, const std::vector<std::string>& codes);
    void Rebuild3Items();
    void ApplyFirstEpoch(gnss::models::GpsTime t);
    // ApplyFirstEpoch on the writer's thread; false, with the failure kept
    // for the caller, when the project cannot give its navigation.
    bool LoadFirstNavigation(gnss::models::GpsTime t);
    // What mapping records into slots adds up to, and where it maps them: the
    // worker's own (into the positioned epoch) and the parsing thread's (into
    // an epoch of its own, whose slots the worker then takes).
    struct Skipped {
        int64_t satelliteEpochs = 0;
        int first = 0, last = 0;  // numbers within the system
    };
    struct Mapping {
        TQVX_CustomEpoch* epoch = nullptr;
        gnss::models::ObsSet epochItems = 0;  // of the record being mapped
        // the epoch line's seconds beyond the 0.1 ms of GPSTime, in ticks (within ±0.5)
        double tagRemainder = 0;
        gnss::models::SatSet sats;
        std::array<gnss::models::ObsSet, 9> systemItems{};
        std::array<Skipped, 9> skipped{};               // index 0: systems the reader does not know
        std::map<std::pair<int, int>, int64_t> copies;  // (copy, original) satellites: epochs
        std::vector<std::string>* lines = nullptr;      // the log lines, where not the reader's log
        bool onWorker = true;
        bool timeRead = false;  // the record's time read: the first such loads the navigation
    };
    // One parsed record into the mapping's epoch; false when it gives none to write.
    bool ReadEpoch(const rinex::ParsedRecord& parsed, Mapping& m);
    // A record the parsing thread mapped into the epoch, as ReadEpoch would have.
    bool TakeMapped(rinex::ParsedRecord& parsed);
    // On the parsing thread: maps a record ahead of the worker where nothing
    // of the worker's is needed (no event since, no GLONASS satellite, whose
    // phases take their channel from the navigation).
    void MapAhead(rinex::ParsedRecord& parsed);
    void MapLog(Mapping& m, std::string_view text);
    // An event record (flags 2 to 5), on the thread that owns the databases.
    void ReadEvent(const gnss::files::RinexObsEpoch& record);
    void ReadOccupationEvent(const gnss::files::RinexObsEpoch& record);
    void ReadExternalEvent(const gnss::files::RinexObsEpoch& record);
    void WriteCameraEvent(const std::string& name, double secondsOfDay, gnss::models::GpsTime t);
    // A RINEX 2 satellite of the epoch line (0: one the project cannot keep).
    gnss::models::SatNumber Satellite2(Mapping& m, const std::string& id);
    void FillSlot2(Mapping& m, int slot, const gnss::files::RinexSatRecord& record);
    // One satellite of a RINEX 3 epoch.
    void FillSlot3(Mapping& m, const gnss::files::RinexSatRecord& record);
    int64_t LinePosition() const;
    int64_t LineNumber() const;
    void StoreObs(Mapping& m, int slot, int item, const ObsValue& value);
    void FinishSlot(Mapping& m, int slot);
    // Counts the epoch's position (or why it has none) for the account.
    void CountPosition();
    void FinishAccount();
    // A satellite the project cannot keep: counted for the file's log.
    static void CountSkipped(Mapping& m, int system, int number);
    void LogSkipped();
    // A slot's ranges (codes and phases, nonzero), sorted: two slots with the
    // same are copies of one another.
    struct SlotRanges {
        std::array<double, 12> values{};
        size_t count = 0;
        bool operator==(const SlotRanges&) const = default;
    };
    static SlotRanges RangesOf(const ObsSlotRecord& slot);
    // The earlier kept slot of the epoch whose ranges the slot repeats
    // exactly, or -1; ranges holds every slot's, built once an epoch.
    static int CopiedSlot(const std::vector<SlotRanges>& ranges, int slot, const std::vector<uint8_t>& kept);
    // The satellites left out of epochs as copies or as unmoved onto the grid.
    void LogCopies();
    // Reads and positions the epochs for the writing thread.
    void ProduceEpochs(rinex::EpochHandOff& handOff);
    // A step that uses the databases, run by the thread that owns them.
    void OnWriterThread(const std::function<void()>& step);
    const std::string& NextLine();

    int kind_ = 0;
    int versionCode_ = 0;
    std::vector<int> codes2_;
    std::map<std::pair<int, int>, std::string> HeaderSignals() const;
    std::array<std::vector<Rinex3Signal>, 9> codes3_;
    std::array<std::vector<std::string>, 9> codeTexts3_;
    TQVX_EpochGrid grid_;         // where the epochs go: the import's time rule
    int64_t repeatedEpochs_ = 0;  // epochs at the time tag of one before them, left out
    std::string dosEnd_;          // the text ended at a DOS end-of-file mark with lines after it: what is said of them
    RinexImportAccount account_;
    // the position tally: epochs by ionosphere mode of their solution,
    // failures by kind, the satellites failed epochs saw without ephemeris
    std::array<int64_t, 5> positionedByIono_{};
    std::array<int64_t, 4> failures_{};
    gnss::models::SatSet withoutEphemeris_;
    int fewestUsable_ = 255;
    bool noNavigationLogged_ = false;
    std::array<std::array<int, 43>, 9> items2_{};  // working RINEX 2 table by system and code
    gnss::models::ObsSet headerItems_ = 0;
    Mapping map_;                               // the worker's, and the file's account once the epochs are read
    Mapping mapAhead_;                          // the parsing thread's
    std::unique_ptr<TQVX_CustomEpoch> mapped_;  // the parsing thread's epoch
    bool mapAheadOn_ = false;                   // the parsing thread's: no event met yet
    gnss::models::GpsTime tagOffset_ = 0;       // ticks taken off every tag: the file's time system to GPS time
    int leapSeconds_ = -1;
    // the frequency channel the header gives each GLONASS satellite (-128 none),
    // for the wavelengths where no ephemeris gives it; the record's count and
    // the slots its lines listed
    std::array<int8_t, 256> glonassChannels_{};
    std::exception_ptr navigationFailure_;  // of the first epoch's navigation load, for the caller
    // the header's lines as the one RINEX observation reader reads them,
    // and a list of observation types its next lines go on with; the
    // worker's, for the header events, once the epochs are read
    std::unique_ptr<gnss::files::RinexObsReader> headerLines_;
    // the epochs' reader, handed the header as read, on the thread that
    // parses records ahead of the worker
    std::unique_ptr<gnss::files::RinexObsReader> obs_;
    // the first line of the record being read, for the log
    std::string epochLine_;
    bool recordStart_ = false;
    bool pendingTypes_ = false;
    gnss::files::RinexHeaderKind pendingKind_{};
    gnss::models::GpsTime firstObs_ = 0, lastObs_ = 0;
    double interval_ = 1.0;
    gnss::models::GpsTime lastWritten_ = 0;
    std::unordered_set<gnss::models::GpsTime> tags_;  // the time tags of the epochs kept, as the file gives them
    bool anyWritten_ = false;
    int epochsRead_ = 0, epochsWritten_ = 0;
    bool firstEpoch_ = false, occupations_ = false;
    int32_t fileId_ = 0;
    std::string line_;
    std::unique_ptr<TQVX_FileHeader> header_;
    std::unique_ptr<TQVX_Epoch> epoch_;         // read and positioned
    std::unique_ptr<TQVX_CustomEpoch> writer_;  // written
    rinex::EpochHandOff* handOff_ = nullptr;
    rinex::LinesAhead* ahead_ = nullptr;  // while the epochs are read
    std::vector<std::string> workerLines_;
    TQVX_PhaseOffsetRecorder phaseOffsets_;
    std::unique_ptr<TQVX_Occupation> occupation_;
    std::unique_ptr<TQVX_FreeEvent> freeEvent_;
    std::unique_ptr<TQVX_EventsHeader> eventsHeader_;
    std::unique_ptr<TQVX_Event> cameraEvent_;
    std::unique_ptr<TXNV_Recordset> eventsRows_;
    int cameraEvents_ = 0;
};

// Compact RINEX restored in this process (gnss::files::RestoreCompactRinex),
// within the same bounds and budget, a damaged file refused "x.crx:
// refused: damaged compact RINEX: line 12: ..."; files packed with gzip, compress, bzip2 or
// zip (told by their first bytes, whatever their names) unpacked in this
// process within the bounds of any file from outside and the reader's
// unpacking budget, an unsafe archive refused "x.zip: refused: entry ../a
// escapes the folder" (the content may again be compact RINEX or SP3).
// Each runs in its own temporary folder, removed afterwards in every case.
void ReadHatanaka(TQVX_RinexReader& reader, const std::string& fileName);
// The one file a gzip, compress, bzip2 or zip packed file holds, unpacked
// into folder (a private temporary one the caller removes), what it writes
// counted against held's budget when one is given.
std::filesystem::path UnpackFile(const std::string& fileName, const std::filesystem::path& folder, unpack::Held* held = nullptr);
void ReadCompressedFile(TQVX_RinexReader& reader, const std::string& fileName);
// A RINEX, compact RINEX or SP3 file, plain or packed, read as its content
// says (the reader's Account tells what it was).
void ImportRinexFile(TQVX_RinexReader& reader, const std::string& fileName);

}  // namespace qvx
