/*
 * Keeps a table of variants in memory and renders it as lines of text. Cells are stored by slot,
 * the order in which fields were added, while order_ maps display positions to slots, so columns
 * can be moved without touching the rows. Fields must be in place before the first Append, which
 * makes the new row current for Set and SetSlot. For output, FieldText turns a cell into text,
 * using FormatPicture for numbers that have a picture, and the table writers at the end pad and
 * join these texts and append them to the caller's lines.
 */
#include "core/MemTable.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qvx {

namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as one. Widths are computed from this count, string lengths from bytes.
int Chars(std::string_view s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Both arguments are lowered into new strings on every call, so a text sort in SortOn pays for two
// copies per comparison.
int CompareNoCase(std::string_view a, std::string_view b) {
    const std::string la = text::ToLowerAscii(a), lb = text::ToLowerAscii(b);
    return la < lb ? -1 : la > lb ? 1 : 0;
}

}  // namespace

TQVX_MemTable::TQVX_MemTable(const std::vector<std::string>& fieldNames) {
    for (const std::string& n : fieldNames) AddField(n, TMemFieldType::Variant);
}

// Rows get their number of cells when they are appended, so a column added later would leave the
// existing rows one cell short; hence the refusal. Each field is a separate heap object, so the
// returned reference stays good while fields_ grows, until ClearFields.
TMemField& TQVX_MemTable::AddField(std::string name, TMemFieldType type, int size) {
    if (!rows_.empty()) throw ExceptionQVX("Cannot add a column to a table with rows");
    if (FindField(name)) throw ExceptionQVX::CreateFmt("Duplicate field name '%s'", name);
    auto f = std::make_unique<TMemField>();
    f->Name = std::move(name);
    f->Type = type;
    f->Size = size;
    fields_.push_back(std::move(f));
    // A new column is shown last, and its slot number never changes afterwards.
    order_.push_back(fields_.size() - 1);
    return *fields_.back();
}

TMemField* TQVX_MemTable::FindField(std::string_view name) {
    for (auto& f : fields_)
        if (f->Name == name) return f.get();
    return nullptr;
}

const TMemField* TQVX_MemTable::FindField(std::string_view name) const {
    return const_cast<TQVX_MemTable*>(this)->FindField(name);
}

TMemField& TQVX_MemTable::FieldByName(std::string_view name) {
    if (TMemField* f = FindField(name)) return *f;
    throw ExceptionQVX::CreateFmt("Field '%s' not found", name);
}

// Gives the display position, as Value expects it, not the slot that SetSlot takes. The two agree
// only while no column has been moved.
int TQVX_MemTable::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < order_.size(); ++i)
        if (fields_[order_[i]]->Name == name) return static_cast<int>(i);
    return -1;
}

// Moves one entry of order_ and leaves the rows alone, so it also works on a filled table.
void TQVX_MemTable::SetFieldIndex(std::string_view name, int index) {
    const int from = FieldIndex(name);
    if (from < 0) throw ExceptionQVX::CreateFmt("Field '%s' not found", name);
    const size_t slot = order_[static_cast<size_t>(from)];
    order_.erase(order_.begin() + from);
    // The index counts positions after the column has been taken out. With A, B, C and A sent to
    // 2, the list is B, C, the clamp allows 0 to 2, and the result is B, C, A. An index out of
    // range goes to the nearest end.
    const int to = std::clamp(index, 0, static_cast<int>(order_.size()));
    order_.insert(order_.begin() + to, slot);
}

// Rows and order_ both refer to fields by slot, so all of them go together. References and
// pointers handed out by AddField, FindField or FieldByName dangle after this.
void TQVX_MemTable::ClearFields() {
    rows_.clear();
    fields_.clear();
    order_.clear();
    current_ = 0;
}

// A linear search by exact name, made again on every Set and Get. Code that fills many rows can
// skip it by using SetSlot.
size_t TQVX_MemTable::Slot(std::string_view field) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->Name == field) return i;
    throw ExceptionQVX::CreateFmt("Field '%s' not found", field);
}

void TQVX_MemTable::Append() {
    rows_.emplace_back(fields_.size());
    current_ = rows_.size() - 1;
}

