#include "shell/FieldLayoutBlob.h"
#include "utils/Text.h"

#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"

#include <cstring>

namespace qvx {

namespace {

class Writer {
public:
    void U8(uint8_t v) { b_.push_back(v); }
    void I32(int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    std::vector<uint8_t> b_;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : b_(b) {}
    size_t Left() const { return b_.size() - pos_; }
    bool U8(uint8_t& v) {
        if (Left() < 1) return false;
        v = b_[pos_++];
        return true;
    }
    bool I32(int32_t& v) {
        if (Left() < 4) return false;
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b_[pos_ + i]) << (8 * i);
        pos_ += 4;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool U16(char16_t& c) {
        if (Left() < 2) return false;
        c = static_cast<char16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }

private:
    std::span<const uint8_t> b_;
    size_t pos_ = 0;
};

bool KnownType(uint8_t t) { return t == 3 || t == 5 || t == 6 || t == 24; }

}  // namespace

std::vector<uint8_t> WriteFieldLayout(const std::vector<TFieldLayoutEntry>& fields) {
    Writer w;
    w.I32(static_cast<int32_t>(fields.size()));
    for (const TFieldLayoutEntry& f : fields) {
        const std::u16string name = text::Utf8ToUtf16(f.Name);
        w.I32(static_cast<int32_t>(name.size()));
        for (char16_t c : name) {
            w.U8(static_cast<uint8_t>(c & 0xFF));
            w.U8(static_cast<uint8_t>(c >> 8));
        }
        w.U8(f.DataType);
        w.I32(f.DataType == 5 ? 0 : f.Size);
    }
    for (const TFieldLayoutEntry& f : fields) {
        w.U8(f.Alignment);
        w.I32(f.DisplayWidth);
        w.I32(f.Tag);
        w.U8(f.Visible ? 1 : 0);
        w.I32(f.Position);
    }
    if (w.b_.size() > kFieldLayoutMaxBytes) return {};
    return std::move(w.b_);
}

std::optional<std::vector<TFieldLayoutEntry>> ReadFieldLayout(std::span<const uint8_t> blob) {
    if (blob.size() > kFieldLayoutMaxBytes) return std::nullopt;
    Reader r(blob);
    int32_t count = 0;
    // Each field takes at least 4 + 1 + 4 and 1 + 4 + 4 + 1 + 4 bytes.
    if (!r.I32(count) || count < 0 || static_cast<size_t>(count) * 23 > r.Left()) return std::nullopt;
    std::vector<TFieldLayoutEntry> fields(static_cast<size_t>(count));
    for (TFieldLayoutEntry& f : fields) {
        int32_t length = 0;
        if (!r.I32(length) || length < 0 || static_cast<size_t>(length) * 2 > r.Left()) return std::nullopt;
        std::u16string name(static_cast<size_t>(length), u'\0');
        for (char16_t& c : name)
            if (!r.U16(c)) return std::nullopt;
        f.Name = text::Utf16ToUtf8(name);
        if (!r.U8(f.DataType) || !KnownType(f.DataType) || !r.I32(f.Size) || f.Size < 0) return std::nullopt;
    }
    for (TFieldLayoutEntry& f : fields) {
        uint8_t visible = 0;
        if (!r.U8(f.Alignment) || f.Alignment > 2 || !r.I32(f.DisplayWidth) || !r.I32(f.Tag) || !r.U8(visible) || visible > 1 ||
            !r.I32(f.Position) || f.Position < 0 || f.Position >= count)
            return std::nullopt;
        f.Visible = visible == 1;
    }
    if (r.Left() != 0) return std::nullopt;
    return fields;
}

std::optional<std::vector<TFieldLayoutEntry>> LoadFieldLayout(TXNV_Database& paramDb, const std::string& tableName) {
    auto rs = paramDb.OpenRecordsetBound("SELECT DBGridProps FROM TableProps WHERE TableName = ?", {tableName});
    if (rs->Eof()) return std::nullopt;
    TArrayOfByte bytes;
    rs->GetBytes("DBGridProps", bytes);
    return ReadFieldLayout(std::span<const uint8_t>(bytes.data(), bytes.size()));
}

bool SaveFieldLayout(TXNV_Database& paramDb, const std::string& tableName, const std::vector<TFieldLayoutEntry>& fields) {
    const std::vector<uint8_t> blob = WriteFieldLayout(fields);
    if (blob.empty()) return false;
    auto rs = paramDb.OpenRecordsetBound("SELECT * FROM TableProps WHERE TableName = ?", {tableName});
    if (rs->Eof()) {
        rs->AddNew();
        rs->SetValue("OperatorID", 0);
    } else {
        rs->Edit();
    }
    rs->SetValue("TableName", tableName);
    rs->SetBlob("DBGridProps", blob.data(), static_cast<int>(blob.size()));
    rs->Update();
    return true;
}

}  // namespace qvx
