// Attachment ids: GUIDs in registry text form, "{8-4-4-4-12}" upper case.
#pragma once

#include <string>
#include <string_view>

namespace corvane::guid {

std::string NewAttachmentId();
// True only for exactly 38 characters: braces around 8-4-4-4-12 hex digits.
bool IsBracedGuid(std::string_view text);

}  // namespace corvane::guid
