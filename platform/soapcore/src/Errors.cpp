/*
 * Keeps the last error text behind a mutex and turns the error state of a gSOAP context into
 * readable text.
 */
#include "corvane/Errors.h"

#include <stdsoap2.h>

namespace corvane::errors {

const char* const UNKNOWN_ERROR = "Unknown error";
const char* const SOAP_STRUCT_NOT_INITIALIZED = "SOAP context is not initialized";
const char* const SOAP_NOT_VALID_RESPONSE = "Not a valid response: the reply carries no status";
const char* const SOAP_INVALID_FILE_PATH = "Invalid file path";
const char* const SOAP_SERVER_FAILED = "SOAP server failed";

// The pointer refers to a per-thread copy, so another thread's SetLastError cannot change it. The
// next call on the same thread overwrites it, even one on another ErrorStorage.
const char* ErrorStorage::GetLastError() const {
    thread_local std::string copy;
    std::lock_guard<std::mutex> lock(mutex_);
    copy = text_;
    return copy.c_str();
}

std::string ErrorStorage::LastErrorText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

void ErrorStorage::SetLastError(const char* text, bool) {
    // The new text is built before the lock and the old one freed after it, so the mutex covers
    // just the swap.
    std::string copy = text ? text : "";
    std::lock_guard<std::mutex> lock(mutex_);
    text_.swap(copy);
}

void ErrorStorage::SetLastError(const soap* context, bool flag) { SetLastError(ContextErrorText(context).c_str(), flag); }

std::string ContextErrorText(const soap* context) {
    if (!context) return SOAP_STRUCT_NOT_INITIALIZED;
    if (context->error == SOAP_OK) return "";
    auto* ctx = const_cast<soap*>(context);
    const char** code = soap_faultcode(ctx);
    // An error code alone has no fault text yet; soap_set_fault derives it before the strings are
    // read.
    if (code && !*code) soap_set_fault(ctx);
    const char** reason = soap_faultstring(ctx);
    const char** detail = soap_faultdetail(ctx);
    std::string text;
    if (reason && *reason) text += *reason;
    if (detail && *detail) {
        if (!text.empty()) text += ": ";
        text += *detail;
    }
    // For example, error 7 without any text gives "SOAP error 7".
    if (text.empty()) text = "SOAP error " + std::to_string(context->error);
    return text;
}

}  // namespace corvane::errors
