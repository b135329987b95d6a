// Arbitrary bytes as a receiver file whose data quality is computed as
// mzqc computes it (read through gnss/files, no project): figures, or a result that says why
// the file could not be read, never a crash. The text tables of the result
// are made as well (every figure formatted, NaN and infinities included).
#include "gnss/quality/DataQualityText.h"
#include "gnss/quality/QualityOfFiles.h"

#include "FuzzProject.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzproject::TempPath("quality", ".rnx");
    fuzzproject::WriteInput(path, data, size);
    try {
        const auto results = gnss::quality::QualityOfFiles({path});
        for (const auto& r : results) {
            (void)gnss::quality::QualitySummaryLine(r);
            (void)gnss::quality::QualityTextLines(r);
        }
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
