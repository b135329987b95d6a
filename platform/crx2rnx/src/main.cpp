// crx2rnx: restores a RINEX observation file from its compact (Hatanaka) form.
//   crx2rnx FILE      writes FILE with .??o for .??d, .rnx for .crx, beside it
//   crx2rnx -         reads standard input, writes standard output
// Exit code 0 on success, 1 when the file cannot be read or restored (nothing
// is left behind then), 2 on a usage error.
#include "gnss/files/CompactRinex.h"
#include "utils/DurableReplace.h"
#include "utils/OutputCheck.h"
#include "utils/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fail(const std::string& file, const std::string& what) {
    std::cerr << "crx2rnx: " << text::Printable(file) << ": " << what << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: crx2rnx FILE.??d | FILE.crx | -\n";
        return 2;
    }
    std::string in = argv[1];
    if (in == "-") {
        try {
            gnss::files::RestoreCompactRinex(std::cin, std::cout);
            std::cout.flush();
            return std::cout ? 0 : Fail("standard output", "write error");
        } catch (const gnss::files::CompactRinexError& e) {
            return Fail("standard input", e.what());
        }
    }
    std::string out = gnss::files::RestoredRinexName(in);
    if (out.empty()) {
        std::cerr << "crx2rnx: " << text::Printable(in) << ": the name does not end in .??d or .crx\n";
        return 2;
    }
    if (const std::string why = outputcheck::NotRegularFile(in); !why.empty()) return Fail(in, why);
    // The restored file's name may already be the compact file itself (a link
    // or a second name of it): replacing it would lose the input.
    if (const std::string why = outputcheck::Refusal({out}, {in}); !why.empty()) {
        std::cerr << "crx2rnx: " << text::Printable(why) << '\n';
        return 1;
    }
    for (const std::string& note : outputcheck::LinkNotes({out})) std::cerr << "crx2rnx: " << text::Printable(note) << '\n';
    std::ifstream src(in, std::ios::binary);
    if (!src) return Fail(in, std::strerror(errno));

    // Written under a temporary name and renamed when complete, so a failure
    // never leaves a partial RINEX file under the real name.
    try {
        durable::Replacement tmp(out, true, 0666);
        {
            std::ofstream dst(tmp.Path(), std::ios::binary | std::ios::trunc);
            gnss::files::RestoreCompactRinex(src, dst);
            dst.flush();
            if (!dst) throw gnss::files::CompactRinexError(0, "write error on " + out);
        }
        std::error_code ec;
        if (!tmp.Commit(ec)) throw gnss::files::CompactRinexError(0, ec.message());
    } catch (const std::system_error& e) {
        // The replacement's own text names the file and the reason.
        std::cerr << "crx2rnx: " << text::Printable(e.what()) << '\n';
        return 1;
    } catch (const gnss::files::CompactRinexError& e) {
        return Fail(in, e.what());
    }
    return 0;
}
