#include "jet/Recordset.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

namespace dao {

using jetsql::QuoteName;

namespace {

[[noreturn]] void NoCurrent() { throw DaoError("No current record."); }
[[noreturn]] void NoSuchField() { throw DaoError("Item not found in this collection."); }
[[noreturn]] void NotEditing() { throw DaoError("Update or CancelUpdate without AddNew or Edit."); }
[[noreturn]] void CannotUpdate(const std::string& field) { throw DaoError("Field '" + field + "' cannot be updated."); }

size_t CodePoints(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// "{guid {...}}", "{...}" or the bare 36 characters, to the stored "{...}"
// in r; false when the text is not a GUID. The hex digits are ASCII's in
// every locale, so the test and the upper case are written out (a GUID is
// stored per added point).
bool GuidChars(std::string_view s, char (&r)[38]) {
    if (s.rfind("{guid ", 0) == 0 && s.size() > 7) s = s.substr(6, s.size() - 7);
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36) return false;
    r[0] = '{';
    r[37] = '}';
    for (size_t i = 0; i < 36; ++i) {
        const char c = s[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
        r[i + 1] = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return true;
}

bool NormaliseGuid(std::string_view s, std::string& out) {
    char r[38];
    if (!GuidChars(s, r)) return false;
    out.assign(r, sizeof r);
    return true;
}

template <class T>
T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Names are short: compared a word at a time, in overlapping words when
// their length is not a multiple, without a call.
[[gnu::always_inline]] inline bool SameBytes(const char* p, const char* q, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8)
            if (Load<uint64_t>(p + i) != Load<uint64_t>(q + i)) return false;
        return Load<uint64_t>(p + n - 8) == Load<uint64_t>(q + n - 8);
    }
    if (n >= 4) return Load<uint32_t>(p) == Load<uint32_t>(q) && Load<uint32_t>(p + n - 4) == Load<uint32_t>(q + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

[[gnu::noinline]] bool SameLetters(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x |= 0x20;
        if (y >= 'A' && y <= 'Z') y |= 0x20;
        if (x != y) return false;
    }
    return true;
}

// Jet compares names without case (ASCII letters only); names spelt alike
// are the common case and take no call.
inline bool SameName(const std::string& a, std::string_view b) {
    const size_t n = b.size();
    if (a.size() != n) return false;
    return SameBytes(a.data(), b.data(), n) || SameLetters(a.data(), b.data(), n);
}

// The binding of a number or truth (True is -1, Currency and dates are
// reals); type 0 for texts and bytes.
inline Recordset::NumberBinding NumberBindingOf(const Variant& v) {
    const auto real = [](double d) { return Recordset::NumberBinding{SQLITE_FLOAT, std::bit_cast<uint64_t>(d)}; };
    switch (v.kind()) {
        case Variant::Kind::Null:
            return {SQLITE_NULL, 0};
        case Variant::Kind::Boolean:
            return {SQLITE_INTEGER, static_cast<uint64_t>(v.AsBool() ? -1 : 0)};
        case Variant::Kind::Integer:
            return {SQLITE_INTEGER, static_cast<uint64_t>(v.AsInt64())};
        case Variant::Kind::Double:
        case Variant::Kind::Currency:
        case Variant::Kind::Date:
            return real(v.AsDouble());
        default:
            return {};
    }
}

inline int Bind(sqlite3_stmt* s, int k, Recordset::NumberBinding b) {
    switch (b.type) {
        case SQLITE_NULL:
            return sqlite3_bind_null(s, k);
        case SQLITE_INTEGER:
            return sqlite3_bind_int64(s, k, static_cast<int64_t>(b.bits));
        case SQLITE_FLOAT:
            return sqlite3_bind_double(s, k, std::bit_cast<double>(b.bits));
        default:
            return SQLITE_MISUSE;
    }
}

// Numbers and truths straight to the engine, row after row; SQLITE_MISUSE
// for texts and bytes, which BindStableValue binds.
inline int BindNumber(sqlite3_stmt* s, int k, const Variant& v) { return Bind(s, k, NumberBindingOf(v)); }

// A number or truth of one kind as a field of that type stores it as it
// is, written into the slot; false, and the slot left as it was, for a
// type that converts it or a whole number out of its range.
// InPlace: only over a slot that already holds a value of the kind stored
// (as row after row of an import), nothing made or freed, so that the
// caller's fast path makes no call; false for any other slot. changed:
// whether the slot's bits are not the ones it held.
template <bool InPlace, class T>
[[gnu::always_inline]] inline bool Put(T x, Variant& slot, bool& changed) {
    if constexpr (InPlace) {
        return slot.Overwrite(x, changed);
    } else {
        slot.Set(x);
        changed = true;
        return true;
    }
}

template <bool InPlace = false>
[[gnu::always_inline]] inline bool StoreNumber(int type, bool b, Variant& slot, bool& changed) {
    return type == dbBoolean && Put<InPlace>(b, slot, changed);
}

template <bool InPlace = false>
[[gnu::always_inline]] inline bool StoreNumber(int type, int64_t x, Variant& slot, bool& changed) {
    const auto within = [&](int64_t lo, int64_t hi) __attribute__((always_inline)) {
        return x >= lo && x <= hi && Put<InPlace>(x, slot, changed);
    };
    switch (type) {
        case dbByte:
            return within(0, 255);
        case dbInteger:
            return within(-32768, 32767);
        case dbLong:
            return within(INT32_MIN, INT32_MAX);
        case dbBigInt:
            return Put<InPlace>(x, slot, changed);
        default:
            return false;
    }
}

template <bool InPlace = false>
[[gnu::always_inline]] inline bool StoreNumber(int type, Currency c, Variant& slot, bool& changed) {
    return type == dbCurrency && Put<InPlace>(c, slot, changed);
}

template <bool InPlace = false>
[[gnu::always_inline]] inline bool StoreNumber(int type, double d, Variant& slot, bool& changed) {
    switch (type) {
        case dbSingle:
            return Put<InPlace>(static_cast<double>(static_cast<float>(d)), slot, changed);
        case dbDouble:
        case dbFloat:
        case dbNumeric:
        case dbDecimal:
            return Put<InPlace>(d, slot, changed);
        default:
            return false;
    }
}

// StoreAsItIs, inlined into the setters: a Null, or a number or truth by its kind.
template <bool InPlace = false>
[[gnu::always_inline]] inline bool StoreKind(int type, const Variant& v, Variant& slot, bool& changed) {
    using K = Variant::Kind;
    switch (v.kind()) {
        case K::Null:
            if constexpr (InPlace) return false;
            slot = Variant();
            changed = true;
            return true;
        case K::Boolean:
            return StoreNumber<InPlace>(type, v.AsBool(), slot, changed);
        case K::Integer:
            return StoreNumber<InPlace>(type, v.AsInt64(), slot, changed);
        case K::Currency:
            return StoreNumber<InPlace>(type, v.AsCurrency(), slot, changed);
        case K::Double:
            return StoreNumber<InPlace>(type, v.AsDouble(), slot, changed);
        default:
            return false;
    }
}

}  // namespace

bool StoreAsItIs(int type, const Variant& v, Variant& slot) {
    bool changed = false;
    return StoreKind(type, v, slot, changed);
}

// What StoredValue gives for a text into a text, memo or GUID field that
// takes it, written into the slot (its string's room kept from the row
// before); false, and the slot left as it was, for the others and for a
// text StoredValue refuses.
[[gnu::noinline]] bool StoreText(int type, int size, std::string_view text, Variant& slot) {
    switch (type) {
        case dbText:
            // bytes are at least as many as code points
            if (size > 0 && text.size() > static_cast<size_t>(size) && CodePoints(text) > static_cast<size_t>(size)) return false;
            slot.SetText(text);
            return true;
        case dbMemo:
            slot.SetText(text);
            return true;
        case dbGUID: {
            char g[38];
            if (!GuidChars(text, g)) return false;
            slot.SetText(std::string_view(g, sizeof g));
            return true;
        }
        default:
            return false;
    }
}

Recordset::Recordset(Database& db, std::string sql, std::vector<Variant> params, std::string table, bool tableType)
    : db_(db), sql_(std::move(sql)), params_(std::move(params)), table_(std::move(table)), tableType_(tableType) {}

Recordset::~Recordset() = default;

void Recordset::Start() {
    stmt_ = db_.Prepare(sql_);
    db_.Bind(stmt_->st, params_);
    sqlite3_stmt* st = stmt_->st;
    const int n = sqlite3_column_count(st);
    int first = 0;
    if (tableType_ || !table_.empty()) {
        rowidColumn_ = 0;
        first = 1;
    }
    const std::vector<Database::ColumnInfo>* base = table_.empty() || insertOnly_ ? nullptr : &db_.Columns(table_);
    for (int i = first; i < n; ++i) {
        FieldInfo f;
        f.name = sqlite3_column_name(st, i);
        const char* decl = sqlite3_column_decltype(st, i);
        if (decl) {
            jetsql::TypeFromSqlite(decl, f.type, f.size);
        } else {
            f.type = -1;  // computed: the value's own kind
        }
        const char* origin = sqlite3_column_origin_name(st, i);
        const char* originTable = sqlite3_column_table_name(st, i);
        if (insertOnly_) {
            f.column = f.name;  // the query's own column, filled by its insert trigger
        } else if (base && origin && originTable && NamesEqual(originTable, table_)) {
            f.column = origin;
            for (const auto& c : *base)
                if (c.counter && NamesEqual(c.name, origin)) {
                    f.attributes = dbAutoIncrField;
                    if (counterField_ < 0) counterField_ = static_cast<int>(fields_.size());
                }
        }
        canonical_.push_back(byName_.emplace(f.name, static_cast<int>(fields_.size())).second);
        fields_.push_back(std::move(f));
        columnOf_.push_back(i);
    }
    for (size_t i = 0; i < fields_.size(); ++i)
        settable_.push_back(!fields_[i].column.empty() && static_cast<int>(i) != counterField_);
    // until an order of their own is seen, the fields are taken to be set in
    // the table's order, round to the first after the last
    successor_.resize(fields_.size() + 1);
    for (size_t i = 0; i <= fields_.size(); ++i) successor_[i] = i < fields_.size() ? static_cast<int>(i) : 0;
    for (size_t i = 0; i < fields_.size(); ++i) plain_.push_back(canonical_[i] && settable_[i]);
    if (tableType_ && !table_.empty()) {
        // a table's fields carry their catalogue attributes
        // The kept definition, without a copy; Columns above has checked the
        // kept definitions against the file.
        if (const TableDef* def = db_.TableDefinition(table_, base != nullptr, false))
            for (auto& f : fields_)
                if (const FieldDef* d = def->Field(f.name)) f.attributes = d->attributes;
    }
    if (Step()) {
        eof_ = bof_ = false;
        pos_ = 0;
        reached_ = 1;
    }
}

int64_t Recordset::Changes() const { return sqlite3_total_changes64(db_.Handle()); }

void Recordset::Reset() {
    sqlite3_reset(stmt_->st);
    stepDone_ = false;
    current_.reset();
    currentDeleted_ = false;
}

bool Recordset::Step() {
    if (stepDone_) return false;
    int rc = sqlite3_step(stmt_->st);
    if (rc == SQLITE_ROW) {
        stepStamp_ = Changes();
        return true;
    }
    stepDone_ = true;
    if (rc != SQLITE_DONE) {
        std::string m = sqlite3_errmsg(db_.Handle());
        const int code = sqlite3_extended_errcode(db_.Handle());
        sqlite3_reset(stmt_->st);
        throw DaoError(m, code);
    }
    return false;
}

void Recordset::Materialise() {
    if (materialised_) return;
    const bool onRow = OnRow();
    int64_t keep = -1;
    if (onRow && HasRowids() && !currentDeleted_) keep = sqlite3_column_int64(stmt_->st, rowidColumn_);
    int64_t oldPos = pos_;
    Reset();
    rows_.clear();
    rowids_.clear();
    while (Step()) {
        std::vector<Variant> row;
        row.reserve(fields_.size());
        for (int i = 0; i < FieldCount(); ++i) row.push_back(ColumnValue(i));
        rows_.push_back(std::move(row));
        rowids_.push_back(rowidColumn_ >= 0 ? sqlite3_column_int64(stmt_->st, rowidColumn_) : 0);
    }
    gone_.assign(rows_.size(), false);
    goneCount_ = 0;
    materialised_ = true;
    loadStamp_ = Changes();
    added_ = 0;
    reached_ = static_cast<int64_t>(rows_.size());
    pos_ = std::min<int64_t>(oldPos, static_cast<int64_t>(rows_.size()));
    bool found = false;
    if (keep >= 0)
        for (size_t i = 0; i < rowids_.size() && !found; ++i)
            if (rowids_[i] == keep) {
                pos_ = static_cast<int64_t>(i);
                found = true;
            }
    if (onRow && HasRowids() && !found) {
        // the current row went away meanwhile: it stays the current row, deleted
        rows_.insert(rows_.begin() + pos_, std::vector<Variant>(fields_.size()));
        rowids_.insert(rowids_.begin() + pos_, -1);
        gone_.insert(gone_.begin() + pos_, true);
        goneCount_ = 1;
    }
    if (rows_.empty()) {
        eof_ = bof_ = true;
        pos_ = -1;
    }
}

bool Recordset::Gone() const { return currentDeleted_ || (materialised_ && gone_[static_cast<size_t>(pos_)]); }

int64_t Recordset::CurrentRowid() const {
    return materialised_ ? rowids_[static_cast<size_t>(pos_)] : sqlite3_column_int64(stmt_->st, rowidColumn_);
}

// Another recordset or statement may have changed or deleted the current
// row since it was read: read it again from its table.
void Recordset::Recheck() {
    if (!OnRow() || Gone() || !HasRowids() || mode_ != EditMode::None) return;
    const int64_t now = Changes();
    const int64_t read =
        materialised_ ? (checkedPos_ == pos_ ? checkedStamp_ : loadStamp_) : (current_ ? checkedStamp_ : stepStamp_);
    if (now == read) return;
    auto& q = writers_["reread"];
    if (!q) {
        std::string cols;
        for (const auto& f : fields_) cols += ", " + (f.column.empty() ? std::string("NULL") : QuoteName(f.column));
        q = db_.Prepare("SELECT 1" + cols + " FROM " + QuoteName(table_) + " WHERE rowid = ?");
    }
    sqlite3_bind_int64(q->st, 1, CurrentRowid());
    int rc = sqlite3_step(q->st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(q->st);
        db_.Throw();
    }
    if (rc == SQLITE_DONE) {
        if (materialised_) {
            gone_[static_cast<size_t>(pos_)] = true;
            ++goneCount_;
        } else {
            currentDeleted_ = true;
        }
    } else {
        std::vector<Variant> row = materialised_ ? rows_[static_cast<size_t>(pos_)]
                                   : current_    ? *current_
                                                 : std::vector<Variant>{};
        if (row.empty())
            for (int i = 0; i < FieldCount(); ++i) row.push_back(ColumnValue(i));
        for (int i = 0; i < FieldCount(); ++i)
            if (!fields_[static_cast<size_t>(i)].column.empty()) row[static_cast<size_t>(i)] = ColumnValue(q->st, i + 1, i);
        if (materialised_)
            rows_[static_cast<size_t>(pos_)] = std::move(row);
        else
            current_ = std::move(row);
    }
    sqlite3_reset(q->st);
    checkedPos_ = materialised_ ? pos_ : -1;
    checkedStamp_ = now;
}

void Recordset::CheckCurrent() {
    if (!OnRow()) NoCurrent();
    Recheck();
    if (Gone()) throw DaoError("Record is deleted.");
}

void Recordset::MoveFirst() {
    if (mode_ != EditMode::None) CancelUpdate();
    current_.reset();
    currentDeleted_ = false;
    if (materialised_) {
        pos_ = 0;
        while (pos_ < static_cast<int64_t>(rows_.size()) && gone_[static_cast<size_t>(pos_)]) ++pos_;
        bool any = pos_ < static_cast<int64_t>(rows_.size());
        eof_ = bof_ = !any;
        if (!any) pos_ = -1;
        return;
    }
    Reset();
    if (Step()) {
        pos_ = 0;
        eof_ = bof_ = false;
        reached_ = std::max<int64_t>(reached_, 1);
    } else {
        pos_ = -1;
        eof_ = bof_ = true;
    }
}

void Recordset::MoveNext() {
    if (eof_) NoCurrent();
    if (mode_ != EditMode::None) CancelUpdate();
    current_.reset();
    currentDeleted_ = false;
    bof_ = false;
    if (materialised_) {
        ++pos_;
        while (pos_ < static_cast<int64_t>(rows_.size()) && gone_[static_cast<size_t>(pos_)]) ++pos_;
        if (pos_ >= static_cast<int64_t>(rows_.size())) eof_ = true;
        return;
    }
    if (Step()) {
        ++pos_;
        reached_ = std::max(reached_, pos_ + 1);
    } else {
        ++pos_;
        eof_ = true;
    }
}

void Recordset::MovePrevious() {
    if (bof_) NoCurrent();
    if (mode_ != EditMode::None) CancelUpdate();
    Materialise();
    current_.reset();
    currentDeleted_ = false;
    if (rows_.empty()) return;
    eof_ = false;
    --pos_;
    while (pos_ >= 0 && gone_[static_cast<size_t>(pos_)]) --pos_;
    if (pos_ < 0) {
        bof_ = true;
        pos_ = -1;
    }
}

void Recordset::MoveLast() {
    if (mode_ != EditMode::None) CancelUpdate();
    current_.reset();
    currentDeleted_ = false;
    if (materialised_) {
        pos_ = static_cast<int64_t>(rows_.size()) - 1;
        while (pos_ >= 0 && gone_[static_cast<size_t>(pos_)]) --pos_;
        eof_ = bof_ = pos_ < 0;
        return;
    }
    // count, then step to the last row again: no copies of the rows
    Reset();
    int64_t n = 0;
    while (Step()) ++n;
    Reset();
    added_ = 0;
    reached_ = n;
    if (n == 0) {
        eof_ = bof_ = true;
        pos_ = -1;
        return;
    }
    for (int64_t i = 0; i < n; ++i)
        if (!Step()) {
            n = i;
            break;
        }
    pos_ = n - 1;
    eof_ = bof_ = n == 0;
}

int64_t Recordset::AbsolutePosition() const {
    if (!OnRow()) return -1;
    if (!materialised_ || goneCount_ == 0) return pos_;
    int64_t p = 0;
    for (int64_t i = 0; i < pos_; ++i) p += gone_[static_cast<size_t>(i)] ? 0 : 1;
    return p;
}

void Recordset::SeekStreaming(int64_t p) {
    if (eof_ || p < pos_) {
        Reset();
        pos_ = -1;
    }
    current_.reset();
    currentDeleted_ = false;
    while (pos_ < p) {
        if (!Step()) {
            eof_ = true;
            ++pos_;
            throw DaoError("Invalid position.");
        }
        ++pos_;
    }
    reached_ = std::max(reached_, pos_ + 1);
    eof_ = bof_ = false;
}

void Recordset::SetAbsolutePosition(int64_t p) {
    if (p < 0) throw DaoError("Invalid position.");
    if (mode_ != EditMode::None) CancelUpdate();
    if (!materialised_ && (p >= pos_ || eof_)) {
        SeekStreaming(p);
        return;
    }
    Materialise();
    int64_t i = 0;
    for (int64_t live = -1; i < static_cast<int64_t>(rows_.size()); ++i)
        if (!gone_[static_cast<size_t>(i)] && ++live == p) break;
    if (i >= static_cast<int64_t>(rows_.size())) throw DaoError("Invalid position.");
    pos_ = i;
    eof_ = bof_ = false;
    current_.reset();
    currentDeleted_ = false;
}

int64_t Recordset::RecordCount() {
    if (tableType_ && !materialised_) {
        auto q = db_.Prepare("SELECT count(*) FROM " + QuoteName(table_));
        if (sqlite3_step(q->st) == SQLITE_ROW) return sqlite3_column_int64(q->st, 0);
    }
    if (materialised_) return static_cast<int64_t>(rows_.size()) - goneCount_;
    return std::max<int64_t>(0, reached_ + added_);
}

int64_t Recordset::CountRows() {
    if (materialised_) return static_cast<int64_t>(rows_.size()) - goneCount_;
    auto q = db_.Prepare("SELECT count(*) FROM (" + sql_ + ")");
    db_.Bind(q->st, params_);
    if (sqlite3_step(q->st) != SQLITE_ROW) db_.Throw();
    const int64_t n = sqlite3_column_int64(q->st, 0);
    // as after MoveLast: the rows added meanwhile are among those counted
    added_ = 0;
    reached_ = n;
    return n;
}

int Recordset::FieldIndex(std::string_view name) const { return GuessField(name); }

[[gnu::always_inline]] inline int Recordset::GuessField(std::string_view name) const {
    // A row's fields are set in the same order row after row: the field that
    // followed the last one asked for the time before, then the two fields
    // after it, round to the first (a counter not set passed over), are tried
    // before the hash. Each is a field its name finds, so the answer is the hash's.
    const int n = static_cast<int>(canonical_.size());
    const int from = lastField_;
    const size_t slot = static_cast<size_t>(from + 1);
    const int learned = slot < successor_.size() ? successor_[slot] : -1;
    if (learned >= 0 && canonical_[static_cast<size_t>(learned)] && SameName(fields_[static_cast<size_t>(learned)].name, name))
        return lastField_ = learned;
    int next = lastField_;
    for (int step = 0; step < 2 && step < n; ++step) {
        if (++next >= n) next = 0;
        if (canonical_[static_cast<size_t>(next)] && SameName(fields_[static_cast<size_t>(next)].name, name))
            return lastField_ = next;
    }
    const int found = FieldByHash(name);
    if (found >= 0 && slot < successor_.size()) successor_[slot] = found;
    return found;
}

int Recordset::FieldByHash(std::string_view name) const {
    auto it = byName_.find(name);
    if (it == byName_.end()) return -1;
    return lastField_ = it->second;
}

Variant Recordset::ColumnValue(sqlite3_stmt* st, int c, int index) const {
    const int storage = sqlite3_column_type(st, c);
    if (storage == SQLITE_NULL) return {};
    switch (fields_[static_cast<size_t>(index)].type) {
        case dbBoolean:
            return Variant(sqlite3_column_double(st, c) != 0);
        case dbByte:
        case dbInteger:
        case dbLong:
        case dbBigInt:
            if (storage == SQLITE_INTEGER) return Variant(static_cast<long long>(sqlite3_column_int64(st, c)));
            break;
        case dbCurrency:
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
                return Variant(Currency{static_cast<int64_t>(std::llround(sqlite3_column_double(st, c) * 10000.0))});
            break;
        case dbDate:
            if (storage != SQLITE_TEXT && storage != SQLITE_BLOB) return Variant(Date{sqlite3_column_double(st, c)});
            break;
        case dbSingle:
        case dbDouble:
        case dbFloat:
        case dbNumeric:
        case dbDecimal:
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return Variant(sqlite3_column_double(st, c));
            break;
        case dbGUID:
            if (storage == SQLITE_TEXT)
                return Variant("{guid " + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))) + "}");
            break;
        default:
            break;
    }
    switch (storage) {
        case SQLITE_INTEGER:
            return Variant(static_cast<long long>(sqlite3_column_int64(st, c)));
        case SQLITE_FLOAT:
            return Variant(sqlite3_column_double(st, c));
        case SQLITE_TEXT:
            return Variant(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c)));
        default: {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, c));
            return Variant(Bytes(p, p + sqlite3_column_bytes(st, c)));
        }
    }
}

