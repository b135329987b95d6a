// RINEX 2, 3 and 4 navigation files (kinds "N", "G", "H" and "L", any system
// letters; RINEX 4's "> EPH" message records of the legacy messages, its ION
// records as the header's coefficients, STO and EOP records passed over)
// read into the project's broadcast ephemerides with one ionosphere record
// from the broadcast coefficients, and meteo files (kind "M") into the meteo
// header and data of a file. A bad record costs that record.
//
// Accuracy: the broadcast values as the file holds them (19-column numbers
// read to their last digit).
#pragma once

#include "core/FileIO.h"
#include "gnss/Ephemeris.h"
#include "gnss/Ionosphere.h"
#include "gnss/Meteo.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvx {

// The broadcast ionosphere a navigation file gives, by its source: the
// Klobuchar coefficients of GPS, QZSS, BeiDou and NavIC (alpha 0-3, beta
// 0-3) and Galileo's NeQuick effective-ionisation coefficients (ai0-ai2).
struct RinexKlobuchar {
    std::array<double, 4> alpha{}, beta{};
    bool haveAlpha = false, haveBeta = false;
    bool Complete() const { return haveAlpha && haveBeta; }
};

struct RinexIonosphere {
    RinexKlobuchar gps, qzss, beidou, navic;
    std::optional<std::array<double, 3>> galileo;
    // The set the project keeps (its one Klobuchar record): GPS, else QZSS,
    // else BeiDou, else NavIC, each only when whole; none without.
    const RinexKlobuchar* Chosen() const;
    // What the positions can use, for the import log: "GPS broadcast
    // (Klobuchar)", "BeiDou broadcast (BDSA/BDSB in the Klobuchar model)",
    // or why there is none ("none: Galileo NeQuick coefficients only, not
    // modelled"; "none in the file").
    std::string Describe() const;
    // Takes the sets of another file where this one has none.
    void Merge(const RinexIonosphere& other);
};

// What the header of a navigation file says.
struct RinexNavHeader {
    int VersionCode = 0;       // 1..9 (3.05 and 4.xx read as 9)
    double Version = 0;        // as written
    char Kind = 0;             // 'N', 'G', 'H', 'L' (upper case)
    int PresetSystem = 1;      // the system of a record whose satellite is a bare number
    int LeapSeconds = 0;
    bool LeapSet = false;
    GpsTime ReferenceDate = 0;  // "CORR TO SYSTEM TIME"
    bool ReferenceSet = false;
    double GlonassCorrection = 0;
    RinexIonosphere Iono;
    std::vector<std::string> Notes;  // header lines not used, for the log
};

// Reads the header through next (false at the end of the data) up to "END
// OF HEADER". Raises "Unsupportable rinex version %s" without a readable
// version line.
RinexNavHeader ReadRinexNavHeader(const std::function<bool(std::string&)>& next);
// One "ION ALPHA", "ION BETA" (RINEX 2) or "IONOSPHERIC CORR" (RINEX 3, with
// or without the time mark and satellite of 3.04 on) line into the sets;
// false when the line gives nothing usable.
bool ParseIonosphereLine(const std::string& line, RinexIonosphere& iono);
// A RINEX 4 ION record: its "> ION" line and the lines that follow it;
// false when the record gives nothing usable.
bool ParseIonosphereRecord(const std::string& head, const std::vector<std::string>& body, RinexIonosphere& iono);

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
    const RinexIonosphere& Ionosphere() const { return ionosphere_; }
    // Whether the file's coefficients became the project's ionosphere record.
    bool IonosphereWritten() const { return ionoWritten_; }
    // RINEX 4 message records passed over (messages other than the legacy ones).
    int RecordsPassedOver() const { return passedOver_; }

private:
    void ReadHeader();
    // The kind letter of "RINEX VERSION / TYPE" (the file is rewound).
    char FileKind();
    bool ReadNavRecord(EphemData& e);
    // A RINEX 4 record line ("> EPH G01 LNAV"): true when an ephemeris of a
    // kind the reader keeps follows, which is then read.
    bool ReadMessageRecord(EphemData& e);
    void ReadGlonassNavRecord(EphemData& e, const std::string& rest);
    bool ReadKeplerNavRecord(EphemData& e, const std::string& rest);
    std::string NextRecordLine();
    // Lines up to the next record line ('>'), which stays for the next read.
    std::vector<std::string> LinesToNextRecord();
    bool NextLine(std::string& line);

    int versionCode_ = 0;
    int layout_ = 0;
    // RINEX 3.05 gives a GLONASS record a fourth orbit line (status, group
    // delay, URAI, health flags), which writers of 3.04's layout leave out.
    bool glonassFourthLine_ = false;
    int presetSystem_ = 1;
    int leapSeconds_ = 0;
    bool leapSet_ = false;
    GpsTime referenceDate_ = 0;
    bool referenceSet_ = false;
    double glonassCorrection_ = 0;
    RinexIonosphere ionosphere_;
    bool ionoWritten_ = false;
    GpsTime firstWritten_ = 0;
    int written_ = 0;
    int records_ = 0;  // records read whole, kept or not
    int passedOver_ = 0;
    std::string line_;
    std::optional<std::string> pending_;  // a line read ahead
    std::unique_ptr<TQVX_Meteo> meteo_;
};

}  // namespace qvx
