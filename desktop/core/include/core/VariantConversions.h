// Conversions between texts and numbers for values read from the databases
// or typed by the user. They read numbers with the process decimal separator
// (the one the formatting routines switch), never with the operating
// system's locale, and accept Fortran's "D" exponent. Each has the shape of
// the system conversion it stands in for and answers only for the user's
// default locale (id 1024); any other locale id gives E_NOTIMPL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr uint32_t LOCALE_USER_DEFAULT = 1024;

// Days since 1899-12-30, the fraction the time of day.
using TDateTime = double;
// Currency: a 64-bit count of ten-thousandths.
using Currency = int64_t;

HRESULT VarI4FromStr(std::string_view text, uint32_t lcid, uint32_t flags, int32_t& out);
HRESULT VarR4FromStr(std::string_view text, uint32_t lcid, uint32_t flags, float& out);
HRESULT VarR8FromStr(std::string_view text, uint32_t lcid, uint32_t flags, double& out);
HRESULT VarDateFromStr(std::string_view text, uint32_t lcid, uint32_t flags, TDateTime& out);
HRESULT VarCyFromStr(std::string_view text, uint32_t lcid, uint32_t flags, Currency& out);
// true is stored as -1
HRESULT VarBoolFromStr(std::string_view text, uint32_t lcid, uint32_t flags, int16_t& out);
HRESULT VarBstrFromCy(Currency value, uint32_t lcid, uint32_t flags, std::string& out);

// Date and time parts to the day count, and back; false for an invalid date.
bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms, TDateTime& out);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& ms);

}  // namespace qvx
