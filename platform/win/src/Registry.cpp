// The registry of the current user as a text file: one quoted section a key, one quoted name
// a value with its type (sz, dword, qword, hex), read through a cache and written whole under a lock.
#include "platform/Registry.h"
#include "utils/Text.h"

#include "platform/ShellFolders.h"
#include "utils/DurableReplace.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Escapes keep every value on one line of the file: backslash, quote, CR, LF, tab and control bytes as \xNN.
void Escape(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    // The byte is unsigned so that UTF-8 bytes from 0x80 up fail the test for control bytes and
    // pass through unchanged; a signed char would be negative there.
    for (unsigned char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted, escaped text starting at s[pos] == '"'; pos ends after the
// closing quote. False on a damaged text.
bool Unquote(std::string_view s, size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= s.size()) return false;
        char e = s[pos++];
        switch (e) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // Both digits must lie inside the line before they are read. For \x1f they give 1
                // * 16 + 15 = 31, and pos then moves past them.
                if (pos + 2 > s.size()) return false;
                int h = HexDigit(s[pos]), l = HexDigit(s[pos + 1]);
                if (h < 0 || l < 0) return false;
                out += static_cast<char>(h * 16 + l);
                pos += 2;
                break;
            }
            default:
                return false;
        }
    }
    return false;
}

// Inode, size and modification time: a change by another process, including a rename over the file, is seen.
std::string Stamp(const fs::path& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// Returns true with out untouched when the file does not exist, so callers pass an empty string.
// After a failed read out may hold part of the file.
bool ReadAll(const fs::path& file, std::string& out) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // a missing hive is an empty one
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool WriteAtomically(const fs::path& file, const std::string& text, std::string& error) {
    // Logins of casters and networks live here: private to the user.
    std::error_code ec;
    if (durable::ReplaceFileContents(file, text, ec, 0600)) return true;
    error = "cannot replace the registry: " + ec.message();
    return false;
}

// A writer killed between creating its temporary file and renaming it
// leaves the file behind; the next writer, holding the lock, removes those
// older than a minute.
void RemoveLeftovers(const fs::path& file) {
    const std::string prefix = file.filename().string() + ".tmp-";
    const auto limit = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        // Each file has its own error code: one that vanishes meanwhile must not set ec and end
        // the scan.
        std::error_code tec;
        const auto when = fs::last_write_time(it->path(), tec);
        if (!tec && when < limit) fs::remove(it->path(), tec);
    }
}

