/*
 * Presents the records of a table or query to Qt views while holding only their keys in memory and
 * loading the contents page by page. Open reads the fields and then the keys in display order; a
 * record number is a position in keys_. Value finds the page through PageOf, which reads it from
 * the database or takes it from a small cache, and DisplayText and data build on that. Cached
 * pages and the key index go by position, so whatever changes keys_ or its order must call
 * ResetCaches before views read again. Columns are a second mapping: columns_ lists the visible
 * entries of fields_.
 */
#include "shell/RecordsetGridModel.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/VariantConversions.h"

#include <jet/Recordset.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qvx {

bool TGridField::IsBoolean() const { return DataType == dao::dbBoolean; }
bool TGridField::IsInteger() const {
    return DataType == dao::dbByte || DataType == dao::dbInteger || DataType == dao::dbLong || DataType == dao::dbBigInt;
}
bool TGridField::IsFloat() const {
    return DataType == dao::dbSingle || DataType == dao::dbDouble || DataType == dao::dbFloat || DataType == dao::dbDecimal ||
           DataType == dao::dbNumeric;
}
bool TGridField::IsCurrency() const { return DataType == dao::dbCurrency; }
bool TGridField::IsDate() const { return DataType == dao::dbDate; }
bool TGridField::IsText() const { return DataType == dao::dbText || DataType == dao::dbGUID; }
bool TGridField::IsBlobOrMemo() const {
    return DataType == dao::dbMemo || DataType == dao::dbLongBinary || DataType == dao::dbBinary;
}

namespace {

std::string Bracket(std::string_view name) { return "[" + std::string(name) + "]"; }

// Decides whether a source is a table name or a query. "Order Lines" is a table; "SELECT A FROM B"
// also consists of letters and blanks alone, hence the extra test for the leading keyword.
bool IsBareTableName(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ')) return false;
    return text::ToUpperAscii(text::Trim(s, text::kCSpace)).rfind("SELECT ", 0) != 0;
}

// Position of a keyword outside quotes and brackets, npos when absent.
size_t FindKeyword(std::string_view sql, std::string_view upperKeyword) {
    // The keyword must be given in upper case, as it is compared with an upper-case copy. In
    // "SELECT [Order By] FROM T ORDER BY A" the search for ORDER BY skips the bracketed name and
    // returns 25. The variable quote holds the character that closes the current section; a
    // doubled quote inside a text closes and reopens it, which leaves the state right.
    const std::string up = text::ToUpperAscii(sql);
    char quote = 0;
    for (size_t i = 0; i + upperKeyword.size() <= up.size(); ++i) {
        const char c = up[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c == '[') {
            quote = ']';
            continue;
        }
        if (up.compare(i, upperKeyword.size(), upperKeyword) == 0) return i;
    }
    return std::string_view::npos;
}

std::string FixedText(double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // A number too long for the buffer falls back to the general text form.
    if (r.ec != std::errc()) return dao::DoubleToText(v);
    std::string s(buf, r.ptr);
    // Rounding can leave a minus sign on a zero: -0.004 with two decimals comes out as "-0.00" and
    // is shown as "0.00".
    if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)) s.erase(0, 1);
    return s;
}

