/*
 * Keeps the column settings of a grid (caption, order, width, visibility, format) per operator and
 * table, and moves them between a database blob, a list in memory and the fields of a grid model.
 * The constructor loads the list and the destructor saves it, so a database passed in must outlive
 * the object. The ReadFrom methods rebuild the list from a model, and the Apply methods push it
 * back into one after retrying a load that has not succeeded. loaded_ tells a valid list, even an
 * empty one, from settings not yet read.
 */
#include "shell/FieldsVisibilityManager.h"
#include "utils/Text.h"

#include "core/TextRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvx {

namespace {

void PutI32(std::vector<uint8_t>& out, int32_t v) {
    // Shifting an unsigned copy writes the low byte first on any machine, and negative values
    // survive the round trip through I32.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// The length prefix counts UTF-16 units, not bytes: "Ab" becomes 02 00 00 00 41 00 62 00.
void PutText(std::vector<uint8_t>& out, std::string_view text) {
    const std::u16string w = text::Utf8ToUtf16(text);
    PutI32(out, static_cast<int32_t>(w.size()));
    for (char16_t c : w) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
}

// Reads what PutI32 and PutText write, checking the bytes left before each access. A failed read
// may already have moved pos_, so the caller has to give up on the whole blob.
class BlobReader {
public:
    explicit BlobReader(std::span<const uint8_t> b) : b_(b) {}
    size_t Left() const { return b_.size() - pos_; }
    bool I32(int32_t& v) {
        if (Left() < 4) return false;
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b_[pos_ + static_cast<size_t>(i)]) << (8 * i);
        pos_ += 4;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool Flag(bool& v) {
        if (Left() < 1) return false;
        const uint8_t c = b_[pos_++];
        // Bytes other than 0 and 1 are refused, which helps to detect a blob that is damaged or
        // read out of step.
        if (c > 1) return false;
        v = c == 1;
        return true;
    }
    bool Text(std::string& s) {
        int32_t n = 0;
        // The length is checked before the string is allocated, and in 64 bits so that doubling a
        // large n cannot overflow.
        if (!I32(n) || n < 0 || static_cast<uint64_t>(n) * 2 > Left()) return false;
        std::u16string w(static_cast<size_t>(n), u'\0');
        for (int32_t i = 0; i < n; ++i) {
            w[static_cast<size_t>(i)] = static_cast<char16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
            pos_ += 2;
        }
        s = text::Utf16ToUtf8(w);
        return true;
    }

private:
    std::span<const uint8_t> b_;
    size_t pos_ = 0;
};

// The smallest entry: three empty texts, width, visible, order, editable.
constexpr size_t kMinEntryBytes = 4 + 4 + 4 + 4 + 1 + 4 + 1;

}  // namespace

// ReadOnly is not part of the blob. The order of the fields here is the format itself, so a change
// must be mirrored in ReadGridProps and kMinEntryBytes.
std::vector<uint8_t> WriteGridProps(std::span<const TRecFieldsParameters> entries) {
    std::vector<uint8_t> out;
    PutI32(out, static_cast<int32_t>(entries.size()));
    for (const auto& e : entries) {
        PutText(out, e.FieldName);
        PutText(out, e.Caption);
        PutText(out, e.Format);
        PutI32(out, e.Width);
        out.push_back(e.Visible ? 1 : 0);
        PutI32(out, e.Order);
        out.push_back(e.CaptionEditable ? 1 : 0);
    }
    return out;
}

// Returns nullopt for a malformed blob, which differs from the empty list that a count of 0 gives.
std::optional<std::vector<TRecFieldsParameters>> ReadGridProps(std::span<const uint8_t> blob) {
    BlobReader r(blob);
    int32_t n = 0;
    // With at least 22 bytes per entry, a count of 1000 needs 22000 bytes to follow. This keeps a
    // damaged count from making reserve ask for a huge block.
    if (!r.I32(n) || n < 0 || static_cast<uint64_t>(n) * kMinEntryBytes > r.Left()) return std::nullopt;
    std::vector<TRecFieldsParameters> list;
    list.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TRecFieldsParameters e;
        if (!r.Text(e.FieldName) || !r.Text(e.Caption) || !r.Text(e.Format) || !r.I32(e.Width) || !r.Flag(e.Visible) ||
            !r.I32(e.Order) || !r.Flag(e.CaptionEditable))
            return std::nullopt;
        // A nameless entry could not be matched to a field, so it is dropped, but only after all
        // its bytes are read to keep the reader in step.
        if (!e.FieldName.empty()) list.push_back(std::move(e));
    }
    // Leftover bytes mean that the count and the content disagree, so the whole list is refused.
    if (r.Left() != 0) return std::nullopt;
    return list;
}

