/*
 * Wraps shapelib's geometry and table handles in readers and writers, each owning a Handle whose
 * destructor closes the library's files. Readers use shapelib's own file access and copy values
 * out. Writers create their files through a set of hooks: while Create runs, an Opening publishes
 * the address of the Handle's failure flag, and each file opened then keeps that address. A later
 * failed write, flush or close sets the flag, which stops further writes and becomes the result of
 * Close. The companion functions at the end use plain streams.
 */
#include "shape/Shapefile.h"

#include "utils/IoFault.h"

#include <algorithm>
#include <shapefil.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace shape {

namespace {

// The writers' file calls, so that a failed write, flush or close (a full
// disk, a device gone) is remembered and reported by Close rather than lost
// inside shapelib, which closes its files without a result; the writes pass
// the I/O fault seam that tests arm.
struct HookedFile {
    FILE* f;
    // Borrowed from the writer's Handle, so the flag has to outlive the file, up to and including
    // its fclose.
    bool* failed;
    // shapelib seeks before every record it writes, mostly to where the file
    // already is; a real seek would write out the stream's buffer each time
    // (a system call or two a field). The position is kept here so that such
    // seeks cost nothing; a switch between reading and writing still
    // repositions, as C requires.
    long pos = 0;
    // True while pos can be relied on. It drops after a short read or write, a relative seek or a
    // failed one, and the next successful SEEK_SET restores it.
    bool known = true;
    enum class Last { None, Read, Write } last = Last::None;
    // The zero seek satisfies C's rule without moving the file, so pos stays right. None means
    // that either direction may follow.
    void Switch(Last next) {
        if (last != Last::None && last != next) std::fseek(f, 0, SEEK_CUR);
        last = next;
    }
};

// Where HookOpen finds the flag for a new file, since shapelib's open call has no room for it.
// Thread-local, so writers created on two threads do not take each other's flag.
thread_local bool* tOpening = nullptr;

HookedFile* Hooked(SAFile file) { return reinterpret_cast<HookedFile*>(file); }

SAFile HookOpen(const char* name, const char* access) {
    FILE* f = std::fopen(name, access);
    if (!f) return nullptr;
    // Takes the failures of files opened outside an Opening, so the failed pointer is never null
    // and the hooks need no test for it.
    static bool unowned = false;
    auto* h = new HookedFile{f, tOpening ? tOpening : &unowned};
    // In append mode the starting position is not known to be 0, so the first seek must be a real
    // one.
    h->known = std::string_view(access).find('a') == std::string_view::npos;
    return reinterpret_cast<SAFile>(h);
}

SAOffset HookRead(void* p, SAOffset size, SAOffset n, SAFile file) {
    HookedFile* h = Hooked(file);
    h->Switch(HookedFile::Last::Read);
    const size_t got = std::fread(p, size, n, h->f);
    // A short read may have stopped inside an element, which leaves the true position unknown.
    if (got < n)
        h->known = false;
    else
        h->pos += static_cast<long>(got * size);
    return got;
}

SAOffset HookWrite(void* p, SAOffset size, SAOffset n, SAFile file) {
    HookedFile* h = Hooked(file);
    // The library may close a table that never got its record buffer (after
    // a failed creation) and then asks to write nothing from a null buffer;
    // fwrite must not see it. Data from no buffer at all is a failed write.
    if (size == 0 || n == 0 || !p) {
        if (!p && size != 0 && n != 0) *h->failed = true;
        return 0;
    }
    // An injected fault acts before fwrite: no byte is written, pos stays valid, and the caller
    // sees the zero count and errno of a device error.
    if (iofault::Fails(iofault::Op::Write)) {
        *h->failed = true;
        errno = EIO;
        return 0;
    }
    h->Switch(HookedFile::Last::Write);
    const size_t written = std::fwrite(p, size, n, h->f);
    if (written < n) {
        *h->failed = true;
        h->known = false;
    } else {
        // Counts are in elements, pos in bytes: 1 element of 48 bytes written at 100 moves pos to
        // 148.
        h->pos += static_cast<long>(written * size);
    }
    return written;
}

SAOffset HookSeek(SAFile file, SAOffset offset, int whence) {
    HookedFile* h = Hooked(file);
    // After that write a seek to 148 ends here. The last direction is kept on purpose, so that a
    // read following the write still gets its repositioning from Switch.
    if (whence == SEEK_SET && h->known && static_cast<long>(offset) == h->pos) return 0;
    const int r = std::fseek(h->f, static_cast<long>(offset), whence);
    // A real fseek is itself the repositioning that C asks for between reading and writing.
    h->last = HookedFile::Last::None;
    // After SEEK_END or SEEK_CUR the offset alone does not give the position, so HookTell asks
    // ftell until the next absolute seek.
    h->known = r == 0 && whence == SEEK_SET;
    if (h->known) h->pos = static_cast<long>(offset);
    return static_cast<SAOffset>(r);
}

SAOffset HookTell(SAFile file) {
    HookedFile* h = Hooked(file);
    return static_cast<SAOffset>(h->known ? h->pos : std::ftell(h->f));
}

int HookFlush(SAFile file) {
    HookedFile* h = Hooked(file);
    const int r = std::fflush(h->f);
    if (r != 0) *h->failed = true;
    return r;
}

int HookClose(SAFile file) {
    HookedFile* h = Hooked(file);
    const int r = std::fclose(h->f);
    // fclose writes out what is still buffered, so a full disk may show up here first. The wrapper
    // is freed either way, as the stream is gone even after a failure.
    if (r != 0) *h->failed = true;
    delete h;
    return r;
}

SAHooks WriterHooks() {
    SAHooks hooks;
    // The defaults fill the entries not replaced below. The file functions have to be replaced
    // together: an SAFile now points to a HookedFile, which a default function would take for a
    // FILE.
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = HookOpen;
    hooks.FRead = HookRead;
    hooks.FWrite = HookWrite;
    hooks.FSeek = HookSeek;
    hooks.FTell = HookTell;
    hooks.FFlush = HookFlush;
    hooks.FClose = HookClose;
    return hooks;
}

// The files shapelib opens while it creates a writer's files report to it.
class Opening {
public:
    explicit Opening(bool* failed) { tOpening = failed; }
    // Clears the pointer rather than restoring an earlier one, so Openings must not be nested.
    ~Opening() { tOpening = nullptr; }
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;
};

}  // namespace

