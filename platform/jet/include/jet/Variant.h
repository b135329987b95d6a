// The value of one database field as the DAO object model hands it out:
// Null, Boolean (True is -1 in SQL), integers, Currency (a 64-bit count of
// 0.1 ms ticks, four decimals of a second), Double, Date (days since
// 1899-12-30), text (UTF-8) and byte arrays.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dao {

using Bytes = std::vector<uint8_t>;

// Four decimals, as the Currency type of the engine.
struct Currency {
    int64_t ticks = 0;
    friend bool operator==(Currency, Currency) = default;
};

struct Date {
    double days = 0;
    friend bool operator==(Date, Date) = default;
};

class Variant {
public:
    enum class Kind { Null, Boolean, Integer, Currency, Double, Date, Text, Bytes };

    Variant() = default;
    Variant(std::nullptr_t) {}                           // NOLINT
    Variant(bool b) : v_(b) {}                           // NOLINT
    Variant(int v) : v_(int64_t{v}) {}                   // NOLINT
    Variant(unsigned v) : v_(int64_t{v}) {}              // NOLINT
    Variant(long v) : v_(int64_t{v}) {}                  // NOLINT
    Variant(long long v) : v_(int64_t{v}) {}             // NOLINT
    Variant(double v) : v_(v) {}                         // NOLINT
    Variant(Currency c) : v_(c) {}                       // NOLINT
    Variant(Date d) : v_(d) {}                           // NOLINT
    Variant(const char* s) : v_(std::string(s)) {}       // NOLINT
    Variant(const void*) = delete;                       // no pointer becomes a Boolean
    Variant(std::string s) : v_(std::move(s)) {}         // NOLINT
    Variant(std::string_view s) : v_(std::string(s)) {}  // NOLINT
    Variant(Bytes b) : v_(std::move(b)) {}               // NOLINT

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool IsNull() const { return v_.index() == 0; }

    // Conversions by the usual variant rules; a Null or a text that is not
    // a number raises VariantError.
    bool AsBool() const {
        if (const bool* b = std::get_if<bool>(&v_)) return *b;
        return ConvertBool();
    }
    int64_t AsInt64() const {  // rounds half to even, as the engine's conversions
        if (const int64_t* i = std::get_if<int64_t>(&v_)) return *i;
        return ConvertInt64();
    }
    int32_t AsInt32() const;
    double AsDouble() const {
        if (const double* d = std::get_if<double>(&v_)) return *d;
        return ConvertDouble();
    }
    Currency AsCurrency() const {
        if (const Currency* c = std::get_if<Currency>(&v_)) return *c;
        return ConvertCurrency();
    }
    std::string AsString() const;  // numbers with '.' and up to 15 digits
    const Bytes* AsBytes() const { return std::get_if<Bytes>(&v_); }
    // Puts a truth, integer, Currency or Double in place: only a copy when
    // the variant already holds a value of that kind.
    template <class T>
    [[gnu::always_inline]] void Set(T x) {
        if (T* p = std::get_if<T>(&v_))
            *p = x;
        else
            v_.template emplace<T>(x);
    }
    // The same, only over a value of that kind: false, and nothing changed, for another.
    template <class T>
    [[gnu::always_inline]] bool Overwrite(T x) {
        T* p = std::get_if<T>(&v_);
        if (p) *p = x;
        return p != nullptr;
    }
    // The same, telling whether the value held before had other bits.
    template <class T>
    [[gnu::always_inline]] bool Overwrite(T x, bool& changed) {
        T* p = std::get_if<T>(&v_);
        if (p) {
            changed = std::memcmp(p, &x, sizeof x) != 0;
            *p = x;
        }
        return p != nullptr;
    }
    const std::string* AsText() const { return std::get_if<std::string>(&v_); }
    // Puts a text in place, in the room of the text already held.
    void SetText(std::string_view t) {
        if (std::string* p = std::get_if<std::string>(&v_))
            p->assign(t);
        else
            v_.template emplace<std::string>(t);
    }
    // Puts bytes in place, in the room of the bytes already held.
    void SetBytes(const uint8_t* data, size_t size) {
        if (Bytes* p = std::get_if<Bytes>(&v_))
            p->assign(data, data + size);
        else
            v_.template emplace<Bytes>(data, data + size);
    }

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    // the conversions from another kind than the one asked for
    bool ConvertBool() const;
    int64_t ConvertInt64() const;
    double ConvertDouble() const;
    Currency ConvertCurrency() const;
    std::variant<std::monostate, bool, int64_t, Currency, double, Date, std::string, Bytes> v_;
};

// Type mismatch, invalid use of Null, overflow.
class VariantError : public std::exception {
public:
    explicit VariantError(std::string m) : m_(std::move(m)) {}
    const char* what() const noexcept override { return m_.c_str(); }

private:
    std::string m_;
};

// Shortest text of a double that reads back the same (at most 15 digits when
// that is exact, as the engine prints), always with '.'.
std::string DoubleToText(double v);
// Strict '.'-separated number; false when the text is not a number.
bool TextToDouble(std::string_view text, double& v);

}  // namespace dao