std::string DateText(double days) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(days, y, mo, d, h, mi, s, ms);
    char buf[40];
    // A date at exact midnight is shown without a time. Milliseconds count in this test though
    // they aren't printed, so half a second past midnight shows 00:00:00.
    if (h == 0 && mi == 0 && s == 0 && ms == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

// Validates a sort text ("[A] ASC, [B] DESC", items also split by line
// breaks) against the fields and writes it back in the canonical form, so
// that nothing but known field names reaches the SQL text.
std::string CanonicalSort(const std::string& text, const std::vector<TGridField>& fields) {
    std::string out;
    std::string item;
    // Handles one item of the list. Empty items are skipped, so a comma followed by a line break,
    // or a separator at the end, does no harm. With fields Name and Order No, "Name desc,\n[Order
    // No]" becomes "[Name] DESC, [Order No]".
    auto flush = [&](std::string raw) {
        raw = text::Trim(raw, text::kCSpace);
        if (raw.empty()) return;
        std::string name, dir;
        if (raw[0] == '[') {
            const size_t close = raw.find(']');
            if (close == std::string::npos) throw ExceptionQVX("Invalid sort order " + text);
            name = raw.substr(1, close - 1);
            dir = text::ToUpperAscii(text::Trim(raw.substr(close + 1), text::kCSpace));
        } else {
            // Without brackets the name ends at the first blank, so a field name that contains one
            // has to be bracketed.
            const size_t blank = raw.find(' ');
            name = raw.substr(0, blank);
            if (blank != std::string::npos) dir = text::ToUpperAscii(text::Trim(raw.substr(blank), text::kCSpace));
        }
        if (!dir.empty() && dir != "ASC" && dir != "DESC") throw ExceptionQVX("Invalid sort order " + text);
        auto f =
            std::find_if(fields.begin(), fields.end(), [&](const TGridField& g) { return dao::NamesEqual(g.FieldName, name); });
        // A calculated field is an expression and not a column, so it is refused like an unknown
        // name.
        if (f == fields.end() || f->Calculated) throw ExceptionQVX("Invalid sort order " + text);
        if (!out.empty()) out += ", ";
        out += Bracket(f->FieldName);
        if (!dir.empty()) out += " " + dir;
    };
    for (char c : text) {
        if (c == ',' || c == '\n' || c == '\r') {
            flush(item);
            item.clear();
        } else {
            item += c;
        }
    }
    flush(item);
    return out;
}

}  // namespace

// Counts the decimals of a plain format: "0" gives 0 and "0.00" gives 2. Any other pattern, such
// as "#,##0.00", gives -1, on which DisplayText shows the number's own text.
int DecimalsOfFormat(std::string_view format) {
    if (format.empty() || format[0] != '0') return -1;
    if (format.size() == 1) return 0;
    if (format[1] != '.') return -1;
    for (size_t i = 2; i < format.size(); ++i)
        if (format[i] != '0') return -1;
    return static_cast<int>(format.size() - 2);
}

TRecordsetGridModel::TRecordsetGridModel(QObject* parent) : QAbstractTableModel(parent) {}
TRecordsetGridModel::~TRecordsetGridModel() = default;

// Keeps a pointer to the database, which must outlive its use here, until Close or another Open.
// The fields are read before the keys, because ReadKeys looks up the extra key field among them.
void TRecordsetGridModel::Open(TXNV_Database& Database, std::string Source, std::string KeyField, std::string KeyFieldExt) {
    beginResetModel();
    try {
        db_ = &Database;
        source_ = text::Trim(Source, text::kCSpace);
        table_ = IsBareTableName(source_) ? source_ : std::string();
        keyField_ = std::move(KeyField);
        keyFieldExt_ = std::move(KeyFieldExt);
        sortedBy_.clear();
        ReadFieldList();
        ResetCaches();
        ReadKeys(sortedBy_, keys_, exts_);
    } catch (...) {
        // A failed open leaves an empty, closed model. The reset still has to be ended before the
        // exception goes on, or attached views would stay in the middle of it.
        db_ = nullptr;
        fields_.clear();
        columns_.clear();
        keys_.clear();
        exts_.clear();
        ResetCaches();
        endResetModel();
        throw;
    }
    endResetModel();
    emit Reloaded();
}

void TRecordsetGridModel::Close() {
    beginResetModel();
    db_ = nullptr;
    fields_.clear();
    columns_.clear();
    keys_.clear();
    exts_.clear();
    sortedBy_.clear();
    ResetCaches();
    endResetModel();
}

std::string TRecordsetGridModel::SQLText() const {
    if (IsTable()) return "SELECT * FROM " + Bracket(table_);
    return source_;
}

// Puts the user's order in place of the query's own, as a statement takes one ORDER BY. "SELECT *
// FROM T ORDER BY A" sorted by "[B] DESC" becomes "SELECT * FROM T ORDER BY [B] DESC". An empty
// sort leaves the source text untouched.
std::string TRecordsetGridModel::EffectiveSQL(const std::string& sortedBy) const {
    std::string base = SQLText();
    if (sortedBy.empty()) return base;
    const size_t order = FindKeyword(base, "ORDER BY");
    if (order != std::string::npos) base = text::Trim(base.substr(0, order), text::kCSpace);
    return base + " ORDER BY " + sortedBy;
}

