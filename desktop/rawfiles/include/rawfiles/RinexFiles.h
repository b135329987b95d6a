// The common ground of the RINEX writers: the export settings, the facts of
// the record set being written, header-line formatting (60 columns of
// content, 20 of label, right-trimmed, CR LF), file naming inside the chosen
// folder, and the observation-file flow shared by RINEX 2 and 3: one ordered
// join of epochs and slots read once, the body written through two private
// temporary files, the final file created only after the body. Every file
// of an export is written beside its name and put in place, synced, only
// once the whole export has succeeded: a crash or a kill at any moment
// leaves each file as it was or whole, never a part.
#pragma once

#include "core/FileIO.h"
#include "gnss/files/RinexWrite.h"
#include "gnss/Epoch.h"
#include "gnss/TimeScales.h"
#include "gnss/PhaseTables.h"
#include "gnss/SatelliteSlots.h"
#include "rawfiles/PhaseOffsets.h"
#include "utils/DurableReplace.h"

#include <array>
#include <bitset>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvx {

class TQVX_FreeEvent;
class TQVX_Occupation;
class TQVX_Recordset;

using ObsCodeSet = std::bitset<256>;  // RINEX observation codes 1..kRinexObsCodeCount

struct RRnxWriterSettings {
    uint16_t Systems = 0;  // bit i = system index i
    gnss::models::SatSet ExcludedSats;
    std::array<ObsCodeSet, 9> ExcludedCodes{};  // by system index 1..8
    uint8_t Version = 3;                        // version code 1..10
    bool FreeEvents = true;
    bool NoClockOffset = false;
    std::string ProgramName = "Morvex";
    std::string ProgramVersion;
    bool LeadingZeros = false;
    bool KnownFreeEvents = false;
    bool NoOccupations = false;
    bool CAPhaseDoppler = false;
    bool UseRinexNames = false;
    bool NavTimeWindow = false;
    bool KeepTrailingBlanks = false;
    // Epochs the import moved onto whole seconds are written at the
    // receiver's own time tag with the ranges it measured there.
    bool ReceiverTimeTags = true;
};

enum RnxTimeWindowFlags : uint32_t { twStartChanged = 0x100, twFinalChanged = 0x200, twIntervalChanged = 0x400 };

struct RRnxTimeWindow {
    gnss::models::GpsTime Start = 0, Final = 0;
    double Interval = 0;  // seconds
    uint32_t Flags = 0;
};

// What the writers copy from the record set and its file header.
struct RRnxFileFacts {
    std::string MarkerName, MarkerNumber, Observer, Agency;
    double Interval = 0;  // seconds
    int LeapSeconds = 0;
    int EpochCount = 0;
    gnss::models::ObsSet ItemsPresent = 0;
    gnss::models::SatSet SatsPresent;
    std::array<gnss::models::ObsSet, 9> SystemItems{};
    bool HasSystemItems = false;
    std::string ReceiverNumber, ReceiverType, FirmwareVersion;
    int32_t FirmwareNumber = 0;
    double X = 0, Y = 0, Z = 0;
    gnss::models::GpsTime FirstTime = 0, LastTime = 0;
    std::string AntennaNumber, AntennaType;
    double AntennaHeight = 0;
    bool AntennaSlant = false, AntennaToArp = false;
    double AntennaDeltaE = 0, AntennaDeltaN = 0;
    double AntennaHeightToArp = 0;  // reduced with the catalogue
    bool AntennaInCatalogue = false;
    int32_t FileID = 0;
    uint8_t OrigFileTyp = 0;  // the file's origin (6 an RTCM 3 file, 4 a stream stored as it came)
};

// The number written for a version code (2 for 2.00, 2.10 ... 3.05), the
// systems a version can hold, and whether it may hold an observation code.
double RinexVersionNumber(int versionCode);
uint16_t RinexVersionSystems(int versionCode);
bool RinexVersionAllows(int versionCode, int codeIndex);
// Whether an item set of a header holds an item 1..24 (signal-to-noise items have their own bits).
inline bool ItemInSet(int item, gnss::models::ObsSet set) { return item >= 1 && item <= 24 && ((set >> item) & 1u) != 0; }

// The firmware number a.b.c → a*10000 + b*100 + c of a version text; 0 when it is none.
int32_t FirmwareNumberOf(const std::string& versionText);

// The base path of an export: the folder (with a closing '/'), four
// characters of the record-set name (padded, with the attempt number when
// short), the day of year, the first free session letter and the two-digit
// year. Characters that would leave the folder become '_'. Empty when all
// 26 session letters are taken.
std::string RinexExportBasePath(const std::string& folder, const std::string& recordsetName, gnss::models::GpsTime firstTime);

class TQVX_RinexObservations;

class TQVX_RinexFiles : public TQVX_TextFileWriter {
public:
    TQVX_RinexFiles(TXNV_Database* database, TXNV_Database* paramDatabase);
    ~TQVX_RinexFiles() override;

    void SetBaseName(const std::string& path) { basePath_ = path; }
    const std::string& BaseName() const { return basePath_; }
    // Opens a file of the export: its contents go to a temporary beside it
    // that Close puts in place, or, once HoldOutputFiles was called (an
    // export of several files), that CommitOutputFiles puts in place with
    // the others (an open file is closed first).
    void CreateOutputFile(const std::string& name);
    // Opens a private working file, written in place.
    void OpenScratchFile(const std::string& name);
    void Close() override;
    // Puts every finished file of the export in place (raises when one
    // cannot be); DiscardOutputFiles drops them, the old files staying.
    void HoldOutputFiles();
    void CommitOutputFiles();
    void DiscardOutputFiles();
    void WriteLine(std::string_view text);

