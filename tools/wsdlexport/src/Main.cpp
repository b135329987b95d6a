// wsdlexport ADDRESS OUTFILE: the listing of one receiver's projects and files.
#include "wsdlexport/WsdlExport.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

// Waits for Enter only on a terminal; a hidden run with no console ends at once.
void WaitForEnter() {
    if (!isatty(STDIN_FILENO)) return;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::puts("Morvex Zava downloader from Device to XML(KML)");
        std::puts("");
        std::puts("wsdlexport.exe -addr -OutFileName");
        std::puts("  -addr           http device addres");
        std::puts("  -OutFileName    Full file name for save XML(KML)");
        std::puts("");
        std::puts("Press ENTER to continue...");
        std::fflush(stdout);
        WaitForEnter();
        return 0;
    }
    try {
        wsdlexport::ExportReceiverListing(argv[1], argv[2]);
    } catch (const wsdlexport::EAddressError& e) {
        std::printf("EAddressError: %s\n", e.what());
    } catch (const wsdlexport::ESaveError& e) {
        std::printf("ESaveError: %s\n", e.what());
    } catch (const std::exception& e) {
        std::printf("Exception: %s\n", e.what());
    }
    return 0;
}