void TRecordsetGridModel::ReadFieldList() {
    fields_.clear();
    auto rs = db_->OpenRecordset(EffectiveSQL({}));
    dao::Recordset* r = rs->Recordset();
    for (int i = 0; i < r->FieldCount(); ++i) {
        const auto& info = r->Field(i);
        TGridField f;
        f.FieldName = info.name;
        f.DataType = info.type;
        f.DisplayLabel = info.name;
        f.Calculated = info.type < 0;  // an expression, not a column
        // Remembers the place in the recordset, since MoveField can change the place in fields_
        // while the cached rows keep the recordset's order.
        f.SourceColumn = i;
        if (f.IsInteger() || f.IsFloat() || f.IsCurrency()) f.Alignment = TFieldAlignment::Right;
        fields_.push_back(std::move(f));
    }
    // Keys and pages are read through this field, so a wrong name has to fail here, during Open.
    if (!keyField_.empty() && FieldIndex(keyField_) < 0)
        throw ExceptionQVXFieldNotFound(db_ ? keyField_ + ": Field not found" : keyField_);
    columns_.clear();
    for (int i = 0; i < FieldCount(); ++i)
        if (fields_[static_cast<size_t>(i)].Visible) columns_.push_back(i);
}

// Fills the caller's lists instead of the members, so SetSortedBy and Refresh can fail without
// losing the records on display. Afterwards exts is either empty or has one entry for each key.
void TRecordsetGridModel::ReadKeys(const std::string& sortedBy, std::vector<int32_t>& keys, std::vector<int32_t>& exts) const {
    keys.clear();
    exts.clear();
    // An unknown extra field is not an error; the records simply carry no extra key.
    const bool withExt = !keyFieldExt_.empty() && FieldIndex(keyFieldExt_) >= 0;
    std::string sql;
    // For a table, reading the key columns is enough. A query runs as written, since its column
    // list isn't taken apart.
    if (IsTable() && !keyField_.empty()) {
        sql = "SELECT " + Bracket(keyField_) + (withExt ? ", " + Bracket(keyFieldExt_) : std::string()) + " FROM " +
              Bracket(table_);
        if (!sortedBy.empty()) sql += " ORDER BY " + sortedBy;
    } else {
        sql = EffectiveSQL(sortedBy);
    }
    auto rs = db_->OpenRecordset(sql);
    dao::Recordset* r = rs->Recordset();
    const int keyCol = keyField_.empty() ? -1 : r->FieldIndex(keyField_);
    const int extCol = withExt ? r->FieldIndex(keyFieldExt_) : -1;
    // Without a key field the position itself is the key.
    int32_t ordinal = 0;
    while (!r->Eof()) {
        bool isNull = false;
        keys.push_back(keyCol >= 0 ? static_cast<int32_t>(std::llround(r->GetDouble(keyCol, isNull))) : ordinal);
        if (extCol >= 0) {
            const double e = r->GetDouble(extCol, isNull);
            // A null becomes -1, the same answer ExtAt gives when there is no entry.
            exts.push_back(isNull ? -1 : static_cast<int32_t>(std::llround(e)));
        }
        ++ordinal;
        r->MoveNext();
    }
}

// An empty text brings back the order of the source. Without a key field the keys are positions
// and stay the same; there the new order takes effect through sortedBy_ when PageOf steps through
// the records.
void TRecordsetGridModel::SetSortedBy(const std::string& sortedBy) {
    if (!Active()) return;
    const std::string canonical = CanonicalSort(sortedBy, fields_);
    std::vector<int32_t> keys, exts;
    ReadKeys(canonical, keys, exts);  // raises before anything changed
    beginResetModel();
    sortedBy_ = canonical;
    keys_ = std::move(keys);
    exts_ = std::move(exts);
    ResetCaches();
    endResetModel();
    emit Reloaded();
}

