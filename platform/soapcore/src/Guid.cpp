/*
 * Makes and checks GUIDs in braces, such as attachment ids.
 */
#include "corvane/Guid.h"

#include <Poco/UUIDGenerator.h>

#include <cctype>

namespace corvane::guid {

std::string NewAttachmentId() {
    std::string text = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "{" + text + "}";
}

bool IsBracedGuid(std::string_view text) {
    // 36 characters of GUID and two braces make 38.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    for (std::size_t i = 1; i < 37; ++i) {
        // With the brace at 0, groups of 8, 4, 4, 4 and 12 digits put the dashes here. Digits of
        // either case pass.
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace corvane::guid
