/*
 * Converts a tagged value from the kind it holds to bool, 64-bit integer, double, currency or
 * text. The bool, integer and currency conversions treat some kinds exactly and send the rest
 * through AsDouble, so text parsing and the errors for Null and bytes sit in one switch. Fractions
 * round half to even on the way to whole numbers or ticks, and a conversion that cannot be made
 * throws VariantError.
 */
#include "jet/Variant.h"
#include "utils/Text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dao {
namespace {

double RoundHalfEven(double v) { return std::nearbyint(v); }  // default rounding mode is to nearest even

int64_t ToInt64Checked(double d) {
    double r = RoundHalfEven(d);
    // The upper bound is exclusive because the literal is 2^63 as a double, one more than int64_t
    // holds. Written as a negated test, it turns NaN away too.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) throw VariantError("Overflow");
    return static_cast<int64_t>(r);
}

}  // namespace

// Fifteen digits give the familiar form, and seventeen are used only when those do not read back
// to the same double. 0.1 stays "0.1", but 0.1 + 0.2 becomes "0.30000000000000004".
std::string DoubleToText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    if (back != v) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    return std::string(buf, r.ptr);
}

bool TextToDouble(std::string_view text, double& v) {
    text = text::TrimView(text, text::kSpaceTab);
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must use up the whole text: "12abc" returns false, though v has by then been set
    // to 12.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool Variant::ConvertBool() const {
    switch (kind()) {
        case Kind::Boolean:
            return std::get<bool>(v_);
        case Kind::Text: {
            std::string_view t = text::TrimView(std::get<std::string>(v_), text::kSpaceTab);
            // Setting bit 32 lowers an ASCII letter, so case does not matter here.
            if (t.size() == 4 && (t[0] | 32) == 't' && (t[1] | 32) == 'r' && (t[2] | 32) == 'u' && (t[3] | 32) == 'e')
                return true;
            if (t.size() == 5 && (t[0] | 32) == 'f' && (t[1] | 32) == 'a' && (t[2] | 32) == 'l' && (t[3] | 32) == 's' &&
                (t[4] | 32) == 'e')
                return false;
            // Other text counts by its number: "0" is false, "-1" is true.
            return AsDouble() != 0;
        }
        default:
            return AsDouble() != 0;
    }
}

int64_t Variant::ConvertInt64() const {
    switch (kind()) {
        case Kind::Boolean:
            // True is -1 in the integer, double and currency conversions alike.
            return std::get<bool>(v_) ? -1 : 0;
        case Kind::Integer:
            return std::get<int64_t>(v_);
        case Kind::Currency: {
            // whole units, half to even
            int64_t t = std::get<Currency>(v_).ticks;
            int64_t q = t / 10000, r = t % 10000;
            // Division truncates toward zero, so a negative remainder is moved into 0..9999 and q
            // becomes the floor. For -25000 ticks (-2.5), q = -2 and r = -5000 become -3 and 5000;
            // the tie at an odd q then steps up to -2.
            if (r < 0) {
                r += 10000;
                --q;
            }
            if (r > 5000 || (r == 5000 && (q & 1))) ++q;
            return q;
        }
        case Kind::Text: {
            std::string_view t = text::TrimView(std::get<std::string>(v_), text::kSpaceTab);
            int64_t i = 0;
            // Whole numbers are parsed directly because a double would lose digits above 2^53.
            // Text such as "2.5" does not parse to its end here and takes the double route, giving
            // 2.
            auto r = std::from_chars(t.data(), t.data() + t.size(), i);
            if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size()) return i;
            return ToInt64Checked(AsDouble());
        }
        default:
            return ToInt64Checked(AsDouble());
    }
}

int32_t Variant::AsInt32() const {
    int64_t v = AsInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) throw VariantError("Overflow");
    return static_cast<int32_t>(v);
}

double Variant::ConvertDouble() const {
    switch (kind()) {
        case Kind::Null:
            throw VariantError("Invalid use of Null");
        case Kind::Boolean:
            return std::get<bool>(v_) ? -1.0 : 0.0;
        case Kind::Integer:
            return static_cast<double>(std::get<int64_t>(v_));
        case Kind::Currency:
            return static_cast<double>(std::get<Currency>(v_).ticks) / 10000.0;
        case Kind::Double:
            return std::get<double>(v_);
        case Kind::Date:
            return std::get<Date>(v_).days;
        case Kind::Text: {
            double d = 0;
            if (!TextToDouble(std::get<std::string>(v_), d)) throw VariantError("Type mismatch");
            return d;
        }
        case Kind::Bytes:
            throw VariantError("Type mismatch");
    }
    return 0;
}

Currency Variant::ConvertCurrency() const {
    switch (kind()) {
        case Kind::Currency:
            return std::get<Currency>(v_);
        case Kind::Integer:
            return Currency{std::get<int64_t>(v_) * 10000};
        case Kind::Boolean:
            return Currency{std::get<bool>(v_) ? -10000 : 0};
        default: {
            double d = AsDouble() * 10000.0;
            // Checking before rounding is enough, since doubles near this limit have no fraction
            // left to round.
            if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) throw VariantError("Overflow");
            return Currency{static_cast<int64_t>(RoundHalfEven(d))};
        }
    }
}

std::string Variant::AsString() const {
    switch (kind()) {
        case Kind::Null:
            throw VariantError("Invalid use of Null");
        case Kind::Boolean:
            return std::get<bool>(v_) ? "True" : "False";
        case Kind::Integer:
            return std::to_string(std::get<int64_t>(v_));
        case Kind::Currency: {
            int64_t t = std::get<Currency>(v_).ticks;
            std::string s = t < 0 ? "-" : "";
            // Negating as unsigned gives the right magnitude even for the lowest int64_t, which
            // has no positive counterpart.
            uint64_t a = t < 0 ? 0 - static_cast<uint64_t>(t) : static_cast<uint64_t>(t);
            s += std::to_string(a / 10000);
            uint64_t frac = a % 10000;
            if (frac) {
                // Adding 10000 keeps the leading zeros: 500 becomes "10500", then "0500", and
                // trimming leaves "05". As frac is not zero, the trimming stops at a digit.
                std::string f = std::to_string(frac + 10000).substr(1);
                while (f.back() == '0') f.pop_back();
                s += "." + f;
            }
            return s;
        }
        case Kind::Double:
            return DoubleToText(std::get<double>(v_));
        case Kind::Date:
            // A date is written as its day number, not in calendar form.
            return DoubleToText(std::get<Date>(v_).days);
        case Kind::Text:
            return std::get<std::string>(v_);
        case Kind::Bytes: {
            const Bytes& b = std::get<Bytes>(v_);
            return std::string(b.begin(), b.end());
        }
    }
    return {};
}

}  // namespace dao