Variant Recordset::Value(int index) {
    if (index < 0 || index >= FieldCount()) throw DaoError("Item not found in this collection.");
    if (mode_ == EditMode::Add) {
        if (index == counterField_) {
            if (reserved_ == 0) reserved_ = db_.ReserveCounter(table_);
            return Variant(static_cast<long long>(reserved_));
        }
        return dirty_[static_cast<size_t>(index)] ? buffer_[static_cast<size_t>(index)] : Variant();
    }
    if (mode_ == EditMode::Edit) return buffer_[static_cast<size_t>(index)];
    CheckCurrent();
    if (current_) return (*current_)[static_cast<size_t>(index)];
    if (materialised_) return rows_[static_cast<size_t>(pos_)][static_cast<size_t>(index)];
    return ColumnValue(index);
}

bool Recordset::Streaming(int index) const {
    return mode_ == EditMode::None && !current_ && !materialised_ && index >= 0 && index < FieldCount() && OnRow() &&
           !currentDeleted_ && Changes() == stepStamp_;
}

sqlite3_value* Recordset::Streamed(int index) const {
    return Streaming(index) ? sqlite3_column_value(stmt_->st, columnOf_[static_cast<size_t>(index)]) : nullptr;
}

double Recordset::GetDouble(int index, bool& isNull) {
    // one look at the engine's value serves its type and number
    if (sqlite3_value* value = Streamed(index)) {
        const int storage = sqlite3_value_type(value);
        isNull = storage == SQLITE_NULL;
        if (storage == SQLITE_NULL) return 0;
        if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER) return sqlite3_value_double(value);
    }
    Variant v = Value(index);
    isNull = v.IsNull();
    return isNull ? 0 : v.AsDouble();
}

