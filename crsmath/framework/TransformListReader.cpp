#include "TransformListReader.h"

#include "xml/XmlEvents.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>
#include <cmath>
#include <map>
#include <mutex>

#include "CSTransJointAdapter.h"

namespace SpacialReferencing {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
               return up(x) == up(y);
           });
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return out;
}

struct Registry {
    std::mutex lock;
    std::map<std::string, ElementBuilder, std::less<>> builders;
    GeoidAdapterHooks geoid;
};

Registry& registry() {
    static Registry r;
    return r;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const std::string kEmpty;

}  // namespace

double parseNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars takes no sign of its own beyond '-', and no "+": parse the rest.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
    double value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // atof gives +-HUGE_VAL on overflow and 0 on underflow; mimic that.
        std::string_view digits(first, static_cast<std::size_t>(r.ptr - first));
        const auto e = digits.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

int parseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 1LL + INT_MAX) value = 1LL + INT_MAX;
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void ElementAttributes::add(std::string name, std::string value) {
    if (!has(name)) items_.emplace_back(std::move(name), std::move(value));
}

bool ElementAttributes::has(std::string_view name) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return i.first == name; });
}

const std::string& ElementAttributes::text(std::string_view name) const {
    for (const auto& i : items_)
        if (i.first == name) return i.second;
    return kEmpty;
}

std::vector<std::string> ElementAttributes::fileNames() const {
    std::vector<std::string> names;
    for (const auto& [key, value] : items_)
        if (key.size() >= 5 && equalsIgnoreCase(std::string_view(key).substr(key.size() - 5), "_FILE") && !value.empty())
            names.push_back(value);
    return names;
}

double ElementAttributes::number(std::string_view name) const { return parseNumber(text(name)); }
int ElementAttributes::integer(std::string_view name) const { return parseInteger(text(name)); }

void registerTransformElement(std::string name, ElementBuilder builder) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.builders[upper(name)] = std::move(builder);
}

bool isTransformElementKnown(std::string_view name) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return r.builders.find(upper(name)) != r.builders.end();
}

void registerGeoidAdapter(GeoidAdapterHooks hooks) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.geoid = std::move(hooks);
}

namespace {

enum Kind { kIgnored = 0, kList = 1, kModel = 2, kTransform = 3, kJoint = 4, kGeoid = 5 };

struct ReaderState {
    int line = 1;  // of the element being read
    bool stopped = false;
    std::vector<TransPtr> objects;
    std::vector<int> kinds;
    std::vector<bool> forwardFlags;
    double listEpoch = 0;
    TransPtr result;
    // Copies taken once, so that builders run without the registry lock.
    std::map<std::string, ElementBuilder, std::less<>> builders;
    GeoidAdapterHooks geoid;
    bool failed = false;
    std::string error;
};

thread_local std::string tLastError;

void push(ReaderState& s, TransPtr object, int kind) {
    s.objects.push_back(std::move(object));
    s.kinds.push_back(kind);
}

void startElement(ReaderState& s, pugi::xml_node element) {
    const char* name = element.name();
    try {
        if (s.kinds.size() >= kMaxTransformListDepth) {
            s.error = "TRANSFORM_LIST nested deeper than " + std::to_string(kMaxTransformListDepth) + " elements at line " +
                      std::to_string(s.line);
            s.failed = true;
            s.stopped = true;
            return;
        }
        ElementAttributes table;
        bool forward = true, selected = true;
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view key = a.name();
            if (equalsIgnoreCase(key, "FORWARD"))
                forward = equalsIgnoreCase(a.value(), "TRUE");
            else if (equalsIgnoreCase(key, "SELECTED"))
                selected = equalsIgnoreCase(a.value(), "TRUE");
            else
                table.add(a.name(), a.value());
        }
        s.forwardFlags.push_back(forward);
        const int top = s.kinds.empty() ? kIgnored : s.kinds.back();
        const std::string element = upper(name);
        if (element == "TRANSFORM_LIST") {
            // Objects under construction are destroyed; their entries stay so that
            // the stacks keep one entry per open element.
            for (auto& object : s.objects) object.reset();
            s.listEpoch = table.number("EPOCH");
            s.objects.push_back(nullptr);
            s.kinds.push_back(kList);
        } else if (element == "TRANSFORM") {
            if (selected && top == kList) {
                auto chain = std::make_unique<CSTransJointAdapter>();
                chain->setEpoch(s.listEpoch);
                push(s, std::move(chain), kTransform);
            } else {
                push(s, nullptr, kIgnored);
            }
        } else if (top == kIgnored) {
            push(s, nullptr, kIgnored);
        } else if (element == "JOINT_ADAPTER") {
            push(s, std::make_unique<CSTransJointAdapter>(), kJoint);
        } else if (element == "GEOID_ADAPTER") {
            if (s.geoid.create && s.geoid.append)
                push(s, s.geoid.create(), kGeoid);
            else
                push(s, nullptr, kIgnored);
        } else if (auto it = s.builders.find(element); it != s.builders.end()) {
            TransPtr model = it->second(table);
            const std::vector<std::string> files =
                model && !isValidTrans(model.get()) ? table.fileNames() : std::vector<std::string>{};
            if (!files.empty() && top != kIgnored) {
                // A chain without its grid would only ever answer NaN: refused, and the file named.
                std::string list;
                for (const auto& f : files) list += (list.empty() ? "\"" : ", \"") + f + "\"";
                s.error = element + ": file " + list + " missing or unreadable in the data folder \"" +
                          CSTransBase::GetDataPathUtf8() + "\"";
                s.failed = true;
                s.stopped = true;
                return;
            }
            push(s, std::move(model), kModel);
        } else {
            push(s, nullptr, kIgnored);
        }
    } catch (...) {
        s.failed = true;
        s.stopped = true;
    }
}