    virtual void WriteVersionLine();
    void WriteProgramLine();
    void WriteMarkerLines();
    void WriteLeapSeconds();
    void WriteEndOfHeader();
    virtual std::string BuildFileName() const;

    RRnxWriterSettings Settings;
    RRnxTimeWindow TimeWindow;
    RRnxFileFacts Facts;
    uint16_t SystemsWritten = 0;
    gnss::models::SatSet ExportedSats;  // the satellites that reached the observation file
    TQVX_Epoch* Epoch = nullptr;        // shared, not owned
    std::string FileTypeText, SystemText, Letter;
    // The letters of the long name's content ("MO", "GN", "MM").
    std::string ContentLetters = "MO";
    // The files this writer wrote (the names they take).
    std::vector<std::string> CreatedFiles;

protected:
    // Takes everything the navigation and meteo writers need.
    void CopyFrom(const TQVX_RinexFiles& writer);

    std::string basePath_;

private:
    std::unique_ptr<durable::Replacement> open_;  // the file being written
    // Files written whole and waiting for the export's end, shared with the
    // navigation and meteo writers that CopyFrom makes; none when each file
    // goes in place as it is closed.
    std::shared_ptr<std::vector<std::unique_ptr<durable::Replacement>>> finished_;
};

class TQVX_RinexObservations : public TQVX_RinexFiles {
public:
    TQVX_RinexObservations(TXNV_Database* database, TXNV_Database* paramDatabase);
    ~TQVX_RinexObservations() override;

    // Writes the observation file and its navigation and meteo files.
    // Raises UI text 303 "No satellites selected for output" (no file is
    // created); on any error or cancel the temporary folder and the files
    // of this run are removed.
    virtual void WriteObsFile();

    int32_t RecID = 0;
    // The RINEX epoch line of an event record.
    virtual std::string FormatEventLine(gnss::models::GpsTime t, int flag, int count, double fraction) const = 0;

    // What the run wrote (for the caller and the tests).
    int EpochsWritten() const { return epochsWritten_; }
    const std::string& OutputFile() const { return outputFile_; }

protected:
    virtual void PrepareObsTypes() = 0;
    virtual void WriteObsTypes() = 0;
    virtual void WriteWavelengthFactors() {}
    virtual void WriteSatelliteCounts() = 0;
    virtual void WriteEpochLine() = 0;
    virtual void WriteObsLines() = 0;
    virtual void CollectPhaseShifts() = 0;
    virtual void WriteNavAndMeteo();

    void LoadRecordset();
    void WriteInterval();
    void WriteTimeLine(gnss::models::GpsTime t, bool last);
    // "ANT # / TYPE", "ANTENNA: DELTA H/E/N" and the comments on the
    // antenna: not in the catalogue, a slant height or one to the marker.
    void WriteAntennaLines();
    void WritePhaseShiftLines();
    void WriteGlonassLines();
    void WriteFreeEvent(const TQVX_FreeEvent& event);
    // The shared steps of both versions' code lists and counts: the output
    // satellites of the systems in the settings, a system taken out, the
    // count lines of the written satellites, the phase codes they received.
    void SelectOutputSatellites();
    void DropSystem(int system);
    void WriteCountLines(bool leadingZeros);
    void CollectPhaseCodes();
    // The codes of a system's columns and the slot item of a code.
    virtual const std::vector<int>& ColumnCodes(int system) const = 0;
    virtual int ColumnItem(int system, int code) const = 0;
    void WriteOccupation(TQVX_Occupation& occupation);

    // Registers the satellites of the current epoch in the write set and
    // returns them in slot order (empty: no line for the epoch).
    std::vector<int> TakeEpochSatellites();
    // The calendar time written on the current epoch's line: the receiver's
    // time tag where the record set keeps it, else its GPS time.
    gnss::models::GpsCalendarTime EpochLineTime() const;
    // One 16-character observation field: "%14.3f" with the loss-of-lock and
    // strength digits, or blanks; true when a value was written.
    bool AppendObsField(std::string& line, int slot, int item, bool excluded);
    int SatPlace(int sat) const { return satPlace_[static_cast<size_t>(sat)]; }
    std::vector<int>& CountsOf(int sat) { return counts_[static_cast<size_t>(satPlace_[static_cast<size_t>(sat)])]; }

    gnss::models::SatSet outputSats_;
    std::vector<int> satsWritten_;              // in order of first appearance
    std::array<uint8_t, 256> satPlace_{};       // 255 = not yet written
    std::array<int8_t, 256> glonassChannel_{};  // frequency channel of each written GLONASS satellite; -128 unknown
    std::vector<std::vector<int>> counts_;      // per written satellite and column
    std::array<ObsCodeSet, 9> systemCodes_{};   // codes that entered a list
    // Satellites and phase code by system and band, for "SYS / PHASE SHIFT".
    std::array<std::array<gnss::models::SatSet, 7>, 9> phaseSats_{};
    std::array<std::array<std::string, 7>, 9> phaseCodes_{};
    TQVX_PhaseTables phaseTables_;
    std::vector<int> epochSlots_;  // slots of the epoch being written
    TQVX_MeasuredPhases phases_;   // the phases as measured: held channels, the whole cycles taken off added back
    std::map<gnss::models::SatNumber, int> fileChannels_;  // GLONASS channels the file's observations gave
    int columnsPerSat_ = 0;

private:
    void WriteBody(const std::string& bodyFile);

    double interval_ = 1000000.0;
    gnss::models::GpsTime firstWritten_ = 0, lastWritten_ = 0;
    gnss::models::GpsTime savedFirstTime_ = 0;
    int freeEventCounter_ = 0;
    int epochsWritten_ = 0;
    std::string outputFile_;
    std::unique_ptr<TQVX_Epoch> epoch_;
};

}  // namespace qvx