TXNV_FieldsVisibilityManager::TXNV_FieldsVisibilityManager(int32_t OperatorID, std::string TableName, TXNV_Database* Database)
    : operatorId_(OperatorID), tableName_(std::move(TableName)), db_(Database) {
    Load();
}

TXNV_FieldsVisibilityManager::~TXNV_FieldsVisibilityManager() { Save(); }

void TXNV_FieldsVisibilityManager::Load() {
    // Once loaded, further calls do nothing, so the Apply methods can call this freely without
    // overwriting changes made in memory.
    if (loaded_ || !db_) return;
    try {
        auto rs = db_->OpenRecordsetBound("SELECT DBGridProps FROM TableProps WHERE OperatorID = ? AND TableName = ?",
                                          {operatorId_, tableName_});
        // No row means that nothing was saved for this operator and table; that is a valid empty
        // list and is not queried again.
        if (rs->Eof()) {
            entries_.clear();
            loaded_ = true;
            return;
        }
        TArrayOfByte bytes;
        rs->GetBytes("DBGridProps", bytes);
        // An empty or unreadable blob leaves loaded_ false and entries_ as they were, so a later
        // call queries again.
        if (bytes.empty()) return;
        auto list = ReadGridProps(bytes);
        if (!list) return;
        entries_ = std::move(*list);
        loaded_ = true;
    } catch (const std::exception&) {
        // A failed load leaves the grid with its own fields; the next apply tries again.
    }
}

// Runs from the destructor, so no standard exception may leave it.
void TXNV_FieldsVisibilityManager::Save() {
    if (!db_) return;
    try {
        dao::Variant rows;
        db_->QueryValueBound("SELECT Count(*) FROM TableProps WHERE OperatorID = ? AND TableName = ?", {operatorId_, tableName_},
                             0, rows);
        // The UPDATE below changes nothing when no row matches, so the row has to exist first.
        if (rows.IsNull() || rows.AsInt64() == 0)
            db_->ExecuteBound("INSERT INTO TableProps (OperatorID, TableName) VALUES (?, ?)", {operatorId_, tableName_});
        db_->ExecuteBound("UPDATE TableProps SET DBGridProps = ? WHERE OperatorID = ? AND TableName = ?",
                          {dao::Variant(WriteGridProps(entries_)), operatorId_, tableName_});
    } catch (const std::exception&) {
        // The settings are a convenience: a failed save loses the change only.
    }
}

// The pointer goes into entries_ and is valid only until the list is cleared, replaced or grown.
TRecFieldsParameters* TXNV_FieldsVisibilityManager::Find(std::string_view FieldName) {
    for (auto& e : entries_)
        if (dao::NamesEqual(e.FieldName, FieldName)) return &e;
    return nullptr;
}

void TXNV_FieldsVisibilityManager::AddOrUpdate(std::string_view FieldName, std::string_view Caption, int32_t Order, bool ReadOnly,
                                               bool Visible, int32_t Width, std::string_view Format) {
    if (FieldName.empty()) return;
    // An existing entry keeps its FieldName and CaptionEditable; only a new one starts with an
    // editable caption.
    if (auto* e = Find(FieldName)) {
        e->Caption = Caption;
        e->Order = Order;
        e->ReadOnly = ReadOnly;
        e->Visible = Visible;
        e->Width = Width;
        e->Format = Format;
        return;
    }
    TRecFieldsParameters e;
    e.FieldName = FieldName;
    e.Caption = Caption;
    e.Order = Order;
    e.ReadOnly = ReadOnly;
    e.Visible = Visible;
    e.Width = Width > 0 ? Width : 0;
    e.Format = Format;
    e.CaptionEditable = true;
    entries_.push_back(std::move(e));
}

