// The listing tool's run for one receiver: three project-link calls over SOAP
// and the listing document, or the plain-text error form, in the output file.
#pragma once

#include <stdexcept>
#include <string>

namespace wsdlexport {

// An address that is not an http or https URL; raised before any call and
// before anything is written.
class EAddressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The output file cannot be written.
class ESaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Connect and receive time-out of every call; a receiver that stays silent
// ends the run with the transport's error text. WSDLEXPORT_TIMEOUT_SECONDS
// overrides it (tests).
int TimeoutSeconds();

// Writes text as the error form: each line ended by CR LF.
void SaveTextToFile(const std::string& text, const std::string& file);

// The whole run; throws EAddressError or, when even the error form cannot be
// saved, ESaveError.
void ExportReceiverListing(const std::string& address, const std::string& outputFile);

}  // namespace wsdlexport