// An empty table has current_ at 0 too, so emptiness is tested first to give a clear message
// instead of the out_of_range that at() would throw.
void TQVX_MemTable::Set(std::string_view field, dao::Variant value) {
    if (rows_.empty()) throw ExceptionQVX("No current record");
    rows_.at(current_)[Slot(field)] = std::move(value);
}

// The slot follows the order of the AddField calls, whatever SetFieldIndex has done since. A slot
// past the last column makes at() throw.
void TQVX_MemTable::SetSlot(size_t slot, dao::Variant value) {
    if (rows_.empty()) throw ExceptionQVX("No current record");
    rows_.at(current_).at(slot) = std::move(value);
}

const dao::Variant& TQVX_MemTable::Get(size_t row, std::string_view field) const { return rows_.at(row)[Slot(field)]; }

// Takes a display position and maps it through order_. A negative index, such as the -1 of
// FieldIndex, becomes a huge size_t and makes at() throw.
const dao::Variant& TQVX_MemTable::Value(size_t row, int fieldIndex) const {
    return rows_.at(row)[order_.at(static_cast<size_t>(fieldIndex))];
}

// The columns and their order stay, and with no rows left AddField is allowed again.
void TQVX_MemTable::EmptyTable() {
    rows_.clear();
    current_ = 0;
}

// Sorts the rows themselves, so row numbers and references to cells taken before the call no
// longer match. The first row becomes current, and a following Set writes there, not to the row
// that was current before.
void TQVX_MemTable::SortOn(std::string_view field, std::function<int(const dao::Variant&, const dao::Variant&)> compare) {
    const size_t slot = Slot(field);
    auto cmp = [&](const dao::Variant& a, const dao::Variant& b) -> int {
        // Nulls come first and equal each other. A caller's compare function therefore never
        // receives a null.
        if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
        if (compare) return compare(a, b);
        // One text operand is enough to compare both as text, so the number 10 sorts before the
        // text "9".
        if (a.AsText() || b.AsText()) return CompareNoCase(a.AsString(), b.AsString());
        const double x = a.AsDouble(), y = b.AsDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    };
    // The stable sort keeps rows with equal keys in their former order, so sorting by a minor key
    // and then by a major one gives a two-level order.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& r1, const auto& r2) { return cmp(r1[slot], r2[slot]) < 0; });
    current_ = 0;
}

// ---- picture formats -------------------------------------------------------