// ---- geometry -----------------------------------------------------------------

struct ShapeReader::Handle {
    SHPHandle shp = nullptr;
    ~Handle() {
        if (shp) SHPClose(shp);
    }
};

ShapeReader::ShapeReader() = default;
ShapeReader::~ShapeReader() = default;

bool ShapeReader::Open(const std::string& path) {
    // The old file goes first, so a failed Open leaves the reader closed with a count of 0.
    Close();
    SHPHandle shp = SHPOpen(path.c_str(), "rb");
    if (!shp) return false;
    // Made only after shapelib opened the file; a non-null h_ therefore means open.
    h_ = std::make_unique<Handle>();
    h_->shp = shp;
    SHPGetInfo(shp, &count_, &type_, bounds_.Min, bounds_.Max);
    return true;
}

void ShapeReader::Close() {
    h_.reset();
    count_ = 0;
    type_ = kNull;
    bounds_ = Bounds{};
}

bool ShapeReader::IsOpen() const { return h_ != nullptr; }

std::optional<Shape> ShapeReader::Read(int i) const {
    if (!h_ || i < 0 || i >= count_) return std::nullopt;
    SHPObject* o = SHPReadObject(h_->shp, i);
    if (!o) return std::nullopt;
    Shape s;
    s.ShapeType = o->nSHPType;
    // A record without vertices, such as a null shape, keeps its coordinate vectors empty.
    const size_t n = o->nVertices > 0 ? static_cast<size_t>(o->nVertices) : 0;
    if (n > 0) {
        s.X.assign(o->padfX, o->padfX + n);
        s.Y.assign(o->padfY, o->padfY + n);
        if (o->padfZ)
            s.Z.assign(o->padfZ, o->padfZ + n);
        else
            s.Z.assign(n, 0.0);
        if (o->bMeasureIsUsed && o->padfM) s.M.assign(o->padfM, o->padfM + n);
    }
    if (o->nParts > 0 && o->panPartStart) {
        s.PartStarts.assign(o->panPartStart, o->panPartStart + o->nParts);
        if (o->panPartType) s.PartTypes.assign(o->panPartType, o->panPartType + o->nParts);
    }
    // The vectors hold their own copies by now, so the library's object can go.
    SHPDestroyObject(o);
    return s;
}

