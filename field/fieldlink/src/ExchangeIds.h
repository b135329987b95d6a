// Operations on coordinate-system id pairs and TRANSFORM_LIST texts shared by
// the writers of the exchange files.
#pragma once

#include <string>

namespace CS {
struct CSVSIDs;
}

namespace fieldlink {

inline constexpr char kWgs84Guid[] = "09CD619C-407B-4E0E-B02E-195FC33C803D";

std::u16string Wgs84CsId();
std::u16string LocalCsId();
bool IsWgs84Pair(const CS::CSVSIDs& pair);
std::u16string JoinCsPair(const CS::CSVSIDs& pair);
// GEODETIC, LOCAL, ECEF, GRID or VERTICAL by the prefix found in the id.
std::u16string CsTypeWord(const std::u16string& id);
// Keeps the span from the first "<TRANSFORM_LIST" to the end of the last
// "</TRANSFORM_LIST>"; false, text unchanged, when there is none.
bool CutTransformList(std::u16string& text);
// A new random GUID text, upper-case, without braces.
std::u16string NewGuidText();

}  // namespace fieldlink
