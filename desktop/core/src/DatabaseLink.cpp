#include "core/DatabaseLink.h"

#include "core/Format.h"

#include <charconv>
#include <cmath>

namespace qvx {

std::optional<std::string> DbText(const DbValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return FloatToStrDot(*d, -1);
    return std::nullopt;
}

std::optional<int64_t> DbInteger(const DbValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d)) return std::nullopt;
        return static_cast<int64_t>(std::nearbyint(*d));
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        int64_t r = 0;
        const char* b = s->data();
        const char* e = b + s->size();
        auto [p, ec] = std::from_chars(b, e, r);
        if (ec == std::errc() && p == e) return r;
    }
    return std::nullopt;
}

std::optional<double> DbReal(const DbValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* s = std::get_if<std::string>(&v)) {
        double r = 0;
        auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), r);
        if (ec == std::errc() && p == s->data() + s->size()) return r;
    }
    return std::nullopt;
}

namespace {
DbLink* g_paramDatabase = nullptr;
}

DbLink* ProcessParamDatabase() { return g_paramDatabase; }
void SetProcessParamDatabase(DbLink* db) { g_paramDatabase = db; }

}  // namespace qvx