struct ShapeWriter::Handle {
    SHPHandle shp = nullptr;
    bool failed = false;
    // False when any write, flush or close of the two files failed.
    bool Close() {
        if (shp) SHPClose(shp);
        // Keeps the destructor, which calls Close again, from closing the handle twice.
        shp = nullptr;
        return !failed;
    }
    ~Handle() { Close(); }
};

ShapeWriter::ShapeWriter() = default;
ShapeWriter::~ShapeWriter() = default;

bool ShapeWriter::Create(const std::string& path, int type) {
    Close();
    auto h = std::make_unique<Handle>();
    SAHooks hooks = WriterHooks();
    {
        Opening opening(&h->failed);
        h->shp = SHPCreateLL(path.c_str(), type, &hooks);
    }
    // On failure the local Handle is destroyed on return and closes whatever was opened. The flag
    // counts too, since a write may have failed although a handle came back.
    if (!h->shp || h->failed) return false;
    // Moving the unique_ptr leaves the Handle at its address, which the open files hold through
    // their failed pointers.
    h_ = std::move(h);
    return true;
}

int ShapeWriter::Append(const Shape& s, bool orderRings) {
    if (!h_ || h_->failed) return -1;
    const size_t n = s.X.size();
    if (s.Y.size() != n || (!s.Z.empty() && s.Z.size() != n) || (!s.M.empty() && s.M.size() != n)) return -1;
    if (!s.PartTypes.empty() && s.PartTypes.size() != s.PartStarts.size()) return -1;
    // A start equal to the vertex count passes: with 5 vertices 5 is accepted and 6 refused.
    for (int start : s.PartStarts)
        if (start < 0 || static_cast<size_t>(start) > n) return -1;
    // shapelib copies the arrays; it only reads through the pointers.
    SHPObject* o = SHPCreateObject(
        s.ShapeType, -1, static_cast<int>(s.PartStarts.size()), s.PartStarts.empty() ? nullptr : s.PartStarts.data(),
        s.PartTypes.empty() ? nullptr : s.PartTypes.data(), static_cast<int>(n), n ? s.X.data() : nullptr,
        n ? s.Y.data() : nullptr, s.Z.empty() ? nullptr : s.Z.data(), s.M.empty() ? nullptr : s.M.data());
    if (!o) return -1;
    // Rewinds the library's copy; the caller's Shape keeps its vertex order.
    if (orderRings) SHPRewindObject(h_->shp, o);
    const int record = SHPWriteObject(h_->shp, -1, o);
    SHPDestroyObject(o);
    // The flag overrides the index shapelib returned, as a failure seen by the hooks need not show
    // in it.
    return h_->failed ? -1 : record;
}

bool ShapeWriter::Close() {
    // With nothing open the answer is true. A failure is reported once, because the Handle that
    // remembers it is dropped next.
    const bool written = !h_ || h_->Close();
    h_.reset();
    return written;
}

bool ShapeWriter::IsOpen() const { return h_ != nullptr; }

// ---- table --------------------------------------------------------------------

namespace {

FieldType FromLibrary(DBFFieldType t) {
    switch (t) {
        case FTString:
            return FieldType::Text;
        case FTInteger:
            return FieldType::Integer;
        case FTDouble:
            return FieldType::Double;
        case FTLogical:
            return FieldType::Logical;
        case FTDate:
            return FieldType::Date;
        default:
            return FieldType::Other;
    }
}

}  // namespace

struct TableReader::Handle {
    DBFHandle dbf = nullptr;
    ~Handle() {
        if (dbf) DBFClose(dbf);
    }
};

TableReader::TableReader() = default;
TableReader::~TableReader() = default;

