// One row of a Maps table, and the sort order of object lists (four levels
// of field and direction, rendered as an ORDER BY text).
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <cstring>
#include <string>

namespace q7kdatabase {

using FieldMapType = int32_t;

struct MAPVAULT_API FullMapInfo {
    boost::uuids::uuid ID{};
    std::u16string Name;
    std::u16string Extra;  // travels with the record; no table column
    double CTime = 0.0;
    double ATime = 0.0;
    std::u16string BriefName;
    FieldMapType MapType = 0;
    bool Current = false;
    boost::uuids::uuid CoordSysID{};
    double Scale = 0.0;
    double CentreR1 = 0.0;
    double CentreR2 = 0.0;
    std::u16string Background;

    void Reset() { *this = FullMapInfo(); }
};

class MAPVAULT_API DBListSortOrder {
public:
    DBListSortOrder() = default;
    DBRes Set(unsigned level, int field, int direction);
    DBRes Get(unsigned level, int& field, int& direction) const;
    int8_t operator[](unsigned level) const { return level < 4 ? levels_[level] : 0; }
    void Reset() { std::memset(levels_, 0, sizeof levels_); }
    bool operator==(const DBListSortOrder& o) const { return std::memcmp(levels_, o.levels_, 4) == 0; }
    bool operator!=(const DBListSortOrder& o) const { return !(*this == o); }
    DBRes GetString(char* buffer, size_t size) const;

private:
    int8_t levels_[4] = {0, 0, 0, 0};
};

}  // namespace q7kdatabase