namespace {

// The digits of |value| rounded half away from zero to `decimals` places,
// from the shortest decimal form of the double (so 1.2345 rounds as 1.2345,
// not as the binary value just below it): integer and fraction digits.
void RoundedDigits(double value, int decimals, std::string& ip, std::string& fp) {
    char buf[64];
    // The value must be finite, since the text of an infinity or NaN has no 'e' to split at.
    // NumberPart and FormatPicture answer those earlier. One byte of buf is held back for the
    // terminator that atoi needs.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific);
    *res.ptr = '\0';
    const char* e = std::find(buf, res.ptr, 'e');
    // At most 17 significant digits; room for the zeros the places ask.
    char digits[400];
    int count = 0;
    // Dropping the point leaves bare digits: 1.2345e+00 gives 12345 with exponent 0.
    for (const char* q = buf; q < e; ++q)
        if (*q != '.') digits[count++] = *q;
    int exponent = std::atoi(e + 1);
    bool allZero = true;
    for (int i = 0; i < count; ++i) allZero &= digits[i] == '0';
    if (allZero) exponent = 0;
    // digits[0] stands for 10^exponent; keep exponent + 1 + decimals digits.
    const int keep = exponent + 1 + decimals;
    // The value is under a tenth of the last place and cannot round up: 0.001 to one place has
    // keep = -3 + 1 + 1 = -1. A keep of 0 goes on, because 0.07 to one place must still become
    // 0.1.
    if (keep < 0) {
        ip.assign(1, '0');
        fp.assign(static_cast<size_t>(decimals), '0');
        return;
    }
    // Padding to this length would overrun the digits array, so strings are used instead. No
    // rounding is needed, as the few digits present all lie before keep.
    if (keep >= static_cast<int>(sizeof digits) - 1) {  // beyond any real picture
        std::string all(digits, static_cast<size_t>(count));
        all.resize(static_cast<size_t>(keep), '0');
        const int intDigits = exponent + 1;
        ip = all.substr(0, static_cast<size_t>(std::max(intDigits, 0)));
        fp =
            intDigits <= 0 ? std::string(static_cast<size_t>(-intDigits), '0') + all : all.substr(static_cast<size_t>(intDigits));
        fp.resize(static_cast<size_t>(decimals), '0');
        const size_t nz = ip.find_first_not_of('0');
        ip = nz == std::string::npos ? "0" : ip.substr(nz);
        return;
    }
    // The first dropped digit decides alone. For 1.2345 to three places keep is 4 and digits[4] is
    // '5', so 1234 becomes 1235. The sign was removed before, which makes this rounding away from
    // zero.
    const bool up = keep < count && digits[keep] >= '5';
    // Fills up values with fewer digits than asked: 1500 has the digits 15 and keep 4, giving
    // 1500.
    for (int i = count; i < keep; ++i) digits[i] = '0';
    const char* first = digits;
    int length = keep;
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        // The carry ran off the front. 9.99 to one place turns 99 into 00, and the 1 put before it
        // gives 100 with exponent 1, read below as 10.0. With keep 0 there was nothing to
        // increment, and the new 1 is the only digit.
        if (i < 0) {
            std::memmove(digits + 1, digits, static_cast<size_t>(length));
            digits[0] = '1';
            ++length;
            ++exponent;
        }
    }
    // Leading positions below 10^0 when the exponent is negative.
    const int intDigits = exponent + 1;
    // The zeros between the point and the first digit are not in digits. For 0.00123 to four
    // places the digits are 12 and intDigits is -2, so the fraction is 00 followed by 12.
    if (intDigits <= 0) {
        ip.assign(1, '0');
        fp.assign(static_cast<size_t>(-intDigits), '0');
        fp.append(first, static_cast<size_t>(length));
    } else {
        const char* end = first + intDigits;
        const char* nz = first;
        while (nz < end && *nz == '0') ++nz;
        if (nz == end)
            ip.assign(1, '0');
        else
            ip.assign(nz, end);
        fp.assign(end, first + length);
    }
    fp.resize(static_cast<size_t>(decimals), '0');
}

// Only the count of '0' and '#' on each side of the first point matters. A '0' asks for a digit, a
// '#' after the point allows one, and other characters, such as a comma, are neither counted nor
// written.
std::string NumberPart(std::string_view pattern, double value) {
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    const size_t dot = pattern.find('.');
    const std::string_view intPart = pattern.substr(0, dot);
    const std::string_view fracPart = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
    int minInt = 0;
    for (char c : intPart) minInt += c == '0';
    int minFrac = 0, maxFrac = 0;
    for (char c : fracPart) {
        if (c == '0') ++minFrac, ++maxFrac;
        if (c == '#') ++maxFrac;
    }
    std::string ip, fp;
    RoundedDigits(value, maxFrac, ip, fp);
    // Rounding was done to the most places allowed; zeros beyond the required ones now go. With
    // "0.0#", 1.5 has the fraction 50 and shows 1.5, while 2 shows 2.0.
    size_t fracLength = fp.size();
    while (static_cast<int>(fracLength) > minFrac && fp[fracLength - 1] == '0') --fracLength;
    // Without a '0' before the point a lone zero is left out, so "#.00" shows 0.5 as .50.
    if (ip == "0" && minInt == 0) ip.clear();
    std::string out;
    out.reserve(ip.size() + fracLength + 2 + static_cast<size_t>(std::max(minInt, 0)));
    if (value < 0) out += '-';  // dropped below when the text is all zeros
    if (static_cast<int>(ip.size()) < minInt) out.append(static_cast<size_t>(minInt) - ip.size(), '0');
    out += ip;
    if (fracLength) {
        out += '.';
        out.append(fp, 0, fracLength);
    }
    // With "#" and the value 0 both parts are empty, and a number must still show something.
    if (out.size() == (value < 0 ? 1u : 0u)) out += '0';
    // A small negative value may round to nothing: -0.004 with "0.00" must read 0.00, not -0.00.
    if (value < 0 && out.find_first_of("123456789") == std::string::npos) out.erase(0, 1);
    return out;
}

