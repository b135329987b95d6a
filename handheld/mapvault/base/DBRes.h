// The result of every operation of the maps engine: 0 success, otherwise
// one of the codes below (the numbers are stored and exchanged: keep them).
#pragma once

#include <cstdint>

namespace q7kdatabase {

using DBRes = int32_t;

namespace dbres {
constexpr DBRes Ok = 0;
constexpr DBRes Failure = 1;  // SQLite result kept as the last database error
constexpr DBRes AlreadyOpen = 2;
constexpr DBRes NotOpen = 3;
constexpr DBRes BadPath = 4;
constexpr DBRes CannotOpenFile = 5;
constexpr DBRes CannotCreateFolder = 6;
constexpr DBRes OlderVersion = 7;
constexpr DBRes NewerVersion = 8;  // or a version that no upgrade step starts from
constexpr DBRes AlreadyExists = 10;
constexpr DBRes FileMissing = 11;
constexpr DBRes InvalidValue = 12;
constexpr DBRes InvalidArgument = 13;
constexpr DBRes TooSmall = 14;       // buffer too small or text cut
constexpr DBRes BadQueryParam = 18;  // or no software version
constexpr DBRes NotFound = 19;       // or end of list
constexpr DBRes NameNotUnique = 22;
constexpr DBRes NotSupported = 24;
constexpr DBRes NotApplicable = 25;
constexpr DBRes ForeignKeysOn = 26;
constexpr DBRes ForeignKeysOff = 27;
constexpr DBRes WrongParamType = 30;
constexpr DBRes HandleBusy = 32;
constexpr DBRes RowReferred = 36;
constexpr DBRes NotAllowed = 39;
constexpr DBRes SetMember = 41;  // object is a set member
constexpr DBRes PredefinedCoordSys = 40;
constexpr DBRes CirclesOnly = 42;
constexpr DBRes Malformed = 44;
}  // namespace dbres

}  // namespace q7kdatabase
