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

// The same around a creation: an exception becomes a null result.
template <typename Make>
auto GuardedCreate(errors::ErrorStorage& store, Make&& make) -> decltype(make()) {
    try {
        return std::forward<Make>(make)();
    } catch (const std::exception& e) {
        store.SetLastError(e.what(), false);
    } catch (...) {
        store.SetLastError(errors::UNKNOWN_ERROR, false);
    }
    return nullptr;
}

}  // namespace corvane::helpers
