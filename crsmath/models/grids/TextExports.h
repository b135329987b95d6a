// Text conversions exported by the coordinate library for its callers: UTF-8
// to UTF-16 and back, each result a new heap text freed with unicodeFree.
// Malformed input gives null rather than a guess.
#pragma once

extern "C" {
char16_t* utf8ToUnicode(const char* text);
char* unicodeToUtf8(const char16_t* text);
void unicodeFree(void* text);
}
