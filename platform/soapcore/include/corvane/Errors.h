// Last-error store of every service object: one text an object, replaced by
// each failure and never cleared by a success; safe to read while worker
// threads write it.
#pragma once

#include <mutex>
#include <string>

struct soap;

namespace corvane::errors {

extern const char* const UNKNOWN_ERROR;
extern const char* const SOAP_STRUCT_NOT_INITIALIZED;
extern const char* const SOAP_NOT_VALID_RESPONSE;
extern const char* const SOAP_INVALID_FILE_PATH;
extern const char* const SOAP_SERVER_FAILED;

class IErrorStorage {
public:
    // The text stays valid for the calling thread until its next
    // GetLastError on any object (a per-thread copy, never the live store).
    virtual const char* GetLastError() const = 0;
    // Deleting through this face frees the object in the library that made it.
    virtual ~IErrorStorage() = default;
};

class ErrorStorage : public virtual IErrorStorage {
public:
    ErrorStorage() = default;
    ~ErrorStorage() override = default;

    const char* GetLastError() const override;
    // A copy of the current text, for callers that keep it.
    std::string LastErrorText() const;

    void SetLastError(const char* text, bool flag);
    // Stores the text of the context's current error: fault string and detail,
    // or the runtime's text for its error code.
    void SetLastError(const soap* context, bool flag);

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The runtime's text for a context's current error ("" when it holds none).
std::string ContextErrorText(const soap* context);

}  // namespace corvane::errors
