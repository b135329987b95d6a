/*
 * Implements the DBParam value record and its storage in the Params table, where a row is found by
 * owner ID and name together. The setters of DBParam clear the old value before storing a new one,
 * so type, size and data belong to the same call. GetParam takes its key from the record and fills
 * in the value; SetParam checks the record, looks whether a row exists and then updates or
 * inserts. The named accessors at the end are thin wrappers for texts owned by the null ID: they
 * take UTF-16 and give back UTF-8.
 */
#include "base/DBBase.h"
#include "base/DBParam.h"
#include "base/SqlBind.h"
#include "base/BoundedText.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <algorithm>
#include <cstring>

namespace q7kdatabase {

// DBParam

void DBParam::SetName(const char16_t* name) {
    if (!name) {
        name_.clear();
        return;
    }
    // A name that cannot be converted ends up empty, which makes IsSet() false, instead of keeping
    // the name set before.
    if (DBStrCpy(name_, name, CP_UTF8) != dbres::Ok) name_.clear();
}

// The pointer leads into this object and holds only until the value is next set or reset. What it
// points to depends on GetType(), and it is null for a text or binary without a value.
const void* DBParam::GetData() const {
    switch (type_) {
        case Int:
            return &int_;
        case Double:
            return &double_;
        case Binary:
            return GetDataBin();
        case Text:
        case Text2:
            return GetDataStr();
        default:
            return nullptr;
    }
}

int DBParam::GetBinSize() const {
    switch (type_) {
        case Unset:
            return 0;
        case Int:
            return 4;
        case Double:
            return 8;
        case Binary:
            return size_;
        default:
            return -1;
    }
}

// Leaves the owner and the name alone. GetParam relies on this when it clears the value after a
// failed lookup, so the same record can be used to try again or to store a new value.
void DBParam::ResetData() {
    type_ = Unset;
    size_ = 0;
    int_ = 0;
    double_ = 0.0;
    hasBuffer_ = false;
    tooLong_ = false;
    text_.clear();
    bytes_.clear();
}

void DBParam::Reset() {
    ResetData();
    owner_ = boost::uuids::uuid();
    name_.clear();
}

void DBParam::SetData(int32_t value) {
    ResetData();
    type_ = Int;
    size_ = 4;
    int_ = value;
}

void DBParam::SetData(double value) {
    ResetData();
    type_ = Double;
    size_ = 8;
    double_ = value;
}

void DBParam::SetData(const char* text) {
    ResetData();
    // The type is set before the checks, so a null or overlong text still leaves a Text record,
    // just without a value.
    type_ = Text;
    if (!text) return;
    const size_t n = std::strlen(text);
    if (n > kMaxTextBytes) {
        tooLong_ = true;
        return;
    }
    text_.assign(text, n);
    hasBuffer_ = true;
    // The size counts the closing null character: abc gives 4. A text of 255 bytes is the longest
    // accepted and gives 256.
    size_ = static_cast<int>(n + 1);
}

void DBParam::SetData(const char16_t* text) {
    ResetData();
    std::string narrow;
    // Text that cannot be converted leaves the record unset with TextTooLong() false, so SetParam
    // later answers WrongParamType, not TooSmall.
    if (text && DBStrCpy(narrow, text, CP_UTF8) != dbres::Ok) return;
    // The limit applies to the UTF-8 form as well: 200 Cyrillic letters are 200 UTF-16 units but
    // 400 bytes, and are refused.
    if (text && (std::char_traits<char16_t>::length(text) > kMaxTextBytes || narrow.size() > kMaxTextBytes)) {
        tooLong_ = true;
        return;
    }
    type_ = Text;
    // The size stays 0 for wide input, unlike in the narrow setter, so GetSize() cannot be used as
    // the length of a text.
    size_ = 0;
    text_ = std::move(narrow);
    hasBuffer_ = text != nullptr;
}

void DBParam::SetData(const uint8_t* bytes, int count) {
    ResetData();
    type_ = Binary;
    // A null pointer or a count of zero or less gives a Binary record without bytes and with size
    // 0, for which GetDataBin() returns null.
    if (!bytes || count <= 0) return;
    bytes_.assign(bytes, bytes + count);
    size_ = count;
}

void DBParam::SetStored(ParamType type, int size, int64_t i, double d, std::string text, std::vector<uint8_t> bytes) {
    ResetData();
    type_ = type;
    size_ = size;
    int_ = static_cast<int32_t>(i);
    double_ = d;
    // Text is 2 and Text2 is 4, so the mask is 6 and the other types give 0. An empty stored text
    // thus counts as a value and is told apart from NULL, which GetParam handles through SetData.
    hasBuffer_ = (type & (Text | Text2)) != 0;
    text_ = std::move(text);
    bytes_ = std::move(bytes);
}

// DBBase members

DBRes DBBase::GetParam(DBParam* param) {
    if (!db_) return dbres::NotOpen;
    if (!param) return dbres::InvalidArgument;
    sql::Statement s;
    // From here on a failure clears the old value, so it cannot be taken for the stored one. The
    // two checks above return without touching the record.
    auto fail = [&](DBRes code) {
        param->ResetData();
        return code;
    };
    if (StoreError(sqlbridge::PrepareHandle(db_, "select Type,Size,Value from Params where ObjID=?1 and Name=?2", &s.s)) !=
        SQLITE_OK)
        return fail(FailureCode());
    if (StoreError(sql::BindIdBytes(s.s, 1, *param->GetObjectW())) != SQLITE_OK ||
        StoreError(sqlite3_bind_text(s.s, 2, param->GetName(), -1, SQLITE_TRANSIENT)) != SQLITE_OK)
        return fail(dbres::Failure);
    const int rc = StoreError(sqlite3_step(s.s));
    if (rc == SQLITE_DONE) return fail(dbres::NotFound);
    if (rc != SQLITE_ROW) return fail(FailureCode());
    const int type = sqlite3_column_int(s.s, 0);
    const int size = sqlite3_column_int(s.s, 1);
    switch (type) {
        case DBParam::Int:
            param->SetStored(DBParam::Int, size, sqlite3_column_int64(s.s, 2), 0.0, {}, {});
            break;
        case DBParam::Text:
        case DBParam::Text2: {
            const unsigned char* t = sqlite3_column_text(s.s, 2);
            if (t) {
                // The length is asked for after sqlite3_column_text, so it is the byte count of
                // the UTF-8 form just fetched.
                param->SetStored(static_cast<DBParam::ParamType>(type), size, 0, 0.0,
                                 std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s.s, 2))),
                                 {});
            } else {
                // A stored NULL becomes a Text record without a value, also when the row's type
                // was Text2.
                param->SetData(static_cast<const char*>(nullptr));
            }
            break;
        }
        case DBParam::Binary: {
            const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s.s, 2));
            // Never past the stored bytes, whatever the Size column claims.
            const int n = std::min(size, sqlite3_column_bytes(s.s, 2));
            param->SetData(b, n);
            break;
        }
        case DBParam::Double:
            param->SetStored(DBParam::Double, size, 0, sqlite3_column_double(s.s, 2), {}, {});
            break;
        default:
            // Type values that match none of the cases, 0 included, are reported as InvalidValue
            // and not returned as an empty record.
            return fail(dbres::InvalidValue);
    }
    return dbres::Ok;
}

