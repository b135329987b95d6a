// Reads a TRANSFORM_LIST document (XML) and builds the chain of its selected
// TRANSFORM: one transformation object per model, projection or adapter
// element, each constructed from its PAR_ attributes (radians, metres,
// plain ratios, decimal years).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CSTransBase.h"

namespace SpacialReferencing {

// The attributes of one element, by exact name; absent ones read as 0 or "".
class ElementAttributes {
public:
    void add(std::string name, std::string value);
    // Like the C library's atof in the C locale: white space skipped, the
    // longest valid prefix, 0 when there is none.
    double number(std::string_view name) const;
    // Like atoi (saturating instead of overflowing).
    int integer(std::string_view name) const;
    const std::string& text(std::string_view name) const;
    bool has(std::string_view name) const;
    // The values of the attributes that name files (names ending in "_FILE"),
    // in document order, empty ones left out.
    std::vector<std::string> fileNames() const;

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

double parseNumber(std::string_view text);
int parseInteger(std::string_view text);

// Builds the object of one model or projection element.
using ElementBuilder = std::function<TransPtr(const ElementAttributes&)>;

// The element table of the reader. Model units register their own elements
// (names upper case, as written) when the library is loaded.
void registerTransformElement(std::string name, ElementBuilder builder);
bool isTransformElementKnown(std::string_view name);

// The geoid adapter comes from the height models; they tell the reader how
// to make an empty one and how to append a step to it (consuming the step).
struct GeoidAdapterHooks {
    std::function<TransPtr()> create;
    std::function<void(CSTransBase& adapter, TransPtr step, bool forward)> append;
};
void registerGeoidAdapter(GeoidAdapterHooks hooks);

// Registers a builder from a translation unit's static initialisation.
struct TransformElementRegistrar {
    TransformElementRegistrar(const char* name, ElementBuilder builder) { registerTransformElement(name, std::move(builder)); }
};

// Elements may nest this deep (a real document needs a handful); a deeper
// document is refused when the parser reaches the limit, so the refusal
// costs no more than reading that far. The CRS exchange's script parser
// holds the same limit (cogo checks that they agree), so no chain read here
// is written back as a script the exchange refuses.
inline constexpr std::size_t kMaxTransformListDepth = 256;

// The chain (a CSTransJointAdapter) of the selected TRANSFORM, or null when
// the text has none or is refused; a step whose grid or model file is missing
// or unreadable refuses the text, its file named in lastTransformListError. Never throws. Linear in the text's size.
TransPtr readTransformList(std::string_view utf8);
// Why the last readTransformList of this thread refused its text ("" when
// it did not).
const std::string& lastTransformListError();

}  // namespace SpacialReferencing
