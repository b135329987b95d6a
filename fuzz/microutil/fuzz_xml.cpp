// Map documents reach the field software from the desktop program and from
// other tools; the streaming reader must cut any bytes into pieces without
// harm, and never deliver an empty text.
#include "microutil/XmlReader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

class CheckingReader : public CXMLReader {
public:
    void OnTag(int kind, const std::u16string& tag) override {
        if (kind < TAG_OPEN || kind > TAG_INSTRUCTION) std::abort();
        total += tag.size();
    }
    void OnText(const std::u16string& text) override {
        if (text.empty()) std::abort();
        total += text.size();
    }
    void Feed(std::string_view bytes) { ReadBuffer(bytes); }
    std::size_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckingReader reader;
    reader.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every piece comes from the input: no more characters than bytes.
    if (reader.total > size) std::abort();
    return 0;
}
