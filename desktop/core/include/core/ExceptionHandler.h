// The application's exception handler: while a TXNVExceptionHandler exists,
// exceptions that escape a command the user started end here. The program's
// own exceptions (ExceptionQVX and descendants) are shown in the program's
// error dialog with their wide text; all others, a plain ExceptionWide
// included, in the platform's standard display.
#pragma once

#include <exception>

namespace qvx {

class TXNVExceptionHandler {
public:
    TXNVExceptionHandler();   // installs itself as the application's handler
    ~TXNVExceptionHandler();  // removes itself
    TXNVExceptionHandler(const TXNVExceptionHandler&) = delete;
    TXNVExceptionHandler& operator=(const TXNVExceptionHandler&) = delete;

    void Handle(std::exception_ptr e) const;
};

// Hands an exception caught at a command's edge to the installed handler
// (or, with none installed, to the standard display).
void HandleApplicationException(std::exception_ptr e);

}  // namespace qvx
