#include "ProjectionElements.h"

#include <array>
#include <charconv>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "CSTransAlbersEqualArea.h"
#include "CSTransCassiniSoldner.h"
#include "CSTransHotineObliqueMercator.h"
#include "CSTransHungarianEovProjection.h"
#include "CSTransKrovakModified.h"
#include "CSTransKrovakObliqueConicConformal.h"
#include "CSTransLambertAzimuthalEqualArea.h"
#include "CSTransLambertConicConformal.h"
#include "CSTransLambertConicConformal2spBelgium.h"
#include "CSTransMercator.h"
#include "CSTransObliqueStereographic.h"
#include "CSTransStdSpc27.h"
#include "CSTransStdSpc83.h"
#include "CSTransStereographicNetherlands.h"
#include "CSTransTransverseMercator.h"
#include "TransformListReader.h"
#include "crsmath/ProjectionMethods.h"

namespace SpacialReferencing {

namespace {

using Numbers = std::vector<double>;
using Texts = std::vector<std::string>;
using Maker = CSTransBase* (*)(const Numbers&, const Texts&);

// Constructs T from the first NT texts and the first NN numbers, in that order.
template <class T, std::size_t... TI, std::size_t... NI>
CSTransBase* construct(const Numbers& v, const Texts& t, std::index_sequence<TI...>, std::index_sequence<NI...>) {
    return makeTrans<T>(t[TI]..., v[NI]...);
}
template <class T, std::size_t NT, std::size_t NN>
CSTransBase* make(const Numbers& v, const Texts& t) {
    return construct<T>(v, t, std::make_index_sequence<NT>{}, std::make_index_sequence<NN>{});
}

// Each method's maker, in the order of the list.
#define CRSMATH_ELEMENT_MAKER(element, cls, texts, numbers, ellipsoid, epsg, legacy) \
    &make<cls, crsmath::CountWords(texts), crsmath::CountWords(numbers)>,
constexpr Maker kMakers[] = {CRSMATH_PROJECTION_METHODS(CRSMATH_ELEMENT_MAKER)};
#undef CRSMATH_ELEMENT_MAKER

struct Element {
    std::string_view name;
    std::vector<std::string_view> texts;    // text parameters, first in the constructor
    std::vector<std::string_view> numbers;  // numeric parameters in constructor order
    Maker maker;
    bool usesEllipsoid = true;  // false where fixed constants stand in for it
};

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    crsmath::Words list(text);
    for (std::string_view w; list.Next(w);) out.push_back(w);
    return out;
}

const std::vector<Element>& elements() {
    static const std::vector<Element> table = [] {
        std::vector<Element> t;
        std::size_t i = 0;
        for (const crsmath::ProjectionMethod& m : crsmath::kProjectionMethods)
            t.push_back({m.element, words(m.texts), words(m.numbers), kMakers[i++], m.usesEllipsoid});
        return t;
    }();
    return table;
}

bool isLatitude(std::string_view name) { return name.find("LATITUDE") != std::string_view::npos; }

// A latitude a text rounded past (or short of) a pole lies on it: a pole
// written with fifteen digits is 3.2e-14 rad beyond it.
double snapToPole(double lat) {
    constexpr double kHalfPi = std::numbers::pi / 2;
    return std::fabs(std::fabs(lat) - kHalfPi) <= 1e-12 ? std::copysign(kHalfPi, lat) : lat;
}

// Every number finite and, where the class uses it, an ellipsoid with a > 0
// and 0 <= f < 1.
bool plausible(const Element& element, const Numbers& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const double v = numbers[i];
        if (!std::isfinite(v)) return false;
        const std::string_view name = element.numbers[i];
        if (!element.usesEllipsoid) continue;
        if (name == "PAR_SEMI_MAJOR_AXIS" && !(v > 0)) return false;
        if (name == "PAR_FLATTENING" && !(v >= 0 && v < 1)) return false;
    }
    return true;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

const Element* findElement(std::string_view name) {
    for (const auto& element : elements())
        if (equalNoCase(element.name, name)) return &element;
    return nullptr;
}

}  // namespace

bool isProjectionElement(std::string_view elementName) { return findElement(elementName) != nullptr; }

std::vector<std::string_view> projectionParameterNames(std::string_view elementName) {
    const Element* element = findElement(elementName);
    if (!element) return {};
    std::vector<std::string_view> names = element->texts;
    names.insert(names.end(), element->numbers.begin(), element->numbers.end());
    return names;
}

TransPtr makeProjectionElement(std::string_view elementName, const ElementAttributeLookup& attributes) {
    const Element* element = findElement(elementName);
    if (!element) return nullptr;
    try {
        Texts texts;
        for (auto name : element->texts) texts.push_back(attributes(name).value_or(std::string()));
        Numbers numbers;
        for (auto name : element->numbers) {
            const auto text = attributes(name);
            const double value = text ? parseNumber(*text) : 0.0;
            numbers.push_back(isLatitude(name) ? snapToPole(value) : value);
        }
        TransPtr object(element->maker(numbers, texts));
        if (auto* ext = dynamic_cast<CSTransBaseExt*>(object.get()); ext && !plausible(*element, numbers)) ext->markInvalid();
        return object;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {
// The reader of TRANSFORM_LIST documents learns the projection elements when
// the library is loaded.
const bool kRegistered = [] {
    for (const auto& element : elements()) {
        const std::string name(element.name);
        registerTransformElement(name, [name](const ElementAttributes& attributes) -> TransPtr {
            return makeProjectionElement(name, [&attributes](std::string_view n) -> std::optional<std::string> {
                if (!attributes.has(n)) return std::nullopt;
                return attributes.text(n);
            });
        });
    }
    return true;
}();
}  // namespace

}  // namespace SpacialReferencing
