// Serve of every target service: one request through the service's skeleton
// on the host's context; 13 says the request belongs to another service.
#pragma once

#include "corvane/Errors.h"

#include <stdsoap2.h>

#include <string>

namespace corvane::helpers {

template <typename Impl, typename Service>
int ServeOne(Service& service, struct soap* context) {
    int result = -1;
    try {
        Impl impl(context, service);
        result = impl.Dispatch();
        if (result != SOAP_OK && result != SOAP_NO_METHOD) service.SetLastError(context, false);
    } catch (...) {
        result = -1;
    }
    return result;
}

// Folder texts of staging folders: '\' taken as '/', one trailing '/'.
inline bool NormalizeFolder(const char* folder, std::string& out) {
    if (!folder || !*folder) return false;
    std::string text = folder;
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.back() != '/') text += '/';
    out = text;
    return true;
}

}  // namespace corvane::helpers
