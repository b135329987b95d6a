// Query filters: a caller's choice of map objects (type, layers, codes,
// name/value texts, description) turned into the condition of a SELECT over
// GeometryObjects ("o", with Layers as "l") with numbered parameters, and
// the binding of their values. Every value from outside is bound; only
// column names, operators, numbers and aliases are written into the text.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"

#include <dbschema/Enumerations.h>

#include <boost/uuid/uuid.hpp>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace q7kdatabase {

// Common contract of the filters: set the first parameter number, fetch the text, prepare the
// statement, then bind. GetLastParamNum tells the caller where the next filter's numbers may
// start.
class MAPVAULT_API DBFilter {
public:
    DBFilter() = default;
    virtual ~DBFilter() = default;

    // Not virtual: derived classes hide it with their own Reset, and a call through a DBFilter
    // reference clears just the numbers and the ready mark.
    void Reset() {
        first_ = last_ = -1;
        ready_ = false;
    }
    int GetFirstParamNum() const { return first_; }
    int GetLastParamNum() const { return last_; }
    bool FilterReady() const { return ready_; }

    virtual DBRes SetFirstParamNum(int number);
    // The condition text; valid until the filter changes.
    virtual DBRes GetFilterString(const char** text) = 0;
    // Expects a statement prepared from the current text, since it binds by the numbers written
    // there.
    virtual DBRes SetQueryParams(sqlite3_stmt* statement) = 0;

protected:
    // -1 in first_ or last_ means no parameter number is assigned.
    int first_ = -1;
    int last_ = -1;
    bool ready_ = false;
};

// One column compared with one parameter: "( field op ?n )".
class MAPVAULT_API DBFildValueFilter : public DBFilter {
public:
    // The pointer is kept, so the name must outlive the filter; CodeFilter passes string literals.
    void SetFieldName(const char* name) {
        field_ = name;
        ready_ = false;
    }
    void SetRelation(dbschema::EDataRelation relation) {
        relation_ = relation;
        ready_ = false;
    }
    dbschema::EDataRelation GetRelation() const { return relation_; }
    void Reset() {
        DBFilter::Reset();
        field_ = nullptr;
        // CodeFilter reads relation 0 as "condition not set" and leaves it out of its text.
        relation_ = {};
        text_.clear();
    }

    DBRes GetFilterString(const char** text) override;

protected:
    std::string text_;
    const char* field_ = nullptr;  // the caller's text, not copied
    dbschema::EDataRelation relation_{};
};

class MAPVAULT_API DBIntFieldValueFilter : public DBFildValueFilter {
public:
    // ready_ stays set because the value is bound and does not appear in the text.
    void SetValue(int value) { value_ = value; }
    int GetValue() const { return value_; }
    DBRes SetQueryParams(sqlite3_stmt* statement) override;

private:
    int value_ = 0;
};

class MAPVAULT_API DBWStringFieldValueFilter : public DBFildValueFilter {
public:
    // Null is stored as empty text; it does not switch the condition off, the relation does that.
    void SetValue(const char16_t* value) { value_ = value ? value : u""; }
    void SetValue(const std::u16string& value) { value_ = value; }
    const std::u16string& GetValue() const { return value_; }
    // LIKE binds "%value%", the other relations the value itself.
    DBRes SetQueryParams(sqlite3_stmt* statement) override;

private:
    std::u16string value_;
};

// A shape's code: up to four conditions joined by AND.
class MAPVAULT_API CodeFilter : public DBFilter {
public:
    // The conditions start without a field name, and Reset gives them theirs; without it no text
    // could be built.
    CodeFilter() { Reset(); }
    void Reset();
    // The single resets drop one condition and keep the other three, while Reset also forgets the
    // first parameter number.
    void ResetID();
    void ResetCode();
    void ResetCategory();
    void ResetDescription();
    void SetID(dbschema::EDataRelation relation, int id);
    void SetCode(dbschema::EDataRelation relation, const char16_t* code);
    void SetCategory(dbschema::EDataRelation relation, const char16_t* category);
    void SetDescription(dbschema::EDataRelation relation, const char16_t* description);

    DBRes GetFilterString(const char** text) override;
    DBRes SetQueryParams(sqlite3_stmt* statement) override;

private:
    static void Clear(DBFildValueFilter& f, const char* field);
    void SetRelationOf(DBFildValueFilter& f, dbschema::EDataRelation relation);

    DBWStringFieldValueFilter code_;
    DBWStringFieldValueFilter category_;
    DBWStringFieldValueFilter description_;
    DBIntFieldValueFilter id_;
    // The joined text lies inside the object, so a pointer from GetFilterString ends with this
    // object. Text that does not fit gives TooSmall.
    char text_[128] = {};
};

// One name/value pair of the objects' texts (GeomObjectInfo), joined under
// the alias "goitb" + its index.
class MAPVAULT_API PropertyFilter : public DBFilter {
public:
    PropertyFilter() { Reset(); }
    void Reset();
    void SetName(const char16_t* name) {
        name_ = name ? name : u"";
        // The name is bound, yet the text must be fetched again, because GetFilterString refuses
        // an empty name.
        ready_ = false;
    }
    const std::u16string& GetName() const { return name_; }
    void SetValue(const char16_t* value) {
        value_ = value ? value : u"";
        ready_ = false;
    }
    const std::u16string& GetValue() const { return value_; }
    int GetIndex() const { return index_; }

