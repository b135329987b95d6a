// KML and exchange documents come from other programs and field devices:
// any bytes must parse or be refused with kml::Error, and every element's
// source span must be the element's own markup.
#include "kml/Coordinates.h"
#include "kml/Document.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const kml::Document doc(std::string_view(reinterpret_cast<const char*>(data), size));
        std::function<void(const kml::Element&)> walk = [&](const kml::Element& e) {
            const std::string_view source = e.Source();
            const std::string_view tag = e.StartTagSource();
            if (source.empty() || source.front() != '<' || source.back() != '>') std::abort();
            if (tag.substr(0, e.Name().size()) != e.Name()) std::abort();
            (void)e.Text();
            if (e.Is("coordinates")) {
                try {
                    (void)kml::ParseCoordinates(e.Text());
                } catch (const kml::Error&) {
                }
                kml::Tuple t;
                (void)kml::ParseTriple(e.Text(), t);
            }
            uint32_t colour = 0;
            if (e.Is("color")) (void)kml::ParseColor(e.Text(), colour);
            e.ForChildren(walk);
        };
        walk(doc.Root());
    } catch (const kml::Error&) {
    }
    return 0;
}
