// Receiver listing files: binding the root and walking every folder and file.
#include "fieldexchange/ListingDocument.h"

#include <cstddef>
#include <cstdint>

namespace {

// Reads the typed fields of each folder and its files, then recurses into subfolders, stopping at
// depth 64 to bound the stack. The entry point starts it at depth 0 on input that parsed as XML.
void Walk(const yqv::TXMLFolderList& list, int depth) {
    for (int i = 0; i < list.Count() && depth < 64; ++i) {
        const yqv::TXMLFolder f = list.Item(i);
        (void)f.type();
        (void)f.name();
        (void)f.ReceiverInfo().Operator();
        const yqv::TXMLFiles files = f.Files();
        for (int k = 0; k < files.Count(); ++k) (void)files.Item(k).Size();
        Walk(f.Folder(), depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size) || !doc.document_element()) return 0;
    // ListingError is the accepted refusal; an exception of another type escapes and ends the run.
    try {
        Walk(yqv::GetListingDocument(doc).Folder(), 0);
    } catch (const yqv::ListingError&) {
    }
    return 0;
}