std::string TXNV_FieldsVisibilityManager::DefaultFormat(const TGridField& f) {
    // A display format equal to the field's own name counts as no format.
    if (f.IsInteger() || f.IsFloat() || f.IsCurrency()) return f.DisplayFormat == f.FieldName ? std::string() : f.DisplayFormat;
    if (f.IsBoolean()) {
        std::string v = f.DisplayValues;
        // Boolean texts are kept with a slash: "Yes;No" is stored as "Yes/No", and ApplyFormat
        // turns the first slash back into a semicolon.
        const size_t semi = v.find(';');
        if (semi != std::string::npos) v[semi] = '/';
        return v;
    }
    if (f.IsDate()) return f.DisplayFormat;
    return {};
}

// An empty Name switches the name test off and leaves only the blob and memo test.
bool TXNV_FieldsVisibilityManager::IsExcluded(const TGridField& f, std::string_view Name) {
    return f.IsBlobOrMemo() || (!Name.empty() && dao::NamesEqual(f.FieldName, Name));
}

void TXNV_FieldsVisibilityManager::ReadFromDataSet(TRecordsetGridModel& DataSet) {
    // Every width is stored as 0, for which ApplyToGridFields makes no SetColumnWidth call.
    ReadFromDataSetWithWidths(DataSet, [](std::string_view) { return std::optional<int>(0); });
}

void TXNV_FieldsVisibilityManager::ReadFromDataSetWithWidths(
    TRecordsetGridModel& DataSet, const std::function<std::optional<int>(std::string_view)>& ColumnWidth) {
    // Starting from an empty list drops entries whose fields the model no longer has.
    entries_.clear();
    int skipped = 0;
    bool changed = false;
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TGridField& f = DataSet.Field(i);
        if (IsExcluded(f, {})) {
            if (f.Visible) changed = true;
            f.Visible = false;
            ++skipped;
            continue;
        }
        const auto w = ColumnWidth(f.FieldName);
        // Excluded fields take no order number: with A, a memo B and C, A gets 0 and C gets 1. A
        // column without a known width gets 64.
        AddOrUpdate(f.FieldName, f.DisplayLabel, i - skipped, f.ReadOnly, f.Visible, w ? *w : 64, DefaultFormat(f));
        // Find relies on the entry that AddOrUpdate has just stored, so field names must not be
        // empty here.
        Find(f.FieldName)->CaptionEditable = f.Tag == 0;
    }
    if (changed) DataSet.FieldsChanged();
    loaded_ = true;
}

namespace {

void ApplyFormat(TGridField& f, const std::string& format) {
    if (f.IsInteger() || f.IsFloat() || f.IsCurrency()) {
        f.DisplayFormat = format;
    } else if (f.IsBoolean()) {
        std::string v = format;
        const size_t slash = v.find('/');
        if (slash != std::string::npos) v[slash] = ';';
        f.DisplayValues = v;
    } else if (f.IsDate()) {
        f.DisplayFormat = format;
        // Only this exact format also sets the edit mask; other date formats leave the mask as it
        // is.
        if (format == "hh:nn") f.EditMask = "!90:00;1;_";
    }
}

}  // namespace

