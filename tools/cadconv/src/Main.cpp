// cadconv filename out_filename [OutVer] [OutType] [OutImageHeightPix] [OutImageWidthPix]
#include "CadConv.h"

#include <cstdio>
#include <unistd.h>

namespace {

void Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Waits for Enter only on a terminal: a hidden run ends at once.
void WaitForEnter() {
    if (isatty(STDIN_FILENO)) std::getchar();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        Print("tusage: cadconv filename out_filename  [OutVer] [OutType] [OutImageHeightPix] [OutImageWidthPix]\n");
        Print("\nOutVer can be any of ACAD12, ACAD13, ACAD14, ACAD2000, ACAD2004, ACAD2007, ACAD2010, ACAD2013\n");
        Print("\nOutType can be any of DWG, DXF, DXB\n");
        Print("\nPress ENTER to continue...\n");
        WaitForEnter();
        return 1;
    }
    try {
        const cadconv::Options options = cadconv::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        return cadconv::Convert(options, Print) ? 0 : 2;
    } catch (...) {
        Print("\nUnknown Error.\n");
        return 2;
    }
}
