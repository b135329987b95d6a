/*
 * Finds a free base name for a RINEX export from the station name, the begin time and the files
 * already in the folder. Candidates run through the letters a to z, and for short station names
 * through a digit as well.
 */
#include "views/RinexExportName.h"

#include "gnss/GpsTime.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace qvx {

std::optional<std::string> RinexBaseName(const std::string& folder, const std::string& name, int64_t begin) {
    std::string station;
    for (unsigned char c : name)
        if (std::isalnum(c) && station.size() < 4) station += static_cast<char>(c);
    while (station.size() < 3) station += '0';
    const GpsCalendarTime date = DecodeGpsTime(begin);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%03d", GpsTimeDayOfYear(begin));
    const std::string ddd = tail;
    // The remainder keeps two digits, so 2005 gives "05".
    std::snprintf(tail, sizeof tail, "%02d", date.year % 100);
    const std::string yy = tail;
    std::filesystem::path dir(folder);
    // A four-character station part gives the same candidates in every
    // attempt, so it gets one; a shorter one takes the digits 0 to 9.
    const int attempts = station.size() == 4 ? 1 : 10;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string part = station.size() == 4 ? station : station + std::to_string(attempt);
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            const std::string candidate = (dir / (part + ddd + letter)).string();
            if (!std::filesystem::exists(candidate + "." + yy + "N")) return candidate + "." + yy;
        }
    }
    return std::nullopt;
}

}  // namespace qvx
