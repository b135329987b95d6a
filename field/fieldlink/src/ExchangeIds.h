// Operations on coordinate-system id pairs and TRANSFORM_LIST texts shared by
// the writers of the exchange files.
#pragma once

#include <cstdint>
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

// A secret of the process that keyed GUID texts are derived with.
struct GuidKey {
    GuidKey();
    uint64_t a, b;
};
// The GUID text of one object of one job: the same for the same job, kind and
// row id under the same key, unrelated across jobs; nothing is stored, so
// memory stays flat however many objects an import names.
std::u16string KeyedGuidText(const GuidKey& key, const std::u16string& job, int kind, int rowId);
// The same text appended to a line, for a job given by JobHash of its text.
uint64_t JobHash(const std::u16string& job);
void AppendKeyedGuid(std::string& line, const GuidKey& key, uint64_t jobHash, int kind, int rowId);

}  // namespace fieldlink