bool Recordset::ViewBytes(int index, std::span<const uint8_t>& bytes, Variant& held) {
    // Every field but a truth hands out a stored blob as its bytes (ColumnValue).
    if (sqlite3_value* value = Streamed(index);
        value && sqlite3_value_type(value) == SQLITE_BLOB && fields_[static_cast<size_t>(index)].type != dbBoolean) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_value_blob(value));
        bytes = {p, static_cast<size_t>(sqlite3_value_bytes(value))};
        return true;
    }
    held = Value(index);
    if (held.kind() != Variant::Kind::Bytes) return false;
    const Bytes& b = *held.AsBytes();
    bytes = {b.data(), b.size()};
    return true;
}

namespace {
// Fields whose number ColumnValue hands out as the engine's whole number
// when the engine stores one: not truths, Currency, dates or reals.
bool KeepsWholeNumbers(int type) {
    switch (type) {
        case dbBoolean:
        case dbCurrency:
        case dbDate:
        case dbSingle:
        case dbDouble:
        case dbFloat:
        case dbNumeric:
        case dbDecimal:
            return false;
        default:
            return true;
    }
}
}  // namespace

int64_t Recordset::GetInt64(int index, bool& isNull) {
    // the counter of a row being added, as Value gives it
    if (mode_ == EditMode::Add && index == counterField_ && index >= 0) {
        if (reserved_ == 0) reserved_ = db_.ReserveCounter(table_);
        isNull = false;
        return reserved_;
    }
    if (sqlite3_value* value = Streamed(index)) {
        const int storage = sqlite3_value_type(value);
        isNull = storage == SQLITE_NULL;
        if (storage == SQLITE_NULL) return 0;
        const int type = fields_[static_cast<size_t>(index)].type;
        if (storage == SQLITE_INTEGER && KeepsWholeNumbers(type)) return sqlite3_value_int64(value);
        // a truth is any number not 0, as True reads -1
        if (type == dbBoolean) return sqlite3_value_double(value) != 0 ? -1 : 0;
    }
    Variant v = Value(index);
    isNull = v.IsNull();
    return isNull ? 0 : v.AsInt64();
}