void TRecordsetGridModel::Refresh() {
    if (!Active()) return;
    std::vector<int32_t> keys, exts;
    // Read before the reset begins, so a failing query leaves the model as it was. The field list
    // is not read again.
    ReadKeys(sortedBy_, keys, exts);
    beginResetModel();
    keys_ = std::move(keys);
    exts_ = std::move(exts);
    ResetCaches();
    endResetModel();
    emit Reloaded();
}

int32_t TRecordsetGridModel::ExtAt(int record) const {
    if (record < 0 || static_cast<size_t>(record) >= exts_.size()) return -1;
    return exts_[static_cast<size_t>(record)];
}

// Built at the first RecordOfKey after a reset, not at each load. For duplicate keys the first
// record wins: with keys 7, 9, 7, key 7 leads to record 0.
void TRecordsetGridModel::BuildKeyIndex() const {
    keyIndex_.clear();
    keyIndex_.reserve(keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i) keyIndex_.emplace(keys_[i], static_cast<int>(i));
    keyIndexValid_ = true;
}

int TRecordsetGridModel::RecordOfKey(int32_t key) const {
    if (!keyIndexValid_) BuildKeyIndex();
    auto it = keyIndex_.find(key);
    return it == keyIndex_.end() ? -1 : it->second;
}

int TRecordsetGridModel::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (dao::NamesEqual(fields_[i].FieldName, name)) return static_cast<int>(i);
    return -1;
}

// The pointer leads into fields_ and is good until Open, Close or MoveField changes that list.
// After a change to Visible, call FieldsChanged so that the columns follow.
TGridField* TRecordsetGridModel::FindField(std::string_view name) {
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : &fields_[static_cast<size_t>(i)];
}

// The new index is the place the field has afterwards. Moving A to 2 in A, B, C, D first leaves B,
// C, D and then gives B, C, A, D. Meanwhile columns_ keeps the old indexes until FieldsChanged
// rebuilds it.
void TRecordsetGridModel::MoveField(std::string_view name, int newIndex) {
    const int from = FieldIndex(name);
    if (from < 0) return;
    newIndex = std::clamp(newIndex, 0, FieldCount() - 1);
    if (from == newIndex) return;
    TGridField f = std::move(fields_[static_cast<size_t>(from)]);
    fields_.erase(fields_.begin() + from);
    fields_.insert(fields_.begin() + newIndex, std::move(f));
}

// Rebuilds the visible columns inside a model reset, because their number and order may both have
// changed. Cached pages stay valid, as their rows follow SourceColumn.
void TRecordsetGridModel::FieldsChanged() {
    beginResetModel();
    columns_.clear();
    for (int i = 0; i < FieldCount(); ++i)
        if (fields_[static_cast<size_t>(i)].Visible) columns_.push_back(i);
    endResetModel();
}

int TRecordsetGridModel::FieldOfColumn(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return -1;
    return columns_[static_cast<size_t>(column)];
}

