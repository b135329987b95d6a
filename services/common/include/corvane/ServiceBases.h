// The state every client and target service object of a contract shares: the
// endpoint URL of a client, the URI of a target service, the last error; made
// and freed inside the library that instantiates them.
#pragma once

#include "corvane/Errors.h"
#include "corvane/LibraryHelpers.h"
#include "corvane/Service.h"

#include <string>

namespace corvane::helpers {

template <typename Interface>
class ClientServiceBase : public library_helpers::ParentDeleter<Interface>, public errors::ErrorStorage {
public:
    explicit ClientServiceBase(const char* url) : url_(url ? url : "") {}

    // Null or empty is refused and keeps the URL.
    bool SetURL(const char* url) override {
        if (!url || !*url) return false;
        url_ = url;
        return true;
    }

protected:
    const std::string& Url() const { return url_; }
    bool Fail(const char* text) {
        SetLastError(text, false);
        return false;
    }

private:
    std::string url_;
};

template <typename Interface>
class TargetServiceBase : public library_helpers::ParentDeleter<Interface>, public errors::ErrorStorage {
public:
    TargetServiceBase(common::protocol::ProtType protocol, int port) : uri_(protocol, port) {}

    const common::ServiceURI& GetURI() const override { return uri_; }
    bool SetHostAddrs(const char* addresses) override {
        uri_.SetHostAddrs(addresses);
        return true;
    }

private:
    common::ServiceURI uri_;
};

}  // namespace corvane::helpers