// Splits the value into mantissa and exponent and formats them apart: 12345 with "0.00", a plus
// sign and "00" gives 1.23E+04. Zero skips the split and keeps exponent 0.
std::string Scientific(std::string_view mantissaPattern, bool signAlways, std::string_view expDigits, double value) {
    int exponent = 0;
    double m = std::fabs(value);
    if (m != 0) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::scientific);
        const std::string sci(buf, res.ptr);
        exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
        // The mantissa is read back from its own shortest digits rather than divided out, so no
        // division error can shift the rounding in NumberPart.
        m = std::strtod(std::string(sci.substr(0, sci.find('e'))).c_str(), nullptr);
        // Rounding the mantissa may reach 10.
        if (NumberPart(mantissaPattern, m).rfind("10", 0) == 0) {
            // 9.996 with "0.00" would print as 10.00. It becomes 0.9996 with the exponent one
            // higher, which rounds to 1.00.
            m /= 10;
            ++exponent;
        }
    }
    std::string out = NumberPart(mantissaPattern, value < 0 ? -m : m);
    out += 'E';
    if (exponent < 0)
        out += '-';
    else if (signAlways)
        out += '+';
    std::string e = std::to_string(std::abs(exponent));
    // Each '0' asks for one exponent digit. A '#' adds nothing, and a longer exponent is never
    // cut.
    int minDigits = 0;
    for (char c : expDigits) minDigits += c == '0';
    while (static_cast<int>(e.size()) < minDigits) e.insert(e.begin(), '0');
    return out + e;
}

std::string OneSection(std::string_view section, double value) {
    // The number part runs from the first to the last of 0 # . (and an E+ part).
    size_t first = section.find_first_of("0#.");
    // A section with no placeholder is plain text and stands for the value, as a zero section
    // "none" does.
    if (first == std::string_view::npos) return std::string(section);
    size_t e = section.find_first_of("Ee", first);
    std::string out(section.substr(0, first));
    // An E counts as an exponent only with a sign right after it, so "0 Euro" keeps its E as
    // ordinary text.
    if (e != std::string_view::npos && e + 1 < section.size() && (section[e + 1] == '+' || section[e + 1] == '-')) {
        size_t expEnd = e + 2;
        while (expEnd < section.size() && (section[expEnd] == '0' || section[expEnd] == '#')) ++expEnd;
        const std::string_view mant = section.substr(first, e - first);
        out += Scientific(mant, section[e + 1] == '+', section.substr(e + 2, expEnd - e - 2), value);
        out += section.substr(expEnd);
        return out;
    }
    size_t last = section.find_last_of("0#.");
    if (out.empty() && last + 1 == section.size()) return NumberPart(section.substr(first, last - first + 1), value);
    out += NumberPart(section.substr(first, last - first + 1), value);
    out += section.substr(last + 1);
    return out;
}

}  // namespace

namespace {

// The places of a plain picture "0" or "0.00…0" (up to 15 zeros after the
// point); -1 for any other picture.
int PlainPlaces(std::string_view format) {
    if (format.empty() || format[0] != '0') return -1;
    if (format.size() == 1) return 0;
    // The length limit holds the places to 15, the last index of kScale in PlainNumberByUnits.
    if (format[1] != '.' || format.size() > 17) return -1;
    for (size_t i = 2; i < format.size(); ++i)
        if (format[i] != '0') return -1;
    // "0." passes as zero places; the point is then not written, just as in NumberPart.
    return static_cast<int>(format.size()) - 2;
}

// PlainNumber by whole units of the last place, for the values that lie
// clear of a half unit. The shortest decimal form is within half an ulp of
// the value and the value scaled by 10^places within half an ulp of its
// product: together less than 2^-52 of the scaled value, so where the
// scaled value is further than 2^-48 of itself from a half, the shortest
// form rounds to the same units as the scaled value, and no decimal digits
// need be made. False near a half and for 2^52 units or more.
bool PlainNumberByUnits(double value, int places, std::string& out) {
    static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double scaled = std::fabs(value) * kScale[places];
    // The negated test also turns away a NaN, for which each comparison is false.
    if (!(scaled < 0x1p52)) return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;  // exact below 2^52
    // 2.675 to two places scales to about 267.5, too close to a half to tell which side the
    // decimal form lies on. PlainNumber then rounds the digits themselves and gets 2.68.
    if (std::fabs(fraction - 0.5) <= scaled * 0x1p-48) return false;
    const int64_t units = static_cast<int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    char digits[24];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, units).ptr - digits);
    out.clear();
    // The sign depends on the rounded units, so -0.001 to two places gives 0.00.
    if (value < 0 && units != 0) out += '-';
    // For 0.05 to two places units is 5 and n is 1, so one zero goes between "0." and the 5.
    if (n <= places) {  // below one: a zero in front, zeros after the point
        out += "0.";
        out.append(static_cast<size_t>(places - n), '0');
        out.append(digits, static_cast<size_t>(n));
        return true;
    }
    out.append(digits, static_cast<size_t>(n - places));
    if (places > 0) {
        out += '.';
        out.append(digits + n - places, static_cast<size_t>(places));
    }
    return true;
}