// Gives -1 for a hidden field, which has no column.
int TRecordsetGridModel::ColumnOfField(int fieldIndex) const {
    auto it = std::find(columns_.begin(), columns_.end(), fieldIndex);
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

// pageIndex_ holds iterators into pages_, so the two have to be emptied together.
void TRecordsetGridModel::ResetCaches() {
    pages_.clear();
    pageIndex_.clear();
    keyIndex_.clear();
    keyIndexValid_ = false;
}

// Returns the page holding a record, which must lie within 0 and RecordCount() - 1. The division
// rounds down to the first record of the page; were kPageSize 100, record 250 would be on the page
// starting at 200. The reference may end with the next call, since that can drop the page from the
// cache.
const TRecordsetGridModel::Page& TRecordsetGridModel::PageOf(int record) const {
    const int first = record / kPageSize * kPageSize;
    auto hit = pageIndex_.find(first);
    if (hit != pageIndex_.end()) {
        // The list runs from the most to the least recently used page. Splicing moves the node
        // itself, so the iterators in pageIndex_ remain valid.
        pages_.splice(pages_.begin(), pages_, hit->second);
        return pages_.front();
    }
    Page page;
    page.first = first;
    const int count = std::min(kPageSize, RecordCount() - first);
    // All rows exist from the start, but empty. A record deleted elsewhere since the keys were
    // read stays empty, and Value then gives null for its fields.
    page.rows.resize(static_cast<size_t>(count));
    if (count > 0 && !keyField_.empty()) {
        // A query is wrapped as a subquery so that the key condition can be added whatever its own
        // clauses are. The sort is left out, because the slots below restore the order.
        std::string sql = IsTable() ? "SELECT * FROM " + Bracket(table_) : "SELECT * FROM (" + EffectiveSQL({}) + ")";
        sql += " WHERE " + Bracket(keyField_) + " IN (";
        std::vector<dao::Variant> params;
        params.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            sql += i ? ",?" : "?";
            params.emplace_back(static_cast<int>(keys_[static_cast<size_t>(first + i)]));
        }
        sql += ")";
        auto rs = db_->OpenRecordsetBound(sql, params);
        dao::Recordset* r = rs->Recordset();
        const int keyCol = r->FieldIndex(keyField_);
        std::unordered_map<int32_t, int> slot;
        slot.reserve(static_cast<size_t>(count));
        // The database may return the records in any order; this map leads each key back to its
        // row. With keys 40, 12, 33 on the page, the record with key 12 goes to row 1.
        for (int i = 0; i < count; ++i) slot.emplace(keys_[static_cast<size_t>(first + i)], i);
        while (!r->Eof()) {
            bool isNull = false;
            const auto key = static_cast<int32_t>(std::llround(r->GetDouble(keyCol, isNull)));
            auto s = slot.find(key);
            if (s != slot.end()) {
                auto& row = page.rows[static_cast<size_t>(s->second)];
                row.resize(static_cast<size_t>(r->FieldCount()));
                for (int c = 0; c < r->FieldCount(); ++c) row[static_cast<size_t>(c)] = r->Value(c);
            }
            r->MoveNext();
        }
    } else if (count > 0) {
        // Without a key the records are reached by stepping.
        auto rs = db_->OpenRecordset(EffectiveSQL(sortedBy_));
        dao::Recordset* r = rs->Recordset();
        // The sort order must be the one in use, as only the position identifies a record here.
        // Pages further down take longer to reach.
        for (int i = 0; i < first && !r->Eof(); ++i) r->MoveNext();
        for (int i = 0; i < count && !r->Eof(); ++i, r->MoveNext()) {
            auto& row = page.rows[static_cast<size_t>(i)];
            row.resize(static_cast<size_t>(r->FieldCount()));
            for (int c = 0; c < r->FieldCount(); ++c) row[static_cast<size_t>(c)] = r->Value(c);
        }
    }
    ++pagesRead_;
    // The page enters the cache only now, so a query that raised leaves nothing half filled
    // behind.
    pages_.push_front(std::move(page));
    pageIndex_[first] = pages_.begin();
    if (static_cast<int>(pages_.size()) > kCachedPages) {
        // The index entry goes first, since its key is read from the page about to be removed.
        pageIndex_.erase(pages_.back().first);
        pages_.pop_back();
    }
    return pages_.front();
}

// Indexes out of range and a closed model give a null value, not an error. The field index counts
// in fields_, hidden fields included, and not in columns.
dao::Variant TRecordsetGridModel::Value(int record, int fieldIndex) const {
    if (!Active() || record < 0 || record >= RecordCount() || fieldIndex < 0 || fieldIndex >= FieldCount()) return {};
    const Page& page = PageOf(record);
    const auto& row = page.rows[static_cast<size_t>(record - page.first)];
    const int col = fields_[static_cast<size_t>(fieldIndex)].SourceColumn;
    if (col < 0 || static_cast<size_t>(col) >= row.size()) return {};
    return row[static_cast<size_t>(col)];
}

// Goes by the kind of the value itself, without regard to any field settings; DisplayText falls
// back on it.
std::string TRecordsetGridModel::ValueText(const dao::Variant& value) {
    if (value.IsNull()) return {};
    if (value.AsBytes()) return "(BLOB)";
    if (value.kind() == dao::Variant::Kind::Date) {
        return DateText(value.AsDouble());
    }
    if (value.kind() == dao::Variant::Kind::Boolean) return value.AsBool() ? "True" : "False";
    return value.AsString();
}