// Serialises writers of one hive across threads and processes.
class FileLock {
public:
    // The lock sits on a separate file beside the hive, because replacing the hive gives its path
    // a new inode, and a lock on the old one would not hold off writers that open the new one.
    explicit FileLock(const fs::path& file) {
        fd_ = open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FileLock() {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The pointer leads into the given hive and dies with it, so callers copy the value before they
// let the hive go.
const RegValue* Find(const RegHive& hive, std::string_view key, std::string_view name) {
    auto k = hive.find(Registry::NormalizeKey(key));
    if (k == hive.end()) return nullptr;
    auto v = k->second.values.find(text::ToLowerAscii(name));
    return v == k->second.values.end() ? nullptr : &v->second;
}

// Finds the key or creates it. The path is set only on the first call: a key made as Software\App
// keeps that spelling when it is later written as SOFTWARE\app.
RegKeyData& Key(RegHive& hive, std::string_view key) {
    std::string norm = Registry::NormalizeKey(key);
    auto& k = hive[norm];
    if (k.path.empty()) {
        // keep the spelling of the path as the caller wrote it, without
        // doubled or trailing separators
        std::string clean;
        for (char c : key) {
            if (c == '\\' && (clean.empty() || clean.back() == '\\')) continue;
            clean += c;
        }
        while (!clean.empty() && clean.back() == '\\') clean.pop_back();
        k.path = clean;
    }
    return k;
}

// Replaces the whole value, type included, and takes over the newest spelling of its name; the map
// key is lower case, so Name and NAME are one value.
void Put(RegHive& hive, std::string_view key, std::string_view name, RegValue v) {
    v.name = std::string(name);
    Key(hive, key).values[text::ToLowerAscii(name)] = std::move(v);
}

}  // namespace

std::string Registry::NormalizeKey(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '/') c = '\\';
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return text::ToLowerAscii(out);
}

// Parse must be able to read back what is written here, so change the two together. A key without
// values still gets its section line, which is how CreateKey lasts beyond this run.
std::string Registry::Serialize(const RegHive& hive) {
    // Format: ["key path"] then "name"=sz:"text", dword:N, qword:N or hex:bytes, one value a line.
    std::string out = "; registry of the current user\n";
    static const char* hex = "0123456789abcdef";
    for (const auto& [norm, key] : hive) {
        out += "\n[\"";
        Escape(out, key.path);
        out += "\"]\n";
        for (const auto& [lname, v] : key.values) {
            out += '"';
            Escape(out, v.name);
            out += "\"=";
            switch (v.type) {
                case RegType::String:
                    out += "sz:\"";
                    Escape(out, v.text);
                    out += '"';
                    break;
                case RegType::DWord:
                    out += "dword:" + std::to_string(v.number);
                    break;
                case RegType::QWord:
                    out += "qword:" + std::to_string(v.number);
                    break;
                case RegType::Binary:
                    out += "hex:";
                    for (uint8_t b : v.bytes) {
                        out += hex[b >> 4];
                        out += hex[b & 15];
                    }
                    break;
            }
            out += '\n';
        }
    }
    return out;
}

// Goes line by line, which works because Escape leaves no raw line feed inside a value. There is
// no failure result: text with nothing usable gives an empty hive.
RegHive Registry::Parse(std::string_view text) {
    RegHive hive;
    RegKeyData* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines starting with ';' are comments; a damaged line is skipped, the rest of the hive still loads.
        if (line.empty() || line[0] == ';') continue;
        size_t pos = 0;
        std::string s;
        if (line[0] == '[') {
            pos = 1;
            // Cleared before the header is checked, so that the values under a damaged header are
            // skipped and do not land in the key before it.
            current = nullptr;
            if (!Unquote(line, pos, s) || pos >= line.size() || line[pos] != ']') continue;
            current = &Key(hive, s);
            continue;
        }
        if (!current || !Unquote(line, pos, s) || pos >= line.size() || line[pos] != '=') continue;
        std::string_view rest = line.substr(pos + 1);
        RegValue v;
        v.name = s;
        bool ok = false;
        auto number = [&](std::string_view digits) {
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v.number);
            // The digits must be used up to the end: 12x stops at x, while an empty text or a
            // number too large for the field sets an error.
            return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
        };
        if (rest.rfind("sz:", 0) == 0) {
            size_t p = 3;
            v.type = RegType::String;
            ok = Unquote(rest, p, v.text) && p == rest.size();
        } else if (rest.rfind("dword:", 0) == 0) {
            v.type = RegType::DWord;
            ok = number(rest.substr(6));
        } else if (rest.rfind("qword:", 0) == 0) {
            v.type = RegType::QWord;
            ok = number(rest.substr(6));
        } else if (rest.rfind("hex:", 0) == 0) {
            v.type = RegType::Binary;
            std::string_view h = rest.substr(4);
            // An odd number of digits fails before the loop, which can then read h[i + 1] without
            // a bounds test. 0aff gives the bytes 10 and 255.
            ok = h.size() % 2 == 0;
            for (size_t i = 0; ok && i < h.size(); i += 2) {
                int a = HexDigit(h[i]), b = HexDigit(h[i + 1]);
                ok = a >= 0 && b >= 0;
                if (ok) v.bytes.push_back(static_cast<uint8_t>(a * 16 + b));
            }
        }
        if (ok) current->values[text::ToLowerAscii(s)] = std::move(v);
    }
    return hive;
}

// One object for the whole process, built on the first call. The environment is looked at only
// then, so MZ_REGISTRY_FILE must be set before anything uses the registry.
Registry& Registry::CurrentUser() {
    static Registry hkcu([] {
        if (const char* f = std::getenv("MZ_REGISTRY_FILE"); f && *f) return fs::path(f);
        return GetSpecialFolder(SpecialFolder::Config) / "Corvane GNSS" / "registry.ini";
    }());
    return hkcu;
}

Registry::Registry(fs::path file) : file_(std::move(file)) {}

