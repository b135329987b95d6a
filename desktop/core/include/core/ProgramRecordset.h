// One open recordset of a Jet database with the program's reading rules:
// typed getters by field name (looked up once per recordset) and by index
// (FieldIndex resolves a name once for a loop over the rows),
// where Null reads as 0, empty text or False; 64-bit reads of Currency time
// columns in ticks of 0.1 ms; GUID, blob and coordinate-triple fields; a
// record count computed once and kept current by AddNew and Update.
#pragma once

#include "core/VariantConversions.h"

#include <jet/Recordset.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

using TArrayOfByte = std::vector<uint8_t>;

struct TGUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};
    friend bool operator==(const TGUID&, const TGUID&) = default;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::string GUIDToString(const TGUID& g);
// false when the text is not a braced GUID
bool StringToGUID(std::string_view text, TGUID& g);

class TXNV_Recordset {
public:
    explicit TXNV_Recordset(std::unique_ptr<dao::Recordset> recordset);

    dao::Recordset* Recordset() const { return rs_.get(); }

    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    int RecordCount();

    void GetValue(std::string_view Name, dao::Variant& Value);
    dao::Variant GetValue(std::string_view Name);
    void GetVal(int Index, dao::Variant& Value);

    int32_t GetInteger(std::string_view Name);
    double GetDouble(std::string_view Name);
    std::string GetString(std::string_view Name);
    bool GetBoolean(std::string_view Name);
    double GetDoubleByIndex(int Index);
    int64_t GetInt64(std::string_view Name);

    // The index of a field; raises as the getters by name do when there is none.
    int FieldIndex(std::string_view Name) const { return Index(Name); }
    // The getters by name, by index.
    int32_t GetIntegerByIndex(int Index);
    std::string GetStringByIndex(int Index);
    bool GetBooleanByIndex(int Index);
    int64_t GetInt64ByIndex(int Index);
    bool IsNullByIndex(int Index);

    void GetGUID(std::string_view Name, TGUID& Guid);
    // The GUID of the field at Index, its text read into Scratch (kept for
    // the next row); false and a zero GUID for Null.
    bool ReadGUID(int Index, std::string& Scratch, TGUID& Guid);
    void SetGUID(std::string_view Name, const TGUID& Guid);
    void GetXYZ(std::string_view Prefix, double (&Xyz)[3]);
    void SetXYZ(std::string_view Prefix, const double (&Xyz)[3]);
    void GetBLH(std::string_view Prefix, double (&Blh)[3]);
    void SetBLH(std::string_view Prefix, const double (&Blh)[3]);
    // Size 0 takes the whole value; false leaves the buffer untouched.
    bool GetBlob(std::string_view Name, void* Buffer, int Size);
    void GetBytes(std::string_view Name, TArrayOfByte& Bytes);
    void SetBlob(std::string_view Name, const void* Buffer, int Length);

    void SetValue(std::string_view Name, const dao::Variant& Value) {
        if (!rs_->SetField(Name, Value)) NoField(Name);
    }
    // A truth, whole number, real or Currency as it is, and a text, without a variant between.
    template <class T>
    requires dao::Recordset::kNumber<T>
    void SetValue(std::string_view Name, T Value) {
        if (!rs_->SetField(Name, Value)) NoField(Name);
    }
    template <class T>
    requires(std::is_convertible_v<const T&, std::string_view> &&
             !std::is_same_v<T, dao::Variant>) void SetValue(std::string_view Name, const T& Text) {
        if (!rs_->SetField(Name, Text)) NoField(Name);
    }
    void SetVal(int Index, const dao::Variant& Value);

    void Edit();
    void AddNew();
    void Update();
    void CancelUpdate();
    void Delete();

    template <class... A>
    bool FindFirstFmt(std::string_view format, const A&... args);
    bool FindFirstBound(std::string_view criteria, std::initializer_list<dao::Variant> params);

    int CopyRecord(std::span<const std::string> Names, std::span<const dao::Variant> Values);
    int CopyCurrentRecord() { return CopyRecord({}, {}); }

    int32_t CachedCount = -1;
    int32_t PendingAdd = 0;

private:
    [[noreturn]] static void NoField(std::string_view Name);
    int Index(std::string_view name) const;
    void GetTriple(std::string_view Prefix, const char* const (&Suffix)[3], double (&Out)[3]);
    void SetTriple(std::string_view Prefix, const char* const (&Suffix)[3], const double (&In)[3]);
    bool FindFirstText(const std::string& criteria);
    std::unique_ptr<dao::Recordset> rs_;
};

}  // namespace qvx

#include "core/Format.h"

namespace qvx {
// FormatSQL for texts that become SQL: a text argument that is not a name
// or a number literal is refused (ExceptionQVX), as it must be bound instead.
std::string FormatSQLChecked(std::string_view format, FormatArgs args);
}  // namespace qvx

template <class... A>
bool qvx::TXNV_Recordset::FindFirstFmt(std::string_view format, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    return FindFirstText(FormatSQLChecked(format, FormatArgs(list, sizeof...(A))));
}