// NumberPart of a plain picture for |value| below 1e15, without the
// general parsing: the shortest decimal form (for these values the fixed
// form of to_chars has the digits of the scientific one) rounded half away
// from zero to the places, at least one integer digit, "-" only before a
// text that is not all zeros. False for a value whose fixed form is too
// long for the buffer (below about 1e-40).
bool PlainNumber(double value, int places, std::string& out) {
    if (PlainNumberByUnits(value, places, out)) return true;
    char buf[64];
    // One place in front for a carry into a new leading digit, room behind
    // for the point and the zeros of the places.
    buf[0] = '0';
    const auto res = std::to_chars(buf + 1, buf + sizeof buf - 20, std::fabs(value), std::chars_format::fixed);
    // FormatPicture then falls through to the sections, where RoundedDigits copes with values this
    // small.
    if (res.ec != std::errc()) return false;
    char* end = res.ptr;
    char* dot = std::find(buf + 1, end, '.');
    char* first = buf + 1;
    // A whole number comes without a point. One is added so that places can be counted from dot in
    // both cases.
    if (dot == end) {
        *end = '.';
        end = dot + 1;
    }
    const ptrdiff_t have = end - dot - 1;  // places the shortest form has
    if (have > places) {
        const bool up = dot[1 + places] >= '5';
        end = dot + 1 + places;
        if (up) {
            // The carry walks left and steps over the point. 9.995 to two places keeps 9.99, each
            // 9 turns to 0, and the spare byte in front takes the 1: 10.00. With no places the
            // walk starts on the point itself.
            char* q = end - 1;
            for (;; --q) {
                if (*q == '.') continue;
                if (*q == '9') {
                    *q = '0';
                    if (q == first) {
                        *--first = '1';
                        break;
                    }
                } else {
                    ++*q;
                    break;
                }
            }
        }
    } else {
        for (ptrdiff_t i = have; i < places; ++i) *end++ = '0';
    }
    // Either branch above leaves end just behind the point when no places are asked.
    if (places == 0) --end;  // no point
    out.clear();
    if (value < 0 && std::find_if(first, end, [](char c) { return c >= '1' && c <= '9'; }) != end) out += '-';
    out.append(first, end);
    return true;
}

}  // namespace

// An empty picture is handled before the NaN test, so DoubleToText alone decides how a NaN looks
// there. An infinity fails the 1e15 limit and gets its text from NumberPart.
std::string FormatPicture(std::string_view format, double value) {
    if (format.empty()) return dao::DoubleToText(value);
    if (std::isnan(value)) return "NAN";
    if (const int places = PlainPlaces(format); places >= 0 && std::fabs(value) < 1e15) {
        std::string out;
        if (PlainNumber(value, places, out)) return out;
    }
    // The positive, negative and zero sections; any further ones are unused.
    std::string_view sections[3];
    size_t count = 0, start = 0;
    // The loop runs one step past the last character so that the final section, which has no ';'
    // after it, is closed too.
    for (size_t i = 0; i <= format.size() && count < 3; ++i)
        if (i == format.size() || format[i] == ';') {
            sections[count++] = format.substr(start, i - start);
            start = i + 1;
        }
    // An empty section falls back to the first one, so "0.0;;" formats negatives and zero like any
    // other value.
    if (value == 0 && count >= 3 && !sections[2].empty()) return OneSection(sections[2], 0);
    // The section brings its own sign, hence the positive value: -2.5 with "0.0;(0.0)" gives
    // (2.5).
    if (value < 0 && count >= 2 && !sections[1].empty()) return OneSection(sections[1], -value);
    return OneSection(sections[0], value);
}