bool Recordset::GetBool(int index, bool& isNull) {
    if (sqlite3_value* value = Streamed(index)) {
        const int storage = sqlite3_value_type(value);
        isNull = storage == SQLITE_NULL;
        if (storage == SQLITE_NULL) return false;
        const int type = fields_[static_cast<size_t>(index)].type;
        // any number but 0 is true; a truth field's text too reads as the engine's number.
        // Currency rounds to four decimals first, so it takes the long way.
        if (type == dbBoolean || (type != dbCurrency && (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)))
            return sqlite3_value_double(value) != 0;
    }
    Variant v = Value(index);
    isNull = v.IsNull();
    return !isNull && v.AsBool();
}

int64_t Recordset::GetCurrencyTicks(int index, bool& isNull) {
    if (Streaming(index)) {
        const int c = columnOf_[static_cast<size_t>(index)];
        const int storage = sqlite3_column_type(stmt_->st, c);
        isNull = storage == SQLITE_NULL;
        if (storage == SQLITE_NULL) return 0;
        if (storage == SQLITE_INTEGER && fields_[static_cast<size_t>(index)].type != dbCurrency)
            return sqlite3_column_int64(stmt_->st, c) * 10000;
        if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)
            return static_cast<int64_t>(std::nearbyint(sqlite3_column_double(stmt_->st, c) * 10000.0));
    }
    Variant v = Value(index);
    isNull = v.IsNull();
    return isNull ? 0 : v.AsCurrency().ticks;
}

