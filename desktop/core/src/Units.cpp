#include "core/Units.h"
#include "utils/Text.h"

#include "core/ResStrings.h"
#include "core/TextRoutines.h"

namespace qvx {

namespace {

struct UnitRow {
    int code;
    const char* abbrev;
    const char* shortAbbrev;
    const char* nameRu;
    const char* nameEn;
    int textId;
    const char* parsed;
    // 0: no factor. The nautical mile is the international one (1852 m) and
    // twips, points and picas are 1/1440, 1/72 and 1/6 inch, so that they
    // convert instead of giving 0.
    double metres;
};

constexpr UnitRow kUnits[] = {
    {0, "mi", "mi", "миль", "mile", 308, "MI", 1609.344},
    {1, "km", "km", "км", "kilometer", 309, "KM", 1000},
    {2, "in", "in", "дюйм", "inch", 310, "IN", 0.0254},
    {3, "ft", "ft", "фут", "foot", 311, "FT", 0.3048},
    {4, "yd", "yd", "ярд", "yard", 312, "YD", 0.9144},
    {5, "mm", "mm", "мм", "mm", 313, "MM", 0.001},
    {6, "cm", "cm", "см", "cm", 314, "CM", 0.01},
    {7, "m", "m", "м", "m", 222, "M", 1},
    {8, "survey ft", "sft", "sf", "sf", 315, "SURVEY FT", 0.3048006096},
    {9, "nmi", "nmi", "nm", "nautical mile", 316, "NMI", 1852},
    {10, "twip", "twip", "twip", "twip", 317, "TWIP", 0.0254 / 1440},
    {11, "point", "point", "point", "point", 318, "POINT", 0.0254 / 72},
    {12, "pica", "pica", "pica", "pica", 322, "PICA", 0.0254 / 6},
    {13, "degree", "degree", "degree", "degree", 323, "DEGREE", 0},
    {30, "li", "li", "zava", "zava", 319, "LI", 0.201168},
    {31, "ch", "ch", "chain", "chain", 320, "CH", 20.1168},
    {32, "rd", "rd", "rod", "rod", 321, "RD", 5.0292},
};

const UnitRow* Find(int code) {
    for (const auto& u : kUnits)
        if (u.code == code) return &u;
    return nullptr;
}

}  // namespace

void UnitAbbrev(int code, std::string& result) {
    if (const auto* u = Find(code)) result = u->abbrev;
}

void UnitShortAbbrev(int code, std::string& result) {
    if (const auto* u = Find(code)) result = u->shortAbbrev;
}

void UnitNameRuEn(int code, bool russian, std::string& result) {
    if (const auto* u = Find(code)) result = russian ? u->nameRu : u->nameEn;
}

void UnitLongName(int code, std::string& result) {
    const auto* u = Find(code);
    if (!u) return;
    result = GetStr(u->textId);
    if (code == ucPoint) result = text::ToLowerAscii(result);
}

std::string UnitAbbrev(int code) {
    std::string s;
    UnitAbbrev(code, s);
    return s;
}

int ParseUnitName(std::string_view text) {
    const std::string key = text::ToUpperAscii(text::Trim(text));
    for (const auto& u : kUnits)
        if (key == u.parsed) return u.code;
    return ucMeter;
}

double ConvertUnits(int fromCode, int toCode, double value) {
    double metres = 0;
    if (fromCode == ucMeter || fromCode == ucDegree) {
        metres = value;
    } else if (fromCode == ucMillimeter) {
        metres = value / 1000;
    } else if (fromCode == ucCentimeter) {
        metres = value / 100;
    } else if (const auto* u = Find(fromCode); u && u->metres > 0) {
        metres = value * u->metres;
    }
    if (toCode == ucMillimeter) return metres * 1000;
    if (toCode == ucCentimeter) return metres * 100;
    if (toCode == ucMeter) return metres;
    if (const auto* u = Find(toCode); u && u->metres > 0) return metres / u->metres;
    return metres;
}

}  // namespace qvx
