// Bounded text helpers shared by the whole engine: copying, joining and
// splitting into buffers of a given size (in code units, the terminator
// included), UTF-8/UTF-16 conversion, version-text comparison, braced uuid
// texts and random hexadecimal texts. They answer DBRes and never throw.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"

#include <utils/WindowsGuid.h>

#include <cstddef>
#include <memory>
#include <string>

namespace q7kdatabase {

// Code pages the conversions accept: UTF-8, and the ANSI page read as UTF-8.
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;

MAPVAULT_API DBRes DBStrCpy(char* buffer, size_t size, const char* source);
MAPVAULT_API DBRes DBStrCpy(char16_t* buffer, size_t size, const char16_t* source);
MAPVAULT_API DBRes DBStrCpy(char16_t* buffer, size_t size, const char* source, unsigned codePage);
MAPVAULT_API DBRes DBStrCpy(std::unique_ptr<char16_t[]>& out, const char* source, unsigned codePage);
MAPVAULT_API DBRes DBStrCpy(std::unique_ptr<char[]>& out, const char16_t* source, unsigned codePage);
MAPVAULT_API DBRes DBStrCpy(std::u16string& out, const char* source, unsigned codePage);
MAPVAULT_API DBRes DBStrCpy(std::string& out, const char16_t* source, unsigned codePage);

MAPVAULT_API DBRes ConvertWStringToString(const std::u16string& source, std::string& out);
MAPVAULT_API DBRes ConvertStringToWString(const std::string& source, std::u16string& out);

// Joins count texts with the separator between them (none when it is 0).
MAPVAULT_API DBRes StrCat(char* buffer, size_t size, const char* const* parts, size_t count, char separator);
MAPVAULT_API DBRes StrCat(char16_t* buffer, size_t size, const char16_t* const* parts, size_t count, char16_t separator);

// Splits text at the separator into fieldCount fields of fieldWidth units
// each, fields[i * fieldWidth].
MAPVAULT_API DBRes StrParse(const char16_t* text, char16_t separator, char16_t* fields, size_t fieldCount, size_t fieldWidth);

// 0 equal, 7 a older (smaller), 8 a newer, 13 no end within maxLength.
MAPVAULT_API DBRes CompareVersions(const char* a, const char* b, size_t maxLength);
MAPVAULT_API DBRes CompareVersions(const char16_t* a, const char16_t* b, size_t maxLength);

MAPVAULT_API DBRes CopyUUIDString(char* buffer, size_t size, const char* source, bool braces);
MAPVAULT_API DBRes DBUuidToString(const GUID& id, char* buffer, size_t size);
MAPVAULT_API DBRes DBUuidToString(const GUID& id, char16_t* buffer, size_t size);
MAPVAULT_API DBRes DBUuidFromString(GUID& id, const char* text);
MAPVAULT_API DBRes DBUuidFromString(GUID& id, const char16_t* text);

// length random characters of "0123456789ABCDEF" from the system's random source.
MAPVAULT_API DBRes GetRandomString(int length, std::string& out);
MAPVAULT_API DBRes GetRandomString(int length, std::u16string& out);

// "?n" and "=?n", the numbered SQL parameters.
MAPVAULT_API DBRes FormatParamNumber(char* buffer, size_t size, int number);
MAPVAULT_API DBRes FormatEqualParamNumber(char* buffer, size_t size, int number);

}  // namespace q7kdatabase
