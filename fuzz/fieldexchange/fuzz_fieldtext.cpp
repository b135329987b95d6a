// The text files of a returned field-device folder: byte-order marks, UTF-16
// with broken surrogates, line breaks of any kind; every line is split at
// tabs as the readers do.
#include "fieldexchange/FieldImport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t fields = 0;
    for (const std::string& line : qvx::DecodeFieldText(bytes))
        for (size_t at = line.find('\t'); at != std::string::npos; at = line.find('\t', at + 1)) ++fields;
    return fields > size ? 1 : 0;
}
