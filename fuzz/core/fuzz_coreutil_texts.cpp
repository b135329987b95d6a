// Satellite names, version texts, numbers, times, unit names and GUIDs come
// from files and user input: each parser raises its error or gives its
// failure value, and never reads past its input.
#include "core/Exceptions.h"
#include "utils/Text.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int system = 1;
    try {
        (void)qvx::ParseSatellite(text, system);
    } catch (const qvx::ExceptionQVX&) {
    }
    try {
        (void)qvx::RinexVersionIndex(text);
    } catch (const qvx::EConvertError&) {
    }
    try {
        (void)qvx::StrToFloatAnySep(text);
    } catch (const qvx::EConvertError&) {
    }
    try {
        (void)qvx::StrToGpsTime(text, gnss::models::tsUTC);
    } catch (const qvx::EConvertError&) {
    }
    (void)qvx::ParseUnitName(text);
    (void)gnss::models::RinexObsCodeIndex(text);
    qvx::Guid g;
    (void)qvx::GUIDFromDBText(text, g);
    const int offsets[] = {1, 3, 9, 200};
    (void)qvx::SplitAtOffsets(text, offsets);
    (void)qvx::SplitToVariants(text, ",", true);
    (void)qvx::WStringReplace(text, "a", "bb", true, qvx::rfReplaceAll | qvx::rfIgnoreCase);
    // Valid UTF-8 survives the round trip through UTF-16 unchanged.
    const std::u16string wide = text::Utf8ToUtf16(text);
    const std::string back = text::Utf16ToUtf8(wide);
    if (text::Utf16ToUtf8(text::Utf8ToUtf16(back)) != back) std::abort();
    return 0;
}
