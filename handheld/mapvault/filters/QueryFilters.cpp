/*
 * Turns filter settings into SQL condition text and later binds the matching values, in two passes
 * over the same objects. KQVObjectsFilter::Build hands the next free parameter number to a code or
 * property filter, takes its text and continues after that filter's last number; CodeFilter does
 * the same with its four column conditions. SetQueryParams then binds at the numbers stored in
 * those objects, so GetFilterString must run first and the statement must be prepared from its
 * text. ready_ marks text that can be handed out again without rebuilding: a new relation or
 * number for a column condition clears it, a new value does not.
 */
#include "filters/QueryFilters.h"

#include "base/BoundedText.h"

#include <cstdio>

namespace q7kdatabase {

namespace {

// A relation without an operator here yields null, which GetFilterString turns into InvalidValue
// instead of writing a broken condition.
const char* Operator(dbschema::EDataRelation relation) {
    switch (relation) {
        case dbschema::RelationEqual:
            return "=";
        case dbschema::RelationNotEqual:
            return "!=";
        case dbschema::RelationLike:
            return "LIKE";
        default:
            return nullptr;
    }
}

int BindText16(sqlite3_stmt* s, int index, const std::u16string& text) {
    // SQLite takes the length in bytes, hence two per UTF-16 unit. SQLITE_TRANSIENT makes it copy
    // the text during the call; callers pass local strings that are gone before the statement is
    // stepped.
    return sqlite3_bind_text16(s, index, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

}  // namespace

DBRes DBFilter::SetFirstParamNum(int number) {
    // An unchanged number keeps the built text, so a rebuild of the outer filter can reuse it.
    if (number == first_) return dbres::Ok;
    if (number < 1) {
        // Numbers below 1 all become -1, the mark for "takes no parameter";
        // CodeFilter::SetQueryParams skips such conditions.
        first_ = last_ = -1;
    } else {
        first_ = number;
        last_ = -1;
    }
    ready_ = false;
    return dbres::Ok;
}

// Builds the text once and then returns the stored copy until the field, relation or number
// changes. For field o.CodeID, RelationEqual and first number 3 the result is "( o.CodeID = ?3 )".
// A missing field name, a number below 1 or an unsupported relation gives InvalidValue.
DBRes DBFildValueFilter::GetFilterString(const char** text) {
    if (!text) return dbres::InvalidArgument;
    if (ready_) {
        *text = text_.c_str();
        return dbres::Ok;
    }
    if (!field_ || first_ < 1) return dbres::InvalidValue;
    char param[8];
    if (FormatParamNumber(param, sizeof param, first_) != dbres::Ok) return dbres::Failure;
    // One condition uses one parameter, so its first and last numbers are equal.
    last_ = first_;
    const char* op = Operator(relation_);
    if (!op) return dbres::InvalidValue;
    const char* pieces[] = {"(", field_, op, param, ")"};
    char buffer[64];
    if (StrCat(buffer, sizeof buffer, pieces, 5, ' ') != dbres::Ok) {
        *text = nullptr;
        return dbres::TooSmall;
    }
    text_ = buffer;
    ready_ = true;
    *text = text_.c_str();
    return dbres::Ok;
}

DBRes DBIntFieldValueFilter::SetQueryParams(sqlite3_stmt* statement) {
    if (!statement) return dbres::InvalidArgument;
    // The number is valid for binding once GetFilterString has written it into the text. SetValue
    // leaves ready_ alone, so a new value can be bound to the same prepared statement.
    if (!ready_ || first_ < 1) return dbres::BadQueryParam;
    return sqlite3_bind_int(statement, first_, value_) == SQLITE_OK ? dbres::Ok : dbres::Failure;
}

DBRes DBWStringFieldValueFilter::SetQueryParams(sqlite3_stmt* statement) {
    if (!statement) return dbres::InvalidArgument;
    if (!ready_ || first_ < 1) return dbres::BadQueryParam;
    // With LIKE the value "ab" is bound as "%ab%" and matches anywhere in the column. An empty
    // value becomes "%%", which matches every text that is not NULL.
    const std::u16string bound = relation_ == dbschema::RelationLike ? u"%" + value_ + u"%" : value_;
    return BindText16(statement, first_, bound) == SQLITE_OK ? dbres::Ok : dbres::Failure;
}

void CodeFilter::Clear(DBFildValueFilter& f, const char* field) {
    // Reset also drops the field name, so the name has to be set after it. It does not touch the
    // value, which is why the callers empty that themselves.
    f.Reset();
    f.SetFieldName(field);
}

void CodeFilter::SetRelationOf(DBFildValueFilter& f, dbschema::EDataRelation relation) {
    // Setting the same relation again keeps both this condition's text and the whole code filter's
    // text.
    if (f.GetRelation() == relation) return;
    f.SetRelation(relation);
    ready_ = false;
}

void CodeFilter::Reset() {
    Clear(code_, "o.CodeName");
    code_.SetValue(nullptr);
    Clear(category_, "o.CodeCategory");
    category_.SetValue(nullptr);
    Clear(description_, "o.CodeDescription");
    description_.SetValue(nullptr);
    Clear(id_, "o.CodeID");
    id_.SetValue(0);
    // Clears this filter's own numbers and ready_; the four conditions were reset one by one
    // above.
    DBFilter::Reset();
}

void CodeFilter::ResetID() {
    Clear(id_, "o.CodeID");
    id_.SetValue(0);
    // first_ stays as it was, so the next GetFilterString numbers the remaining conditions from
    // the same start.
    ready_ = false;
}
void CodeFilter::ResetCode() {
    Clear(code_, "o.CodeName");
    code_.SetValue(nullptr);
    ready_ = false;
}
void CodeFilter::ResetCategory() {
    Clear(category_, "o.CodeCategory");
    category_.SetValue(nullptr);
    ready_ = false;
}
void CodeFilter::ResetDescription() {
    Clear(description_, "o.CodeDescription");
    description_.SetValue(nullptr);
    ready_ = false;
}

// Only a new relation alters the text; a new value is only bound.
void CodeFilter::SetID(dbschema::EDataRelation relation, int id) {
    SetRelationOf(id_, relation);
    id_.SetValue(id);
}

void CodeFilter::SetCode(dbschema::EDataRelation relation, const char16_t* code) {
    SetRelationOf(code_, relation);
    code_.SetValue(code);
}

void CodeFilter::SetCategory(dbschema::EDataRelation relation, const char16_t* category) {
    SetRelationOf(category_, relation);
    category_.SetValue(category);
}

void CodeFilter::SetDescription(dbschema::EDataRelation relation, const char16_t* description) {
    SetRelationOf(description_, relation);
    description_.SetValue(description);
}

// Numbers the conditions that have a relation without gaps and joins them with AND. With first_ 3
// and the ID and category set, the ID takes ?3, the category ?4, and last_ becomes 4. With no
// condition set it returns Ok with a null text and last_ -1, which Build takes as "skip this
// filter".
DBRes CodeFilter::GetFilterString(const char** text) {
    if (!text) return dbres::InvalidArgument;
    if (ready_) {
        *text = text_;
        return dbres::Ok;
    }
    *text = nullptr;
    if (first_ < 1) return dbres::BadQueryParam;
    last_ = -1;
    // Nine pieces are the most possible: two brackets, four conditions and three ANDs.
    const char* pieces[9] = {"("};
    size_t count = 1;
    bool any = false;
    // n is the last number given out. The ID takes first_ itself.
    int n = first_;
    // A condition that cannot be built fails the whole code filter: leaving
    // it out would widen the list the caller asked for.
    if (id_.GetRelation() != 0) {
        id_.SetFirstParamNum(n);
        const char* t = nullptr;
        const DBRes r = id_.GetFilterString(&t);
        if (r != dbres::Ok) return r;
        pieces[count++] = t;
        any = true;
    } else {
        id_.SetFirstParamNum(-1);
        // Without an ID nothing is given out yet, so n starts one lower and the next condition's n
        // + 1 is again first_.
        n = first_ - 1;
    }
    for (DBWStringFieldValueFilter* f : {&code_, &category_, &description_}) {
        if (f->GetRelation() == 0) {
            // A number left from an earlier build would make SetQueryParams bind a condition that
            // is not in the text.
            f->SetFirstParamNum(-1);
            continue;
        }
        f->SetFirstParamNum(n + 1);
        const char* t = nullptr;
        const DBRes r = f->GetFilterString(&t);
        if (r != dbres::Ok) return r;
        if (any) pieces[count++] = "AND";
        pieces[count++] = t;
        any = true;
        ++n;
    }
    if (!any || n < first_) return dbres::Ok;
    pieces[count++] = ")";
    if (StrCat(text_, sizeof text_, pieces, count, ' ') != dbres::Ok) return dbres::TooSmall;
    last_ = n;
    ready_ = true;
    *text = text_;
    return dbres::Ok;
}

DBRes CodeFilter::SetQueryParams(sqlite3_stmt* statement) {
    if (!statement) return dbres::InvalidArgument;
    DBFildValueFilter* conditions[] = {&id_, &code_, &category_, &description_};
    for (DBFildValueFilter* f : conditions) {
        // The number tells whether the condition is part of the text; unused ones carry -1 from
        // GetFilterString or Reset.
        if (f->GetFirstParamNum() <= 0) continue;
        const DBRes r = f->SetQueryParams(statement);
        if (r != dbres::Ok) return r;
    }
    return dbres::Ok;
}

void PropertyFilter::Reset() {
    DBFilter::Reset();
    name_.clear();
    value_.clear();
    index_ = -1;
    alias_.clear();
    objectAlias_.clear();
    join_.clear();
    condition_.clear();
    joinReady_ = false;
}

DBRes PropertyFilter::SetFirstParamNum(int number) {
    DBFilter::SetFirstParamNum(number);
    // A pair takes two parameters, the name at first_ and the value right after it: number 5 gives
    // 5 and 6. The caller has to continue at last_ + 1.
    if (first_ >= 0) last_ = first_ + 1;
    return dbres::Ok;
}

// The index gives the join its alias, so 0 becomes "goitb0". An index of -1 removes the alias,
// after which neither the join nor the condition can be built; anything lower is refused and
// changes nothing.
DBRes PropertyFilter::SetIndex(int index) {
    if (index == index_) return dbres::Ok;
    if (index < -1) return dbres::InvalidArgument;
    ready_ = joinReady_ = false;
    index_ = index;
    alias_.clear();
    if (index < 0) return dbres::Ok;
    char buffer[24];
    if (std::snprintf(buffer, sizeof buffer, "goitb%i", index) <= 0) {
        index_ = -1;
        return dbres::Failure;
    }
    alias_ = buffer;
    return dbres::Ok;
}

DBRes PropertyFilter::SetObjectAlias(const char* alias) {
    joinReady_ = false;
    if (!alias) return dbres::InvalidArgument;
    objectAlias_ = alias;
    return dbres::Ok;
}

// With index 0 and object alias "o" this yields "LEFT JOIN GeomObjectInfo AS goitb0 ON
// o.ID=goitb0.ObjID". The SELECT needs this join, because the condition names the same alias.
DBRes PropertyFilter::GetJoinString(const char** text) {
    if (!text) return dbres::InvalidArgument;
    if (!joinReady_) {
        if (alias_.empty() || objectAlias_.empty()) {
            *text = nullptr;
            return 43;
        }
        char buffer[128];
        const int n = std::snprintf(buffer, sizeof buffer, "LEFT JOIN GeomObjectInfo AS %s ON %s.ID=%s.ObjID", alias_.c_str(),
                                    objectAlias_.c_str(), alias_.c_str());
        // snprintf returns the length the full text would have had, so a value of 128 or more
        // means it was cut off.
        if (n <= 0 || n >= static_cast<int>(sizeof buffer)) return dbres::Failure;
        join_ = buffer;
        joinReady_ = true;
    }
    *text = join_.c_str();
    return dbres::Ok;
}

// With index 0 and numbers 3 and 4 the text is "(goitb0.Name=?3 AND goitb0.Value=?4)". An empty
// name or value returns 43, and through Build that fails the whole objects filter.
DBRes PropertyFilter::GetFilterString(const char** text) {
    if (!text) return dbres::InvalidArgument;
    if (alias_.empty() || name_.empty() || value_.empty()) {
        *text = nullptr;
        return 43;
    }
    char buffer[128];
    const int n =
        std::snprintf(buffer, sizeof buffer, "(%s.Name=?%i AND %s.Value=?%i)", alias_.c_str(), first_, alias_.c_str(), last_);
    if (n <= 0 || n >= static_cast<int>(sizeof buffer)) return dbres::Failure;
    condition_ = buffer;
    ready_ = true;
    *text = condition_.c_str();
    return dbres::Ok;
}

DBRes PropertyFilter::SetQueryParams(sqlite3_stmt* statement) {
    if (!statement) return dbres::InvalidArgument;
    if (!ready_) return 43;
    if (BindText16(statement, first_, name_) != SQLITE_OK) return dbres::Failure;
    return BindText16(statement, last_, value_) == SQLITE_OK ? dbres::Ok : dbres::Failure;
}

void KQVObjectsFilter::Reset() {
    type_ = dbschema::MapObjectNone;
    layers_ = 0;
    sorting_ = dbschema::SortNone;
    survey_ = SurveyNone;
    curMap_ = true;
    geodeticType_ = boost::uuids::uuid();
    filtering_ = KeepOnlyValue;
    loadCoords_ = false;
    codes_.clear();
    properties_.clear();
    description_.clear();
    descriptionPattern_.clear();
    descriptionParam_ = -1;
    ready_ = false;
}

void KQVObjectsFilter::SetObjectType(dbschema::EMapObjectType type) {
    if (type == type_) return;
    type_ = type;
    ready_ = false;
}

void KQVObjectsFilter::SetObjectDescription(const std::u16string& text) {
    // description_ is the UTF-8 copy for the getter, and its being empty means "no description
    // condition". Text that cannot be converted is therefore treated like no text.
    if (ConvertWStringToString(text, description_) != dbres::Ok) description_.clear();
    // "%" and "_" in the description keep their LIKE meaning.
    descriptionPattern_ = description_.empty() ? u"" : u"%" + text + u"%";
    ready_ = false;
}

void KQVObjectsFilter::SetObjectDescription(const char16_t* text) { SetObjectDescription(std::u16string(text ? text : u"")); }

void KQVObjectsFilter::SetGeodeticType(const boost::uuids::uuid& id) {
    if (id == geodeticType_) return;
    geodeticType_ = id;
    ready_ = false;
}

// A null pointer stands for the all-zero id.
void KQVObjectsFilter::SetGeodeticType(const boost::uuids::uuid* id) { SetGeodeticType(id ? *id : boost::uuids::uuid()); }

// Names are unique in the list: adding a name again returns Ok and keeps the value already stored.
DBRes KQVObjectsFilter::AddPropertyFilter(const char16_t* name, const char16_t* value) {
    if (!name || !value) return dbres::InvalidArgument;
    for (const auto& p : properties_)
        if (p.GetName() == name) return dbres::Ok;
    const size_t before = properties_.size();
    PropertyFilter p;
    p.SetName(name);
    p.SetValue(value);
    // The position becomes the alias number, so the third pair is joined as goitb2. Pairs sharing
    // an alias would collide in one SELECT.
    p.SetIndex(static_cast<int>(before));
    properties_.push_back(std::move(p));
    if (properties_.size() == before) return dbres::Failure;
    ready_ = false;
    return dbres::Ok;
}

// Writes the complete condition and numbers its parameters from 1. If a code filter uses 1 and 2
// and one property pair 3 and 4, the description gets 5 and last_ ends at 5. The joins for the
// property aliases are not part of this text; they come from GetJoinString.
DBRes KQVObjectsFilter::Build() {
    if (type_ == dbschema::MapObjectNone) return dbres::InvalidArgument;
    char typeText[16];
    // The fixed part takes 10 characters, which leaves room for a type number of up to five.
    if (std::snprintf(typeText, sizeof typeText, "(o.OType=%i)", static_cast<int>(type_)) >= 16) return dbres::Failure;
    std::string text = "(";
    text += typeText;
    // Bits 0 to 9 select layers, so 1023 means all ten and, like 0, needs no condition. Mask 5
    // gives "AND(l.LayerNum=0 OR l.LayerNum=2)".
    if (curMap_ && layers_ != 0 && layers_ != 1023) {
        std::string layerText;
        for (int bit = 0; bit <= 9; ++bit) {
            if (!(layers_ & (1u << bit))) continue;
            if (!layerText.empty()) layerText += " OR ";
            layerText += "l.LayerNum=" + std::to_string(bit);
        }
        if (!layerText.empty()) text += "AND(" + layerText + ")";
    }
    first_ = 1;
    last_ = -1;
    int next = 1;
    // A code or property filter that cannot be built fails the whole filter:
    // dropping it would list more objects than were asked for.
    std::string codeText;
    for (auto& code : codes_) {
        code.SetFirstParamNum(next);
        const char* t = nullptr;
        const DBRes r = code.GetFilterString(&t);
        if (r != dbres::Ok) return r;
        // A code filter without conditions uses no number and leaves the count where it was.
        if (!t || code.GetLastParamNum() <= 0) continue;
        last_ = code.GetLastParamNum();
        next = last_ + 1;
        // Code filters are alternatives: two of them give "AND((...)OR(...))". The words need no
        // spaces because each filter's text is enclosed in brackets.
        codeText += codeText.empty() ? "AND(" : "OR";
        codeText += t;
    }
    if (!codeText.empty()) codeText += ")";
    next = last_ == -1 ? 1 : last_ + 1;
    std::string propertyText;
    for (auto& property : properties_) {
        property.SetFirstParamNum(next);
        if (property.GetLastParamNum() <= 0) continue;
        const char* t = nullptr;
        const DBRes r = property.GetFilterString(&t);
        if (r != dbres::Ok) return r;
        last_ = property.GetLastParamNum();
        next = last_ + 1;
        propertyText += "AND";
        propertyText += t;
    }
    // The description is bound after the filters' own parameters.
    descriptionParam_ = -1;
    if (!description_.empty()) {
        descriptionParam_ = next;
        last_ = next;
        // The condition stands before the codes although its number comes after theirs; the
        // explicit ?n form makes the order in the text irrelevant.
        text += " AND (o.CodeComment LIKE ?" + std::to_string(descriptionParam_) + ")";
    }
    text_ = text + codeText + propertyText + ")";
    ready_ = true;
    return dbres::Ok;
}

DBRes KQVObjectsFilter::GetFilterString(const char** text) {
    if (!text) return dbres::InvalidArgument;
    if (!ready_) {
        const DBRes r = Build();
        if (r != dbres::Ok) {
            *text = nullptr;
            return r;
        }
    }
    *text = text_.c_str();
    return dbres::Ok;
}

DBRes KQVObjectsFilter::SetQueryParams(sqlite3_stmt* statement) {
    if (!statement) return dbres::InvalidArgument;
    // Binding follows the numbers stored by the last build, so the statement has to come from that
    // text. Code filters that added nothing are not ready and are passed over.
    for (auto& code : codes_) {
        if (!code.FilterReady() || code.GetLastParamNum() <= 0) continue;
        const DBRes r = code.SetQueryParams(statement);
        if (r != dbres::Ok) return r;
    }
    for (auto& property : properties_) {
        const DBRes r = property.SetQueryParams(statement);
        if (r != dbres::Ok) return r;
    }
    if (descriptionParam_ > 0 && BindText16(statement, descriptionParam_, descriptionPattern_) != SQLITE_OK)
        return dbres::Failure;
    return dbres::Ok;
}

}  // namespace q7kdatabase
