// A receiver antenna as set up in the field: its catalogue type, serial,
// measured height and how it was measured, offsets, and the type's
// calibration (phase-centre offsets and variations for up to 20 frequencies,
// relative and absolute). Heights and offsets in metres (the catalogue keeps
// millimetres); PCV interpolated bilinearly in zenith angle and azimuth.
#pragma once

#include "utils/Progress.h"
#include "core/ProgramDatabase.h"
#include "core/FileIO.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

constexpr int kAntennaFrequencies = 20;

struct TAntennaCalibration {
    double north = 0, east = 0, up = 0;   // metres
    double azi1 = 0, azi2 = 0, dazi = 0;  // degrees
    int32_t nazi = 0;
    double zen1 = 0, zen2 = 0, dzen = 0;   // degrees
    int32_t nzen = 0;                      // 0: no calibration
    std::vector<double> noazi;             // nzen values, metres
    std::vector<std::vector<double>> pcv;  // nazi rows of nzen values, metres
};

struct AntennaOffsets {
    double North = 0, East = 0, Up = 0;
};

// The one rule for slant heights: the vertical distance from the mark to the
// measure point, plus the reference point's height above it (metres; 0 for
// a slant shorter than the radius).
double SlantToVertical(double slant, double radius, double measurePointHeight);

// Numbers in millimetres separated by commas, as table AntennaAPCV keeps
// them, into metres; false unless exactly `expected` numbers are read.
bool ParseCalibrationValues(std::string_view text, size_t expected, std::vector<double>& metres);

// The calibration kind of the program setting CalibrType of a parameter
// database (1 absolute when the setting is missing).
uint8_t ReadCalibrType(TXNV_Database* paramDatabase);

// The options window's antenna update: replaces the catalogue antennas the
// user did not define from an antenna database file.
void UpdateAntennaCatalogue(TXNV_Database& database, const std::string& fileName, const progress::Report& progress = {});

class TQVX_Antenna {
public:
    explicit TQVX_Antenna(TXNV_Database* database = nullptr);

    void Assign(const TQVX_Antenna* other);
    void Clear();
    // Loads the catalogue row whose ID or OldID is typeName and its
    // calibration rows; raises "Bad dimehsions" for a damaged PCV text.
    void LoadByID(std::string_view typeName);
    void Save();
    void SetAntennaType(std::string_view typeName);
    void SetHeightToARP(bool flag) { ToARP = flag; }
    void SetVisible(bool flag);

    double VerticalHeight() const;
    std::string VerticalHeightText() const;
    AntennaOffsets GetOffsets() const { return {DeltaN, DeltaE, VerticalHeight()}; }
    std::string HeightDescription() const;

    bool HasCalibration(int kind, int frequency) const;
    // Chooses the calibration of an observation item (1..24) of a system.
    bool SelectFrequency(int system, int item);
    AntennaOffsets SelectedOffsets() const;
    // Metres at an azimuth and elevation in radians, on the selected calibration.
    double InterpolatePcv(double azimuth, double elevation) const;

    double NorthL1() const { return Cal(0).north; }
    double EastL1() const { return Cal(0).east; }
    double UpL1() const { return Cal(0).up; }
    double NorthL2() const { return Cal(1).north; }
    double EastL2() const { return Cal(1).east; }
    double UpL2() const { return Cal(1).up; }
    void SetNorthL1(double v) { Cal(0).north = v; }
    void SetEastL1(double v) { Cal(0).east = v; }
    void SetUpL1(double v) { Cal(0).up = v; }
    void SetNorthL2(double v) { Cal(1).north = v; }
    void SetEastL2(double v) { Cal(1).east = v; }
    void SetUpL2(double v) { Cal(1).up = v; }
    double NoaziL1(int column) const;
    double NoaziL2(int column) const;

    // The fixed-column calibration text of this antenna (lines end CR LF).
    std::string CalibrationText() const;
    void WriteCalibrationText(TQVX_TextFileWriter& writer) const;

    TAntennaCalibration& Calibration(int kind, int frequency) { return calibration_.at(Index(kind, frequency)); }
    const TAntennaCalibration& Calibration(int kind, int frequency) const { return calibration_.at(Index(kind, frequency)); }

    int32_t AntennaID = 0;
    TXNV_Database* Database = nullptr;
    bool Visible = false;
    uint8_t SelectedKind = 0;
    uint8_t SelectedFrequency = 0;
    bool Slant = false;
    bool ToARP = false;
    double Height = 0;
    std::string SerialNumber;
    std::string ID;
    double DeltaH = 0, DeltaE = 0, DeltaN = 0;
    std::string Manufacturer, ShortName, Comment;
    double Radius = 0;              // metres
    double MeasurePointHeight = 0;  // metres
    bool UserDefined = false;
    bool TypeNotFound = true;
    uint8_t CalibrType = 1;  // the kind every lookup uses: 1 absolute, 0 relative

private:
    static size_t Index(int kind, int frequency);
    TAntennaCalibration& Cal(int f) { return calibration_.at(Index(CalibrType ? 1 : 0, f)); }
    const TAntennaCalibration& Cal(int f) const { return calibration_.at(Index(CalibrType ? 1 : 0, f)); }

    std::array<TAntennaCalibration, 2 * kAntennaFrequencies> calibration_{};
};

}  // namespace qvx