// Applies the settings of the field first. Dates, memos and values whose conversion raises end up
// at ValueText, so one odd value can't stop a view from painting.
std::string TRecordsetGridModel::DisplayText(const TGridField& field, const dao::Variant& value) const {
    if (value.IsNull()) return {};
    try {
        if (field.IsText()) return value.AsString();
        if (field.IsBoolean()) {
            const bool b = value.AsBool();
            if (!field.DisplayValues.empty()) {
                const size_t semi = field.DisplayValues.find(';');
                // With "Yes;No", true shows "Yes" and false shows "No". A single text without a
                // semicolon stands for true, and false stays blank.
                if (semi == std::string::npos) return b ? field.DisplayValues : std::string();
                return b ? field.DisplayValues.substr(0, semi) : field.DisplayValues.substr(semi + 1);
            }
            return b ? "True" : "False";
        }
        if (field.IsFloat() || field.IsCurrency() || field.IsInteger()) {
            const int decimals = DecimalsOfFormat(field.DisplayFormat);
            if (decimals >= 0) return FixedText(value.AsDouble(), decimals);
            return value.AsString();
        }
    } catch (const std::exception&) {
    }
    return ValueText(value);
}

std::string TRecordsetGridModel::DisplayText(int record, int fieldIndex) const {
    if (fieldIndex < 0 || fieldIndex >= FieldCount()) return {};
    return DisplayText(fields_[static_cast<size_t>(fieldIndex)], Value(record, fieldIndex));
}

// The database comes first: if the delete raises, the model still shows the record. Only a table
// with a key field allows it, since the key is what picks the record to delete.
void TRecordsetGridModel::DeleteRecord(int record) {
    if (!Active() || record < 0 || record >= RecordCount()) return;
    if (!IsTable() || keyField_.empty()) throw ExceptionQVX("Records of this view cannot be deleted");
    db_->ExecuteBound("DELETE FROM " + Bracket(table_) + " WHERE " + Bracket(keyField_) + " = ?",
                      {static_cast<int>(KeyAt(record))});
    // Qt requires this call before the data changes, while the row is still there.
    beginRemoveRows({}, record, record);
    keys_.erase(keys_.begin() + record);
    if (!exts_.empty()) exts_.erase(exts_.begin() + record);
    // The records behind the deleted one have moved up by one, so pages and key index no longer
    // fit. This must precede endRemoveRows, after which views may ask for data.
    ResetCaches();
    endRemoveRows();
}

// A table has no child rows, so any valid parent gets zero.
int TRecordsetGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RecordCount(); }

int TRecordsetGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TRecordsetGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int f = FieldOfColumn(index.column());
    if (f < 0) return {};
    const TGridField& field = fields_[static_cast<size_t>(f)];
    switch (role) {
        case Qt::DisplayRole:
            // A boolean gives no text in this role; its state is available through RawValueRole.
            if (field.IsBoolean()) return {};
            return QString::fromStdString(DisplayText(index.row(), f));
        case Qt::TextAlignmentRole:
            switch (field.Alignment) {
                case TFieldAlignment::Right:
                    return int(Qt::AlignRight | Qt::AlignVCenter);
                case TFieldAlignment::Center:
                    return int(Qt::AlignHCenter | Qt::AlignVCenter);
                default:
                    return int(Qt::AlignLeft | Qt::AlignVCenter);
            }
        // Hands out the value in its own type, so that numbers can be compared as numbers and not
        // as formatted text. Null gives an empty QVariant; dates come as their text in year,
        // month, day order.
        case RawValueRole: {
            const dao::Variant v = Value(index.row(), f);
            if (v.IsNull()) return {};
            if (field.IsBoolean()) return v.AsBool();
            if (field.IsInteger()) return static_cast<qlonglong>(v.AsInt64());
            if (field.IsFloat() || field.IsCurrency()) return v.AsDouble();
            return QString::fromStdString(ValueText(v));
        }
        default:
            return {};
    }
}

QVariant TRecordsetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Rows have no header. A horizontal section is a visible column and is mapped to its field
    // first.
    if (orientation == Qt::Vertical) return {};
    const int f = FieldOfColumn(section);
    if (f < 0) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(fields_[static_cast<size_t>(f)].DisplayLabel);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

}  // namespace qvx
