/*
 * Turns the engines' text output into records the program can use: position epochs, satellite
 * residuals and the messages of the error stream. Both parsers walk their text line by line, split
 * each line into views of the caller's text, and convert the fields strictly. A line becomes a
 * record only when its required fields convert and pass the checks, so a half-read record is never
 * returned. The position parser can report how many lines it refused, while the residual parser
 * drops them silently.
 */
#include "PosFile.h"

#include <algorithm>
#include <cmath>

#include <charconv>
#include <fstream>
#include <sstream>

namespace mzp {

namespace {

// Splits at blanks (position files) or commas (status files) into out,
// which keeps its room from line to line.
void Split(std::string_view line, char sep, std::vector<std::string_view>& out) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (sep == ' ') {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size()) break;
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
            out.push_back(line.substr(i, j - i));
            i = j;
        } else {
            size_t j = line.find(sep, i);
            if (j == std::string_view::npos) j = line.size();
            out.push_back(line.substr(i, j - i));
            // Empty fields between commas are kept, so later indices stay right: "a,,b" gives
            // three fields. A comma at the very end adds none.
            i = j + 1;
        }
    }
}

bool Num(std::string_view s, double& v) {
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole field must be used up: "12.5m" returns false, although v already holds 12.5 by
    // then.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool Int(std::string_view s, int& v) {
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

template <class F>
void ForEachLine(std::string_view text, F f) {
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        // A last line without a newline still counts as a line.
        if (j == std::string_view::npos) j = text.size();
        std::string_view line = text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        i = j + 1;
    }
}

}  // namespace

std::vector<PosEpoch> ParsePosText(std::string_view text, int* badLines) {
    std::vector<PosEpoch> out;
    int bad = 0;
    std::vector<std::string_view> f;
    ForEachLine(text, [&](std::string_view line) {
        // These lines stay out of the bad count, but a line of blanks alone splits into no fields
        // and is counted.
        if (line.empty() || line[0] == '%') return;
        Split(line, ' ', f);
        PosEpoch e;
        double sign = 0;
        (void)sign;
        // The size test comes first and guards the indexing up to f[14]; further fields are
        // ignored.
        const bool ok = f.size() >= 15 && Int(f[0], e.Week) && Num(f[1], e.Tow) && Num(f[2], e.X) && Num(f[3], e.Y) &&
                        Num(f[4], e.Z) && Int(f[5], e.Quality) && Int(f[6], e.Satellites) && Num(f[7], e.Sx) && Num(f[8], e.Sy) &&
                        Num(f[9], e.Sz) && Num(f[10], e.Cxy) && Num(f[11], e.Cyz) && Num(f[12], e.Czx) && Num(f[13], e.Age) &&
                        Num(f[14], e.Ratio);
        if (!ok || e.Week < 0 || e.Week > 100000 || e.Tow < 0 || e.Tow > 604800 || e.Sx < 0 || e.Sy < 0 || e.Sz < 0) {
            ++bad;
            return;
        }
        // The file gives covariances as sign(c) * sqrt(|c|).
        e.Cxy = e.Cxy * (e.Cxy < 0 ? -e.Cxy : e.Cxy);
        // For example, -0.02 becomes -0.0004: multiplying by the magnitude squares the value and
        // keeps its sign.
        e.Cyz = e.Cyz * (e.Cyz < 0 ? -e.Cyz : e.Cyz);
        e.Czx = e.Czx * (e.Czx < 0 ? -e.Czx : e.Czx);
        out.push_back(e);
    });
    if (badLines) *badLines = bad;
    return out;
}

std::vector<SatResidual> ParseStatText(std::string_view text) {
    std::vector<SatResidual> out;
    std::vector<std::string_view> f;
    ForEachLine(text, [&](std::string_view line) {
        if (line.substr(0, 5) != "$SAT,") return;
        // $SAT,week,tow,sat,frq,az,el,resp,resc,vsat,snr,fix,slip,lock,outc,slipc,rejc
        Split(line, ',', f);
        if (f.size() < 12) return;
        SatResidual r;
        int valid = 0;
        double snr = 0;
        // The satellite field needs two characters, one for the system and at least one for the
        // number: "G05" gives 'G' and 5.
        if (!Int(f[1], r.Week) || !Num(f[2], r.Tow) || f[3].size() < 2 || !Int(f[4], r.Frequency) || !Num(f[5], r.Azimuth) ||
            !Num(f[6], r.Elevation) || !Num(f[7], r.CodeResidual) || !Num(f[8], r.PhaseResidual) || !Int(f[9], valid) ||
            !Num(f[10], snr) || !Int(f[11], r.Fix))
            return;
        r.System = f[3][0];
        if (!Int(f[3].substr(1), r.Prn) || r.Prn < 1 || r.Prn > 255) return;
        // Num also accepts "nan" and "inf", and converting those or a huge value to int would be
        // undefined.
        if (!std::isfinite(snr) || snr < 0 || snr > 1000) return;  // dB-Hz
        r.Valid = valid != 0;
        r.Snr = static_cast<int>(snr);
        out.push_back(r);
    });
    return out;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> EngineLines(std::string_view err) {
    constexpr std::string_view kTag = "mzbaseline: ";
    std::vector<std::string> lines;
    for (size_t at = 0; (at = err.find(kTag, at)) != std::string_view::npos;) {
        // Without a newline find gives npos, the largest size_t, so the minimum is the end of the
        // text.
        const size_t end = std::min(err.find('\n', at), err.size());
        std::string_view line = err.substr(at + kTag.size(), end - at - kTag.size());
        at = end;
        if (line.size() > 5 && line.substr(line.size() - 5) == " read") continue;
        lines.emplace_back(line);
    }
    return lines;
}

}  // namespace mzp
