// A symbol of a map (one row of its Symbols table): code, name, icon bytes,
// a link into a symbol file ("path:index") and its size on the map.
#pragma once

#include "base/MapvaultExport.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace q7kdatabase {

class MAPVAULT_API ShapeSymbol {
public:
    ShapeSymbol() = default;
    void Reset() { *this = ShapeSymbol(); }

    int GetCode() const { return Code; }
    void SetCode(int code) { Code = code; }
    const boost::uuids::uuid& GetID() const { return ID; }
    const boost::uuids::uuid* GetPID() const { return &ID; }
    void SetID(const boost::uuids::uuid& id) { ID = id; }
    void SetID(const boost::uuids::uuid* id) { ID = id ? *id : boost::uuids::uuid(); }
    const char16_t* GetName() const { return Name.c_str(); }
    size_t GetNameSize() const { return Name.size(); }
    void SetName(const char16_t* name) { Name = name ? name : u""; }
    void SetName(const std::u16string& name) { Name = name; }
    const char16_t* GetZava() const { return Zava.c_str(); }
    const std::u16string& GetZavaStr() const { return Zava; }
    size_t GetZavaSize() const { return Zava.size(); }
    void SetZava(const char16_t* link) { Zava = link ? link : u""; }
    void SetZava(const std::u16string& link) { Zava = link; }
    // The link with its path part relative to base, and the reverse.
    std::u16string GetRelativeZava(const std::u16string& base) const;
    void SetRelativeZava(const std::u16string& link, const std::u16string& base);
    void SetIcon(const uint8_t* data, size_t size);
    const uint8_t* GetIcon(size_t* size) const;
    const uint8_t* GetIcon(size_t& size) const { return GetIcon(&size); }
    size_t GetIconSize() const { return Icon.size(); }
    double GetMapSize() const { return MapSize; }
    void SetMapSize(double size) { MapSize = size; }

private:
    int Code = 0;
    boost::uuids::uuid ID{};
    std::u16string Name;
    std::u16string Zava;
    std::vector<uint8_t> Icon;
    double MapSize = 0.0;
};

}  // namespace q7kdatabase
