// The guard around every client operation: an exception becomes a false
// result with its text (or UNKNOWN_ERROR) as the object's last error.
#pragma once

#include "corvane/Errors.h"

#include <exception>
#include <utility>

namespace corvane::helpers {

template <typename Body>
bool GuardedCall(errors::ErrorStorage& store, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        store.SetLastError(e.what(), false);
    } catch (...) {
        store.SetLastError(errors::UNKNOWN_ERROR, false);
    }
    return false;
}

}  // namespace corvane::helpers
