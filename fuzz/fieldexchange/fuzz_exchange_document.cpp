// Exchange documents: bound and walked through the typed classes, and every
// coordinate system's text given to the datum setter as a definition.
#include "fieldexchange/ExchangeDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Recurses through the folders of a parsed document and calls the typed accessors to make them
// convert whatever the XML holds. The entry point runs this walk first, then passes the same raw
// bytes as a datum text to a coordinate system in a second, empty document.
void Walk(const yqvdoc::TXMLFolderList& list, int depth) {
    // Levels 0 to 63 are visited; deeper nesting is cut off so that recursion cannot exhaust the
    // stack.
    for (int i = 0; i < list.Count() && depth < 64; ++i) {
        const yqvdoc::TXMLFolder f = list.Items(i);
        (void)f.type();
        for (int k = 0; k < f.Placemark().Count(); ++k) {
            const yqvdoc::TXMLPlacemark p = f.Placemark().Items(k);
            (void)p.Params().Coordinates().Coordinate().Count();
            (void)p.Params().Coordinates().CoordinateTable();
            (void)p.Point().coordinates();
        }
        Walk(f.Folder(), depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pugi::xml_document doc;
    // Only input that parses as XML with a root element gets as far as the datum setter.
    if (!doc.load_buffer(data, size) || !doc.document_element()) return 0;
    const yqvdoc::TXMLIYQVDocument root = yqvdoc::GetYQVDocument(doc);
    Walk(root.Folder(), 0);
    pugi::xml_document target;
    const yqvdoc::TXMLCoordSys cs = yqvdoc::GetYQVDocument(target).CoordinateSystems().CoordSys().Add();
    try {
        cs.Setdatum(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const yqvdoc::TExchangeError&) {
    }
    return 0;
}
