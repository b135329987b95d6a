// Almanac file readers for the mission planner: GPS Yuma and SEM, the GLONASS text almanac
// and the GLONASS .agl file, each record stored through TQVX_Almanac.
#include "calculator/LoadManager.h"
#include "utils/Text.h"

#include "core/FileIO.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "gnss/Almanac.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>
#include <numbers>

namespace qvx {

namespace {

// Raised after the warning is shown: it only unwinds the reader.
struct LoadStopped {};

bool ToInt(std::string_view s, int& v) {
    s = text::TrimView(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ToDouble(std::string_view s, double& v) {
    s = text::TrimView(s);
    if (s.empty()) return false;
    try {
        v = StrToFloatAnySep(s);
    } catch (...) {
        return false;
    }
    return std::isfinite(v);
}

std::vector<std::string> SplitBlanks(std::string_view line) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) parts.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return parts;
}

struct AglLabel {
    const char* english;
    const char* russian;
};

// Field labels of the .agl reader's error messages, by field number, English and Russian.
const AglLabel kAglLabels[] = {
    {"the number of satellites in the constellation", "номер КА в группировке"},
    {"number of the frequency slots (7 - 24)", "номер частотного слота (-7 - 24)"},
    {"a sign of health in the almanac (0 - 1)", "признак здоровья по альманаху (0 - 1)"},
    {"by ", "число"},
    {"last month ", "месяц"},
    {"year", "год"},
    {"the passage of the first node to which all is given,", "время прохождения первого узла, на которое все дано, с"},
    {"Amendment GLONASS-UTC, with", "поправка ГЛОНАСС-UTC, с"},
    {"Amendment of time relative to GLONASS system time, with ",
     "поправка времени КА ГЛОНАСС относительно системного времени, с"},
    {"Lam - longitude node semicycles", "Lam - долгота узла, полуциклы"},
    {"dI - correction of inclination, semicycles", "dI - коррекция наклонения, полуциклы"},
    {"w - the argument of perigee, semicycles", "w - аргумент перигея, полуциклы"},
    {"E - eccentricity", "E - эксцентриситет"},
    {"dT - amendment to Draconian period, with", "dT - поправка к драконическому периоду, с"},
    {"dTT - amendment to Draconian period, s / revolution", "dTT - поправка к драконическому периоду, с/виток"},
};

}  // namespace

std::string AglFieldText(int index, bool russian) {
    const AglLabel& l = kAglLabels[index];
    return std::string("Not correct - \"") + (russian ? l.russian : l.english) + "\"";
}

TMP_LoadManager::TMP_LoadManager(int kind, std::string fileName, TXNV_Database* database, TXNV_Database* paramDatabase)
    : Kind(kind), FileName(std::move(fileName)), Database(database), ParamDatabase(paramDatabase) {}

int TMP_LoadManager::Load() {
    if (!Database) return LoadKind();
    // One transaction for the file's records: one sync instead of one a
    // record; what was stored before a bad value stays, as record by record.
    Database->BeginTrans();
    int loaded = 0;
    try {
        loaded = LoadKind();
    } catch (...) {
        try {
            Database->CommitTrans();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
    Database->CommitTrans();
    return loaded;
}

int TMP_LoadManager::LoadKind() {
    switch (Kind) {
        case afYuma:
            return LoadYuma();
        case afSem:
            return LoadSem();
        case afGlonassText:
            return LoadGlonassText();
        case afAgp:
            return LoadAgp();
        case afGlonassAgl:
            return LoadGlonassAgl();
        default:
            return 0;
    }
}

void TMP_LoadManager::RaiseBadValue(const std::string& field) {
    MessageBoxFmt("Not a valid value for %s in %s", {field, FileName}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    throw LoadStopped{};
}

void TMP_LoadManager::RaiseEndOfFile() {
    MessageBoxFmt("Unexpected end of file in %s", {FileName}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    throw LoadStopped{};
}

void TMP_LoadManager::Insert(TQVX_Almanac& a) {
    try {
        a.Write();
        return;
    } catch (const LoadStopped&) {
        throw;
    } catch (...) {
        // The same satellite and time is stored already: the newer load replaces it.
        try {
            a.WriteRecordset()->CancelUpdate();
        } catch (...) {
        }
    }
    Database->ExecuteBound("DELETE FROM [Almanach] WHERE SatNum = ? AND GPSTime = ?",
                           {dao::Variant(int{a.SatNum}), dao::Variant(dao::Currency{a.GPSTime})});
    try {
        a.Write();
    } catch (...) {
        try {
            a.WriteRecordset()->CancelUpdate();
        } catch (...) {
        }
        RaiseBadValue("SatNum");
    }
}

namespace {

bool FileLocalDate(const std::string& fileName, int& year, int& month, int& day) {
    std::error_code ec;
    const auto ft = std::filesystem::last_write_time(fileName, ec);
    if (ec) return false;
    const auto sys = std::chrono::file_clock::to_sys(ft);
    const time_t secs = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(sys));
    tm local{};
    if (!localtime_r(&secs, &local)) return false;
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    return true;
}

}  // namespace

int TMP_LoadManager::FileGpsWeek() const {
    int y = 0, m = 0, d = 0;
    if (!FileLocalDate(FileName, y, m, d)) return static_cast<int>(gnss::models::GpsTimeToWeek(CurrentGpsTime()));
    const gnss::models::GpsTime t = EncodeGpsTime(y, m, d, 0, 0, 0);
    return static_cast<int>(std::llround(static_cast<double>(gnss::models::GpsTimeWeekStart(t)) / gnss::models::kTicksPerWeek));
}

int TMP_LoadManager::FileYear() const {
    int y = 0, m = 0, d = 0;
    if (!FileLocalDate(FileName, y, m, d)) return gnss::models::DecodeGpsTime(CurrentGpsTime()).year;
    return y;
}

int TMP_LoadManager::FullGpsWeek(int week, int fileWeek) {
    // Almanac files give the week modulo 1024 (the 10-bit GPS week): take the full week
    // nearest the file's own week, within half a cycle (512 weeks).
    const int mod = ((week % 1024) + 1024) % 1024;
    int full = fileWeek - (((fileWeek % 1024) + 1024) % 1024) + mod;
    if (full - fileWeek > 512)
        full -= 1024;
    else if (fileWeek - full > 512)
        full += 1024;
    return full;
}

gnss::models::GpsTime TMP_LoadManager::GpsAlmanacTime(int week, int toa) const {
    return gnss::models::WeekSecondsToGpsTime(FullGpsWeek(week, FileGpsWeek()), toa);
}

gnss::models::GpsTime TMP_LoadManager::GlonassTextAlmanacTime(int dna) const {
    const int y = FileYear();
    // The day number counts from 1 January of the leap year that opens the four-year cycle (GLONASS ICD).
    const gnss::models::GpsTime utc =
        EncodeGpsTime(y - y % 4, 1, 1, 0, 0, 0) + static_cast<gnss::models::GpsTime>(dna - 1) * gnss::models::kTicksPerDay;
    return ConvertTimeScale(gnss::models::tsUTC, gnss::models::tsGPS, utc);
}

int TMP_LoadManager::LoadYuma() {
    auto a = std::make_unique<TQVX_Almanac>(Database, ParamDatabase);
    a->PrepareForWrite();
    TQVX_TextFileReader reader(FileName);
    bool firstHeader = true;
    bool pending = false;
    int result = 0;
    // Yuma lines are "label: value" with the value from column 26 on.
    auto value = [&](const std::string& line, const char* field) -> std::string_view {
        if (line.size() < 25) RaiseBadValue(field);
        return text::TrimView(std::string_view(line).substr(25));
    };
    auto number = [&](const std::string& line, const char* field) {
        double v = 0;
        if (!ToDouble(value(line, field), v)) RaiseBadValue(field);
        return v;
    };
    try {
        std::string line;
        while (!reader.Eof()) {
            reader.ReadLine(line);
            if (line.empty()) continue;
            auto has = [&](const char* key) { return line.find(key) != std::string::npos; };
            auto& k = a->Kepler;
            // "******** Week N almanac for PRN-nn ********" opens each satellite's block.
            if (has("***")) {
                if (firstHeader)
                    firstHeader = false;
                else {
                    k = AlmanacKepler{};
                    pending = false;
                }
            } else if (has("ID")) {
                int id = 0;
                if (!ToInt(value(line, "ID"), id) || id < 1 || id > 32) RaiseBadValue("ID");
                k.sv = static_cast<uint8_t>(id);
                pending = true;
            } else if (has("Health")) {
                // "000" is the healthy code; anything else is stored as unhealthy.
                k.health = value(line, "Health") == "000" ? 0 : 1;
            } else if (has("Eccentricity")) {
                k.ecc = static_cast<float>(number(line, "Eccentricity"));
            } else if (has("Time of Applicability")) {
                const double v = number(line, "Time of Applicability");
                if (v < 0 || v > 604800) RaiseBadValue("Time of Applicability");
                k.toa = static_cast<int32_t>(std::lround(v));
                // Yuma gives radians and the full inclination; the store holds semicircles and the offset from
                // the 0.3-semicircle (54 degree) reference inclination (IS-GPS-200 20.3.3.5.1.2).
            } else if (has("Inclination")) {
                k.deli = static_cast<float>((number(line, "Time of Inclination") - 0.9424778f) / std::numbers::pi);
            } else if (has("Rate")) {
                k.omegaDot = static_cast<float>(number(line, "Rate") / std::numbers::pi);
            } else if (has("SQRT")) {
                k.rootA = static_cast<float>(number(line, "SQRT(A)"));
            } else if (has("Right Ascen at Week")) {
                k.omega0 = static_cast<float>(number(line, "Right Ascen at Week") / std::numbers::pi);
            } else if (has("Perigee")) {
                k.argPer = static_cast<float>(number(line, "Argument of Perigee") / std::numbers::pi);
            } else if (has("Mean")) {
                k.m0 = static_cast<float>(number(line, "Mean Anom") / std::numbers::pi);
            } else if (has("Af0")) {
                k.af0 = static_cast<float>(number(line, "Af0"));
            } else if (has("Af1")) {
                k.af1 = static_cast<float>(number(line, "Af1"));
            } else if (has("week:")) {
                int week = 0;
                if (!ToInt(value(line, "week"), week) || week < 0) RaiseBadValue("week");
                // The store keeps the broadcast 10-bit week; the time carries the full week.
                k.wna = static_cast<int16_t>(week % 1024);
                // The week is the last line of a block: only then is the satellite complete.
                if (pending) {
                    pending = false;
                    // Satellite code 1: GPS.
                    a->SatCode = 1;
                    a->SatNum = k.sv;
                    a->GPSTime = GpsAlmanacTime(week, k.toa);
                    Insert(*a);
                }
            }
        }
    } catch (const LoadStopped&) {
        result = 1;
    }
    a->EndWrite();
    return result;
}

int TMP_LoadManager::LoadSem() {
    TQVX_TextFileReader reader(FileName);
    auto a = std::make_unique<TQVX_Almanac>(Database, ParamDatabase);
    a->PrepareForWrite();
    int result = 0;
    std::string line;
    auto next = [&]() {
        if (reader.Eof()) RaiseEndOfFile();
        reader.ReadLine(line);
    };
    try {
        next();
        int count = 0;
        // SEM header: satellite count in columns 1-3, then the almanac name; next line week and time of
        // applicability (s). SEM values are already in semicircles with the inclination as an offset.
        if (line.size() < 5 || !ToInt(std::string_view(line).substr(0, 3), count) || count < 1 || count > 32) {
            MessageBoxFmt("Bad header in %s", {FileName}, MsgDlgType::Warning, {MsgDlgBtn::OK});
            a->EndWrite();
            return 1;
        }
        next();
        int week = 0, toa = 0;
        if (line.size() < 5 || !ToInt(std::string_view(line).substr(0, 4), week) || week < 0) RaiseBadValue("week");
        if (!ToInt(std::string_view(line).substr(4), toa) || toa < 0 || toa > 604800) RaiseBadValue("Time of Applicability");
        const gnss::models::GpsTime time = GpsAlmanacTime(week, toa);
        auto triple = [&](const char* const names[3], float* out[3]) {
            const auto parts = SplitBlanks(line);
            if (parts.size() > 3) RaiseBadValue("Not correct format");
            for (size_t i = 0; i < parts.size(); ++i) {
                double v = 0;
                if (!ToDouble(parts[i], v)) RaiseBadValue(std::string("Not correct - \"") + names[i] + "\"");
                *out[i] = static_cast<float>(v);
            }
        };
        // Each satellite: blank line, PRN, SVN, URA, three lines of three orbit values, health, configuration.
        for (int r = 0; r < count; ++r) {
            a->Kepler = AlmanacKepler{};
            auto& k = a->Kepler;
            next();  // blank line
            next();
            int prn = 0;
            if (!ToInt(line, prn) || prn < 1 || prn > 32) RaiseBadValue("ID");
            k.sv = static_cast<uint8_t>(prn);
            next();  // SVN
            next();  // URA
            next();
            {
                static const char* const names[3] = {"Eccentricity", "Inclination", "Rate of Right Ascen"};
                float* out[3] = {&k.ecc, &k.deli, &k.omegaDot};
                triple(names, out);
            }
            next();
            {
                static const char* const names[3] = {"SQRT(A)", "Right Ascen at Week", "Argument of Perigee"};
                float* out[3] = {&k.rootA, &k.omega0, &k.argPer};
                triple(names, out);
            }
            next();
            {
                static const char* const names[3] = {"Mean Anom", "Af0", "Af1"};
                float* out[3] = {&k.m0, &k.af0, &k.af1};
                triple(names, out);
            }
            next();
            int health = 0;
            if (!ToInt(line, health) || health < 0 || health > 255) RaiseBadValue("Health");
            k.health = static_cast<uint8_t>(health);
            next();
            int config = 0;
            if (!ToInt(line, config) || config < 0 || config > 255) RaiseBadValue("Config");
            k.config = static_cast<uint8_t>(config);
            k.wna = static_cast<int16_t>(week % 1024);
            k.toa = toa;
            a->SatCode = 1;
            a->SatNum = k.sv;
            a->GPSTime = time;
            Insert(*a);
        }
    } catch (const LoadStopped&) {
        result = 1;
    }
    a->EndWrite();
    return result;
}

int TMP_LoadManager::LoadGlonassText() {
    TQVX_TextFileReader reader(FileName);
    auto a = std::make_unique<TQVX_Almanac>(Database, ParamDatabase);
    a->PrepareForWrite();
    int result = 0;
    std::string line;
    auto next = [&]() {
        if (reader.Eof()) RaiseEndOfFile();
        reader.ReadLine(line);
    };
    // Values start at column 17 after the label.
    auto integer = [&](const char* field, size_t width) {
        if (line.size() < 18) RaiseBadValue(field);
        int v = 0;
        if (!ToInt(std::string_view(line).substr(16, width), v)) RaiseBadValue(field);
        return v;
    };
    auto number = [&](const char* field) {
        if (line.size() < 18) RaiseBadValue(field);
        double v = 0;
        if (!ToDouble(std::string_view(line).substr(16), v)) RaiseBadValue(field);
        return v;
    };
    try {
        // Six header lines before the first satellite; then 24 blocks, one a GLONASS slot.
        for (int i = 0; i < 6; ++i) next();
        for (int r = 0; r < 24; ++r) {
            a->Glonass = AlmanacGlonass{};
            auto& g = a->Glonass;
            next();
            next();
            next();
            g.dna = static_cast<int16_t>(integer("Current day", 6));
            next();
            const int sv = integer("Satellite number", std::string::npos);
            if (sv < 1 || sv > 24) RaiseBadValue("Satellite number");
            g.sv = static_cast<uint8_t>(sv);
            next();
            const int frq = integer("Frequency number", std::string::npos);
            if (frq < -7 || frq > 24) RaiseBadValue("Frequency number");
            g.frqNum = static_cast<int8_t>(frq);
            next();
            g.lambda = static_cast<float>(number("Longitude of ascending node"));
            next();
            g.tlam = static_cast<float>(number("Ascending node passing time"));
            next();
            // Stored as the offset from the 63 degree reference inclination (1.0995574 rad), in semicircles (GLONASS ICD).
            g.deli = static_cast<float>((number("Inclination") * std::numbers::pi - 1.0995574287564276) / std::numbers::pi);
            next();
            // Stored as the offset from the nominal draconic period of 43 200 s.
            g.delT = static_cast<float>(number("Revolving period") - 43200);
            next();
            g.delTdt = static_cast<float>(number("Time change of period"));
            next();
            g.ecc = static_cast<float>(number("Eccentricity"));
            next();
            g.argPer = static_cast<float>(number("Perigee argument"));
            next();
            g.tauN = static_cast<float>(number("Satellite time offset"));
            next();
            const int health = integer("Health", 3);
            if (health < 0 || health > 255) RaiseBadValue("Health");
            g.health = static_cast<uint8_t>(health);
            // Satellite code 2: GLONASS; slots 1..24 are the program's satellite numbers 38..61.
            a->SatCode = 2;
            a->SatNum = static_cast<gnss::models::SatNumber>(g.sv + 37);
            a->GPSTime = GlonassTextAlmanacTime(g.dna);
            Insert(*a);
        }
    } catch (const LoadStopped&) {
        result = 1;
    }
    a->EndWrite();
    return result;
}

int TMP_LoadManager::LoadGlonassAgl() {
    TQVX_TextFileReader reader(FileName);
    auto a = std::make_unique<TQVX_Almanac>(Database, ParamDatabase);
    a->PrepareForWrite();
    a->Glonass = AlmanacGlonass{};
    const bool russian = TQVX_ResStrings::Instance().LangID == kLangRussian;
    int result = 0;
    bool cycleKnown = false;
    gnss::models::GpsTime cycleStart = 0;
    try {
        std::string lines[3];
        int have = 0;
        while (!reader.Eof()) {
            // Records of three lines: a title line, then the slot's line of ten values and the orbit line of six.
            reader.ReadLine(lines[have]);
            if (++have < 3) continue;
            have = 0;
            const auto first = SplitBlanks(lines[1]);
            const auto second = SplitBlanks(lines[2]);
            // Values are taken by position; one that the line lacks is a bad value.
            auto value = [&](const std::vector<std::string>& parts, size_t i, int label) {
                double v = 0;
                if (i >= parts.size() || !ToDouble(parts[i], v)) RaiseBadValue(AglFieldText(label, russian));
                return v;
            };
            auto& g = a->Glonass;
            const int slot = static_cast<int>(std::lround(value(first, 0, 0)));
            if (slot < 1 || slot > 24) RaiseBadValue(AglFieldText(0, russian));
            const int frq = static_cast<int>(std::lround(value(first, 1, 1)));
            if (frq < -7 || frq > 24) RaiseBadValue(AglFieldText(1, russian));
            const int health = static_cast<int>(std::lround(value(first, 2, 2)));
            if (health < 0 || health > 255) RaiseBadValue(AglFieldText(2, russian));
            const int day = static_cast<int>(std::lround(value(first, 3, 3)));
            const int month = static_cast<int>(std::lround(value(first, 4, 4)));
            const int year = static_cast<int>(std::lround(value(first, 5, 5)));
            g.tlam = static_cast<float>(value(first, 6, 6));
            g.tauSys = value(first, 7, 7);
            // Field 8 of the first line is not stored: tauN is field 9.
            g.tauN = static_cast<float>(value(first, 9, 8));
            g.lambda = static_cast<float>(value(second, 0, 9));
            g.deli = static_cast<float>(value(second, 1, 10));
            g.argPer = static_cast<float>(value(second, 2, 11));
            g.ecc = static_cast<float>(value(second, 3, 12));
            g.delT = static_cast<float>(value(second, 4, 13));
            g.delTdt = static_cast<float>(value(second, 5, 14));
            gnss::models::GpsTime date = 0;
            try {
                date = EncodeGpsTime(year, month, day, 0, 0, 0);
            } catch (...) {
                RaiseBadValue(AglFieldText(3, russian));
            }
            g.sv = static_cast<uint8_t>(slot);
            g.frqNum = static_cast<int8_t>(frq);
            g.health = static_cast<uint8_t>(health);
            a->SatCode = 2;
            a->SatNum = static_cast<gnss::models::SatNumber>(slot + 37);
            // The file's date is in GLONASS (Moscow) time; the store is in GPS time.
            a->GPSTime = GlonassTimeToGpsTime(date);
            // The day number counts from the start of the four-year cycle holding the first record's year.
            if (!cycleKnown) {
                cycleStart = FourYearCycleStartOfYear(gnss::models::DecodeGpsTime(date).year);
                cycleKnown = true;
            }
            g.dna =
                static_cast<int16_t>(std::llround(static_cast<double>(a->GPSTime - cycleStart) / gnss::models::kTicksPerDay) + 1);
            Insert(*a);
        }
    } catch (const LoadStopped&) {
        result = 1;
    }
    a->EndWrite();
    return result;
}

}  // namespace qvx