std::string FieldText(const TMemField& field, const dao::Variant& value) {
    if (value.IsNull()) return {};
    switch (field.Type) {
        case TMemFieldType::Boolean:
            return GetStr(value.AsBool() ? 365 : 366);
        case TMemFieldType::Integer:
        case TMemFieldType::Float:
            // A picture works on a double, which holds whole numbers exactly only up to 2^53.
            // Without one an integer goes through int64 and keeps all its digits.
            if (!field.DisplayFormat.empty()) return FormatPicture(field.DisplayFormat, value.AsDouble());
            if (field.Type == TMemFieldType::Integer) return std::to_string(value.AsInt64());
            return dao::DoubleToText(value.AsDouble());
        case TMemFieldType::Currency:
            // Currency without a picture shows three places, so 2.5 reads 2.500.
            return FormatPicture(field.DisplayFormat.empty() ? "0.000" : field.DisplayFormat, value.AsDouble());
        default:
            return value.AsString();
    }
}

// ---- text tables -----------------------------------------------------------

std::string_view TTableCellTexts::Keep(std::string_view text) {
    if (text.empty()) return {};
    // Texts are packed one after another into blocks that are never resized, so views given out
    // earlier stay valid until Clear. used_ never exceeds room_, so the subtraction cannot wrap.
    // After Clear both are 0, and the first text opens a block.
    if (text.size() > room_ - used_) {
        // A text above 64 KiB gets a block of exactly its size. What was left of the block before
        // is given up.
        room_ = std::max<size_t>(text.size(), 64 * 1024);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(room_));  // written before it is read
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
}

// The cells are views into the blocks, so both go at once. Views returned by Keep must not be used
// after this.
void TTableCellTexts::Clear() {
    cells_.clear();
    blocks_.clear();
    used_ = room_ = 0;
}

// The result belongs to the store and outlives changes to the table. Text held by the variant is
// copied straight from there, which saves the temporary string FieldText would make; numeric and
// boolean fields must go through FieldText for their formatting.
std::string_view TTableCellTexts::KeepFieldText(const TMemField& field, const dao::Variant& value) {
    if (value.IsNull()) return {};
    if (!field.IsNumeric() && field.Type != TMemFieldType::Boolean)
        if (const std::string* held = value.AsText()) return Keep(*held);
    return Keep(FieldText(field, value));
}

namespace {

// The rows of the cells from `first`, `columns` a row, that hold any text.
std::vector<size_t> RowsWithText(const TTableCellTexts& cells, size_t first, size_t rows, size_t columns) {
    std::vector<size_t> kept;
    kept.reserve(rows);
    // With a row width of one, `first` counts single cells, so the block may begin anywhere in the
    // store. Zero columns give an empty range per row, and no row is kept.
    const std::string_view* cell = cells.Row(first, 1);
    for (size_t r = 0; r < rows; ++r)
        if (std::any_of(cell + r * columns, cell + (r + 1) * columns, [](std::string_view t) { return !t.empty(); }))
            kept.push_back(r);
    return kept;
}

}  // namespace

