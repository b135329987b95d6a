// The current user's registry (HKEY_CURRENT_USER) kept in one per-user file.
// Keys are backslash paths ("Software\KWNS\Morvex Zava\Settings") compared
// without regard to case, as the Windows registry does; value names too.
// Every write takes an inter-process lock, re-reads the file, and replaces it
// atomically (temporary file, fsync, rename), so a reader or a process killed
// mid-write sees either the old or the new contents, never a damaged file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

enum class RegType { String, DWord, QWord, Binary };

struct RegValue {
    std::string name;  // as first written
    RegType type = RegType::String;
    std::string text;            // String
    int64_t number = 0;          // DWord (32-bit range) and QWord
    std::vector<uint8_t> bytes;  // Binary
};

// One key: its values and the names of the keys below it come from the file.
struct RegKeyData {
    std::string path;                        // as first written
    std::map<std::string, RegValue> values;  // by lower-case name
};

// The whole hive, keyed by lower-case key path.
using RegHive = std::map<std::string, RegKeyData>;

class Registry {
public:
    // The current user's hive: $MZ_REGISTRY_FILE when set, else
    // <config folder>/registry.ini (see ShellFolders.h).
    static Registry& CurrentUser();

    explicit Registry(std::filesystem::path file);
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    const std::filesystem::path& File() const { return file_; }

    std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
    std::optional<int64_t> ReadInteger(std::string_view key, std::string_view name) const;
    std::optional<std::vector<uint8_t>> ReadBinary(std::string_view key, std::string_view name) const;
    // A double kept as its 8 IEEE bytes in a binary value.
    std::optional<double> ReadFloat(std::string_view key, std::string_view name) const;
    std::optional<RegValue> ReadValue(std::string_view key, std::string_view name) const;

    // Defaults when the value is missing or of another kind.
    std::string ReadString(std::string_view key, std::string_view name, std::string_view dflt) const;
    int64_t ReadInteger(std::string_view key, std::string_view name, int64_t dflt) const;
    double ReadFloat(std::string_view key, std::string_view name, double dflt) const;
    bool ReadBool(std::string_view key, std::string_view name, bool dflt) const;

    bool KeyExists(std::string_view key) const;
    bool ValueExists(std::string_view key, std::string_view name) const;
    std::vector<std::string> SubKeyNames(std::string_view key) const;
    std::vector<std::string> ValueNames(std::string_view key) const;

    // Writes return false (and leave the file as it was) when the file
    // cannot be written; LastError() then says why.
    bool WriteString(std::string_view key, std::string_view name, std::string_view value);
    bool WriteInteger(std::string_view key, std::string_view name, int32_t value);
    bool WriteInt64(std::string_view key, std::string_view name, int64_t value);
    bool WriteBinary(std::string_view key, std::string_view name, const std::vector<uint8_t>& value);
    bool WriteFloat(std::string_view key, std::string_view name, double value);
    bool WriteBool(std::string_view key, std::string_view name, bool value);
    bool CreateKey(std::string_view key);
    bool DeleteValue(std::string_view key, std::string_view name);
    // Removes the key and every key below it.
    bool DeleteKey(std::string_view key);

    // Several changes under one lock and one rewrite of the file.
    bool Update(const std::function<void(RegHive&)>& change);

    std::string LastError() const;

    // Text form of a hive, as stored; exposed for tests of the parser.
    static std::string Serialize(const RegHive& hive);
    static RegHive Parse(std::string_view text);
    static std::string NormalizeKey(std::string_view key);

private:
    RegHive Snapshot() const;
    bool Modify(const std::function<void(RegHive&)>& change);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable RegHive cache_;
    mutable std::string cacheStamp_;
    mutable std::string lastError_;
};

}  // namespace platform
