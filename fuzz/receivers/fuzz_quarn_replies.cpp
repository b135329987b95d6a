// Receiver replies and event messages: lengths and conversions are checked
// before use, a file listing either parses or raises the program's errors,
// and an event found lies inside the data.
#include "receivers/EventMessages.h"
#include "receivers/QuarnCommands.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvx;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        QuarnParseReply(text);
    } catch (const ExceptionQuarn&) {
    } catch (const EConvertError&) {
    }
    try {
        QuarnParseFileList(text, "id", "mnt");
    } catch (const EConvertError&) {
    }
    size_t offset = 0, length = 0;
    RFreeEventQRL e;
    if (FindEventMessage({data, size}, offset, length, e) == EventSearch::Found && offset + length > size) std::abort();
    return 0;
}
