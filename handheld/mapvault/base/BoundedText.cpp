/*
 * Copies, converts, joins, splits and compares texts in buffers of a fixed size, and turns GUIDs,
 * random digits and parameter numbers into text. Most public functions are thin overloads that
 * pass char or char16_t to one shared template, so both widths follow the same rules. Conversions
 * between the widths go through the strict helpers, which report text that cannot be represented,
 * except for the two string-to-string functions. Sizes count code units with the terminator, and
 * each function reports its outcome as a DBRes.
 */
#include "base/BoundedText.h"

#include <utils/ValueConversion.h>

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <charconv>
#include <cstring>
#include <random>

namespace q7kdatabase {
namespace {

template <class Char>
size_t Length(const Char* s) {
    return std::char_traits<Char>::length(s);
}

template <class Char>
DBRes CopyBounded(Char* buffer, size_t size, const Char* source) {
    if (!buffer || !source || size < 1) return dbres::InvalidArgument;
    size_t i = 0;
    // Stops one unit early to leave room for the terminator: "abcdef" into a size of 5 leaves
    // "abcd" and answers TooSmall.
    for (; i + 1 < size && source[i]; ++i) buffer[i] = source[i];
    buffer[i] = 0;
    // At this point i is either at the end of the source or at the first unit that did not fit, so
    // this one unit tells a full copy from a cut one.
    return source[i] ? dbres::TooSmall : dbres::Ok;
}

bool KnownCodePage(unsigned cp) { return cp == CP_UTF8 || cp == CP_ACP; }

// UTF-8 to UTF-16, false when the source is no valid UTF-8.
bool Widen(const char* s, std::u16string& out) {
    // This conversion returns no error flag, so the result is turned back and compared with the
    // source; any difference means the input was not valid UTF-8. The output has been overwritten
    // even when the answer is false.
    out = Util::Utf8ToUtf16(s);
    std::string back;
    return Util::Utf16ToUtf8Strict(out, back) && back == s;
}

template <class Char>
DBRes JoinParts(Char* buffer, size_t size, const Char* const* parts, size_t count, Char separator) {
    if (!buffer || size < 1 || (!parts && count)) return dbres::InvalidArgument;
    // All parts are checked before the buffer is touched, so a null among them leaves the old
    // contents in place.
    for (size_t i = 0; i < count; ++i)
        if (!parts[i]) return dbres::InvalidArgument;
    size_t at = 0;
    buffer[0] = 0;
    // Terminates after each unit, so running out of room leaves a usable prefix: "ab" and "cd"
    // joined by a comma in a size of 5 give "ab,c" and TooSmall.
    auto put = [&](Char c) {
        if (at + 1 >= size) return false;
        buffer[at++] = c;
        buffer[at] = 0;
        return true;
    };
    for (size_t i = 0; i < count; ++i) {
        // An empty part still gets its separator: "a", "" and "b" joined by a comma give "a,,b".
        if (i > 0 && separator && !put(separator)) return dbres::TooSmall;
        for (const Char* p = parts[i]; *p; ++p)
            if (!put(*p)) return dbres::TooSmall;
    }
    return dbres::Ok;
}

template <class Char>
DBRes CompareTexts(const Char* a, const Char* b, size_t maxLength) {
    if (!a || !b || maxLength < 1) return dbres::InvalidArgument;
    using Unit = std::conditional_t<std::is_same_v<Char, char>, signed char, char16_t>;
    // Units are compared one at a time, not as whole numbers, so "1.10" ranks as older than "1.9".
    // As char is compared signed, bytes from 0x80 up sort before ASCII.
    for (size_t i = 0; i < maxLength; ++i) {
        const Unit ua = static_cast<Unit>(a[i]);
        const Unit ub = static_cast<Unit>(b[i]);
        if (ua != ub) return ua < ub ? dbres::OlderVersion : dbres::NewerVersion;
        if (ua == 0) return dbres::Ok;
    }
    // Equal so far but no terminator seen; maxLength has to cover it, so two copies of "1.2" need
    // at least 4.
    return dbres::InvalidArgument;
}

DBRes ParseUuid(GUID& id, std::string_view text) {
    if (!text.empty() && text[0] == '{') {
        // With an opening brace, only the text up to the closing one counts and what follows is
        // ignored. A missing closing brace is accepted for texts of up to 63 characters.
        const size_t end = text.find('}');
        if (end == std::string_view::npos) {
            if (text.size() > 63) return dbres::InvalidValue;
            text = text.substr(1);
        } else if (end > 63) {
            return dbres::InvalidValue;
        } else {
            text = text.substr(1, end - 1);
        }
    }
    auto g = Util::GuidFromString(text);
    if (!g) return dbres::Failure;
    // Written only on success, so after a failure the caller's id keeps its value.
    id = *g;
    return dbres::Ok;
}

template <class Char>
DBRes UuidText(const GUID& id, Char* buffer, size_t size) {
    if (!buffer) return dbres::InvalidArgument;
    // 36 characters, two braces and the terminator make 39; the buffer is not touched when it is
    // smaller.
    if (size < 39) return dbres::TooSmall;
    const std::string text = boost::uuids::to_string(Util::ConvertValueType(id));
    buffer[0] = '{';
    for (size_t i = 0; i < 36; ++i) buffer[1 + i] = static_cast<Char>(text[i]);
    buffer[37] = '}';
    buffer[38] = 0;
    return dbres::Ok;
}

template <class String>
DBRes RandomText(int length, String& out) {
    if (length < 1) return dbres::InvalidArgument;
    static const char kAlphabet[] = "0123456789ABCDEF";
    // A fresh generator seeded from the system's entropy, never from the
    // clock, so that two texts made in one tick differ.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    out.clear();
    // The low four bits pick one of the 16 digits, with no bias towards some of them.
    for (int i = 0; i < length; ++i) out += static_cast<typename String::value_type>(kAlphabet[generator() & 15]);
    return dbres::Ok;
}

DBRes FormatNumber(char* buffer, size_t size, int number, bool equals) {
    if (!buffer || size < 1 || number < 1) return dbres::InvalidArgument;
    // The longest text, "=?2147483647", takes 12 characters, so the number always fits.
    char text[16];
    size_t at = 0;
    if (equals) text[at++] = '=';
    text[at++] = '?';
    // to_chars writes no terminator, so the last place is held back for it.
    auto r = std::to_chars(text + at, text + sizeof text - 1, number);
    if (r.ec != std::errc()) return dbres::Failure;
    *r.ptr = 0;
    // A buffer that is too small answers Failure here, not TooSmall, and is left holding the cut
    // text.
    return CopyBounded(buffer, size, static_cast<const char*>(text)) == dbres::Ok ? dbres::Ok : dbres::Failure;
}

}  // namespace

DBRes DBStrCpy(char* buffer, size_t size, const char* source) { return CopyBounded(buffer, size, source); }

DBRes DBStrCpy(char16_t* buffer, size_t size, const char16_t* source) { return CopyBounded(buffer, size, source); }

DBRes DBStrCpy(char16_t* buffer, size_t size, const char* source, unsigned codePage) {
    if (!buffer || !source || size < 1) return dbres::InvalidArgument;
    std::u16string wide;
    // Unlike the same-width copies, nothing is cut: text that does not fit answers Failure and
    // leaves the buffer as it was.
    if (!KnownCodePage(codePage) || !Widen(source, wide) || wide.size() + 1 > size) return dbres::Failure;
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = 0;
    return dbres::Ok;
}

DBRes DBStrCpy(std::unique_ptr<char16_t[]>& out, const char* source, unsigned codePage) {
    // A null source is not an error in the allocating overloads: the caller gets Ok and a null
    // pointer.
    out.reset();
    if (!source) return dbres::Ok;
    std::u16string wide;
    if (!KnownCodePage(codePage) || !Widen(source, wide)) return dbres::Failure;
    // make_unique zeroes the array, so the spare units already hold the terminator that std::copy
    // does not write.
    out = std::make_unique<char16_t[]>(wide.size() + 4);
    std::copy(wide.begin(), wide.end(), out.get());
    return dbres::Ok;
}

DBRes DBStrCpy(std::unique_ptr<char[]>& out, const char16_t* source, unsigned codePage) {
    out.reset();
    if (!source) return dbres::Ok;
    std::string narrow;
    if (!KnownCodePage(codePage) || !Util::Utf16ToUtf8Strict(source, narrow)) return dbres::Failure;
    out = std::make_unique<char[]>(narrow.size() + 1);
    std::memcpy(out.get(), narrow.c_str(), narrow.size() + 1);
    return dbres::Ok;
}

DBRes DBStrCpy(std::u16string& out, const char* source, unsigned codePage) {
    out.clear();
    if (!source) return dbres::Ok;
    if (!KnownCodePage(codePage) || !Widen(source, out)) {
        // The failed conversion may have left text behind, and callers get an empty string
        // instead.
        out.clear();
        return dbres::Failure;
    }
    return dbres::Ok;
}

DBRes DBStrCpy(std::string& out, const char16_t* source, unsigned codePage) {
    out.clear();
    if (!source) return dbres::Ok;
    if (!KnownCodePage(codePage) || !Util::Utf16ToUtf8Strict(source, out)) {
        out.clear();
        return dbres::Failure;
    }
    return dbres::Ok;
}

DBRes ConvertWStringToString(const std::u16string& source, std::string& out) {
    // Takes the lenient conversion and answers Ok for any input, so a caller that must detect bad
    // text needs DBStrCpy.
    out = Util::Utf16ToUtf8(source);
    return dbres::Ok;
}

DBRes ConvertStringToWString(const std::string& source, std::u16string& out) {
    out = Util::Utf8ToUtf16(source);
    return dbres::Ok;
}

DBRes StrCat(char* buffer, size_t size, const char* const* parts, size_t count, char separator) {
    return JoinParts(buffer, size, parts, count, separator);
}

DBRes StrCat(char16_t* buffer, size_t size, const char16_t* const* parts, size_t count, char16_t separator) {
    return JoinParts(buffer, size, parts, count, separator);
}

DBRes StrParse(const char16_t* text, char16_t separator, char16_t* fields, size_t fieldCount, size_t fieldWidth) {
    if (!text || !fields || fieldCount < 1 || fieldWidth < 1) return dbres::InvalidArgument;
    DBRes result = dbres::Ok;
    size_t field = 0;
    size_t at = 0;
    fields[0] = 0;
    // Each field is terminated as it grows. With three fields of width 4, "ab;c" split at ';'
    // gives "ab", "c" and an empty third field.
    for (const char16_t* p = text; *p; ++p) {
        if (*p == separator) {
            // A separator beyond the last field ends the split; the fields filled so far remain.
            if (field + 1 >= fieldCount) {
                result = dbres::TooSmall;
                break;
            }
            ++field;
            at = 0;
            fields[field * fieldWidth] = 0;
            continue;
        }
        // A field holds fieldWidth - 1 units, so "abc" in a width of 3 leaves "ab" and stops the
        // whole split.
        if (at + 1 >= fieldWidth) {
            result = dbres::TooSmall;
            break;
        }
        fields[field * fieldWidth + at] = *p;
        fields[field * fieldWidth + ++at] = 0;
    }
    // Empties the fields never reached, after an early stop too, so the caller can read all
    // fieldCount of them.
    for (size_t f = field + 1; f < fieldCount; ++f) fields[f * fieldWidth] = 0;
    return result;
}

DBRes CompareVersions(const char* a, const char* b, size_t maxLength) { return CompareTexts(a, b, maxLength); }

DBRes CompareVersions(const char16_t* a, const char16_t* b, size_t maxLength) { return CompareTexts(a, b, maxLength); }

DBRes CopyUUIDString(char* buffer, size_t size, const char* source, bool braces) {
    if (!buffer || !source || size < 1) return dbres::InvalidArgument;
    if (size < (braces ? 39u : 37u)) return dbres::TooSmall;
    size_t at = 0;
    if (braces) buffer[at++] = '{';
    // With braces and a size of 39 the body must end by index 36, leaving 37 for the brace and 38
    // for the terminator.
    const size_t room = size - (braces ? 2 : 1);  // the closing brace and the terminator
    for (const char* p = source; *p && *p != '}'; ++p) {
        char c = *p;
        // Opening braces in the source are dropped and a closing one ends the loop, so braced and
        // bare sources give the same result.
        if (c == '{') continue;
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-')) {
            // On failure the buffer holds the part accepted so far, terminated but without its
            // closing brace.
            buffer[at] = 0;
            return dbres::Failure;
        }
        if (at >= room) {
            buffer[at] = 0;
            return dbres::Failure;
        }
        buffer[at++] = c;
    }
    if (braces) buffer[at++] = '}';
    buffer[at] = 0;
    return dbres::Ok;
}