void endElement(ReaderState& s) {
    try {
        if (s.kinds.empty()) return;
        const int kind = s.kinds.back();
        s.kinds.pop_back();
        if (s.kinds.empty()) return;
        const int parent = s.kinds.back();
        if (s.objects.empty() || s.forwardFlags.empty()) return;
        TransPtr object = std::move(s.objects.back());
        s.objects.pop_back();
        const bool forward = s.forwardFlags.back();
        s.forwardFlags.pop_back();
        if (s.objects.empty()) return;
        if (parent == kTransform || parent == kJoint) {
            if (object && s.objects.back())
                static_cast<CSTransJointAdapter&>(*s.objects.back()).adopt(std::move(object), forward);
        } else if (parent == kGeoid) {
            if (object && s.objects.back()) s.geoid.append(*s.objects.back(), std::move(object), forward);
        } else if (parent == kList && kind == kTransform) {
            s.result = std::move(object);
            s.objects.clear();
            s.kinds.clear();
            s.forwardFlags.clear();
            s.stopped = true;
        }
        // Anything else (under an ignored element, a model under a model, a model
        // directly under the list) is destroyed here.
    } catch (...) {
        s.failed = true;
        s.stopped = true;
    }
}

}  // namespace

const std::string& lastTransformListError() { return tLastError; }

TransPtr readTransformList(std::string_view utf8) {
    tLastError.clear();
    try {
        ReaderState state;
        {
            auto& r = registry();
            std::lock_guard guard(r.lock);
            state.builders = r.builders;
            state.geoid = r.geoid;
        }
        // The document is parsed whole, then its elements are visited in order up
        // to the first complete selected TRANSFORM or the point of any syntax
        // error, whichever comes first. No DTD is read and no external entity fetched.
        xml::EventReader reader;
        xml::Limits limits;
        limits.maxDepth = std::numeric_limits<std::size_t>::max();
        limits.maxEvents = std::numeric_limits<std::size_t>::max();
        reader.Load(utf8, xml::Encoding::Utf8, limits);
        const std::string_view source = reader.Source();
        std::size_t lineAt = 0;
        for (const xml::Event& e : reader.Events()) {
            if (e.kind == xml::Event::Start) {
                state.line += static_cast<int>(std::count(source.begin() + static_cast<std::ptrdiff_t>(lineAt),
                                                          source.begin() + static_cast<std::ptrdiff_t>(e.start), '\n'));
                lineAt = e.start;
                startElement(state, e.node);
            } else if (e.kind == xml::Event::End) {
                endElement(state);
            }
            if (state.stopped) break;
        }
        if (state.failed) {
            tLastError = state.error;
            return nullptr;
        }
        return std::move(state.result);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace SpacialReferencing
