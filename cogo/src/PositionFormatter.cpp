#include "PositionFormatter.h"

#include <cstdio>

#include "AngleFormatter.h"

namespace cogo_impl {
namespace {

std::string Fixed(const char* format, double value) {
    char buf[128];
    const int n = std::snprintf(buf, sizeof buf, format, value);
    return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Cuts the text to at most n bytes without splitting a UTF-8 character.
void CutUtf8(std::string& text, size_t n) {
    if (text.size() <= n) return;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
}

}  // namespace

std::string PositionFormatter::Line(int kind, const std::string& name, const Position& p) const {
    const bool hp = options_.highPrecision;
    const char* linear = hp ? "%13.4lf" : "%12.2lf";
    const char* height = hp ? "%8.4lf" : "%7.2lf";
    const std::string unit = (options_.spaceBeforeUnit ? " " : "") + options_.unit;
    const double k = options_.scale;
    std::string line;
    switch (kind) {
        case 1:
            line = Fixed(linear, p[0] * k) + unit + " " + Fixed(linear, p[1] * k) + unit + " " + Fixed(linear, p[2] * k) + unit;
            break;
        case 2: {
            line = AngleFormatter(AngleFormatter::kLatitude, p[0])
                       .Format(hp ? "%02D\u00B0%02M\u2032%08.5s\u2033%H" : "%02D\u00B0%02M\u2032%05.2s\u2033%H");
            line += " ";
            line += AngleFormatter(AngleFormatter::kLongitude, p[1])
                        .Format(hp ? "%03D\u00B0%02M\u2032%08.5s\u2033%H" : "%03D\u00B0%02M\u2032%05.2s\u2033%H");
            if (options_.includeHeight) line += " " + Fixed(height, p[2] * k) + unit;
            break;
        }
        case 3:
        case 4:
            line = Fixed(linear, p[0] * k) + unit + " " + Fixed(linear, p[1] * k) + unit;
            if (options_.includeHeight) line += " " + Fixed(height, p[2] * k) + unit;
            break;
        default:
            return "Unknown Coordinate System Type";
    }
    if (options_.appendName) line += "  " + name;
    CutUtf8(line, static_cast<unsigned>(options_.maxLength));
    return line;
}

bool PositionFormatter::set(const cogo::IPosition* position) {
    position_.clear();
    epoch_.clear();
    const Position* in = cogo_types::AsPosition(position);
    if (!in || !in->finite()) return false;
    Position copy(*in);
    if (!transformer_.ConvertTo(copy, target_)) return false;
    const InfoPtr info = transformer_.Lookup(target_);
    try {
        position_ = Line(info->transform().kind, info->name(), copy);
    } catch (...) {
        position_.clear();
    }
    epoch_ = copy.refTime.text();
    return true;
}

cogo::IPositionFormatter* GridTransformer::position_formatter(const char* id, bool include_height, bool append_name,
                                                              bool high_precision, int max_length, bool space_before_unit,
                                                              double scale, const char* unit) {
    try {
        Uuid target = ParseUuid(id);
        if (target.is_nil()) target = Slot(cogo::kCurrent);
        FormatterOptions options{include_height,    append_name, high_precision,  max_length,
                                 space_before_unit, scale,       unit ? unit : ""};
        return new PositionFormatter(*this, target, std::move(options));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace cogo_impl
