// htdp: moves positions between the crustal-motion model's reference frames
// and epochs, answering questions on standard input (an answer file can be
// redirected into it) and writing the results to the file it is given.
#include <fstream>
#include <iostream>

#include "HtdpDialogue.h"

int main() {
    return htdp::runDialogue(std::cin, std::cout, [](const std::string& name) -> std::unique_ptr<std::ostream> {
        auto file = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
        if (!*file) return nullptr;
        return file;
    });
}