void Recordset::GetDoubles(const int* indexes, size_t count, double* values) {
    // the row is checked once for all the fields read off it
    const bool streaming = count > 0 && Streaming(indexes[0]);
    bool isNull = false;
    for (size_t i = 0; i < count; ++i) {
        const int index = indexes[i];
        if (streaming && index >= 0 && index < FieldCount()) {
            sqlite3_value* value = sqlite3_column_value(stmt_->st, columnOf_[static_cast<size_t>(index)]);
            const int storage = sqlite3_value_type(value);
            if (storage == SQLITE_NULL) {
                values[i] = 0;
                continue;
            }
            if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER) {
                values[i] = sqlite3_value_double(value);
                continue;
            }
        }
        values[i] = GetDouble(index, isNull);
    }
}

bool Recordset::IsNull(int index) {
    if (Streaming(index)) return sqlite3_column_type(stmt_->st, columnOf_[static_cast<size_t>(index)]) == SQLITE_NULL;
    return Value(index).IsNull();
}

std::string Recordset::GetText(int index, bool& isNull) {
    std::string text;
    AppendText(index, text, isNull);
    return text;
}

void Recordset::AppendText(int index, std::string& out, bool& isNull) {
    // one look at the engine's value serves its type and characters
    if (sqlite3_value* value = Streamed(index)) {
        const int type = fields_[static_cast<size_t>(index)].type;
        const int storage = sqlite3_value_type(value);
        isNull = storage == SQLITE_NULL;
        if (storage == SQLITE_NULL) return;
        // a text column's own characters, read off the engine's row
        if (storage == SQLITE_TEXT && (type == dbText || type == dbMemo)) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
            out.append(t, static_cast<size_t>(sqlite3_value_bytes(value)));
            return;
        }
    }
    Variant v = Value(index);
    isNull = v.IsNull();
    if (!isNull) out += v.AsString();
}

Variant Recordset::Store(int index, const Variant& v) const {
    const FieldInfo& f = fields_[static_cast<size_t>(index)];
    return StoredValue(f.name, f.type, f.size, v);
}

Variant StoredValue(std::string_view name, int type, int size, const Variant& v) {
    if (v.IsNull()) return {};
    try {
        auto ranged = [&](int64_t lo, int64_t hi) {
            int64_t x = v.AsInt64();
            if (x < lo || x > hi) throw DaoError("Overflow on field " + std::string(name));
            return Variant(static_cast<long long>(x));
        };
        switch (type) {
            case dbBoolean:
                return Variant(v.AsBool());
            case dbByte:
                return ranged(0, 255);
            case dbInteger:
                return ranged(-32768, 32767);
            case dbLong:
                return ranged(INT32_MIN, INT32_MAX);
            case dbBigInt:
                return Variant(static_cast<long long>(v.AsInt64()));
            case dbCurrency:
                return Variant(v.AsCurrency());
            case dbSingle:
                return Variant(static_cast<double>(static_cast<float>(v.AsDouble())));
            case dbDouble:
            case dbFloat:
            case dbNumeric:
            case dbDecimal:
                return Variant(v.AsDouble());
            case dbDate:
                return v.kind() == Variant::Kind::Date ? v : Variant(Date{v.AsDouble()});
            case dbText: {
                std::string s = v.AsString();
                if (size > 0 && CodePoints(s) > static_cast<size_t>(size))
                    throw DaoError("The field is too small to accept the amount of data you attempted to add.");
                return Variant(std::move(s));
            }
            case dbMemo:
                return Variant(v.AsString());
            case dbGUID: {
                std::string g;
                const std::string* text = v.AsText();
                if (!(text ? NormaliseGuid(*text, g) : NormaliseGuid(v.AsString(), g)))
                    throw DaoError("Data type conversion error.");
                return Variant(std::move(g));
            }
            case dbBinary:
            case dbLongBinary:
                if (v.AsBytes()) return v;
                if (v.AsText()) return Variant(Bytes(v.AsText()->begin(), v.AsText()->end()));
                throw DaoError("Data type conversion error.");
            default:
                return v;
        }
    } catch (const VariantError& e) {
        throw DaoError(std::string(e.what()) == "Type mismatch" ? "Data type conversion error." : e.what());
    }
}

// SetValue of a field that exists.
[[gnu::always_inline]] inline void Recordset::Set(size_t index, const Variant& value) {
    if (mode_ == EditMode::None) NotEditing();
    const FieldInfo& f = fields_[index];
    if (!settable_[index]) CannotUpdate(f.name);
    Variant& slot = buffer_[index];
    bool changed = false;
    const std::string* text = value.AsText();
    if (!StoreKind(f.type, value, slot, changed) && !(text && StoreText(f.type, f.size, *text, slot)))
        slot = Store(static_cast<int>(index), value);
    dirty_[index] = 1;
    unchanged_[index] = 0;
}

void Recordset::SetValue(int index, const Variant& value) {
    if (index < 0 || index >= FieldCount()) NoSuchField();
    Set(static_cast<size_t>(index), value);
}

[[gnu::flatten]] bool Recordset::SetField(std::string_view name, const Variant& value) {
    // Row after row the fields are set in the same order: the field that
    // followed the last one the time before, spelt alike, a base column
    // taking a number of its own kind, is the one GuessField and Set would
    // find and store. Anything else, texts included, goes the whole way:
    // the guess makes no call, so it saves no registers.
    const int guess = fields_.empty() ? -1 : successor_[static_cast<size_t>(lastField_ + 1)];
    if (guess >= 0 && plain_[static_cast<size_t>(guess)] && mode_ != EditMode::None) {
        const auto index = static_cast<size_t>(guess);
        const FieldInfo& f = fields_[index];
        Variant& slot = buffer_[index];
        bool changed = false;
        if (f.name.size() == name.size() && SameBytes(f.name.data(), name.data(), name.size()) &&
            StoreKind<true>(f.type, value, slot, changed)) {
            lastField_ = guess;
            dirty_[index] = 1;
            if (changed) unchanged_[index] = 0;
            return true;
        }
    }
    return SetFieldAnyway(name, value);
}

