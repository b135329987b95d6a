#include "importexport/AntinfoImport.h"
#include "utils/Text.h"

#include "core/Database.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Format.h"
#include "core/Recordset.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "gnss/Antenna.h"

#include <filesystem>

namespace qvx {

namespace {

constexpr int kHeaderLines = 11;
constexpr int kZenithValues = 19;

double FieldMillimetres(std::string_view line, size_t from, size_t width) {
    const std::string text = text::Trim(from < line.size() ? line.substr(from, width) : std::string_view());
    double v = 0;
    if (!TextToFloat(text, '.', v)) throw EConvertError(FormatText("'%s' is not a valid floating point value", text));
    return v / 1000.0;
}

std::string ReadBlockLine(TQVX_TextFileReader& reader) {
    // The reader raises "Reading after EOF" itself at the end.
    return reader.ReadLine();
}

bool AntennaExists(TXNV_Database& database, const std::string& id) {
    auto rs = database.OpenRecordsetBound("SELECT ID FROM Antenna WHERE ID = ?", {id});
    return !rs->Eof();
}

}  // namespace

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
    c.north = FieldMillimetres(offsets, 0, 10);
    c.east = FieldMillimetres(offsets, 10, 10);
    c.up = FieldMillimetres(offsets, 20, 10);
    c.noazi.assign(kZenithValues, 0.0);
    const std::string first = ReadBlockLine(reader);
    for (size_t j = 0; j < 10; ++j) c.noazi[j] = FieldMillimetres(first, j * 6, 6);
    const std::string second = ReadBlockLine(reader);
    for (size_t j = 0; j < 9; ++j) c.noazi[10 + j] = FieldMillimetres(second, j * 6, 6);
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
        const std::string fileID = text::Trim(line.substr(0, std::min<size_t>(20, line.size())));
        antenna.Comment = line.size() > 20 ? text::Trim(line.substr(20, 41)) : std::string();
        // Every other slot keeps an empty table (nzen 0), which is not stored.
        ReadAntinfoFrequency(reader, antenna, kind, 0);
        ReadAntinfoFrequency(reader, antenna, kind, 1);
        ScopedTransaction transaction(paramDatabase);
        antenna.ID = UniqueAntennaID(paramDatabase, fileID);
        antenna.ShortName = antenna.ID;
        antenna.Save();
        transaction.Commit();
        ++added;
    }
    return added;
}

}  // namespace qvx
