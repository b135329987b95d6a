#include "core/ProgramRecordset.h"

#include "core/Exceptions.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace qvx {

namespace {

[[noreturn]] void FieldError(const std::exception& e, std::string_view name) {
    throw ExceptionQVXFieldNotFound::CreateFmt("%s on field %s", std::string(e.what()), name);
}

std::string FieldName(const dao::Recordset& rs, int index) {
    return index >= 0 && index < rs.FieldCount() ? rs.Field(index).name : "#" + std::to_string(index);
}

// Runs a read of field i; a failure names the field: by the name it was
// asked for, or (read by index) by the recordset's own name for it.
template <class Read>
auto Guarded(const dao::Recordset& rs, int i, std::string_view name, Read read) {
    try {
        return read(i);
    } catch (const std::exception& e) {
        FieldError(e, name.empty() ? FieldName(rs, i) : std::string(name));
    }
}

bool Hex(std::string_view s, uint64_t& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

std::string GUIDToString(const TGUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

bool StringToGUID(std::string_view t, TGUID& g) {
    if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-')
        return false;
    for (size_t i = 1; i < 37; ++i)
        if (i != 9 && i != 14 && i != 19 && i != 24 && !std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    if (!Hex(t.substr(1, 8), a) || !Hex(t.substr(10, 4), b) || !Hex(t.substr(15, 4), c) || !Hex(t.substr(20, 4), d) ||
        !Hex(t.substr(25, 12), e))
        return false;
    g.Data1 = static_cast<uint32_t>(a);
    g.Data2 = static_cast<uint16_t>(b);
    g.Data3 = static_cast<uint16_t>(c);
    g.Data4[0] = static_cast<uint8_t>(d >> 8);
    g.Data4[1] = static_cast<uint8_t>(d);
    for (int k = 0; k < 6; ++k) g.Data4[2 + k] = static_cast<uint8_t>(e >> (8 * (5 - k)));
    return true;
}

TXNV_Recordset::TXNV_Recordset(std::unique_ptr<dao::Recordset> recordset) : rs_(std::move(recordset)) {}

bool TXNV_Recordset::Eof() const { return !rs_ || rs_->Eof(); }
bool TXNV_Recordset::Bof() const { return rs_->Bof(); }
bool TXNV_Recordset::IsEmpty() const { return rs_->RecordCount() == 0; }
void TXNV_Recordset::MoveFirst() { rs_->MoveFirst(); }
void TXNV_Recordset::MoveNext() { rs_->MoveNext(); }
void TXNV_Recordset::MovePrevious() { rs_->MovePrevious(); }
void TXNV_Recordset::MoveLast() { rs_->MoveLast(); }

int TXNV_Recordset::RecordCount() {
    if (CachedCount != -1) return CachedCount;
    try {
        // counted by the engine: walking to the last row would read every row twice
        CachedCount = static_cast<int32_t>(rs_->CountRows());
        rs_->MoveFirst();
    } catch (...) {
        CachedCount = 0;
    }
    return CachedCount;
}

int TXNV_Recordset::Index(std::string_view name) const {
    int i = rs_->FieldIndex(name);
    if (i < 0) throw ExceptionQVXFieldNotFound::CreateFmt("%s on field %s", "Item not found in this collection.", name);
    return i;
}

void TXNV_Recordset::GetValue(std::string_view Name, dao::Variant& Value) {
    int i = Index(Name);
    try {
        Value = rs_->Value(i);
    } catch (const std::exception& e) {
        FieldError(e, Name);
    }
}

dao::Variant TXNV_Recordset::GetValue(std::string_view Name) {
    dao::Variant v;
    GetValue(Name, v);
    return v;
}

void TXNV_Recordset::GetVal(int Index, dao::Variant& Value) { Value = rs_->Value(Index); }

namespace {
int32_t IntegerAt(dao::Recordset& rs, int i) {
    bool isNull = false;
    const int64_t v = rs.GetInt64(i, isNull);
    if (v < INT32_MIN || v > INT32_MAX) throw dao::VariantError("Overflow");  // as Variant::AsInt32
    return static_cast<int32_t>(v);
}
bool BooleanAt(dao::Recordset& rs, int i) {
    bool isNull = false;
    return rs.GetBool(i, isNull);
}
int64_t TicksAt(dao::Recordset& rs, int i) {
    bool isNull = false;
    return rs.GetCurrencyTicks(i, isNull);
}
}  // namespace

int32_t TXNV_Recordset::GetInteger(std::string_view Name) {
    return Guarded(*rs_, Index(Name), Name, [&](int i) { return IntegerAt(*rs_, i); });
}

double TXNV_Recordset::GetDouble(std::string_view Name) {
    return Guarded(*rs_, Index(Name), Name, [&](int i) {
        bool isNull = false;
        return rs_->GetDouble(i, isNull);
    });
}

std::string TXNV_Recordset::GetString(std::string_view Name) {
    return Guarded(*rs_, Index(Name), Name, [&](int i) {
        bool isNull = false;
        return rs_->GetText(i, isNull);
    });
}

bool TXNV_Recordset::GetBoolean(std::string_view Name) {
    return Guarded(*rs_, Index(Name), Name, [&](int i) { return BooleanAt(*rs_, i); });
}

double TXNV_Recordset::GetDoubleByIndex(int Index) {
    bool isNull = false;
    return rs_->GetDouble(Index, isNull);
}

int64_t TXNV_Recordset::GetInt64(std::string_view Name) {
    return Guarded(*rs_, Index(Name), Name, [&](int i) { return TicksAt(*rs_, i); });
}

// A failed read by index names the field as a read by name does.
int32_t TXNV_Recordset::GetIntegerByIndex(int Index) {
    return Guarded(*rs_, Index, {}, [&](int i) { return IntegerAt(*rs_, i); });
}

std::string TXNV_Recordset::GetStringByIndex(int Index) {
    return Guarded(*rs_, Index, {}, [&](int i) {
        bool isNull = false;
        return rs_->GetText(i, isNull);
    });
}

bool TXNV_Recordset::GetBooleanByIndex(int Index) {
    return Guarded(*rs_, Index, {}, [&](int i) { return BooleanAt(*rs_, i); });
}

int64_t TXNV_Recordset::GetInt64ByIndex(int Index) {
    return Guarded(*rs_, Index, {}, [&](int i) { return TicksAt(*rs_, i); });
}

bool TXNV_Recordset::IsNullByIndex(int Index) {
    return Guarded(*rs_, Index, {}, [&](int i) { return rs_->IsNull(i); });
}

namespace {
// The engine's text is "{guid {...}}": the braced GUID starts at the seventh character.
void EngineTextToGUID(const std::string& t, std::string_view field, TGUID& Guid) {
    if (t.size() < 6 + 38 || !StringToGUID(std::string_view(t).substr(6, 38), Guid))
        throw ExceptionQVXFieldNotFound::CreateFmt("%s on field %s", "'" + t + "' is not a valid GUID value", field);
}
}  // namespace

void TXNV_Recordset::GetGUID(std::string_view Name, TGUID& Guid) {
    dao::Variant v = GetValue(Name);
    if (v.IsNull()) {
        Guid = TGUID{};
        return;
    }
    EngineTextToGUID(v.AsString(), Name, Guid);
}

bool TXNV_Recordset::ReadGUID(int Index, std::string& Scratch, TGUID& Guid) {
    bool isNull = false;
    Scratch.clear();
    rs_->AppendText(Index, Scratch, isNull);
    if (isNull) {
        Guid = TGUID{};
        return false;
    }
    EngineTextToGUID(Scratch, rs_->Field(Index).name, Guid);
    return true;
}

void TXNV_Recordset::SetGUID(std::string_view Name, const TGUID& Guid) { SetValue(Name, GUIDToString(Guid)); }

void TXNV_Recordset::GetTriple(std::string_view Prefix, const char* const (&Suffix)[3], double (&Out)[3]) {
    for (int k = 0; k < 3; ++k) {
        std::string name = std::string(Prefix) + Suffix[k];
        try {
            Out[k] = GetValue(name).AsDouble();  // a Null is a conversion error here
        } catch (const dao::VariantError& e) {
            FieldError(e, name);
        }
    }
}

void TXNV_Recordset::SetTriple(std::string_view Prefix, const char* const (&Suffix)[3], const double (&In)[3]) {
    for (int k = 0; k < 3; ++k) SetValue(std::string(Prefix) + Suffix[k], In[k]);
}

namespace {
const char* const kXYZ[3] = {"X", "Y", "Z"};
const char* const kBLH[3] = {"Fi", "Lmbd", "H"};
}  // namespace

void TXNV_Recordset::GetXYZ(std::string_view Prefix, double (&Xyz)[3]) { GetTriple(Prefix, kXYZ, Xyz); }
void TXNV_Recordset::SetXYZ(std::string_view Prefix, const double (&Xyz)[3]) { SetTriple(Prefix, kXYZ, Xyz); }
void TXNV_Recordset::GetBLH(std::string_view Prefix, double (&Blh)[3]) { GetTriple(Prefix, kBLH, Blh); }
void TXNV_Recordset::SetBLH(std::string_view Prefix, const double (&Blh)[3]) { SetTriple(Prefix, kBLH, Blh); }

bool TXNV_Recordset::GetBlob(std::string_view Name, void* Buffer, int Size) {
    dao::Variant v = GetValue(Name);
    const dao::Bytes* b = v.AsBytes();
    if (!b || b->empty()) return false;
    if (Size != 0 && b->size() != static_cast<size_t>(Size)) return false;
    std::memcpy(Buffer, b->data(), b->size());
    return true;
}

void TXNV_Recordset::GetBytes(std::string_view Name, TArrayOfByte& Bytes) {
    dao::Variant v = GetValue(Name);
    const dao::Bytes* b = v.AsBytes();
    Bytes = b ? *b : TArrayOfByte{};
}

void TXNV_Recordset::SetBlob(std::string_view Name, const void* Buffer, int Length) {
    if (Length < 1) {
        SetValue(Name, dao::Variant());
        return;
    }
    const auto* p = static_cast<const uint8_t*>(Buffer);
    rs_->AppendChunk(Index(Name), dao::Bytes(p, p + Length));
}

void TXNV_Recordset::NoField(std::string_view Name) {
    throw ExceptionQVXFieldNotFound::CreateFmt("%s on field %s", "Item not found in this collection.", Name);
}

void TXNV_Recordset::SetVal(int Index, const dao::Variant& Value) {
    try {
        rs_->SetValue(Index, Value);
    } catch (const std::exception& e) {
        std::string text;
        try {
            text = Value.IsNull() ? "Null" : Value.AsString();
        } catch (...) {
        }
        throw ExceptionQVX::CreateFmt("TXNV_Recordset.SetVal %s idx = %d Value = %s", std::string(e.what()), Index, text);
    }
}

void TXNV_Recordset::Edit() { rs_->Edit(); }

void TXNV_Recordset::AddNew() {
    rs_->AddNew();
    PendingAdd = 1;
}

void TXNV_Recordset::Update() {
    rs_->Update();
    // a known count follows the added row, a count of zero included
    if (CachedCount >= 0) CachedCount += PendingAdd;
    PendingAdd = 0;
}

void TXNV_Recordset::CancelUpdate() {
    rs_->CancelUpdate();
    PendingAdd = 0;
}

void TXNV_Recordset::Delete() { rs_->Delete(); }

bool TXNV_Recordset::FindFirstText(const std::string& criteria) {
    rs_->FindFirst(criteria);
    return !rs_->NoMatch();
}

bool TXNV_Recordset::FindFirstBound(std::string_view criteria, std::initializer_list<dao::Variant> params) {
    std::vector<dao::Variant> p(params.begin(), params.end());
    rs_->FindFirst(criteria, p);
    return !rs_->NoMatch();
}

int TXNV_Recordset::CopyRecord(std::span<const std::string> Names, std::span<const dao::Variant> Values) {
    auto source = rs_->Clone();
    AddNew();
    for (int i = 0; i < rs_->FieldCount(); ++i) {
        const auto& f = rs_->Field(i);
        if ((f.attributes & dao::dbAutoIncrField) || f.column.empty()) continue;
        SetVal(i, source->Value(i));
    }
    if (Names.size() != Values.size()) throw ExceptionQVX("The number field name is not equal to the number of value");
    for (size_t k = 0; k < Names.size(); ++k) SetValue(Names[k], Values[k]);
    dao::Variant id;
    GetVal(0, id);
    int result = id.IsNull() ? 0 : id.AsInt32();
    Update();
    return result;
}

}  // namespace qvx