DBRes DBBase::GetParam(DBParam& param, const char* name, const boost::uuids::uuid& owner) {
    param.SetName(name);
    param.SetObject(owner);
    return GetParam(&param);
}

DBRes DBBase::GetParam(DBParam& param, const std::string& name, const boost::uuids::uuid& owner) {
    return GetParam(param, name.c_str(), owner);
}

DBRes DBBase::GetParam(DBParam& param, const char16_t* name, const boost::uuids::uuid& owner) {
    param.SetName(name);
    param.SetObject(owner);
    return GetParam(&param);
}

DBRes DBBase::GetParam(DBParam& param, const std::u16string& name, const boost::uuids::uuid& owner) {
    return GetParam(param, name.c_str(), owner);
}

DBRes DBBase::GetParam(const char* name, std::string& value, const boost::uuids::uuid& owner) {
    DBParam p;
    const DBRes r = GetParam(p, name, owner);
    if (r != dbres::Ok) return r;
    // An existing parameter of another type, such as an int, is not converted to text; the
    // caller's string stays unchanged.
    if (!(p.GetType() & (DBParam::Text | DBParam::Text2))) return dbres::WrongParamType;
    value = p.GetDataStr() ? p.GetDataStr() : "";
    return dbres::Ok;
}

DBRes DBBase::SetParam(DBParam* param) {
    if (!param) return dbres::InvalidArgument;
    if (!db_) return dbres::NotOpen;
    // A text too long for the table is refused whole, never stored empty.
    if (param->TextTooLong()) return dbres::TooSmall;
    // This also turns away an unset record, so a value cannot be removed by storing nothing;
    // DeleteParam is there for that.
    const int type = param->GetType();
    if (type != DBParam::Int && type != DBParam::Text && type != DBParam::Text2 && type != DBParam::Binary &&
        type != DBParam::Double)
        return dbres::WrongParamType;
    const auto& owner = *param->GetObjectW();
    sql::Statement count;
    // The owner is ?5 in this query but ?1 in the statements below, so the two sets of binds must
    // not be mixed up.
    const char* countParts[] = {"SELECT COUNT(*) FROM", "Params", "WHERE", "ObjID=?5", "AND", "Name=?2"};
    char countSql[128];
    DBRes r = StrCat(countSql, sizeof countSql, countParts, 6, ' ');
    if (r != dbres::Ok) return r;
    if (StoreError(sqlbridge::PrepareHandle(db_, countSql, &count.s)) != SQLITE_OK) return FailureCode();
    // COUNT(*) without grouping yields exactly one row, zero matches included, so a result other
    // than SQLITE_ROW is an error.
    if (StoreError(sql::BindIdBytes(count.s, 5, owner)) != SQLITE_OK ||
        StoreError(sqlite3_bind_text(count.s, 2, param->GetName(), -1, SQLITE_TRANSIENT)) != SQLITE_OK ||
        StoreError(sqlite3_step(count.s)) != SQLITE_ROW)
        return FailureCode();
    const bool exists = sqlite3_column_int64(count.s, 0) > 0;
    char sqlText[256];
    if (exists) {
        // The UPDATE numbers its parameters in the column order of the INSERT: owner, name, type,
        // size, value. That lets one block of binds below serve both texts.
        std::strcpy(sqlText, "UPDATE Params SET Type=?3,Size=?4,Value=?5 WHERE ObjID=?1 AND Name=?2");
    } else if ((r = CreateInsertScript(sqlText, sizeof sqlText, "Params", 5, Insert)) != dbres::Ok) {
        return r;
    }
    sql::Statement s;
    if (StoreError(sqlbridge::PrepareHandle(db_, sqlText, &s.s)) != SQLITE_OK) return FailureCode();
    int rc = sql::BindIdBytes(s.s, 1, owner);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(s.s, 2, param->GetName(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s.s, 3, type);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s.s, 4, param->GetSize());
    if (rc == SQLITE_OK) {
        switch (type) {
            case DBParam::Int:
                rc = sqlite3_bind_int(s.s, 5, param->GetDataInt());
                break;
            case DBParam::Double:
                rc = sqlite3_bind_double(s.s, 5, param->GetDataDouble());
                break;
            case DBParam::Binary:
                // For a binary without bytes the pointer is null, which SQLite binds as NULL;
                // GetParam reads that back as an empty binary.
                rc = sqlite3_bind_blob(s.s, 5, param->GetDataBin(), param->GetBinSize(), SQLITE_TRANSIENT);
                break;
            default:
                rc = param->GetDataStr() ? sqlite3_bind_text(s.s, 5, param->GetDataStr(), -1, SQLITE_TRANSIENT)
                                         : sqlite3_bind_null(s.s, 5);
        }
    }
    if (StoreError(rc) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// A null value does not delete the parameter: the row is written with type Text and a NULL value,
// which the string overload of GetParam returns as an empty string.
DBRes DBBase::SetParam(const char* name, const char16_t* value, const boost::uuids::uuid& owner) {
    if (!name || !*name) return dbres::InvalidArgument;
    DBParam p;
    p.SetName(name);
    p.SetObject(owner);
    p.SetData(value);
    return SetParam(&p);
}

// Removes the value of one owner; the same name under other owners stays. A parameter that does
// not exist gives Ok, as the DELETE ends in SQLITE_DONE either way.
DBRes DBBase::DeleteParam(const char* name, const boost::uuids::uuid& owner) {
    if (!name || !*name) return dbres::InvalidArgument;
    if (!db_) return dbres::NotOpen;
    const char* parts[] = {"DELETE FROM", "Params", "WHERE", "ObjID=?5", "AND", "Name=?2"};
    sql::Statement s;
    char text[128];
    DBRes r = StrCat(text, sizeof text, parts, 6, ' ');
    if (r != dbres::Ok) return r;
    if ((r = PrepareQuery(text, &s.s)) != dbres::Ok) return r;
    if (StoreError(sql::BindIdBytes(s.s, 5, owner)) != SQLITE_OK ||
        StoreError(sqlite3_bind_text(s.s, 2, name, -1, SQLITE_TRANSIENT)) != SQLITE_OK)
        return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// Has no condition on the owner, so it removes the name for every object and for the database
// itself. To drop just the database-wide value, use the other overload with the null ID.
DBRes DBBase::DeleteParam(const char* name) {
    if (!name || !*name) return dbres::InvalidArgument;
    if (!db_) return dbres::NotOpen;
    const char* parts[] = {"DELETE FROM", "Params", "WHERE", "Name=?2"};
    sql::Statement s;
    DBRes r = PrepareQuery(parts, 4, &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sqlite3_bind_text(s.s, 2, name, -1, SQLITE_TRANSIENT)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes DBBase::GetTextParam(const char* name, std::string& value) { return GetParam(name, value, dbschema::IdNull); }

// Being plain SetParam calls, these setters share its limits: a text over 255 bytes in UTF-8 gives
// TooSmall, and the stored value stays as it was.
DBRes DBBase::SetOrganization(const char16_t* v) { return SetParam(dbschema::ch_Organization, v, dbschema::IdNull); }
DBRes DBBase::SetDivision(const char16_t* v) { return SetParam(dbschema::ch_Division, v, dbschema::IdNull); }
DBRes DBBase::SetOperator(const char16_t* v) { return SetParam(dbschema::ch_Operator, v, dbschema::IdNull); }
DBRes DBBase::SetReceiverName(const char16_t* v) { return SetParam(dbschema::ch_ReceiverName, v, dbschema::IdNull); }
DBRes DBBase::SetSystemID(const char16_t* v) { return SetParam(dbschema::ch_SystemID, v, dbschema::IdNull); }
DBRes DBBase::GetOrganization(std::string& v) { return GetTextParam(dbschema::ch_Organization, v); }
DBRes DBBase::GetDivision(std::string& v) { return GetTextParam(dbschema::ch_Division, v); }
DBRes DBBase::GetOperator(std::string& v) { return GetTextParam(dbschema::ch_Operator, v); }
DBRes DBBase::GetReceiverName(std::string& v) { return GetTextParam(dbschema::ch_ReceiverName, v); }
DBRes DBBase::GetSystemID(std::string& v) { return GetTextParam(dbschema::ch_SystemID, v); }

}  // namespace q7kdatabase