    DBRes SetFirstParamNum(int number) override;
    DBRes SetIndex(int index);
    DBRes SetObjectAlias(const char* alias);
    // The join has its own ready mark: it depends on the two aliases, whereas the condition
    // depends on the alias, the numbers and the pair itself.
    bool JoinReady() const { return joinReady_; }
    DBRes GetJoinString(const char** text);
    DBRes GetFilterString(const char** text) override;
    DBRes SetQueryParams(sqlite3_stmt* statement) override;

private:
    std::u16string name_;
    std::u16string value_;
    int index_ = -1;
    std::string alias_;
    std::string objectAlias_;
    std::string join_;
    std::string condition_;
    bool joinReady_ = false;
};

enum ValueFilteringType : int32_t { KeepOnlyValue = 1, KeepAllOthers = 2 };
enum SurveyFilterType : int32_t { SurveyNone = 0, SurveyOnlyWithType2 = 1, SurveyOnlyWithoutType2 = 2 };

// The object lists' filter; its parameters are always numbered from 1.
class MAPVAULT_API KQVObjectsFilter : protected DBFilter {
public:
    KQVObjectsFilter() { Reset(); }
    void Reset();

    void SetObjectType(dbschema::EMapObjectType type);
    dbschema::EMapObjectType GetObjectType() const { return type_; }
    // Bit n selects layer number n, for 0 to 9. Higher bits add no condition, so a mask of 1024
    // restricts nothing.
    void SetLayers(uint32_t mask) {
        layers_ = mask;
        ready_ = false;
    }
    uint32_t GetLayers() const { return layers_; }
    void SetObjectDescription(const char16_t* text);
    void SetObjectDescription(const std::u16string& text);
    const std::string& GetObjectDescription() const { return description_; }
    void SetGeodeticType(const boost::uuids::uuid& id);
    void SetGeodeticType(const boost::uuids::uuid* id);
    void ResetGeodeticType() { SetGeodeticType(nullptr); }
    const boost::uuids::uuid& GetGeodeticType() const { return geodeticType_; }
    // Mode 2 selects KeepAllOthers; every other number, 0 included, falls back to KeepOnlyValue.
    void SetGeodeticTypeFiltering(int mode) { filtering_ = mode == 2 ? KeepAllOthers : KeepOnlyValue; }
    ValueFilteringType GetGeodeticTypeFiltering() const { return filtering_; }
    void SetCurMap(bool on) { curMap_ = on; }
    bool GetCurMap() const { return curMap_; }
    // Build does not read the sorting, the coordinate switch or the survey mode, so changing them
    // leaves the text ready.
    void SetSorting(dbschema::ESortField field) { sorting_ = field; }
    dbschema::ESortField GetSorting() const { return sorting_; }
    void SetLoadCoords(bool on) { loadCoords_ = on; }
    bool GetLoadCoords() const { return loadCoords_; }
    void SetSurveyFilter(SurveyFilterType mode) { survey_ = mode; }
    SurveyFilterType GetSurveyFilter() const { return survey_; }

    // Stores a copy, so later changes to the caller's filter have no effect here. Several code
    // filters widen the result, as they are joined by OR.
    void AddCodeFilter(const CodeFilter& filter) {
        codes_.push_back(filter);
        ready_ = false;
    }
    void ResetCodeFilters() {
        codes_.clear();
        ready_ = false;
    }
    void ResetPropertyFilters() {
        properties_.clear();
        ready_ = false;
    }
    // Property filters narrow the result: an object must satisfy all the pairs, which are joined
    // by AND.
    DBRes AddPropertyFilter(const char16_t* name, const char16_t* value);
    DBRes AddPropertyFilter(const std::u16string& name, const std::u16string& value) {
        // Passing plain pointers means a zero character inside either string ends it there.
        return AddPropertyFilter(name.c_str(), value.c_str());
    }
    std::vector<CodeFilter>& GetCodeFilters() { return codes_; }
    std::vector<PropertyFilter>& GetPropertyFilters() { return properties_; }

    // SetFirstParamNum is not public here. Further parameters in the same SELECT therefore need
    // numbers above GetLastParamNum, which is -1 when the filter has none.
    DBRes GetFilterString(const char** text) override;
    DBRes SetQueryParams(sqlite3_stmt* statement) override;
    using DBFilter::FilterReady;
    using DBFilter::GetLastParamNum;

private:
    // Called by GetFilterString when the text is not ready. After a failure ready_ stays false, so
    // the next call tries again.
    DBRes Build();

    std::vector<CodeFilter> codes_;
    std::vector<PropertyFilter> properties_;
    std::string text_;
    dbschema::EMapObjectType type_{};
    std::string description_;  // UTF-8
    std::u16string descriptionPattern_;
    // Number of the description's parameter from the last build, or -1 when the text has no such
    // condition.
    int descriptionParam_ = -1;
    boost::uuids::uuid geodeticType_{};
    ValueFilteringType filtering_ = KeepOnlyValue;
    dbschema::ESortField sorting_{};
    uint32_t layers_ = 0;
    bool curMap_ = true;
    SurveyFilterType survey_ = SurveyNone;
    bool loadCoords_ = false;
};

}  // namespace q7kdatabase