// Sets up the model for display in a grid. Without loaded settings the fields keep their own
// setup, but alignment and the change notice still follow.
void TXNV_FieldsVisibilityManager::ApplyToGridFields(TRecordsetGridModel& DataSet, std::string_view KeyFieldName, double Scale,
                                                     const std::function<void(std::string_view, int)>& SetColumnWidth) {
    if (!DataSet.Active()) return;
    Load();
    // Widths are gathered during the loop and passed on after FieldsChanged, by name, so that
    // moved fields do not matter.
    std::vector<std::pair<std::string, int>> widths;
    if (loaded_) {
        for (int i = 0; i < DataSet.FieldCount(); ++i) {
            TGridField& f = DataSet.Field(i);
            if (IsExcluded(f, KeyFieldName)) {
                f.Visible = false;
                continue;
            }
            TRecFieldsParameters* e = Find(f.FieldName);
            if (!e) continue;
            f.Visible = e->Visible;
            // A field whose Tag is not 0 keeps its own label and format. An entry with an empty
            // caption takes over the field's label, which the next Save then stores.
            if (f.Tag == 0) {
                if (!e->Caption.empty())
                    f.DisplayLabel = e->Caption;
                else
                    e->Caption = f.DisplayLabel;
            }
            if (f.Visible) {
                // Integer division turns the stored width into a display width: 64 gives 9. The
                // column itself gets the scaled value, 96 for 64 at a Scale of 1.5.
                f.DisplayWidth = e->Width / 7;
                if (e->Width > 0) widths.emplace_back(f.FieldName, static_cast<int>(std::lround(e->Width * Scale)));
            }
            if (f.Tag == 0) ApplyFormat(f, e->Format);
        }
        // Fields are moved only after the loop above, since moving them while walking by index
        // could skip some or visit others twice.
        for (const auto& e : entries_) DataSet.MoveField(e.FieldName, e.Order);
    }
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TGridField& f = DataSet.Field(i);
        if (f.IsInteger() || f.IsFloat() || f.IsCurrency())
            f.Alignment = TFieldAlignment::Right;
        else if (f.IsDate())
            f.Alignment = TFieldAlignment::Center;
    }
    DataSet.FieldsChanged();
    if (SetColumnWidth)
        for (const auto& [name, w] : widths) SetColumnWidth(name, w);
}

// Unlike ApplyToGridFields, this hides no key field, sets no column widths or alignment, and does
// nothing without loaded settings.
void TXNV_FieldsVisibilityManager::ApplyToDataSet(TRecordsetGridModel& DataSet) {
    if (!DataSet.Active()) return;
    Load();
    if (!loaded_) return;
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TGridField& f = DataSet.Field(i);
        if (f.IsBlobOrMemo()) {
            f.Visible = false;
            continue;
        }
        TRecFieldsParameters* e = Find(f.FieldName);
        if (!e) continue;
        f.Visible = e->Visible;
        // Only a Tag of 1 protects the label here, so a field with Tag 2 takes the stored caption,
        // which ApplyToGridFields would not give it.
        if (f.Tag != 1 && !e->Caption.empty()) f.DisplayLabel = e->Caption;
        if (f.Visible) f.DisplayWidth = e->Width / 7;
        const bool numeric = f.IsInteger() || f.IsFloat() || f.IsCurrency();
        // Tag 1 protects the format of numeric fields only; boolean and date fields take the
        // stored one regardless.
        if (!numeric || f.Tag != 1) ApplyFormat(f, e->Format);
    }
    for (const auto& e : entries_) DataSet.MoveField(e.FieldName, e.Order);
    DataSet.FieldsChanged();
}

void TXNV_FieldsVisibilityManager::SetGisDefaults() {
    struct Def {
        const char* name;
        const char* format;
    };
    static const Def vertex[] = {{"CoordID", ""}, {"X", "0.00000"}, {"Y", "0.00000"}, {"Z", "0.00000"}, {"CTime", ""}};
    static const Def point[] = {{"PointName", ""}, {"Time", ""},     {"CoordID", ""}, {"X", "0.00000"},
                                {"Y", "0.00000"},  {"Z", "0.00000"}, {"CTime", ""},   {"Comment", ""}};
    static const Def line[] = {{"PointName", ""}, {"Time", ""},  {"CoordID", ""},    {"X", "0.00000"}, {"Y", "0.00000"},
                               {"Z", "0.00000"},  {"CTime", ""}, {"ObjectName", ""}, {"Time", ""},     {"Comment", ""}};
    std::span<const Def> defs;
    // The names are compared exactly, and any other table leaves the list and loaded_ untouched.
    if (tableName_ == "GisVertex")
        defs = vertex;
    else if (tableName_ == "GisPoint")
        defs = point;
    else if (tableName_ == "GisPolyline" || tableName_ == "GisPolygon")
        defs = line;
    else
        return;
    entries_.clear();
    int order = 0;
    // order counts table rows, not entries: in the line tables "Time" first gets 1 and ends with
    // 8, so no entry is left with order 1.
    for (const Def& d : defs) {
        // "Time" appears twice in the line tables; the second one updates the first.
        AddOrUpdate(d.name, d.name, order++, false, true, 0, d.format);
    }
    // Marks the defaults as the current settings, so a later Load does not replace them and the
    // destructor saves them.
    loaded_ = true;
}

}  // namespace qvx
