// Input: any bytes, read as UTF-8 and again as ISO-8859-1 with small limits.
// Every event's span lies inside the text, after the one before it; start
// and end tags pair by name; an error leaves no event past its offset.
#include "xml/XmlEvents.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

void Check(const xml::EventReader& r) {
    const std::string_view src = r.Source();
    size_t last = 0;
    std::vector<const char*> open;
    for (const xml::Event& e : r.Events()) {
        if (e.start > e.end || e.end > src.size() || e.start < last) __builtin_trap();
        if (!r.Ok() && e.end > r.ErrorOffset()) __builtin_trap();
        last = e.end;
        if (e.kind == xml::Event::Start) {
            if (src[e.start] != '<') __builtin_trap();
            open.push_back(e.Name());
        } else if (e.kind == xml::Event::End) {
            if (open.empty() || std::strcmp(open.back(), e.Name()) != 0) __builtin_trap();
            open.pop_back();
        } else if (open.empty()) {
            __builtin_trap();  // text outside the root
        }
    }
    if (r.Ok() && !open.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    xml::EventReader r;
    r.Load(text);
    Check(r);
    r.Load(text, xml::Encoding::Latin1, {8, 64});
    Check(r);
    return 0;
}
