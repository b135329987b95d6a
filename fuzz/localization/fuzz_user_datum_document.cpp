// A user-datum document read into its record, without a session.
#include "localization/LocalizationDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qvx::TLocDocument doc;
    std::string error;
    size_t total = 0;
    if (qvx::ParseUserDatumDocument(text, doc, error))
        for (const auto& p : doc.Points) total += p.Name.size() + p.NEU[2].size() + p.RefSigma[0].size();
    return total == static_cast<size_t>(-1);
}
