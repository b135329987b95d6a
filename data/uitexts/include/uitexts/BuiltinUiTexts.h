// The built-in English UI texts, generated at build time from uitexts.tsv.
// Rows are in rising id order; ids without a text are simply absent.
#pragma once

#include <span>
#include <string_view>

namespace uitexts {

struct BuiltinUiText {
    int id;
    std::string_view text;  // UTF-8, escapes such as \n still as two characters
};

std::span<const BuiltinUiText> BuiltinUiTexts();

}  // namespace uitexts