template <class T>
[[gnu::flatten]] bool Recordset::SetNumber(std::string_view name, T value) {
    // SetField's guess, for a value of one kind: no variant to look into
    const int guess = fields_.empty() ? -1 : successor_[static_cast<size_t>(lastField_ + 1)];
    if (guess >= 0 && plain_[static_cast<size_t>(guess)] && mode_ != EditMode::None) {
        const auto index = static_cast<size_t>(guess);
        const FieldInfo& f = fields_[index];
        bool changed = false;
        if (f.name.size() == name.size() && SameBytes(f.name.data(), name.data(), name.size()) &&
            StoreNumber<true>(f.type, value, buffer_[index], changed)) {
            lastField_ = guess;
            dirty_[index] = 1;
            if (changed) unchanged_[index] = 0;
            return true;
        }
    }
    return SetNumberAnyway(name, value);
}

template <class T>
bool Recordset::SetNumberAnyway(std::string_view name, T value) {
    return SetFieldAnyway(name, Variant(value));
}

bool Recordset::SetTextField(std::string_view name, std::string_view text) {
    // SetField's guess, for a text: copied into the room of the slot's text
    const int guess = fields_.empty() ? -1 : successor_[static_cast<size_t>(lastField_ + 1)];
    if (guess >= 0 && plain_[static_cast<size_t>(guess)] && mode_ != EditMode::None) {
        const auto index = static_cast<size_t>(guess);
        const FieldInfo& f = fields_[index];
        if (f.name.size() == name.size() && SameBytes(f.name.data(), name.data(), name.size()) &&
            StoreText(f.type, f.size, text, buffer_[index])) {
            lastField_ = guess;
            dirty_[index] = 1;
            unchanged_[index] = 0;
            return true;
        }
    }
    return SetFieldAnyway(name, Variant(text));
}

template bool Recordset::SetNumber(std::string_view, bool);
template bool Recordset::SetNumber(std::string_view, int64_t);
template bool Recordset::SetNumber(std::string_view, double);
template bool Recordset::SetNumber(std::string_view, Currency);

bool Recordset::SetFieldAnyway(std::string_view name, const Variant& value) {
    const size_t slot = static_cast<size_t>(lastField_ + 1);
    const int index = GuessField(name);
    if (index < 0) return false;
    // the order is learned, whichever way the field was found
    if (slot < successor_.size()) successor_[slot] = index;
    Set(static_cast<size_t>(index), value);
    return true;
}

void Recordset::SetValue(int index, Variant&& value) {
    const int type = index >= 0 && index < FieldCount() ? fields_[static_cast<size_t>(index)].type : -1;
    const bool asItIs = ((type == dbBinary || type == dbLongBinary) && value.AsBytes()) || (type == dbMemo && value.AsText());
    if (!asItIs || mode_ == EditMode::None || fields_[static_cast<size_t>(index)].column.empty() || index == counterField_)
        return SetValue(index, static_cast<const Variant&>(value));
    buffer_[static_cast<size_t>(index)] = std::move(value);
    dirty_[static_cast<size_t>(index)] = 1;
    unchanged_[static_cast<size_t>(index)] = 0;
}

void Recordset::AppendChunk(int index, const Bytes& chunk) {
    if (index < 0 || index >= FieldCount()) throw DaoError("Item not found in this collection.");
    if (mode_ == EditMode::None) throw DaoError("Update or CancelUpdate without AddNew or Edit.");
    // the first chunk after Edit or AddNew replaces the value, later ones add to it
    Variant cur = dirty_[static_cast<size_t>(index)] ? buffer_[static_cast<size_t>(index)] : Variant();
    Bytes b = cur.AsBytes() ? *cur.AsBytes() : Bytes{};
    b.insert(b.end(), chunk.begin(), chunk.end());
    SetValue(index, Variant(std::move(b)));
}

void Recordset::AddNew() {
    if (table_.empty()) throw DaoError("Cannot update. Database or object is read-only.");
    if (mode_ != EditMode::None) CancelUpdate();
    mode_ = EditMode::Add;
    // a field not set since AddNew reads as Null whatever its slot still
    // holds: the slots are not cleared row after row
    if (buffer_.size() != fields_.size()) {
        buffer_.assign(fields_.size(), Variant());
        unchanged_.assign(fields_.size(), 0);
    }
    dirty_.assign(fields_.size(), 0);
    reserved_ = 0;
}

void Recordset::Edit() {
    if (table_.empty() || insertOnly_) throw DaoError("Cannot update. Database or object is read-only.");
    if (mode_ != EditMode::None) CancelUpdate();
    if (!OnRow()) NoCurrent();
    Materialise();  // the row keeps its place whatever the change does to the query's order
    CheckCurrent();
    std::vector<Variant> row;
    row.reserve(fields_.size());
    for (int i = 0; i < FieldCount(); ++i) row.push_back(Value(i));
    editRowid_ = CurrentRowid();
    buffer_ = std::move(row);
    unchanged_.assign(fields_.size(), 0);
    dirty_.assign(fields_.size(), 0);
    mode_ = EditMode::Edit;
}