DBRes DBUuidToString(const GUID& id, char* buffer, size_t size) { return UuidText(id, buffer, size); }

DBRes DBUuidToString(const GUID& id, char16_t* buffer, size_t size) { return UuidText(id, buffer, size); }

DBRes DBUuidFromString(GUID& id, const char* text) {
    // Building a string_view from a null pointer is undefined, so the check has to come before the
    // call.
    if (!text) return dbres::InvalidArgument;
    return ParseUuid(id, text);
}

DBRes DBUuidFromString(GUID& id, const char16_t* text) {
    if (!text) return dbres::InvalidArgument;
    std::string narrow;
    // A uuid text is plain ASCII, so UTF-16 that cannot be converted strictly could not have been
    // one.
    if (!Util::Utf16ToUtf8Strict(text, narrow)) return dbres::Failure;
    return ParseUuid(id, narrow);
}

DBRes GetRandomString(int length, std::string& out) { return RandomText(length, out); }

DBRes GetRandomString(int length, std::u16string& out) { return RandomText(length, out); }

DBRes FormatParamNumber(char* buffer, size_t size, int number) { return FormatNumber(buffer, size, number, false); }

DBRes FormatEqualParamNumber(char* buffer, size_t size, int number) { return FormatNumber(buffer, size, number, true); }

}  // namespace q7kdatabase
