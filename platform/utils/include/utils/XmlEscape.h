// The one XML escaper, for UTF-8 and UTF-16 text alike: the five predefined
// entities, and the control characters XML 1.0 does not allow (all below
// U+0020 but TAB, LF and CR) written as blanks, since no reference can carry
// them either. In attribute values TAB, LF and CR become character
// references as well: a parser would otherwise fold them into blanks.
//
// Minimal escaping writes what a DOM writes for a document it holds (the
// form in which stored DOM documents keep their bytes): in text only &, <
// and >, in attribute values only &, < and ", and every control character
// (TAB, LF and CR in attribute values among them) as a two-digit character
// reference ("&#09;").
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace xml {

enum class Context { Text, Attribute };
enum class Escaping { Full, Minimal };

template <class Char>
std::basic_string<Char> EscapeMinimal(std::basic_string_view<Char> text, Context context) {
    const bool attribute = context == Context::Attribute;
    std::basic_string<Char> out;
    out.reserve(text.size());
    const auto put = [&out](const char* ascii) {
        while (*ascii) out += Char(*ascii++);
    };
    for (const Char c : text) {
        const auto u = static_cast<std::make_unsigned_t<Char>>(c);
        if (c == Char('&'))
            put("&amp;");
        else if (c == Char('<'))
            put("&lt;");
        else if (c == Char('>') && !attribute)
            put("&gt;");
        else if (c == Char('"') && attribute)
            put("&quot;");
        else if (u < 0x20 && (attribute || (c != Char('\t') && c != Char('\n') && c != Char('\r')))) {
            const char reference[] = {'&', '#', static_cast<char>('0' + u / 10), static_cast<char>('0' + u % 10), ';', 0};
            put(reference);
        } else {
            out += c;
        }
    }
    return out;
}

template <class Char>
std::basic_string<Char> Escape(std::basic_string_view<Char> text, Context context = Context::Text,
                               Escaping escaping = Escaping::Full) {
    if (escaping == Escaping::Minimal) return EscapeMinimal(text, context);
    using View = std::basic_string_view<Char>;
    static constexpr Char kAmpText[] = {'&', 'a', 'm', 'p', ';'}, kLtText[] = {'&', 'l', 't', ';'},
                          kGtText[] = {'&', 'g', 't', ';'}, kQuotText[] = {'&', 'q', 'u', 'o', 't', ';'},
                          kAposText[] = {'&', 'a', 'p', 'o', 's', ';'}, kTabText[] = {'&', '#', '9', ';'},
                          kLfText[] = {'&', '#', '1', '0', ';'}, kCrText[] = {'&', '#', '1', '3', ';'};
    static constexpr View kAmp{kAmpText, 5}, kLt{kLtText, 4}, kGt{kGtText, 4}, kQuot{kQuotText, 6}, kApos{kAposText, 6},
        kTab{kTabText, 4}, kLf{kLfText, 5}, kCr{kCrText, 5};
    const bool attribute = context == Context::Attribute;
    std::basic_string<Char> out;
    out.reserve(text.size());
    for (const Char c : text) {
        switch (c) {
            case Char('&'):
                out += kAmp;
                break;
            case Char('<'):
                out += kLt;
                break;
            case Char('>'):
                out += kGt;
                break;
            case Char('"'):
                out += kQuot;
                break;
            case Char('\''):
                out += kApos;
                break;
            case Char('\t'):
                out += attribute ? kTab : View(&c, 1);
                break;
            case Char('\n'):
                out += attribute ? kLf : View(&c, 1);
                break;
            case Char('\r'):
                out += attribute ? kCr : View(&c, 1);
                break;
            default:
                // Through the unsigned type: UTF-8 bytes above 0x7F stay as they are.
                out += static_cast<std::make_unsigned_t<Char>>(c) < 0x20 ? Char(' ') : c;
        }
    }
    return out;
}

// The text with each control character XML 1.0 does not allow (below
// U+0020 but TAB, LF and CR) as a blank, for the parts no entity can
// escape: CDATA sections and comments.
inline std::string WithoutControls(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    return out;
}

inline std::string Escape(std::string_view text, Context context = Context::Text, Escaping escaping = Escaping::Full) {
    return Escape<char>(text, context, escaping);
}
inline std::u16string Escape(std::u16string_view text, Context context = Context::Text, Escaping escaping = Escaping::Full) {
    return Escape<char16_t>(text, context, escaping);
}

}  // namespace xml
