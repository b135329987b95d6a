// Records of feature codes and tags kept in the maps databases, their
// default names, the names of favourite codes and a small progress result.
#pragma once

#include "dbschema/DbschemaExport.h"

#include <array>
#include <cstdint>
#include <string>

namespace dbschema {

struct DBSCHEMA_API Code {
    std::array<uint8_t, 16> id{};
    std::u16string name;
    std::u16string description;
    std::array<int32_t, 5> values{0, 0, 0, 0, 1};
    std::array<std::u16string, 12> texts;

    static const std::u16string DEFAULT_CODE_NAME;      // "DefCode"
    static const std::u16string DEFAULT_CODE_CATEGORY;  // "DefCategory"
};

struct DBSCHEMA_API Tag {
    std::array<uint8_t, 16> id{};
    std::u16string name;
    std::array<int32_t, 4> value{};
    std::array<std::u16string, 2> texts;

    static const std::u16string DEFAULT_TAG_NAME;  // "DefTag"
};

struct DBSCHEMA_API CodeTagHelper {
    // Exact, case-sensitive comparisons with the default names.
    static bool IsDefaultCodeName(const std::u16string& name);
    static bool IsDefaultTagName(const std::u16string& name);
};

struct DBSCHEMA_API CodesAndTags {
    static int favoriteCodesNumber;  // 25
    // "favotiteCode" followed by the number, as the stored parameters spell it.
    static std::string GetFavotiteCodeName(const int& number);
};

struct DBSCHEMA_API ProgressStatistics {
    int32_t count = 0;
    bool done = false;
    std::string error;

    bool IsOk() const { return error.empty(); }
    void Clear();
};

}  // namespace dbschema
