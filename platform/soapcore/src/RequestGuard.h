// The markup scan of a request's envelope (see RequestGuard.cpp).
#pragma once

#include "corvane/Settings.h"

#include <cstddef>
#include <string>

namespace corvane::settings::detail {

class MarkupScan {
public:
    enum class Result { More, EnvelopeEnd, TooManyAttributes, TooManyNamespaces };
    // Scans the next decoded bytes; at EnvelopeEnd `used` is the count of
    // bytes up to and with the envelope's end tag.
    Result Feed(const char* data, std::size_t size, const Limits& limits, std::size_t& used);

private:
    enum class State { Text, Open, Bang, Skip, StartName, InTag, AttrName, AttrValue, EndName, EnvelopeClose, EndTail };
    State state_ = State::Text;
    std::string name_;
    std::string tail_;
    const char* terminator_ = nullptr;
    char quote_ = 0;
    int attributes_ = 0;
    int namespaces_ = 0;
};

}  // namespace corvane::settings::detail
