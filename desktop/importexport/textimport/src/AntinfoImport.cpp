/*
 * Turns an NGS antenna calibration text file into user-defined antennas in the program database.
 * ImportAntinfoFile skips the header, then takes one block per antenna: a type line, three lines
 * for slot 0 and three for slot 1, read by ReadAntinfoFrequency. UniqueAntennaID then picks a free
 * ID, and the antenna is saved in a transaction of its own. An error in a later block therefore
 * leaves the antennas before it stored.
 */
#include "importexport/AntinfoImport.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Format.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "gnss/Antenna.h"
#include "gnss/files/NgsAntinfo.h"

#include <filesystem>

namespace qvx {

namespace {

constexpr int kHeaderLines = 11;
constexpr int kZenithValues = gnss::files::kNgsZenithValues;

std::string ReadBlockLine(TQVX_TextFileReader& reader) {
    // The reader raises "Reading after EOF" itself at the end.
    return reader.ReadLine();
}

bool AntennaExists(TXNV_Database& database, const std::string& id) {
    auto rs = database.OpenRecordsetBound("SELECT ID FROM Antenna WHERE ID = ?", {id});
    return !rs->Eof();
}

}  // namespace

// Counts upwards until the ID is free: with "ANT" and "ANT (1)" taken, the result is "ANT (2)".
// Brackets that do not hold a whole number count as part of the name, so a taken "ANT (x)" becomes
// "ANT (x) (1)".
std::string UniqueAntennaID(TXNV_Database& database, const std::string& fileID) {
    std::string candidate = fileID;
    while (AntennaExists(database, candidate)) {
        const size_t open = candidate.rfind('(');
        int number = 0;
        bool numbered = !candidate.empty() && candidate.back() == ')' && open != std::string::npos;
        if (numbered) {
            const std::string inner = candidate.substr(open + 1, candidate.size() - open - 2);
            try {
                size_t used = 0;
                number = std::stoi(inner, &used);
                // stoi stops at the first non-digit, so "2b" would pass as 2 without this length
                // check; empty or overflowing text throws instead.
                numbered = used == inner.size();
            } catch (const std::exception&) {
                numbered = false;
            }
        }
        candidate = numbered ? fileID + " (" + std::to_string(number + 1) + ")" : candidate + " (1)";
    }
    return candidate;
}

void ReadAntinfoFrequency(TQVX_TextFileReader& reader, TQVX_Antenna& antenna, int kind, int slot) {
    TAntennaCalibration& c = antenna.Calibration(kind, slot);
    const std::string offsets = ReadBlockLine(reader);
    const std::string first = ReadBlockLine(reader);
    const std::string second = ReadBlockLine(reader);
    gnss::files::NgsBand band;
    std::string error;
    if (!gnss::files::ParseNgsBand(offsets, first, second, band, error)) throw EConvertError(error);
    c.north = band.North, c.east = band.East, c.up = band.Up;
    c.noazi.assign(band.Zenith, band.Zenith + kZenithValues);
    // Zenith angles from 0 to 90 in steps of 5 make 19 nodes, and nzen has to agree with that
    // grid.
    c.zen1 = 0, c.zen2 = 90, c.dzen = 5, c.nzen = kZenithValues;
    c.azi1 = c.azi2 = c.dazi = 0, c.nazi = 0;
    c.pcv.clear();
}

int ImportAntinfoFile(const std::string& fileName, TXNV_Database& paramDatabase) {
    if (!std::filesystem::is_regular_file(fileName)) throw ExceptionQVX("Can't open file " + fileName);
    const uint8_t kind = ReadCalibrType(&paramDatabase);
    TQVX_TextFileReader reader(fileName);
    std::string line;
    for (int i = 0; i < kHeaderLines && !reader.Eof(); ++i) reader.ReadLine(line);
    int added = 0;
    while (!reader.Eof()) {
        reader.ReadLine(line);
        if (text::Trim(line).empty()) continue;
        TQVX_Antenna antenna(&paramDatabase);
        antenna.CalibrType = kind;
        antenna.UserDefined = true;
        std::string fileID;
        gnss::files::ParseNgsTypeLine(line, fileID, antenna.Comment);
        // Every other slot keeps an empty table (nzen 0), which is not stored.
        ReadAntinfoFrequency(reader, antenna, kind, 0);
        ReadAntinfoFrequency(reader, antenna, kind, 1);
        ScopedTransaction transaction(paramDatabase);
        // Looked up after the previous antenna was committed, so a type repeated within the file
        // is numbered too.
        antenna.ID = UniqueAntennaID(paramDatabase, fileID);
        antenna.ShortName = antenna.ID;
        antenna.Save();
        transaction.Commit();
        ++added;
    }
    return added;
}

}  // namespace qvx
