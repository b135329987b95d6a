// Reads a transform script into its element tree (pugixml), keeping under a
// TRANSFORM_LIST root its TRANSFORM and LOCALIZATION_PROJECT children and
// under an MSHIFT root its SESSION children, each with everything inside;
// all else (other elements, text, comments) is dropped. The text is read
// as UTF-8, whatever encoding its own declaration names; the wide
// build converts from UTF-16 and refuses a text holding a lone surrogate.
#pragma once

#include "crsexchange/ScriptElementT.h"

#include "xml/XmlEvents.h"

#include "utils/ValueConversion.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#define CSC_TEXT(s) ::CoordinateSystemCommunication::detail::Pick<Char>(s, u##s)

namespace CoordinateSystemCommunication {
template <class Char, class Info>
class CRSEXCHANGE_API BasicTransScriptParser {
public:
    using Element = BasicScriptElement<Char, Info>;
    using String = typename Element::String;

    // Texts longer than this many bytes are refused unread.
    static constexpr size_t kDefaultSizeLimit = size_t{16} << 20;
    // Deeper nesting is refused, so that printing, copying and freeing a tree
    // stay within any thread's stack; the printer holds the same limit.
    static constexpr size_t kDefaultDepthLimit = Element::kDepthLimit;

    // Parses the whole null-terminated text; true when it is well-formed. On
    // failure the tree holds what was complete before the point of error.
    bool ParseScript(const Char* text) {
        nameStack.clear();
        elementStack.clear();
        if (!text) return false;
        size_t length = 0;
        while (text[length]) {
            if (++length > sizeLimit_ / sizeof(Char)) return false;
        }
        std::string converted;
        const char* bytes;
        if constexpr (std::is_same_v<Char, char>) {
            bytes = text;
        } else {
            if (!Util::Utf16ToUtf8Strict(std::u16string_view(text, length), converted)) return false;
            bytes = converted.data();
            length = converted.size();
        }
        xml::EventReader reader;
        xml::Limits limits;
        limits.maxDepth = kDefaultDepthLimit;
        limits.maxEvents = std::numeric_limits<size_t>::max();
        const bool wellFormed = reader.Load(std::string_view(bytes, length), xml::Encoding::Utf8, limits);
        for (const xml::Event& e : reader.Events()) {
            if (e.kind == xml::Event::Start)
                StartElement(e.node);
            else if (e.kind == xml::Event::End)
                EndElement(e.Name());
        }
        return wellFormed;
    }

    // A copy of the root as far as it was built; the empty tree when none.
    Element GetScriptTree() const { return elementStack.empty() ? Element() : elementStack.front(); }

    void SetSizeLimit(size_t bytes) { sizeLimit_ = bytes; }
    size_t GetSizeLimit() const { return sizeLimit_; }

private:
    static String FromUtf8(const char* s) {
        if constexpr (std::is_same_v<Char, char>)
            return String(s);
        else
            return Util::Utf8ToUtf16(s);
    }

    // Whether the open element at depth (1 for the root) under the current
    // name stack is kept.
    bool Retained(size_t depth, const String& own) const {
        const String& root = depth == 1 ? own : nameStack[0];
        if (depth == 1) return root == CSC_TEXT("TRANSFORM_LIST") || root == CSC_TEXT("MSHIFT");
        const String& second = depth == 2 ? own : nameStack[1];
        if (root == CSC_TEXT("TRANSFORM_LIST"))
            return second == CSC_TEXT("TRANSFORM") || second == CSC_TEXT("LOCALIZATION_PROJECT");
        if (root == CSC_TEXT("MSHIFT")) return second == CSC_TEXT("SESSION");
        return false;
    }

    void StartElement(pugi::xml_node element) {
        String own = FromUtf8(element.name());
        if (Retained(nameStack.size() + 1, own)) {
            Element e;
            e.name = own;
            for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
                e.attributes.insert_or_assign(FromUtf8(a.name()), FromUtf8(a.value()));
            elementStack.push_back(std::move(e));
        }
        nameStack.push_back(std::move(own));
    }

    void EndElement(const char* name) {
        if (nameStack.empty()) return;
        const String own = FromUtf8(name);
        if (nameStack.back() != own) return;
        if (Retained(nameStack.size(), own) && elementStack.size() > 1) {
            Element done = std::move(elementStack.back());
            elementStack.pop_back();
            elementStack.back().children.push_back(std::move(done));
        }
        nameStack.pop_back();
    }

    std::vector<String> nameStack;      // every open element, the root first
    std::vector<Element> elementStack;  // the open elements that are kept, the root first
    size_t sizeLimit_ = kDefaultSizeLimit;
};

}  // namespace CoordinateSystemCommunication

#undef CSC_TEXT
