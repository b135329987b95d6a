// Named, typed attribute values of a shape (integer, real or text), kept in
// the order of the names' UTF-16 code units, with a cursor for walking them.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace q7kdatabase {

enum AttributeDataType : int32_t { AttrNone = 0, AttrDouble = 1, AttrInt = 2, AttrText = 3 };

struct MAPVAULT_API ObjectAttributeData {
    std::u16string Text;
    double Double = 0.0;
    int64_t Int = 0;
    AttributeDataType DataType = AttrNone;
};

class MAPVAULT_API ObjectAttribute {
public:
    void Reset() {
        Name.clear();
        Data.DataType = AttrNone;
    }
    void SetName(const char16_t* name) { name&&* name ? void(Name = name) : Reset(); }
    void SetName(const std::u16string& name) { name.empty() ? Reset() : void(Name = name); }
    const char16_t* GetName() const { return Name.c_str(); }
    void GetName(std::u16string& out) const { out = Name; }
    void SetValue(int64_t v) {
        Data.Int = v;
        Data.DataType = AttrInt;
    }
    void SetValue(double v) {
        Data.Double = v;
        Data.DataType = AttrDouble;
    }
    void SetValue(const char16_t* v) {
        Data.Text = v ? v : u"";
        Data.DataType = AttrText;
    }
    void SetValue(const std::u16string& v) {
        Data.Text = v;
        Data.DataType = AttrText;
    }
    int64_t GetInt() const { return Data.Int; }
    double GetDouble() const { return Data.Double; }
    const char16_t* GetText() const { return Data.Text.c_str(); }
    const std::u16string& GetString() const { return Data.Text; }
    AttributeDataType GetDataType() const { return Data.DataType; }

private:
    friend class ObjectAttributes;
    std::u16string Name;
    ObjectAttributeData Data;
};

class MAPVAULT_API ObjectAttributes {
public:
    ObjectAttributes() = default;
    // A copy takes the entries; its cursor has no position.
    ObjectAttributes(const ObjectAttributes& o) : map_(o.map_) {}
    ObjectAttributes& operator=(const ObjectAttributes& o) {
        map_ = o.map_;
        cursor_.reset();
        return *this;
    }
    // So that shapes holding attributes move instead of being copied.
    ObjectAttributes(ObjectAttributes&& o) noexcept : map_(std::move(o.map_)) { o.cursor_.reset(); }
    ObjectAttributes& operator=(ObjectAttributes&& o) noexcept {
        map_ = std::move(o.map_);
        cursor_.reset();
        o.cursor_.reset();
        return *this;
    }

    DBRes Add(const ObjectAttribute& a);
    DBRes Update(const ObjectAttribute& a);
    DBRes Delete(const std::u16string& name);
    DBRes Get(const std::u16string& name, ObjectAttribute& out);
    DBRes GetFirst(ObjectAttribute& out);
    DBRes GetNext(ObjectAttribute& out);
    void Reset() {
        map_.clear();
        cursor_.reset();
    }
    size_t Count() const { return map_.size(); }

private:
    using Map = std::map<std::u16string, ObjectAttributeData>;
    DBRes GetCur(ObjectAttribute& out) const;

    Map map_;
    // The name under the cursor; a removed name ends the walk.
    std::optional<std::u16string> cursor_;
};

}  // namespace q7kdatabase
