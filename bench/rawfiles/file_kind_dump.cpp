// What the import (rawfiles/FileKinds) and precise point positioning
// (mzbaseline --ppp) tell each file to be by its content, one line a file:
// for comparing a tree before and after a change that must not change them.
// usage: file_kind_dump FILE...
#include "PppProducts.h"
#include "rawfiles/FileKinds.h"

#include <cstdio>
#include <string>

namespace {

// The product mzbaseline --ppp takes the file for, in its order of asking.
std::string PppAnswer(const std::string& path) {
    std::string text, error;
    if (!mzb::ReadInputFile(path, text, error)) return "unread: " + error;
    using gnss::files::TextKind;
    switch (gnss::files::KindOfText(text).Kind) {
        case TextKind::Blq:
            return "blq";
        case TextKind::Erp:
            return "erp";
        case TextKind::BiasSinex:
            return "bias-sinex";
        case TextKind::Dcb:
            return "dcb";
        case TextKind::RinexObservation:
            return "observation";
        case TextKind::RinexNavigation:
            return "navigation";
        case TextKind::Sp3:
            return "sp3";
        case TextKind::RinexClock:
            return "clock";
        case TextKind::Antex:
            return "antex";
        default:
            break;
    }
    return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const qvx::GnssFileRecognition r = qvx::RecogniseGnssFile(argv[i]);
        std::printf("%s\timport: %d %d %.4f %d [%s] %s\tppp: %s\n", argv[i], static_cast<int>(r.Kind),
                    static_cast<int>(r.Packing), r.RinexVersion, r.ArchiveFiles, r.Why.c_str(), qvx::DescribeGnssFile(r).c_str(),
                    PppAnswer(argv[i]).c_str());
    }
    return 0;
}
