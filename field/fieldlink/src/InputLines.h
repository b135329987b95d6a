// Line parsers of the outside texts the link reads: the desktop program's
// point and localization lists, and the LIST answer of a device's FTP server.
#pragma once

#include "KMLReader.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace fieldlink {

// "ignored,latitude,longitude,height,name": exactly five fields, numbers whole.
bool ParsePointListLine(const std::u16string& line, TKMLPoint& point);

struct LocalizationPair {
    std::u16string name;
    int useCode = 0;  // 1 not used horizontally, 2 not used vertically
    double wgs[3] = {0, 0, 0};
    double local[3] = {0, 0, 0};
};

// "name;lat;lon;h;n;e;u[;use]": seven or eight fields, decimal commas allowed.
bool ParseLocalizationLine(const std::u16string& line, LocalizationPair& pair);

struct FtpListEntry {
    std::string name;
    bool folder = false;
    uint64_t size = 0;
    std::time_t time = 0;
};

// One line of a LIST answer in the Unix or the MS-DOS form; a date without
// a year is placed in the twelve months up to now.
bool ParseListLine(std::string line, std::time_t now, FtpListEntry& entry);

}  // namespace fieldlink
