// One named value of a database's Params table: an int, a double, a text of
// at most 255 bytes or a binary, owned by an object id (the null id for
// database-wide values). Copies are deep.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace q7kdatabase {

class MAPVAULT_API DBParam {
public:
    enum ParamType : int32_t { Unset = 0, Int = 1, Text = 2, Text2 = 4, Binary = 8, Double = 16 };
    static constexpr size_t kMaxTextBytes = 255;

    DBParam() = default;

    const boost::uuids::uuid* GetObjectW() const { return &owner_; }
    void SetObject(const boost::uuids::uuid& id) { owner_ = id; }
    void SetObject(const boost::uuids::uuid* id) { owner_ = id ? *id : boost::uuids::uuid(); }
    const char* GetName() const { return name_.c_str(); }
    void SetName(const char* name) { name_ = name ? name : ""; }
    void SetName(const std::string& name) { name_ = name; }
    void SetName(const char16_t* name);
    void SetName(const std::u16string& name) { SetName(name.c_str()); }

    ParamType GetType() const { return type_; }
    int GetSize() const { return size_; }
    int32_t GetDataInt() const { return int_; }
    double GetDataDouble() const { return double_; }
    const char* GetDataStr() const { return (type_ & (Text | Text2)) && hasBuffer_ ? text_.c_str() : nullptr; }
    const uint8_t* GetDataBin() const { return type_ == Binary && !bytes_.empty() ? bytes_.data() : nullptr; }
    const void* GetData() const;
    // 0 unset, 4 int, 8 double, the size of a binary, -1 for texts.
    int GetBinSize() const;

    void SetData(int32_t value);
    void SetData(double value);
    // Texts of 256 bytes or more cannot be stored: the record becomes a text
    // without value (narrow) or stays unset (wide), and TextTooLong() tells.
    void SetData(const char* text);
    void SetData(const char16_t* text);
    void SetData(const uint8_t* bytes, int count);
    // Stores what a row holds, without the size rules of the setters.
    void SetStored(ParamType type, int size, int64_t i, double d, std::string text, std::vector<uint8_t> bytes);

    bool IsSet() const { return !name_.empty() && type_ != Unset; }
    bool TextTooLong() const { return tooLong_; }
    void ResetData();
    void Reset();

private:
    boost::uuids::uuid owner_{};
    std::string name_;
    ParamType type_ = Unset;
    int size_ = 0;
    int32_t int_ = 0;
    double double_ = 0.0;
    bool hasBuffer_ = false;
    bool tooLong_ = false;
    std::string text_;
    std::vector<uint8_t> bytes_;
};

}  // namespace q7kdatabase
