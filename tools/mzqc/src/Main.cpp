// mzqc FILE...: the data quality of receiver files (RINEX 2, 3 and 4,
// compact and compressed, u-blox logs, RTCM 3 streams), one line a file after a line of column heads, for
// scripts over a folder. Navigation files among the names (and a RINEX 2
// observation file's own beside it) give the orbits for the expected
// observations and the elevations.
#include "gnss/quality/DataQualityText.h"
#include "gnss/quality/QualityOfFiles.h"
#include "utils/Text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: mzqc [--mask DEGREES] [--full] FILE...\n"
                 "  one line a file: epochs, interval, observations present and expected above the mask,\n"
                 "  MP1/MP2/MP5 RMS (m), cycle slips, observations per slip, clock jumps, data gaps;\n"
                 "  --full writes every table of the data quality report instead\n");
}

// A line for the terminal: a file's bytes (its name, its header texts, a
// damaged line quoted in an error) never run as the terminal's commands.
void Line(FILE* to, const std::string& text) { std::fprintf(to, "%s\n", text::Printable(text).c_str()); }

}  // namespace

int main(int argc, char** argv) {
    gnss::quality::QualitySettings settings;
    settings.KeepSamples = false;
    bool full = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mask" && i + 1 < argc) {
            char* end = nullptr;
            settings.ElevationMask = std::strtod(argv[++i], &end);
            if (!end || *end || !std::isfinite(settings.ElevationMask) || settings.ElevationMask < -90 ||
                settings.ElevationMask > 90) {
                Line(stderr, std::string("mzqc: the mask '") + argv[i] + "' is no angle in degrees");
                return 2;
            }
        } else if (a == "--full") {
            full = true;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            Line(stderr, "mzqc: unknown option " + a);
            Usage();
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        Usage();
        return 2;
    }
    std::vector<gnss::quality::QualityResult> results;
    try {
        results = gnss::quality::QualityOfFiles(files, settings);
    } catch (const std::exception& e) {
        Line(stderr, std::string("mzqc: ") + e.what());
        return 1;
    }
    if (results.empty()) {
        std::fprintf(stderr, "mzqc: no observation file among the names (navigation files only give the orbits)\n");
        return 1;
    }
    int failed = 0;
    if (!full) Line(stdout, gnss::quality::QualitySummaryHeader());
    for (const auto& r : results) {
        if (!r.Error.empty()) ++failed;
        if (full)
            for (const auto& l : gnss::quality::QualityTextLines(r)) Line(stdout, l);
        else
            Line(stdout, gnss::quality::QualitySummaryLine(r));
    }
    return failed ? 1 : 0;
}