void Recordset::Update() {
    if (mode_ == EditMode::None) throw DaoError("Update or CancelUpdate without AddNew or Edit.");
    const bool add = mode_ == EditMode::Add;
    const bool fail = OneRowFail();
    char kind = !add ? 'e' : reserved_ ? 'r' : '0';
    if (fail) kind = kind == 'e' ? 'E' : kind == 'r' ? 'R' : 'A';
    // rows written one after another set the same fields: the last writer
    // serves again without building its key
    if (!lastWriter_ || kind != lastWriterKind_ || dirty_ != lastWriterDirty_) {
        std::string& key = writerKey_;
        key.assign(fields_.size() + 1, '0');
        for (size_t i = 0; i < fields_.size(); ++i)
            if (dirty_[i]) key[i] = '1';
        key.back() = kind;
        lastWriter_ = &writers_[key];
        lastWriterKind_ = kind;
        lastWriterDirty_ = dirty_;
        lastWriterFields_.clear();
        for (size_t i = 0; i < fields_.size(); ++i)
            if (dirty_[i]) lastWriterFields_.push_back(static_cast<int>(i));
    }
    auto& w = *lastWriter_;
    if (!w) {
        std::string sql;
        if (add) {
            std::string cols, marks;
            for (size_t i = 0; i < fields_.size(); ++i)
                if (dirty_[i]) {
                    cols += (cols.empty() ? "" : ", ") + QuoteName(fields_[i].column);
                    marks += marks.empty() ? "?" : ", ?";
                }
            if (reserved_) {
                cols += (cols.empty() ? "" : ", ") + QuoteName(fields_[static_cast<size_t>(counterField_)].column);
                marks += marks.empty() ? "?" : ", ?";
            }
            sql = (fail ? "INSERT OR FAIL INTO " : "INSERT INTO ") + QuoteName(table_) +
                  (cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + marks + ")");
        } else {
            std::string sets;
            for (size_t i = 0; i < fields_.size(); ++i)
                if (dirty_[i]) sets += (sets.empty() ? "" : ", ") + QuoteName(fields_[i].column) + " = ?";
            if (!sets.empty())
                sql = (fail ? "UPDATE OR FAIL " : "UPDATE ") + QuoteName(table_) + " SET " + sets + " WHERE rowid = ?";
        }
        if (!sql.empty()) w = db_.Prepare(sql);
        boundWriter_ = nullptr;  // a statement of another writer may have had that address
    }
    if (w) {
        sqlite3_stmt* s = w->st;
        // the marks keep their values from one row to the next (a reset
        // leaves them bound): a number the row before had there stays
        if (s != boundWriter_) {
            boundWriter_ = s;
            bound_.assign(lastWriterFields_.size(), NumberBinding{});
            unchanged_.assign(fields_.size(), 0);
        }
        int k = 1;
        for (int i : lastWriterFields_) {
            // a number set to the same bits as the row before's is not looked at again
            if (!unchanged_[static_cast<size_t>(i)]) {
                const Variant& v = buffer_[static_cast<size_t>(i)];
                NumberBinding& held = bound_[static_cast<size_t>(k - 1)];
                const NumberBinding number = NumberBindingOf(v);
                if (number.type == 0) {
                    held = {};
                    db_.BindStableValue(s, k, v);
                } else {
                    if (!(number == held)) {
                        held = {};
                        if (Bind(s, k, number) != SQLITE_OK) db_.Throw();
                        held = number;
                    }
                    unchanged_[static_cast<size_t>(i)] = 1;
                }
            }
            ++k;
        }
        if (add && reserved_) sqlite3_bind_int64(s, k++, reserved_);
        if (!add) sqlite3_bind_int64(s, k++, editRowid_);
        const bool reservedInsert = add && reserved_ && !insertOnly_;
        const bool kept = reservedInsert ? db_.BeginReservedInsert(table_, reserved_) : (db_.SettleCounter(), false);
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (reservedInsert) db_.EndReservedInsert(table_, reserved_, kept, rc == SQLITE_DONE);
        if (rc != SQLITE_DONE) db_.Throw();
    }
    if (add) {
        const int64_t rowid = insertOnly_ ? -1 : sqlite3_last_insert_rowid(db_.Handle());
        lastModified_ = rowid;
        if (materialised_) {
            for (size_t i = 0; i < fields_.size(); ++i)
                if (!dirty_[i]) {
                    buffer_[i] = Variant();
                    unchanged_[i] = 0;
                }
            if (counterField_ >= 0) {
                buffer_[static_cast<size_t>(counterField_)] = Variant(static_cast<long long>(rowid));
                unchanged_[static_cast<size_t>(counterField_)] = 0;
            }
            rows_.push_back(buffer_);
            rowids_.push_back(rowid);
            gone_.push_back(false);
        } else {
            ++added_;
        }
    } else {
        rows_[static_cast<size_t>(pos_)] = buffer_;
        lastModified_ = editRowid_;
    }
    mode_ = EditMode::None;
    reserved_ = 0;
}

bool Recordset::OneRowFail() {
    // Outside a write transaction a statement is a transaction of its own,
    // rolled back whole without a journal of its own: the default serves.
    if (insertOnly_) return false;
    // A write transaction seen stays one until a commit or rollback moves
    // TransactionsEnded on: row after row the engine is not asked again.
    const uint64_t ended = db_.TransactionsEnded();
    if (writeSeen_ != ended) {
        if (sqlite3_txn_state(db_.Handle(), "main") != SQLITE_TXN_WRITE) return false;
        writeSeen_ = ended;
    }
    if (failGeneration_ != db_.SchemaGeneration() || failTransaction_ != ended) {
        failServes_ = db_.OneRowFailIsAbort(table_);
        failGeneration_ = db_.SchemaGeneration();
        failTransaction_ = db_.TransactionsEnded();
    }
    return failServes_;
}

void Recordset::AppendRows(std::span<const int> fields, Params values) {
    if (table_.empty()) throw DaoError("Cannot update. Database or object is read-only.");
    if (mode_ != EditMode::None) CancelUpdate();
    const size_t width = fields.size();
    if (width == 0 || values.size() % width != 0) throw DaoError("Invalid argument.");
    for (const int index : fields) {
        if (index < 0 || index >= FieldCount()) throw DaoError("Item not found in this collection.");
        const FieldInfo& f = fields_[static_cast<size_t>(index)];
        if (f.column.empty() || index == counterField_) throw DaoError("Field '" + f.name + "' cannot be updated.");
    }
    const size_t rows = values.size() / width;
    if (materialised_) {
        // the recordset keeps its own rows: each goes in as Update puts it there
        for (size_t r = 0; r < rows; ++r) {
            AddNew();
            for (size_t j = 0; j < width; ++j) SetValue(fields[j], values[r * width + j]);
            Update();
        }
        return;
    }
    // a statement takes at most this many rows (and the engine's limit of marks)
    const size_t perStatement = std::max<size_t>(1, std::min<size_t>(64, 32000 / width));
    std::string key = "append";
    for (const int index : fields) key += ' ' + std::to_string(index);
    key += ':';
    for (size_t done = 0; done < rows;) {
        const size_t n = std::min(perStatement, rows - done);
        auto& w = writers_[key + std::to_string(n)];
        if (!w) {
            std::string cols, row;
            for (size_t j = 0; j < width; ++j) {
                cols += (j ? ", " : "") + QuoteName(fields_[static_cast<size_t>(fields[j])].column);
                row += j ? ", ?" : "(?";
            }
            row += ')';
            std::string sql = "INSERT INTO " + QuoteName(table_) + " (" + cols + ") VALUES " + row;
            for (size_t r = 1; r < n; ++r) sql += ", " + row;
            w = db_.Prepare(sql);
        }
        db_.SettleCounter();
        sqlite3_stmt* s = w->st;
        int k = 1;
        Variant stored;  // a number the field takes as it is, bound without a variant of its own
        for (size_t r = done; r < done + n; ++r)
            for (size_t j = 0; j < width; ++j, ++k) {
                const Variant& v = values[r * width + j];
                const int type = fields_[static_cast<size_t>(fields[j])].type;
                if ((type == dbBinary || type == dbLongBinary) && v.AsBytes()) {
                    db_.BindStableValue(s, k, v);
                    continue;
                }
                if (StoreAsItIs(type, v, stored)) {
                    const int rc = BindNumber(s, k, stored);
                    if (rc == SQLITE_OK) continue;
                    if (rc != SQLITE_MISUSE) db_.Throw();
                }
                db_.BindValue(s, k, Store(fields[j], v));
            }
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) db_.Throw();
        done += n;
        lastModified_ = insertOnly_ ? -1 : sqlite3_last_insert_rowid(db_.Handle());
        added_ += static_cast<int64_t>(n);
    }
}

void Recordset::CancelUpdate() {
    if (mode_ == EditMode::None) throw DaoError("Update or CancelUpdate without AddNew or Edit.");
    // a reserved counter value stays used, as the engine's counters do
    mode_ = EditMode::None;
    reserved_ = 0;
}

