// A drawing style of map objects: colour, font, line style with width
// ("style;width"), sign character and display flags (one row of Styles).
#pragma once

#include "records/MapObjectBase.h"

#include <array>
#include <cstdint>

namespace q7kdatabase {

class MAPVAULT_API MapColour {
public:
    MapColour(uint32_t value = 0) : value_(value) {}
    uint32_t GetValue() const { return value_; }
    void SetValue(uint32_t v) { value_ = v; }
    uint8_t GetByte(int i) const { return static_cast<uint8_t>(value_ >> (8 * i)); }
    void SetByte(int i, uint8_t b) { value_ = (value_ & ~(0xFFu << (8 * i))) | (uint32_t{b} << (8 * i)); }

private:
    uint32_t value_;
};

class MAPVAULT_API MapStyle : public MapObjectBase {
public:
    static constexpr size_t kTextUnits = 32;

    MapStyle() { StoreObjectType(12); }

    MapColour GetColour() const { return Colour; }
    uint32_t GetColourRGB() const { return Colour.GetValue() & 0xFFFFFFu; }
    void SetColour(const MapColour& c) { Colour = c; }
    void SetColour(uint32_t v) { Colour.SetValue(v); }
    const char16_t* GetFont() const { return Font.data(); }
    void SetFont(const char16_t* font) { CopyText(Font, font); }
    const char16_t* GetLine() const { return Line.data(); }
    void SetLine(const char16_t* line) { CopyText(Line, line); }
    void SetLine(const char16_t* style, int width);
    // The style part of Line (before ';'), null when neither ';' nor the end lies within 32 units.
    const char16_t* GetLineStyle() const;
    // The width after ';' as "%i" reads it (octal after a leading 0, hex after 0x), 0 without ';'.
    int GetLineWidth() const;
    char16_t GetSign() const { return Sign; }
    void SetSign(char16_t c) { Sign = c; }
    void SetSign(const char16_t* t) { Sign = t ? t[0] : 0; }
    void SetSign(char c) { Sign = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))); }
    void SetSign(const char* t) { t ? SetSign(t[0]) : void(Sign = 0); }
    uint32_t GetFlags() const { return Flags; }
    void SetFlags(uint32_t f) { Flags = f; }
    bool GetShowShapeTerminators() const { return Flags & 1u; }
    void SetShowShapeTerminators(bool on) { on ? Flags |= 1u : Flags &= ~1u; }
    bool GetShowShapeNames() const { return Flags & 2u; }
    void SetShowShapeNames(bool on) { on ? Flags |= 2u : Flags &= ~2u; }

private:
    using Buffer = std::array<char16_t, kTextUnits>;
    static void CopyText(Buffer& to, const char16_t* from);

    MapColour Colour;
    Buffer Font{};
    Buffer Line{};
    mutable Buffer LineStyle{};
    char16_t Sign = 0;
    uint32_t Flags = 65535;
};

}  // namespace q7kdatabase
