// The Jet functions and operators that SQLite lacks or computes otherwise,
// registered on a connection under the jet_ names the translator writes:
// LIKE patterns with *, ?, # and [...] compared without case, Mod and \ on
// operands rounded half to even, IIf's companions, text functions counting
// characters (not bytes), and the aggregates StDev, StDevP, Var, VarP,
// First and Last.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace dao {

void RegisterJetFunctions(sqlite3* db);

// Jet's LIKE: * any run, ? one character, # one digit, [a-z] and [!a-z]
// sets; letters compare without case.
bool JetLike(std::string_view text, std::string_view pattern);

// Letters folded to upper case for the scripts the program's users write
// (Latin, Latin-1, Greek, Cyrillic).
std::string UpperText(std::string_view text);
std::string LowerText(std::string_view text);

}  // namespace dao
