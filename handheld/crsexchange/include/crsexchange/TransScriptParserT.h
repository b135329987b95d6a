// Reads a transform script into its element tree with expat, keeping under a
// TRANSFORM_LIST root its TRANSFORM and LOCALIZATION_PROJECT children and
// under an MSHIFT root its SESSION children, each with everything inside;
// all else (other elements, text, comments) is dropped. The text is handed
// to expat as UTF-8, whatever encoding its own declaration names; the wide
// build converts from UTF-16 and refuses a text holding a lone surrogate.
#pragma once

#include "crsexchange/ScriptElementT.h"

#include <expat.h>

#include "utils/ValueConversion.h"

#include <cstddef>
#include <limits>
#include <string>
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

    // Parses the whole null-terminated text; true when expat accepted it. On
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
        if (length > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
        XML_Parser parser = XML_ParserCreate("UTF-8");
        if (!parser) return false;
        Context context{this, parser};
        XML_SetUserData(parser, &context);
        XML_SetElementHandler(parser, &StartElementHandler, &EndElementHandler);
        const XML_Status status = XML_Parse(parser, bytes, static_cast<int>(length), 1);
        XML_ParserFree(parser);
        return status != XML_STATUS_ERROR;
    }

    // A copy of the root as far as it was built; the empty tree when none.
    Element GetScriptTree() const { return elementStack.empty() ? Element() : elementStack.front(); }

    void SetSizeLimit(size_t bytes) { sizeLimit_ = bytes; }
    size_t GetSizeLimit() const { return sizeLimit_; }

private:
    struct Context {
        BasicTransScriptParser* self;
        XML_Parser parser;
    };

    static String FromExpat(const XML_Char* s) {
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

    static void XMLCALL StartElementHandler(void* data, const XML_Char* name, const XML_Char** atts) {
        auto& context = *static_cast<Context*>(data);
        BasicTransScriptParser& self = *context.self;
        if (self.nameStack.size() >= kDefaultDepthLimit) {
            XML_StopParser(context.parser, XML_FALSE);
            return;
        }
        String own = FromExpat(name);
        if (self.Retained(self.nameStack.size() + 1, own)) {
            Element e;
            e.name = own;
            for (size_t i = 0; atts[i] && atts[i + 1]; i += 2)
                e.attributes.insert_or_assign(FromExpat(atts[i]), FromExpat(atts[i + 1]));
            self.elementStack.push_back(std::move(e));
        }
        self.nameStack.push_back(std::move(own));
    }

    static void XMLCALL EndElementHandler(void* data, const XML_Char* name) {
        BasicTransScriptParser& self = *static_cast<Context*>(data)->self;
        if (self.nameStack.empty()) return;
        const String own = FromExpat(name);
        if (self.nameStack.back() != own) return;
        if (self.Retained(self.nameStack.size(), own) && self.elementStack.size() > 1) {
            Element done = std::move(self.elementStack.back());
            self.elementStack.pop_back();
            self.elementStack.back().children.push_back(std::move(done));
        }
        self.nameStack.pop_back();
    }

    std::vector<String> nameStack;       // every open element, the root first
    std::vector<Element> elementStack;   // the open elements that are kept, the root first
    size_t sizeLimit_ = kDefaultSizeLimit;
};

}  // namespace CoordinateSystemCommunication

#undef CSC_TEXT
