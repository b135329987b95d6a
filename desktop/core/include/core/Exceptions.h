// The desktop program's exceptions. Each carries the program's (wide) message,
// held as UTF-8, beside the plain message that what() returns; the two differ
// only for messages made with CreateFmt, whose escapes (\n, \t, \r) become
// control characters in the wide message and stay as written in the plain one.
// The application's exception handler shows ExceptionQVX and its descendants
// in the program's error dialog and every other exception in the standard one.
#pragma once

#include "core/Format.h"

#include <exception>
#include <string>
#include <string_view>

namespace qvx {

class ExceptionWide : public std::exception {
public:
    explicit ExceptionWide(std::string message) : wide_(message), narrow_(std::move(message)) {}
    ExceptionWide(std::string wide, std::string narrow) : wide_(std::move(wide)), narrow_(std::move(narrow)) {}

    const char* what() const noexcept override { return narrow_.c_str(); }
    const std::string& WideMessage() const noexcept { return wide_; }

    // The message of e: the wide message for the program's own exceptions,
    // the plain one for any other. With no exception, result stays as it is.
    static void GetMessage(const std::exception* e, std::string& result);
    static std::string GetMessage(const std::exception& e);

    // The wide message in a modal error dialog with the single button OK.
    void ShowMessage() const;

protected:
    template <class E, class... A>
    static E MakeFmt(std::string_view format, const A&... args) {
        std::string wide = WideFormatEsc(format, args...);
        std::string narrow = FormatText(format, args...);
        return E(std::move(wide), std::move(narrow));
    }

private:
    std::string wide_;
    std::string narrow_;
};

// Declares an exception class of the family: the message constructors and a
// CreateFmt that returns the class itself.
#define QVX_DECLARE_EXCEPTION(Name, Base)                                  \
    class Name : public Base {                                             \
    public:                                                                \
        using Base::Base;                                                  \
        template <class... A>                                              \
        static Name CreateFmt(std::string_view format, const A&... args) { \
            return ::qvx::ExceptionWide::MakeFmt<Name>(format, args...);   \
        }                                                                  \
    }

QVX_DECLARE_EXCEPTION(ExceptionQVX, ExceptionWide);
QVX_DECLARE_EXCEPTION(ExceptionQVXFieldNotFound, ExceptionQVX);
QVX_DECLARE_EXCEPTION(ExceptionCoordSys, ExceptionQVX);
QVX_DECLARE_EXCEPTION(ExceptionQVXNoPreciseEphem, ExceptionQVX);
QVX_DECLARE_EXCEPTION(EBadIP, ExceptionQVX);

class ExcCancelledByUser : public ExceptionQVX {
public:
    ExcCancelledByUser() : ExceptionQVX("Cancelled by user") {}
    using ExceptionQVX::ExceptionQVX;
};

// The plain exception of the platform, for failures that lie outside
// the program's family ("Can't create temp directory").
class EPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Does nothing: trace points of the program stay in the code.
template <class... A>
inline void DebugTrace(std::string_view, const A&...) {}

}  // namespace qvx