bool TableReader::Open(const std::string& path) {
    Close();
    DBFHandle dbf = DBFOpen(path.c_str(), "rb");
    if (!dbf) return false;
    h_ = std::make_unique<Handle>();
    h_->dbf = dbf;
    return true;
}

void TableReader::Close() { h_.reset(); }
bool TableReader::IsOpen() const { return h_ != nullptr; }
int TableReader::FieldCount() const { return h_ ? DBFGetFieldCount(h_->dbf) : 0; }
int TableReader::RecordCount() const { return h_ ? DBFGetRecordCount(h_->dbf) : 0; }

Field TableReader::FieldAt(int i) const {
    Field f;
    // A bad index gives the default Field, with an empty name and the type Other.
    if (!h_ || i < 0 || i >= FieldCount()) return f;
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    f.Type = FromLibrary(DBFGetFieldInfo(h_->dbf, i, name, &f.Width, &f.Decimals));
    f.Name = name;
    return f;
}

std::string TableReader::CodePage() const {
    const char* c = h_ ? DBFGetCodePage(h_->dbf) : nullptr;
    return c ? c : "";
}

namespace {

bool InTable(DBFHandle dbf, int record, int field) {
    return record >= 0 && record < DBFGetRecordCount(dbf) && field >= 0 && field < DBFGetFieldCount(dbf);
}

}  // namespace

bool TableReader::IsNull(int record, int field) const {
    return !h_ || !InTable(h_->dbf, record, field) || DBFIsAttributeNULL(h_->dbf, record, field);
}

std::string TableReader::Text(int record, int field) const {
    if (!h_ || !InTable(h_->dbf, record, field)) return {};
    // The pointer leads into a buffer that shapelib reuses, so the text is copied into the
    // returned string before another read.
    const char* v = DBFReadStringAttribute(h_->dbf, record, field);
    return v ? v : "";
}

int TableReader::Integer(int record, int field) const {
    // Outside the table the answer is 0, which a cell can hold as well; IsNull tells the two
    // apart.
    return h_ && InTable(h_->dbf, record, field) ? DBFReadIntegerAttribute(h_->dbf, record, field) : 0;
}

double TableReader::Double(int record, int field) const {
    return h_ && InTable(h_->dbf, record, field) ? DBFReadDoubleAttribute(h_->dbf, record, field) : 0.0;
}

struct TableWriter::Handle {
    DBFHandle dbf = nullptr;
    bool failed = false;
    int64_t limit = kDbaseMaxBytes;
    // Stays set once a record was refused, until Create makes a new Handle.
    bool limitReached = false;
    // False when any write, flush or close of the table or its .cpg failed.
    bool Close() {
        if (dbf) DBFClose(dbf);
        dbf = nullptr;
        return !failed;
    }
    ~Handle() { Close(); }
};

TableWriter::TableWriter() = default;
TableWriter::~TableWriter() = default;

bool TableWriter::Create(const std::string& path, const std::string& codePage) {
    Close();
    auto h = std::make_unique<Handle>();
    SAHooks hooks = WriterHooks();
    {
        Opening opening(&h->failed);
        h->dbf = DBFCreateLL(path.c_str(), codePage.c_str(), &hooks);
    }
    if (!h->dbf || h->failed) return false;
    h_ = std::move(h);
    return true;
}

int TableWriter::AddField(const std::string& name, FieldType type, int width, int decimals) {
    if (!h_ || name.empty() || width <= 0) return -1;
    DBFFieldType t;
    switch (type) {
        case FieldType::Text:
            t = FTString;
            break;
        case FieldType::Integer:
            t = FTInteger;
            break;
        case FieldType::Double:
            t = FTDouble;
            break;
        case FieldType::Logical:
            t = FTLogical;
            break;
        case FieldType::Date:
            t = FTDate;
            break;
        default:
            return -1;
    }
    return DBFAddField(h_->dbf, name.c_str(), t, width, decimals);
}

