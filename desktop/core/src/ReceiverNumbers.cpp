/*
 * Decides whether a receiver number is only a filler by testing a trimmed, lower-cased copy
 * against prefixes, repeated characters and a fixed word list.
 */
#include "core/ReceiverNumbers.h"

#include "utils/Text.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace qvx {

bool IsPlaceholderReceiverNumber(std::string_view number) {
    const std::string t = text::ToLowerAscii(text::TrimView(number, " \t\r\n"));
    // Both prefixes count only at position 0: "Unknown 12" is a placeholder, "my unknown" is not.
    if (t.empty() || t.rfind("unknown", 0) == 0 || t.rfind("-unknown-", 0) == 0) return true;
    // one character over and over: "00000", "xxxxx", "-----", "99999"
    if (t.size() >= 2 && t.find_first_not_of(t[0]) == std::string::npos) return true;
    static const char* const kWords[] = {"0",        "x",    "?",    "-",      "rec_num", "recnum", "rec#",      "rec",
                                         "receiver", "rcvr", "none", "n/a",    "na",      "null",   "nil",       "default",
                                         "serial",   "sn",   "s/n",  "number", "num",     "unk",    "simulator", "sim"};
    // The whole text must equal a word, so "SN" matches but "sn123" does not.
    return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return t == w; });
}

}  // namespace qvx
