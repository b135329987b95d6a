#include "importexport/AntennaDatabase.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Format.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "gnss/Antenna.h"
#include "gnss/Antennas.h"
#include "gnss/files/Antex.h"
#include "gnss/files/NgsAntinfo.h"
#include "importexport/AntinfoImport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// The antenna tables' frequency code of an ANTEX frequency ("G01"): system
// x 100 + frequency number, or -1 for a frequency the tables do not know.
int FrequencySlot(const std::string& code) {
    static const std::string systems = "GRECJS";
    if (code.size() != 3) return -1;
    const size_t system = systems.find(code[0]);
    if (system == std::string::npos || !std::isdigit(static_cast<unsigned char>(code[1])) ||
        !std::isdigit(static_cast<unsigned char>(code[2])))
        return -1;
    const int value = static_cast<int>(system) * 100 + std::stoi(code.substr(1));
    try {
        const int index = FrequencyIndex(value);
        // FrequencyIndex gives the listed code at or below; only the code itself counts.
        static const int codes[] = {1, 2, 5, 101, 102, 201, 205, 206, 207, 208, 301, 302, 306, 307, 401, 402, 405, 406, 501, 505};
        return codes[index] == value ? index : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

bool IsAntex(std::string_view text) {
    const size_t end = std::min(text.find('\n'), text.size());
    return text.substr(0, end).find("ANTEX VERSION / SYST") != std::string_view::npos;
}

std::string ReadFile(const std::string& fileName) {
    std::string content, error;
    if (!text::ReadWholeFile(fileName, content, error)) throw ExceptionQVX("Can't open file " + fileName + " (" + error + ")");
    return content;
}

bool HasAntenna(TXNV_Database& database, const std::string& id) {
    return !database.OpenRecordsetBound("SELECT ID FROM Antenna WHERE ID = ?", {id})->Eof();
}

// The antennas of an ANTINFO file as catalogue antennas of kind (0 relative, 1 absolute).
std::vector<TQVX_Antenna> ReadAntinfo(const std::string& fileName, TXNV_Database* database, int kind) {
    TQVX_TextFileReader reader(fileName);
    std::string line;
    for (int i = 0; i < 11 && !reader.Eof(); ++i) reader.ReadLine(line);
    std::vector<TQVX_Antenna> out;
    while (!reader.Eof()) {
        reader.ReadLine(line);
        if (text::Trim(line).empty()) continue;
        TQVX_Antenna a(database);
        a.CalibrType = static_cast<uint8_t>(kind);
        gnss::files::ParseNgsTypeLine(line, a.ID, a.Comment);
        a.ShortName = a.ID;
        ReadAntinfoFrequency(reader, a, kind, 0);
        ReadAntinfoFrequency(reader, a, kind, 1);
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<TQVX_Antenna> ReadAntennaFile(TXNV_Database& database, const std::string& fileName, bool absolute) {
    if (!fs::is_regular_file(fileName)) throw ExceptionQVX("Can't open file " + fileName);
    const std::string text = ReadFile(fileName);
    if (IsAntex(text)) return ReadAntexText(text, fileName, &database);
    return ReadAntinfo(fileName, &database, absolute ? 1 : 0);
}

int StoreNew(TXNV_Database& database, std::vector<TQVX_Antenna>& antennas) {
    int stored = 0;
    for (TQVX_Antenna& a : antennas) {
        if (a.ID.empty() || HasAntenna(database, a.ID)) continue;
        a.UserDefined = false;
        a.Visible = true;
        a.Save();
        ++stored;
    }
    return stored;
}

}  // namespace

std::vector<TQVX_Antenna> ReadAntexText(std::string_view text, const std::string& fileName, TXNV_Database* database) {
    if (!IsAntex(text)) throw ExceptionQVX(fileName + ": no ANTEX file (its first line is no \"ANTEX VERSION / SYST\")");
    gnss::files::Antex antex;
    int line = 0;
    std::string error;
    if (!gnss::files::ReadAntexCatalogue(
            text, antex, [](std::string_view code) { return FrequencySlot(std::string(code)) >= 0; }, line, error))
        throw ExceptionQVX(FormatText("%s: line %d: %s", fileName, line, error));
    std::vector<TQVX_Antenna> out;
    std::set<std::string> seen;
    for (const gnss::files::AntexEntry& e : antex.Entries) {
        // Receiver antenna types only, each once: not satellites nor individually calibrated antennas.
        if (!e.SerialNumber.empty() || !seen.insert(e.Type).second) continue;
        TQVX_Antenna a(database);
        a.CalibrType = 1;
        a.ID = a.ShortName = e.Type;
        a.Comment = e.Method;
        for (const auto& [code, f] : e.Frequencies) {
            const int slot = FrequencySlot(code);
            if (slot < 0 || !f.Checked) continue;
            TAntennaCalibration& c = a.Calibration(1, slot);
            c.north = f.Offset[0], c.east = f.Offset[1], c.up = f.Offset[2];
            c.zen1 = f.Zen1, c.zen2 = f.Zen2, c.dzen = f.DZen;
            c.nzen = static_cast<int32_t>(f.Noazi.size());
            c.azi1 = 0, c.azi2 = f.DAzi > 0 ? 360 : 0, c.dazi = f.DAzi;
            c.nazi = static_cast<int32_t>(f.ByAzimuth.size());
            c.noazi = f.Noazi;
            c.pcv = f.ByAzimuth;
        }
        out.push_back(std::move(a));
    }
    return out;
}

int AddAntennaFile(TXNV_Database& paramDatabase, const std::string& fileName, bool absolute) {
    std::vector<TQVX_Antenna> antennas = ReadAntennaFile(paramDatabase, fileName, absolute);
    ScopedTransaction transaction(paramDatabase);
    const int stored = StoreNew(paramDatabase, antennas);
    transaction.Commit();
    return stored;
}

int ReplaceAntennaDatabase(TXNV_Database& paramDatabase, const std::string& fileName, bool absolute) {
    std::vector<TQVX_Antenna> antennas = ReadAntennaFile(paramDatabase, fileName, absolute);
    if (antennas.empty()) throw ExceptionQVX("There are no antennas in " + fileName);
    ScopedTransaction transaction(paramDatabase);
    paramDatabase.Execute("DELETE FROM Antenna WHERE UserDefined = False");
    paramDatabase.Execute("DELETE FROM AntennaCor WHERE AntennaID NOT IN (SELECT AntennaID FROM Antenna)");
    paramDatabase.Execute("DELETE FROM AntennaAPCV WHERE AntennaID NOT IN (SELECT AntennaID FROM Antenna)");
    const int stored = StoreNew(paramDatabase, antennas);
    transaction.Commit();
    return stored;
}

int LoadShippedAntennas(TXNV_Database& paramDatabase, const std::string& folder) {
    dao::Variant rows;
    paramDatabase.QueryValue("SELECT Count(*) FROM Antenna", {}, 0, rows);
    if (!rows.IsNull() && rows.AsInt32() > 0) return 0;
    int stored = 0;
    for (const char* name : {"igs05.atx", "ngs_abs.pcv"}) {
        const fs::path file = fs::path(folder) / name;
        if (fs::is_regular_file(file)) stored += AddAntennaFile(paramDatabase, file.string(), true);
    }
    return stored;
}

}  // namespace qvx
