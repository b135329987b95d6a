// RINEX 2, 3 and 4 navigation files (kinds "N", "G", "H" and "L", any system
// letters; RINEX 4's "> EPH" message records of the legacy messages, its ION
// records as the header's coefficients), read by gnss/files' RinexNavReader,
// mapped into the project's broadcast ephemerides with one ionosphere record
// from the broadcast coefficients; and meteo files (kind "M"), read by
// gnss/files' RinexMetReader, into the meteo header and data of a file. A
// bad record costs that record.
//
// Accuracy: the broadcast values as the file holds them (19-column numbers
// read to their last digit).
#pragma once

#include "core/FileIO.h"
#include "gnss/Ephemeris.h"
#include "gnss/BroadcastIono.h"
#include "gnss/Meteo.h"
#include "gnss/files/RinexNav.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// What the header of a navigation file says.
struct RinexNavHeader {
    int VersionCode = 0;   // 1..9 (3.05 and 4.xx read as 9)
    double Version = 0;    // as written
    char Kind = 0;         // 'N', 'G', 'H', 'L' (upper case)
    int PresetSystem = 1;  // the system of a record whose satellite is a bare number
    int LeapSeconds = 0;
    bool LeapSet = false;
    gnss::models::GpsTime ReferenceDate = 0;  // of the GLONASS time correction
    bool ReferenceSet = false;
    double GlonassCorrection = 0;
    gnss::files::NavIonosphere Iono;
    std::vector<std::string> Notes;  // header lines not used, for the log
};

// The import's code of a RINEX version line's version (gnss/files'
// RinexVersionCode); raises "Unsupportable rinex version %s" for another.
int RinexVersionCodeOf(std::string_view versionLine);

// Reads the header through the reader up to its end. Raises
// "Unsupportable rinex version %s" without a readable version line.
RinexNavHeader ReadRinexNavHeader(gnss::files::RinexNavReader& reader);

class TQVX_RinexNavReader : public TQVX_TextFileReader {
public:
    explicit TQVX_RinexNavReader(const std::string& fileName = {}, TXNV_Database* database = nullptr);
    ~TQVX_RinexNavReader() override;

    // Reads the whole open file. Raises "Unsupportable rinex version %s"
    // for a version outside 2.00 to 4.xx; records written before an error stay.
    void Import() override;
    void ImportNavigation();
    // Raises UI text 146 "Invalid ObsTypes record" for bad type lines.
    void ImportMeteo();

    // The file the meteo rows belong to.
    int32_t FileID = 0;
    TQVX_Meteo* Meteo() const { return meteo_.get(); }
    int VersionCode() const { return versionCode_; }
    int RecordsWritten() const { return written_; }
    int LeapSeconds() const { return leapSeconds_; }
    // The ionosphere of the file (header lines and RINEX 4 ION records).
    const gnss::files::NavIonosphere& Ionosphere() const { return ionosphere_; }
    // Whether the file's coefficients became the project's ionosphere record.
    bool IonosphereWritten() const { return ionoWritten_; }
    // RINEX 4 message records passed over (messages other than the legacy ones).
    int RecordsPassedOver() const { return passedOver_; }

private:
    void ReadHeader();
    // Whether the first line tells a meteo file (the file is rewound).
    bool IsMeteo();
    // The record whose first line the reader has read, as its ephemeris
    // (gnss/files' ReadNavEphemeris); false when the project does not keep
    // it, raising on a record that does not read.
    bool ReadNavRecord(gnss::models::EphemData& e);
    [[noreturn]] void Refuse() const;

    int versionCode_ = 0;
    int leapSeconds_ = 0;
    double glonassCorrection_ = 0;
    gnss::files::NavIonosphere ionosphere_;
    bool ionoWritten_ = false;
    gnss::models::GpsTime firstWritten_ = 0;
    int written_ = 0;
    int records_ = 0;  // records read whole, kept or not
    int passedOver_ = 0;
    std::string line_;
    gnss::files::RinexNavReader* reader_ = nullptr;  // while a file is read
    gnss::files::NavRecord head_;
    std::unique_ptr<TQVX_Meteo> meteo_;
};

}  // namespace qvx