// Hands out a copy, so callers can search it without the mutex and see one consistent state
// whatever is written meanwhile.
RegHive Registry::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Re-read only when the file's stamp changed since the last read.
    std::string stamp = Stamp(file_);
    // The stamp is taken before the read: if the file changes in between, the cache keeps the
    // older stamp and the next call reads again. Taken afterwards, it could mark old content as
    // current.
    if (stamp != cacheStamp_) {
        std::string text;
        // On a failed read the last good cache is returned and its stamp kept, so the next call
        // tries again.
        if (ReadAll(file_, text)) {
            cache_ = Parse(text);
            cacheStamp_ = stamp;
        }
    }
    return cache_;
}

// All writing methods end up here: lock, read afresh, apply change, write the whole file. change
// must not call methods of the same Registry that lock, as mutex_ is already held and is not
// recursive. If it throws, the hive file and the cache stay as they were.
bool Registry::Modify(const std::function<void(RegHive&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string error;
    if (!EnsureDir(file_.parent_path(), &error)) {
        lastError_ = "cannot create " + file_.parent_path().string() + ": " + error;
        return false;
    }
    // Owner-only folder: the hive holds logins.
    chmod(file_.parent_path().c_str(), 0700);
    // Taken after the folder exists, since the lock file lives in it, and held to the end of the
    // method, so that read, change and write are one step to other writers.
    FileLock fileLock(file_);
    if (!fileLock.Held()) {
        lastError_ = "cannot lock " + file_.string() + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    // Read again under the lock: another process may have written since the cache was filled.
    if (!ReadAll(file_, text)) {
        lastError_ = "cannot read " + file_.string() + ": " + std::strerror(errno);
        return false;
    }
    RemoveLeftovers(file_);
    RegHive hive = Parse(text);
    change(hive);
    if (!WriteAtomically(file_, Serialize(hive), lastError_)) return false;
    // The cache gets the hive just written and its new stamp while the lock is held, so the next
    // Snapshot need not read the file again.
    cache_ = std::move(hive);
    cacheStamp_ = Stamp(file_);
    return true;
}

// Each call takes its own snapshot, so two reads in a row may see a write between them; use one
// Snapshot for values that belong together.
std::optional<RegValue> Registry::ReadValue(std::string_view key, std::string_view name) const {
    RegHive hive = Snapshot();
    const RegValue* v = Find(hive, key, name);
    if (!v) return std::nullopt;
    return *v;
}

// A value of another type counts as missing; nothing is converted.
std::optional<std::string> Registry::ReadString(std::string_view key, std::string_view name) const {
    auto v = ReadValue(key, name);
    if (!v || v->type != RegType::String) return std::nullopt;
    return v->text;
}

std::optional<int64_t> Registry::ReadInteger(std::string_view key, std::string_view name) const {
    auto v = ReadValue(key, name);
    if (!v || (v->type != RegType::DWord && v->type != RegType::QWord)) return std::nullopt;
    return v->number;
}

std::optional<std::vector<uint8_t>> Registry::ReadBinary(std::string_view key, std::string_view name) const {
    auto v = ReadValue(key, name);
    if (!v || v->type != RegType::Binary) return std::nullopt;
    return v->bytes;
}

std::optional<double> Registry::ReadFloat(std::string_view key, std::string_view name) const {
    auto b = ReadBinary(key, name);
    // A binary value of any other length is no double, and the test also keeps the copy below
    // inside the vector.
    if (!b || b->size() != sizeof(double)) return std::nullopt;
    // Doubles are kept as their 8 IEEE 754 bytes in a binary value.
    double d;
    std::memcpy(&d, b->data(), sizeof d);
    return d;
}

std::string Registry::ReadString(std::string_view key, std::string_view name, std::string_view dflt) const {
    auto v = ReadString(key, name);
    return v ? *v : std::string(dflt);
}

int64_t Registry::ReadInteger(std::string_view key, std::string_view name, int64_t dflt) const {
    return ReadInteger(key, name).value_or(dflt);
}

double Registry::ReadFloat(std::string_view key, std::string_view name, double dflt) const {
    return ReadFloat(key, name).value_or(dflt);
}

// Any number other than 0 is true; the default serves for a missing value and for one that is no
// integer.
bool Registry::ReadBool(std::string_view key, std::string_view name, bool dflt) const {
    auto v = ReadInteger(key, name);
    return v ? *v != 0 : dflt;
}

bool Registry::KeyExists(std::string_view key) const {
    RegHive hive = Snapshot();
    std::string norm = NormalizeKey(key);
    // A key exists when it has values or any subkey under it.
    if (hive.count(norm)) return true;
    std::string prefix = norm + "\\";
    auto it = hive.lower_bound(prefix);
    return it != hive.end() && it->first.rfind(prefix, 0) == 0;
}

bool Registry::ValueExists(std::string_view key, std::string_view name) const { return ReadValue(key, name).has_value(); }

// Returns direct children only. For key Software and a stored Software\App\Main the prefix is 9
// characters long, the rest is App\Main, and the cut at its backslash leaves App, even when
// Software\App has no entry of its own.
std::vector<std::string> Registry::SubKeyNames(std::string_view key) const {
    RegHive hive = Snapshot();
    std::string norm = NormalizeKey(key);
    std::string prefix = norm.empty() ? std::string() : norm + "\\";
    std::vector<std::string> names;
    std::string lastLower;
    // The hive is sorted by lower-case path: the subkeys of a key are one run after its prefix.
    for (auto it = hive.lower_bound(prefix); it != hive.end() && it->first.rfind(prefix, 0) == 0; ++it) {
        std::string restLower = it->first.substr(prefix.size());
        std::string_view restPath = std::string_view(it->second.path).substr(prefix.size());
        size_t cut = restLower.find('\\');
        std::string child = std::string(restPath.substr(0, cut));
        std::string childLower = restLower.substr(0, cut);
        if (!childLower.empty() && childLower != lastLower) {
            names.push_back(child);
            lastLower = childLower;
        }
    }
    return names;
}

std::vector<std::string> Registry::ValueNames(std::string_view key) const {
    RegHive hive = Snapshot();
    std::vector<std::string> names;
    auto k = hive.find(NormalizeKey(key));
    if (k != hive.end())
        for (const auto& [lower, v] : k->second.values) names.push_back(v.name);
    return names;
}

bool Registry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    return Modify([&](RegHive& h) {
        RegValue v;
        v.type = RegType::String;
        v.text = std::string(value);
        Put(h, key, name, std::move(v));
    });
}

bool Registry::WriteInteger(std::string_view key, std::string_view name, int32_t value) {
    return Modify([&](RegHive& h) {
        RegValue v;
        v.type = RegType::DWord;
        v.number = value;
        Put(h, key, name, std::move(v));
    });
}

bool Registry::WriteInt64(std::string_view key, std::string_view name, int64_t value) {
    return Modify([&](RegHive& h) {
        RegValue v;
        v.type = RegType::QWord;
        v.number = value;
        Put(h, key, name, std::move(v));
    });
}

bool Registry::WriteBinary(std::string_view key, std::string_view name, const std::vector<uint8_t>& value) {
    return Modify([&](RegHive& h) {
        RegValue v;
        v.type = RegType::Binary;
        v.bytes = value;
        Put(h, key, name, std::move(v));
    });
}

// Stores the bytes of the double unchanged, so that ReadFloat gets back the identical number with
// no rounding through decimal text.
bool Registry::WriteFloat(std::string_view key, std::string_view name, double value) {
    std::vector<uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return WriteBinary(key, name, b);
}

bool Registry::WriteBool(std::string_view key, std::string_view name, bool value) {
    return WriteInteger(key, name, value ? 1 : 0);
}

bool Registry::CreateKey(std::string_view key) {
    return Modify([&](RegHive& h) { Key(h, key); });
}

// Deleting what is not there still succeeds; false means that Modify failed. The key itself stays,
// even with no values left.
bool Registry::DeleteValue(std::string_view key, std::string_view name) {
    return Modify([&](RegHive& h) {
        auto k = h.find(NormalizeKey(key));
        if (k != h.end()) k->second.values.erase(text::ToLowerAscii(name));
    });
}

// Removes the key with everything below it. Subkeys are entries of their own, found by prefix;
// leaving them would keep the key alive for KeyExists.
bool Registry::DeleteKey(std::string_view key) {
    return Modify([&](RegHive& h) {
        std::string norm = NormalizeKey(key);
        std::string prefix = norm + "\\";
        for (auto it = h.begin(); it != h.end();) {
            if (it->first == norm || it->first.rfind(prefix, 0) == 0)
                it = h.erase(it);
            else
                ++it;
        }
    });
}

// Groups several changes under one lock, so that no other writer gets between them and the file is
// rewritten once.
bool Registry::Update(const std::function<void(RegHive&)>& change) { return Modify(change); }

// Set by a failed Modify and not cleared by a later success, so ask for it just after a call
// returned false.
std::string Registry::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

}  // namespace platform