namespace {

// shapelib appends a record when one index past the last is written.
bool Writable(DBFHandle dbf, int record, int field) {
    // With 3 records, record 3 appends and record 4 is refused, so rows are added without gaps.
    return record >= 0 && record <= DBFGetRecordCount(dbf) && field >= 0 && field < DBFGetFieldCount(dbf);
}

// A record's bytes: the deletion flag and every column's width.
int64_t RecordLength(DBFHandle dbf) {
    int64_t n = 1;
    for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
        int width = 0, decimals = 0;
        DBFGetFieldInfo(dbf, i, nullptr, &width, &decimals);
        n += width;
    }
    return n;
}

// The header (32 bytes, 32 a column, its end mark), the records and the end-of-file byte.
int64_t TableBytes(DBFHandle dbf, int64_t records) {
    // Two columns of widths 10 and 5 make records of 16 bytes; three of them take 32 + 64 + 1 + 48
    // + 1 = 146 bytes.
    return 32 + 32 * int64_t{DBFGetFieldCount(dbf)} + 1 + records * RecordLength(dbf) + 1;
}

}  // namespace

bool TableWriter::WriteText(int record, int field, const std::string& value) {
    // Room comes before the library call, which would already add the record. The flag is tested
    // again at the end because shapelib holds a record back until it moves to another one, so this
    // call may be the one that writes an earlier record.
    return h_ && !h_->failed && Room(record) && Writable(h_->dbf, record, field) &&
           DBFWriteStringAttribute(h_->dbf, record, field, value.c_str()) && !h_->failed;
}

bool TableWriter::WriteInteger(int record, int field, int value) {
    return h_ && !h_->failed && Room(record) && Writable(h_->dbf, record, field) &&
           DBFWriteIntegerAttribute(h_->dbf, record, field, value) && !h_->failed;
}

bool TableWriter::WriteDouble(int record, int field, double value) {
    return h_ && !h_->failed && Room(record) && Writable(h_->dbf, record, field) &&
           DBFWriteDoubleAttribute(h_->dbf, record, field, value) && !h_->failed;
}

bool TableWriter::WriteNull(int record, int field) {
    return h_ && !h_->failed && Room(record) && Writable(h_->dbf, record, field) &&
           DBFWriteNULLAttribute(h_->dbf, record, field) && !h_->failed;
}

bool TableWriter::Room(int record) {
    // Rewriting an existing record does not lengthen the file, so it is allowed even at the limit.
    if (record < DBFGetRecordCount(h_->dbf)) return true;
    // Index plus one is the number of records needed. With the columns above and a limit of 146,
    // record 2 fits exactly and record 3 would need 162. Widening before the addition avoids int
    // overflow.
    if (TableBytes(h_->dbf, int64_t{record} + 1) <= h_->limit) return true;
    h_->limitReached = true;
    return false;
}

void TableWriter::SetByteLimit(int64_t bytes) {
    // A caller can lower the limit but not raise it past what dBASE offsets reach.
    if (h_) h_->limit = std::min(bytes, kDbaseMaxBytes);
}

int64_t TableWriter::RecordsWithinLimit() const {
    if (!h_) return 0;
    // Whole records only: (146 - 98) / 16 gives 3 in the same example, 98 being the size without
    // records.
    return (h_->limit - TableBytes(h_->dbf, 0)) / RecordLength(h_->dbf);
}

bool TableWriter::LimitReached() const { return h_ && h_->limitReached; }

int TableWriter::FieldCount() const { return h_ ? DBFGetFieldCount(h_->dbf) : 0; }
int TableWriter::RecordCount() const { return h_ ? DBFGetRecordCount(h_->dbf) : 0; }
bool TableWriter::Close() {
    const bool written = !h_ || h_->Close();
    h_.reset();
    return written;
}
bool TableWriter::IsOpen() const { return h_ != nullptr; }

// ---- companions ---------------------------------------------------------------

std::optional<std::string> ReadCompanion(const std::string& base, const std::string& extension) {
    std::ifstream in(base + extension, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file sets the fail state of text, not of in, so the result is an empty string and
    // not nullopt.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

bool WriteCompanion(const std::string& base, const std::string& extension, const std::string& text) {
    const std::string path = base + extension;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test brings out errors in the last buffered bytes. A failed open or write
    // also leaves the stream failed, so one test covers all three.
    out.close();
    if (out) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace shape
