// A reference-point document parsed folder by folder, without a store.
#include "adjustment/ReferencePointFiles.h"

#include "core/Exceptions.h"
#include "processing/ProcessObjects.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Adds up the sizes of each folder name, point name and coordinate system text handed to the
// callback, so the parsed strings are read. An ExceptionQVX from the parser is an accepted
// outcome; any other exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t names = 0;
    try {
        qvx::ParseReferencePointDocument(text, "fuzz.qvx", nullptr, [&](const std::string& folder, auto& points) {
            names += folder.size();
            for (auto& p : points) names += p->Name.size() + p->CoordSysText().size();
        });
    } catch (const qvx::ExceptionQVX&) {
    }
    (void)qvx::IsReferencePointDocument(text);
    // Using the sum here keeps those reads from being dropped as dead code.
    return names == static_cast<size_t>(-1);
}
