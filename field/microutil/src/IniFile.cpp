#include "microutil/IniFile.h"
#include "utils/Text.h"

#include "microutil/AppPaths.h"
#include "microutil/FileFuncs.h"
#include "microutil/Utf8.h"

#include "Scan.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace detail = microutil::detail;

void CINIFile::ParseIni(std::string_view bytes) {
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        const bool hasLineFeed = nl != std::string_view::npos;
        if (!hasLineFeed) nl = bytes.size();
        std::string_view line = bytes.substr(pos, nl - pos);
        pos = nl + 1;
        // A carriage return before the line feed belongs to the line end.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines of 0 or 1 bytes (counting the line feed) carry nothing.
        if (line.size() + (hasLineFeed ? 1 : 0) <= 1) continue;
        if (line[0] == '[') {
            // The rest of the line without its closing bracket; a later header
            // of the same name starts that section afresh.
            std::string_view name = line.substr(1);
            if (!name.empty()) name.remove_suffix(1);
            current = &(sections_[text::Utf8ToUtf16(name)] = Section{});
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || !current) continue;
        (*current)[text::Utf8ToUtf16(line.substr(0, eq))] = text::Utf8ToUtf16(line.substr(eq + 1));
    }
}

bool CINIFile::LoadIni(const std::u16string& fileName) {
    std::ifstream in(std::filesystem::path(text::Utf16ToUtf8(fileName)), std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParseIni(bytes);
    return true;
}

std::string CINIFile::SerializeIni() const {
    std::string out;
    for (const auto& [name, keys] : sections_) {
        out += '[';
        out += text::Utf16ToUtf8(name);
        out += "]\n";
        for (const auto& [key, value] : keys) {
            out += text::Utf16ToUtf8(key);
            out += '=';
            out += text::Utf16ToUtf8(value);
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

bool CINIFile::SaveIni(const std::u16string& fileName) const {
    const std::string text = SerializeIni();
    std::FILE* f = std::fopen(text::Utf16ToUtf8(fileName).c_str(), "we");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool CINIFile::GetValue(const std::u16string& section, const std::u16string& key, std::u16string& value) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return false;
    auto k = s->second.find(key);
    if (k == s->second.end()) return false;
    value = k->second;
    return true;
}

bool CINIFile::SetValue(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
    sections_[section][key] = value;
    return true;
}

namespace {

// The value as ASCII for the number readers (digits, signs and points are ASCII).
bool ValueText(const CINIFile* ini, bool found, const std::u16string& value, std::string& text) {
    if (!found || value.empty()) return false;
    text = text::Utf16ToUtf8(value);
    return true;
}

std::u16string Ascii(const std::string& s) { return text::Utf8ToUtf16(s); }

}  // namespace

bool CINIFile::GetBoolValue(const std::u16string& section, const std::u16string& key, bool def) const {
    std::u16string v;
    if (!GetValue(section, key, v) || v.empty()) return def;
    return v[0] == u'1' ? true : v[0] == u'0' ? false : def;
}

unsigned CINIFile::GetHexValue(const std::u16string& section, const std::u16string& key, unsigned def) const {
    std::u16string v;
    std::string t;
    if (!ValueText(this, GetValue(section, key, v), v, t)) return def;
    auto n = detail::ScanHex(t);
    return n ? static_cast<unsigned>(*n) : def;
}

char16_t CINIFile::GetCharValue(const std::u16string& section, const std::u16string& key, char16_t def) const {
    std::u16string v;
    if (!GetValue(section, key, v) || v.empty()) return def;
    return v[0];
}

double CINIFile::GetRealValue(const std::u16string& section, const std::u16string& key, double def) const {
    std::u16string v;
    std::string t;
    if (!ValueText(this, GetValue(section, key, v), v, t)) return def;
    auto n = detail::ScanDouble(t);
    return n ? *n : def;
}

unsigned CINIFile::GetUintValue(const std::u16string& section, const std::u16string& key, unsigned def) const {
    std::u16string v;
    std::string t;
    if (!ValueText(this, GetValue(section, key, v), v, t)) return def;
    auto n = detail::ScanUnsigned(t);
    return n ? static_cast<unsigned>(*n) : def;
}

int CINIFile::GetIntValue(const std::u16string& section, const std::u16string& key, int def) const {
    std::u16string v;
    std::string t;
    if (!ValueText(this, GetValue(section, key, v), v, t)) return def;
    auto n = detail::ScanSigned(t);
    return n ? static_cast<int>(*n) : def;
}

std::u16string CINIFile::GetStringValue(const std::u16string& section, const std::u16string& key,
                                        const std::u16string& def) const {
    std::u16string v;
    return GetValue(section, key, v) ? v : def;
}

void CINIFile::SetBoolValue(const std::u16string& section, const std::u16string& key, bool value) {
    SetValue(section, key, value ? u"1" : u"0");
}
void CINIFile::SetHexValue(const std::u16string& section, const std::u16string& key, unsigned value) {
    SetValue(section, key, u"0x" + Ascii(detail::FormatHexUpper(value)));
}
void CINIFile::SetCharValue(const std::u16string& section, const std::u16string& key, char16_t value) {
    SetValue(section, key, std::u16string(1, value));
}
void CINIFile::SetRealValue(const std::u16string& section, const std::u16string& key, double value) {
    SetValue(section, key, Ascii(detail::FormatFixed(value, 12)));
}
void CINIFile::SetUintValue(const std::u16string& section, const std::u16string& key, unsigned value) {
    SetValue(section, key, Ascii(detail::FormatUnsigned(value)));
}
void CINIFile::SetIntValue(const std::u16string& section, const std::u16string& key, int value) {
    SetValue(section, key, Ascii(detail::FormatInt(value)));
}
void CINIFile::SetStringValue(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
    SetValue(section, key, value);
}

int CINIFile::GetIntValue(const char* section, const char* key, int def) const {
    std::u16string v;
    if (!GetValue(text::Utf8ToUtf16(section), text::Utf8ToUtf16(key), v)) return def;
    auto n = detail::ScanSigned(text::Utf16ToUtf8(v));
    return n ? static_cast<int>(*n) : 0;
}

unsigned long CINIFile::GetLongValue(const char* section, const char* key, unsigned long def) const {
    std::u16string v;
    if (!GetValue(text::Utf8ToUtf16(section), text::Utf8ToUtf16(key), v)) return def;
    auto n = detail::ScanSigned(text::Utf16ToUtf8(v));
    return n ? static_cast<unsigned long>(*n) : 0;
}

double CINIFile::GetRealValue(const char* section, const char* key, double def) const {
    std::u16string v;
    if (!GetValue(text::Utf8ToUtf16(section), text::Utf8ToUtf16(key), v)) return def;
    auto n = detail::ScanDouble(text::Utf16ToUtf8(v));
    return n ? *n : 0.0;
}

std::u16string CINIFile::GetValue(const char* section, const char* key, const std::u16string& def) const {
    std::u16string v;
    return GetValue(text::Utf8ToUtf16(section), text::Utf8ToUtf16(key), v) ? v : def;
}

void CINIFile::SetValue(const char* section, const char* key, const std::u16string& value) {
    SetValue(text::Utf8ToUtf16(section), text::Utf8ToUtf16(key), value);
}
void CINIFile::SetIntValue(const char* section, const char* key, int value) {
    SetValue(text::Utf8ToUtf16(section), text::Utf8ToUtf16(key), Ascii(detail::FormatInt(value)));
}
void CINIFile::SetLongValue(const char* section, const char* key, unsigned long value) {
    SetValue(text::Utf8ToUtf16(section), text::Utf8ToUtf16(key), Ascii(detail::FormatUnsigned(value)));
}
void CINIFile::SetRealValue(const char* section, const char* key, double value) {
    SetValue(text::Utf8ToUtf16(section), text::Utf8ToUtf16(key), Ascii(detail::FormatFixed(value, 12)));
}

void CINIFile::RemoveValue(const std::u16string& section, const std::u16string& key) {
    auto s = sections_.find(section);
    if (s != sections_.end()) s->second.erase(key);
}

void CINIFile::RemoveValue(const char* section, const char* key) {
    RemoveValue(text::Utf8ToUtf16(section), text::Utf8ToUtf16(key));
}

bool CINIFile::GetNumberOfSections(int& count) const {
    count = static_cast<int>(sections_.size());
    return true;
}

bool CINIFile::SetFilePosOnStart(POSITION& pos) const {
    pos = sections_.empty() ? 0 : 1;
    return true;
}

bool CINIFile::LookThroughFile(std::u16string& name, POSITION& pos) const {
    if (pos == 0 || pos > sections_.size()) {
        pos = 0;
        return false;
    }
    auto it = std::next(sections_.begin(), static_cast<std::ptrdiff_t>(pos - 1));
    name = it->first;
    pos = pos < sections_.size() ? pos + 1 : 0;
    return true;
}

bool CINIFile::SetSectionPosOnStart(const std::u16string& section, POSITION& pos) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return false;
    pos = s->second.empty() ? 0 : 1;
    return true;
}

bool CINIFile::LookThroughSection(const std::u16string& section, std::u16string& key, std::u16string& value,
                                  POSITION& pos) const {
    auto s = sections_.find(section);
    if (pos == 0 || s == sections_.end() || pos > s->second.size()) return false;
    auto it = std::next(s->second.begin(), static_cast<std::ptrdiff_t>(pos - 1));
    key = it->first;
    value = it->second;
    pos = pos < s->second.size() ? pos + 1 : 0;
    return true;
}

bool CINIFile::GetSectionSize(const std::u16string& section, int& count) const {
    auto s = sections_.find(section);
    count = s == sections_.end() ? 0 : static_cast<int>(s->second.size());
    return true;
}

namespace {

// The settings folder's file of that name; empty for a name that would lead
// out of the folder.
std::u16string SettingsFile(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"/\\") != std::u16string::npos ||
        name.find(u'\0') != std::u16string::npos)
        return {};
    return AppStrPaths::GetSettingsFilePath() + u"/" + name;
}

}  // namespace

bool LoadSettingsFile(const std::u16string& name, CINIFile& ini) {
    const std::u16string file = SettingsFile(name);
    return !file.empty() && ini.LoadIni(file);
}

bool SaveSettingsFile(const std::u16string& name, CINIFile& ini) {
    const std::u16string file = SettingsFile(name);
    if (file.empty()) return false;
    const std::u16string folder = AppStrPaths::GetSettingsFilePath();
    if (!FileFuncs::IsDirExist(folder) && !FileFuncs::CreateDir(folder)) return false;
    return ini.SaveIni(file);
}
