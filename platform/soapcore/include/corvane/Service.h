// Service objects of the runtime: descriptors, endpoint URIs and the
// interfaces that client, target and request objects share across libraries.
#pragma once

#include <string>

struct soap;

namespace corvane::common {

namespace protocol {
// 0 soap.udp, 2 http, any other value https.
enum ProtType : int { SOAP_UDP = 0, HTTP = 2, HTTPS = 3 };
}  // namespace protocol

struct ServiceDescriptor {
    ServiceDescriptor(const char* name, const char* types, const char* scopes) : name(name), types(types), scopes(scopes) {}
    const char* name;
    const char* types;
    const char* scopes;
};

struct ServiceURI {
    ServiceURI(protocol::ProtType type, int port);
    // Stores the host (an IPv4 text of at most 15 characters); null or a longer
    // text clears it. Returns whether the text was taken.
    bool SetHostAddrs(const char* addresses);
    // "http://host:port/" (soap.udp and https alike); an empty host gives the
    // wildcard form without a host.
    std::string ToString() const;

    int protocol;
    char host[16];
    int port;
};

class IServiceDescriptor {
public:
    virtual ~IServiceDescriptor() = default;
    virtual const ServiceDescriptor& GetDescriptor() const = 0;
};

class IClientService : public IServiceDescriptor {
public:
    virtual bool SetURL(const char* url) = 0;
};

class ITargetService : public IServiceDescriptor {
public:
    virtual const ServiceURI& GetURI() const = 0;
    virtual bool SetHostAddrs(const char* addresses) = 0;
    // Serves the request of a context whose body is about to be read; 13
    // (SOAP_NO_METHOD) when the request is not one of this service's.
    virtual int Serve(soap* context) = 0;
};

class IRequestContext {
public:
    virtual ~IRequestContext() = default;
    virtual void Cancel(const char* reason) = 0;
    virtual bool IsCanceled() const = 0;
};

enum ErrorLevel : int { SERVER_FAILURE = 0, REQUEST_FAILURE = 1 };

struct ErrorContext {
    const char* text;
    ErrorLevel level;
    int code;
};

struct ExitContext {
    int result;  // non-zero: the server ended with a failure
    int code;
};

}  // namespace corvane::common

namespace corvane::callback {

// Progress of an attachment transfer: OnProgress(done, total) in bytes, as
// 32-bit values saturated at 0xFFFFFFFF; total 0 when the size is not known.
// The published form of the SOAP libraries' interfaces, kept at that edge;
// long jobs elsewhere in the tree take a progress::Report (utils/Progress.h).
class ICallbackProgress {
public:
    ICallbackProgress() = default;
    virtual ~ICallbackProgress() = default;
    virtual void OnStart(unsigned int total) {}
    virtual void OnProgress(const unsigned int& done, const unsigned int& total) = 0;
    virtual void OnFinish(unsigned int done) {}
};

}  // namespace corvane::callback
