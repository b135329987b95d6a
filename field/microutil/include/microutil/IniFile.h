// A small settings document of sections and key/value texts, read from and
// written to a UTF-8 INI file, with typed getters and setters. Names, keys
// and values are kept exactly, blanks around "=" included; numbers are
// written with '.' as decimal separator.
#pragma once

#include <cstddef>
#include <map>
#include <string>

class CINIFile {
public:
    // A position in an enumeration of sections or keys; 0 is the end.
    using POSITION = std::size_t;

    CINIFile() = default;
    virtual ~CINIFile() = default;

    // Adds the file's sections and keys (loading two files merges them);
    // false only when the file cannot be opened.
    bool LoadIni(const std::u16string& fileName);
    // The same from the file's bytes.
    void ParseIni(std::string_view bytes);
    // Replaces the file; false when it cannot be written.
    bool SaveIni(const std::u16string& fileName) const;
    // The text SaveIni writes.
    std::string SerializeIni() const;

    bool GetBoolValue(const std::u16string& section, const std::u16string& key, bool def) const;
    unsigned GetHexValue(const std::u16string& section, const std::u16string& key, unsigned def) const;
    char16_t GetCharValue(const std::u16string& section, const std::u16string& key, char16_t def) const;
    double GetRealValue(const std::u16string& section, const std::u16string& key, double def) const;
    unsigned GetUintValue(const std::u16string& section, const std::u16string& key, unsigned def) const;
    int GetIntValue(const std::u16string& section, const std::u16string& key, int def) const;
    std::u16string GetStringValue(const std::u16string& section, const std::u16string& key, const std::u16string& def) const;

    void SetBoolValue(const std::u16string& section, const std::u16string& key, bool value);
    void SetHexValue(const std::u16string& section, const std::u16string& key, unsigned value);
    void SetCharValue(const std::u16string& section, const std::u16string& key, char16_t value);
    void SetRealValue(const std::u16string& section, const std::u16string& key, double value);
    void SetUintValue(const std::u16string& section, const std::u16string& key, unsigned value);
    void SetIntValue(const std::u16string& section, const std::u16string& key, int value);
    void SetStringValue(const std::u16string& section, const std::u16string& key, const std::u16string& value);

    // 8-bit (UTF-8) section and key names. A present value is converted
    // without a validity check: a value that is not a number reads as 0.
    int GetIntValue(const char* section, const char* key, int def) const;
    unsigned long GetLongValue(const char* section, const char* key, unsigned long def) const;
    double GetRealValue(const char* section, const char* key, double def) const;
    std::u16string GetValue(const char* section, const char* key, const std::u16string& def) const;
    void SetValue(const char* section, const char* key, const std::u16string& value);
    void SetIntValue(const char* section, const char* key, int value);
    void SetLongValue(const char* section, const char* key, unsigned long value);
    void SetRealValue(const char* section, const char* key, double value);

    // Removes the key; the section stays, even when empty.
    void RemoveValue(const std::u16string& section, const std::u16string& key);
    void RemoveValue(const char* section, const char* key);

    bool GetNumberOfSections(int& count) const;
    bool SetFilePosOnStart(POSITION& pos) const;
    bool LookThroughFile(std::u16string& name, POSITION& pos) const;
    bool SetSectionPosOnStart(const std::u16string& section, POSITION& pos) const;
    bool LookThroughSection(const std::u16string& section, std::u16string& key, std::u16string& value, POSITION& pos) const;
    bool GetSectionSize(const std::u16string& section, int& count) const;

protected:
    bool GetValue(const std::u16string& section, const std::u16string& key, std::u16string& value) const;
    bool SetValue(const std::u16string& section, const std::u16string& key, const std::u16string& value);

private:
    using Section = std::map<std::u16string, std::u16string>;
    std::map<std::u16string, Section> sections_;
};

// The settings file of that name in the data folder's Settings folder. The
// name is a plain file name: one with a folder part is refused.
bool LoadSettingsFile(const std::u16string& name, CINIFile& ini);
// Creates the Settings folder when missing, then saves there.
bool SaveSettingsFile(const std::u16string& name, CINIFile& ini);
