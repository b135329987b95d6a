/*
 * Supplies the default code and tag names with the checks against them, numbered parameter names
 * and the reset of a progress result.
 */
#include "dbschema/CodesAndTags.h"

#include "utils/ValueConversion.h"

namespace dbschema {

const std::u16string Code::DEFAULT_CODE_NAME = u"DefCode";
const std::u16string Code::DEFAULT_CODE_CATEGORY = u"DefCategory";
const std::u16string Tag::DEFAULT_TAG_NAME = u"DefTag";

bool CodeTagHelper::IsDefaultCodeName(const std::u16string& name) { return name == Code::DEFAULT_CODE_NAME; }
bool CodeTagHelper::IsDefaultTagName(const std::u16string& name) { return name == Tag::DEFAULT_TAG_NAME; }

int CodesAndTags::favoriteCodesNumber = 25;

// The number is not checked against favoriteCodesNumber; 3 gives "favotiteCode3".
std::string CodesAndTags::GetFavotiteCodeName(const int& number) { return "favotiteCode" + Util::ConvertValueType(number); }

// Emptying error is what makes IsOk() true again.
void ProgressStatistics::Clear() {
    count = 0;
    done = false;
    error.clear();
}

}  // namespace dbschema