// Adds to lines without clearing them, and leaves out rows whose visible cells are all empty. With
// `keep` the cells stay with the caller afterwards, but text cells still point into the table and
// last only as long as its rows are unchanged.
void DataSetToTextTable(const TQVX_MemTable& table, std::vector<std::string>& lines, std::string_view separator, bool captions,
                        bool dash, TTableCellTexts* keep) {
    std::vector<const TMemField*> visible;
    std::vector<int> index;
    for (int i = 0; i < table.FieldCount(); ++i)
        if (table.Field(i).Visible) visible.push_back(&table.Field(i)), index.push_back(i);
    const size_t columns = visible.size();
    const size_t rows = table.RowCount();
    // Cells row by row. A text value is its own cell text (FieldText
    // would copy it), the other texts are kept in the store.
    TTableCellTexts own;
    TTableCellTexts& cells = keep ? *keep : own;
    cells.Reserve(cells.Size() + rows * columns);
    // A caller's store may already hold cells, so this call's block starts here. Cell k of row r
    // is at first + r * columns + k.
    const size_t first = cells.Size();
    const auto cellText = [&](const TMemField& f, const dao::Variant& v) -> std::string_view {
        if (v.IsNull()) return {};
        if (!f.IsNumeric() && f.Type != TMemFieldType::Boolean)
            if (const std::string* held = v.AsText()) return *held;
        return cells.Keep(FieldText(f, v));
    };
    for (size_t r = 0; r < rows; ++r)
        for (size_t k = 0; k < columns; ++k) cells.Add(cellText(*visible[k], table.Value(r, index[k])));
    if (captions) {
        CellTextsToTextTable(visible, cells, first, rows, lines, separator, dash);
        return;
    }
    const std::string_view* cell = cells.Row(first, 1);
    // Without captions the texts are joined as they are, with no padding, and `dash` plays no
    // part.
    for (size_t r : RowsWithText(cells, first, rows, columns)) {
        std::string line;
        for (size_t k = 0; k < columns; ++k) {
            if (k) line += separator;
            line += cell[r * columns + k];
        }
        lines.push_back(std::move(line));
    }
}

// Measures all cells first and then writes the lines. The cells must lie row by row from `first`,
// with one cell for each entry of `visible`.
void CellTextsToTextTable(const std::vector<const TMemField*>& visible, const TTableCellTexts& cells, size_t first, size_t rows,
                          std::vector<std::string>& lines, std::string_view separator, bool dash) {
    const size_t columns = visible.size();
    const std::string_view* cell = cells.Row(first, 1);
    std::vector<int> chars;
    chars.reserve(rows * columns);
    for (size_t c = 0; c < rows * columns; ++c) chars.push_back(Chars(cell[c]));
    std::vector<int> width(columns);
    for (size_t k = 0; k < columns; ++k) {
        const TMemField& f = *visible[k];
        // A number gets one column more than its length, which leaves a space before the longest
        // one: 1234 under the caption Qty makes the width 5. Empty cells and the caption get no
        // such extra.
        const int extra = f.IsNumeric() ? 1 : 0;
        width[k] = Chars(f.Caption());
        for (size_t r = 0; r < rows; ++r) {
            const size_t c = r * columns + k;
            width[k] = std::max(width[k], chars[c] + (extra && !cell[c].empty() ? 1 : 0));
        }
    }
    std::string caption;
    for (size_t k = 0; k < columns; ++k) {
        if (k) caption += separator;
        caption += WPadCenter(visible[k]->Caption(), width[k]);
    }
    lines.push_back(caption);
    if (dash) lines.push_back(std::string(static_cast<size_t>(Chars(caption)), '-'));
    std::vector<bool> right(columns);
    // Numbers always go to the right here, whatever their alignment. Other fields go left unless
    // set to the right, centred ones included.
    for (size_t k = 0; k < columns; ++k) right[k] = visible[k]->IsNumeric() || visible[k]->Alignment == TMemAlign::Right;
    const std::vector<size_t> kept = RowsWithText(cells, first, rows, columns);
    lines.reserve(lines.size() + kept.size());
    std::vector<size_t> pad(columns);  // of the row's texts
    for (size_t r : kept) {
        // The line made at its length in spaces, each text copied to its place.
        const std::string_view* text = cell + r * columns;
        const int* textChars = chars.data() + r * columns;
        // The test for zero columns keeps the unsigned columns - 1 from wrapping. The line length
        // is in bytes, while pad comes from character counts; both fit together because a padding
        // space is one byte.
        size_t bytes = columns > 0 ? (columns - 1) * separator.size() : 0;
        for (size_t k = 0; k < columns; ++k) {
            pad[k] = width[k] > textChars[k] ? static_cast<size_t>(width[k] - textChars[k]) : 0;
            bytes += pad[k] + text[k].size();
        }
        std::string line(bytes, ' ');
        char* at = line.data();
        for (size_t k = 0; k < columns; ++k) {
            if (k) at = std::copy(separator.begin(), separator.end(), at);
            if (right[k]) at += pad[k];
            at = std::copy(text[k].begin(), text[k].end(), at);
            if (!right[k]) at += pad[k];
        }
        lines.push_back(std::move(line));
    }
}

