#include "HostText.h"
#include "utils/Text.h"

#include <iconv.h>

#include <cstdlib>
#include <vector>

namespace exchangewrap {

std::string HostCharset() {
    const char* setting = std::getenv("MZ_EXCHANGEWRAP_CHARSET");
    return setting && *setting ? setting : "CP1252";
}

std::string ToUtf8(std::string_view text) {
    if (text::ValidUtf8(text)) return std::string(text);
    iconv_t cd = iconv_open("UTF-8", HostCharset().c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP1252");
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::vector<char> buffer(text.size() * 4 + 4);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = buffer.data();
    std::size_t outLeft = buffer.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1)) break;
        // A byte the code page does not define becomes U+FFFD.
        if (outLeft < 3) break;
        *o++ = '\xEF', *o++ = '\xBF', *o++ = '\xBD';
        outLeft -= 3;
        ++in, --inLeft;
    }
    out.assign(buffer.data(), o);
    iconv_close(cd);
    return out;
}

}  // namespace exchangewrap