void Recordset::Delete() {
    if (table_.empty() || insertOnly_) throw DaoError("Cannot update. Database or object is read-only.");
    if (mode_ != EditMode::None) CancelUpdate();
    if (!OnRow()) NoCurrent();
    Materialise();  // the deleted row stays in its place, passed over by every move
    CheckCurrent();
    const int64_t rowid = CurrentRowid();
    const int64_t before = Changes();
    auto& w = writers_["delete"];
    if (!w) w = db_.Prepare("DELETE FROM " + QuoteName(table_) + " WHERE rowid = ?");
    db_.SettleCounter();
    sqlite3_bind_int64(w->st, 1, rowid);
    int rc = sqlite3_step(w->st);
    sqlite3_reset(w->st);
    if (rc != SQLITE_DONE) db_.Throw();
    gone_[static_cast<size_t>(pos_)] = true;
    ++goneCount_;
    // deleting a row changes no other row's match
    if (find_.stamp == before && Changes() == before + 1) find_.stamp = before + 1;
}

// The rows a criterion picks: their ids when the rows have ids, else their
// places (the query run again lists its rows in the same order).
const Recordset::FindCache& Recordset::Matches(std::string_view criteria, Params params) {
    const int64_t now = Changes();
    if (find_.stamp == now && find_.criteria == criteria &&
        std::equal(find_.params.begin(), find_.params.end(), params.begin(), params.end()))
        return find_;
    const std::string expr = jetsql::TranslateExpression(criteria);
    const bool byId = HasRowids();
    const std::string key = byId ? QuoteName(sqlite3_column_name(stmt_->st, rowidColumn_)) : "\"__rn\"";
    const std::string from = byId ? "(" + sql_ + ")" : "(SELECT row_number() OVER () AS \"__rn\", * FROM (" + sql_ + "))";
    auto q = db_.Prepare("SELECT " + key + " FROM " + from + " WHERE (" + expr + ")");
    std::vector<Variant> all = params_;
    all.insert(all.end(), params.begin(), params.end());
    db_.Bind(q->st, all);
    find_.ids.clear();
    int rc;
    while ((rc = sqlite3_step(q->st)) == SQLITE_ROW) find_.ids.insert(sqlite3_column_int64(q->st, 0));
    if (rc != SQLITE_DONE) db_.Throw();
    find_.criteria = std::string(criteria);
    find_.params.assign(params.begin(), params.end());
    find_.stamp = now;
    return find_;
}

bool Recordset::Picked(const FindCache& hits, int64_t place) const {
    return hits.ids.count(HasRowids() ? rowids_[static_cast<size_t>(place)] : place + 1) != 0;
}

void Recordset::Find(std::string_view criteria, Params params, int64_t from, int step) {
    Materialise();
    const FindCache& hits = Matches(criteria, params);
    const auto n = static_cast<int64_t>(rows_.size());
    int64_t p = from;
    while (p >= 0 && p < n && (gone_[static_cast<size_t>(p)] || !Picked(hits, p))) p += step;
    noMatch_ = p < 0 || p >= n;
    if (noMatch_) return;
    if (mode_ != EditMode::None) CancelUpdate();
    pos_ = p;
    eof_ = bof_ = false;
    current_.reset();
    currentDeleted_ = false;
}

// Forward searches of rows read from the engine keep on reading them: no
// copy of the rows is made for a search.
void Recordset::FindStreaming(std::string_view criteria, Params params, bool first) {
    if (!first && eof_) {
        noMatch_ = true;
        return;
    }
    const FindCache& hits = Matches(criteria, params);
    noMatch_ = hits.ids.empty();
    if (noMatch_) return;
    const bool wasOn = OnRow() && !currentDeleted_;
    const int64_t back = wasOn ? CurrentRowid() : 0;
    if (mode_ != EditMode::None) CancelUpdate();
    current_.reset();
    currentDeleted_ = false;
    if (first || !OnRow()) {
        Reset();
        pos_ = -1;
    }
    while (Step()) {
        ++pos_;
        reached_ = std::max(reached_, pos_ + 1);
        if (hits.ids.count(sqlite3_column_int64(stmt_->st, rowidColumn_))) {
            eof_ = bof_ = false;
            return;
        }
    }
    // no match after all: back to the row it stood on
    noMatch_ = true;
    ++pos_;
    eof_ = true;
    if (wasOn) GoToRowid(back);
}

void Recordset::FindFirst(std::string_view criteria, Params params) {
    if (!materialised_ && HasRowids()) return FindStreaming(criteria, params, true);
    Find(criteria, params, 0, 1);
}

void Recordset::FindLast(std::string_view criteria, Params params) {
    Materialise();
    Find(criteria, params, static_cast<int64_t>(rows_.size()) - 1, -1);
}

void Recordset::FindNext(std::string_view criteria, Params params) {
    if (!materialised_ && HasRowids()) return FindStreaming(criteria, params, false);
    Materialise();
    Find(criteria, params, OnRow() ? pos_ + 1 : eof_ ? static_cast<int64_t>(rows_.size()) : 0, 1);
}

void Recordset::FindPrevious(std::string_view criteria, Params params) {
    Materialise();
    Find(criteria, params, OnRow() ? pos_ - 1 : bof_ && !eof_ ? -1 : static_cast<int64_t>(rows_.size()) - 1, -1);
}

// Moves to the row with this id; false when there is none (or it was deleted).
bool Recordset::GoToRowid(int64_t rowid) {
    if (mode_ != EditMode::None) CancelUpdate();
    current_.reset();
    currentDeleted_ = false;
    if (!materialised_) {
        Reset();
        int64_t p = 0;
        for (; Step(); ++p)
            if (sqlite3_column_int64(stmt_->st, rowidColumn_) == rowid) {
                pos_ = p;
                reached_ = std::max(reached_, p + 1);
                eof_ = bof_ = false;
                return true;
            }
        pos_ = p;
        reached_ = std::max(reached_, p);
        eof_ = true;
        bof_ = p == 0;
        return false;
    }
    for (size_t i = 0; i < rowids_.size(); ++i)
        if (rowids_[i] == rowid && !gone_[i]) {
            pos_ = static_cast<int64_t>(i);
            eof_ = bof_ = false;
            return true;
        }
    return false;
}

int64_t Recordset::Bookmark() {
    CheckCurrent();
    if (HasRowids()) return CurrentRowid();
    Materialise();
    return pos_;
}

void Recordset::SetBookmark(int64_t bookmark) {
    Materialise();
    if (HasRowids()) {
        if (!GoToRowid(bookmark)) throw DaoError("Not a valid bookmark.");
        return;
    }
    if (bookmark < 0 || bookmark >= static_cast<int64_t>(rows_.size())) throw DaoError("Not a valid bookmark.");
    if (mode_ != EditMode::None) CancelUpdate();
    pos_ = bookmark;
    eof_ = bof_ = false;
    current_.reset();
    currentDeleted_ = false;
}

int64_t Recordset::LastModified() const {
    if (lastModified_ < 0) throw DaoError("No current record.");
    return lastModified_;
}

std::unique_ptr<Recordset> Recordset::Clone() {
    std::unique_ptr<Recordset> c(new Recordset(db_, sql_, params_, table_, tableType_));
    c->insertOnly_ = insertOnly_;
    c->Start();
    if (!OnRow() || Gone()) return c;
    if (HasRowids()) {
        c->GoToRowid(CurrentRowid());  // off the rows when the row left the query
    } else {
        c->SetAbsolutePosition(AbsolutePosition());
    }
    return c;
}

}  // namespace dao
