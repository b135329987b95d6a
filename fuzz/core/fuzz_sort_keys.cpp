// The saved sort keys come from the settings row as free text.
#include "core/SortTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvx::TSortTypes s;
    s.SetText(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = s.Text();
    qvx::TSortTypes again;
    again.SetText(text);
    if (again.Text() != text) __builtin_trap();
    s.SetSort("Epochs", {{"GPSTime", true}});
    (void)s.GetSort("Epochs");
    return 0;
}