namespace {

// Fixed widths of 10, 13, 13, 19, 19, 13 and 10, repeated every seven columns so that the stacked
// lines of one record align.
int ThreeLineWidth(size_t k) {  // k from 0
    switch (k % 7) {
        case 0:
        case 6:
            return 10;
        case 3:
        case 4:
            return 19;
        default:
            return 13;
    }
}

// Follows the field's alignment alone; numbers are not moved to the right by themselves as in
// CellTextsToTextTable.
std::string PadBy(const TMemField& f, std::string_view text, int width) {
    switch (f.Alignment) {
        case TMemAlign::Right:
            return WPadLeft(text, width);
        case TMemAlign::Center:
            return WPadCenter(text, width);
        default:
            return WPadRight(text, width);
    }
}

// Cuts just before the first byte of character n + 1, so a multi-byte character is never split:
// "añb" cut to 2 gives "añ", three bytes.
std::string CutChars(const std::string& s, int n) {
    int count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == n) return s.substr(0, i);
            ++count;
        }
    }
    return s;
}

}  // namespace

// Each record is one entry of lines with line breaks inside, after the 7th and the 14th visible
// column. The number of entries is therefore not the number of printed lines.
void DataSetToThreeLineTable(const TQVX_MemTable& table, std::vector<std::string>& lines, std::string_view separator,
                             bool captions) {
    std::vector<int> visible;
    for (int i = 0; i < table.FieldCount(); ++i)
        if (table.Field(i).Visible) visible.push_back(i);
    std::string rule;
    // The rule spans seven columns however many are visible: 97 dashes and 7 plus signs.
    for (size_t k = 0; k < 7; ++k) rule += std::string(static_cast<size_t>(ThreeLineWidth(k)), '-') + "+";
    if (captions) {
        std::string block;
        for (size_t k = 0; k < visible.size(); ++k) {
            const TMemField& f = table.Field(visible[k]);
            const int w = ThreeLineWidth(k);
            const std::string c = CutChars(text::Trim(f.Caption()), w);
            // The sixth caption of each line is set to the left whatever the field's alignment;
            // its values below still follow the field.
            block += (k == 5 || k == 12 || k == 19) ? WPadRight(c, w) : PadBy(f, c, w);
            block += separator;
            if (k == 6 || k == 13) block += "\r\n";
        }
        if (block.size() >= separator.size() && block.compare(block.size() - separator.size(), separator.size(), separator) == 0)
            block.resize(block.size() - separator.size());
        lines.push_back(block);
    }
    lines.push_back(rule);
    for (size_t r = 0; r < table.RowCount(); ++r) {
        std::string entry;
        for (size_t k = 0; k < visible.size(); ++k) {
            const TMemField& f = table.Field(visible[k]);
            entry += PadBy(f, FieldText(f, table.Value(r, visible[k])), ThreeLineWidth(k)) + " ";
            if (k == 6 || k == 13) entry += "\r\n";
        }
        entry.resize(entry.size() - std::min(entry.size(), separator.size()));
        lines.push_back(entry);
        lines.push_back(rule);
    }
}

// Takes every field, visible or not, and writes a line for each row, even a blank one.
void MemDataToText(const TQVX_MemTable& table, std::vector<std::string>& lines, std::string_view separator, bool header) {
    if (header) {
        std::vector<std::string> caps;
        for (int i = 0; i < table.FieldCount(); ++i) caps.push_back(table.Field(i).Caption());
        lines.push_back(Join(caps, separator));
    }
    for (size_t r = 0; r < table.RowCount(); ++r) {
        std::vector<std::string> vals;
        for (int i = 0; i < table.FieldCount(); ++i) {
            const TMemField& f = table.Field(i);
            // Only Text fields give their content. The others add an empty entry, so each value
            // stays in the position of its caption.
            vals.push_back(f.Type == TMemFieldType::Text
                               ? table.Value(r, i).IsNull() ? std::string() : table.Value(r, i).AsString()
                               : std::string());
        }
        lines.push_back(Join(vals, separator));
    }
}

}  // namespace qvx
