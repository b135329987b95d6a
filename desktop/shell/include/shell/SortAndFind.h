// The search of the "Find / Sort" dialog without its window: the condition
// for one field and search text, with the text and integers passed as bound
// values (so a quote in the search text is searched for literally), and the
// search query built on the grid's own query; and the sort keys kept per
// table name.
#pragma once

#include "core/SortTypes.h"
#include "shell/RecordsetGridModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvx {

struct TFindCondition {
    enum class Status {
        Ok,
        NoSearch,  // the field's type cannot be searched, or the text is blank
        BadValue,  // the text is no number or date: no search, no message
        BadQuery,  // the text is no integer: reported as a failing query
    };
    Status status = Status::Ok;
    std::string Condition;  // "(...)" with '?' marks
    std::vector<dao::Variant> Params;
    std::string Error;  // for BadQuery
};

// The column of the search: GPSTimeBeg and GPSTimeEnd of the "Recordset"
// view are qualified with its alias R.
std::string QualifyFindColumn(std::string_view TableName, std::string_view FieldName);
TFindCondition BuildFindCondition(const TGridField& Field, std::string_view Column, std::string_view SearchText);
// The grid's query (empty when it has none) with the condition added by
// WHERE or AND before its ORDER BY part.
std::string BuildFindQuery(std::string_view BaseSQL, std::string_view TableName, std::string_view Condition);

// The keys "[A], [B] DESC" of a list of (field name, descending).
std::string BuildSortText(const std::vector<std::pair<std::string, bool>>& Keys);

// Where the program keeps its sort keys per table name (the program
// settings' saved sort keys implement it).
class ISortKeyStore {
public:
    virtual ~ISortKeyStore() = default;
    virtual void SetSort(const std::string& TableName, const std::vector<std::pair<std::string, bool>>& Keys) = 0;
    virtual std::string GetSort(const std::string& TableName) const = 0;
};

// The program settings' saved sort keys as the dialog's store.
class TSortTypesStore : public ISortKeyStore {
public:
    explicit TSortTypesStore(TSortTypes& SortTypes) : sortTypes_(SortTypes) {}
    void SetSort(const std::string& TableName, const std::vector<std::pair<std::string, bool>>& Keys) override {
        sortTypes_.SetSort(TableName, Keys);
    }
    std::string GetSort(const std::string& TableName) const override { return sortTypes_.GetSort(TableName); }

private:
    TSortTypes& sortTypes_;
};

}  // namespace qvx
