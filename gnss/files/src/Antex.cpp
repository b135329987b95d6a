#include "gnss/files/Antex.h"
#include "gnss/files/TextLines.h"

#include <algorithm>
#include <cmath>

namespace gnss::files {

double AntennaFrequency::VariationAt(double angle) const {
    if (Variation.empty() || Step <= 0) return 0;
    const double x = std::max(0.0, angle) / Step;
    const size_t i = static_cast<size_t>(std::floor(x));
    if (i + 1 >= Variation.size()) return Variation.back();
    const double f = x - static_cast<double>(i);
    return Variation[i] * (1 - f) + Variation[i + 1] * f;
}

const AntexEntry* Antex::Satellite(const std::string& code, double t) const {
    for (const auto& e : Entries)
        if (e.Serial == code && (e.ValidFrom == 0 || t >= e.ValidFrom) && (e.ValidUntil == 0 || t <= e.ValidUntil))
            return &e;
    return nullptr;
}

const AntexEntry* Antex::Receiver(const std::string& typeAndRadome, bool* radomeless) const {
    std::string want = typeAndRadome;
    while (!want.empty() && want.back() == ' ') want.pop_back();
    if (radomeless) *radomeless = false;
    for (const auto& e : Entries)
        if (e.Serial.empty() && e.Type == want) return &e;
    // The antenna without its radome: "ASH701945E_M    SCIS" as "ASH701945E_M    NONE".
    if (want.size() > 16) {
        const std::string bare = want.substr(0, 16) + "NONE";
        for (const auto& e : Entries)
            if (e.Serial.empty() && e.Type == bare) {
                if (radomeless) *radomeless = true;
                return &e;
            }
    }
    return nullptr;
}

bool ParseAntex(std::string_view text, Antex& out, std::string& error,
                const std::function<bool(std::string_view)>& satellite) {
    Lines in{text};
    std::string_view line;
    bool version = false, inAntenna = false;
    AntexEntry cur;
    AntennaFrequency* freq = nullptr;
    double zen1 = 0, zen2 = 90, dzen = 5;
    while (in.Next(line)) {
        const std::string label = Trim(Field(line, 60, 20));
        if (!version) {
            if (label != "ANTEX VERSION / SYST") {
                error = AtLine(in.number, "not an ANTEX file");
                return false;
            }
            version = true;
            continue;
        }
        if (label == "START OF ANTENNA") {
            cur = AntexEntry{};
            inAntenna = true;
            freq = nullptr;
            zen1 = 0, zen2 = 90, dzen = 5;
        } else if (!inAntenna) {
            continue;
        } else if (label == "TYPE / SERIAL NO") {
            cur.Type = Trim(Field(line, 0, 20));
            // Satellites carry their code ("G05") in columns 21-23; receivers a serial or blanks.
            const std::string code = Trim(Field(line, 20, 20));
            const bool known = code.size() == 3 && (!satellite || satellite(code));
            if (known && cur.Type.rfind("BLOCK", 0) == 0) cur.Serial = code;
            else if (known &&
                     (cur.Type.rfind("GLONASS", 0) == 0 || cur.Type.rfind("GALILEO", 0) == 0 ||
                      cur.Type.rfind("BEIDOU", 0) == 0 || cur.Type.rfind("QZSS", 0) == 0))
                cur.Serial = code;
            else if (!code.empty()) cur.Type = "";  // an individually calibrated receiver antenna: not a type entry
        } else if (label == "ZEN1 / ZEN2 / DZEN") {
            if (!FortranNumber(Field(line, 2, 6), zen1) || !FortranNumber(Field(line, 8, 6), zen2) || !FortranNumber(Field(line, 14, 6), dzen) ||
                dzen <= 0 || zen2 <= zen1 || zen2 > 180) {
                error = AtLine(in.number, "bad ZEN1 / ZEN2 / DZEN");
                return false;
            }
        } else if (label == "VALID FROM" || label == "VALID UNTIL") {
            double t = 0;
            if (!CalendarWords(Words(Field(line, 0, 60)), 0, t)) {
                error = AtLine(in.number, "bad " + label);
                return false;
            }
            (label == "VALID FROM" ? cur.ValidFrom : cur.ValidUntil) = t;
        } else if (label == "START OF FREQUENCY") {
            const std::string f = Trim(Field(line, 3, 3));
            freq = &cur.Frequencies[f];
            freq->Step = dzen;
        } else if (label == "NORTH / EAST / UP" && freq) {
            for (int k = 0; k < 3; ++k)
                if (!FortranNumber(Field(line, static_cast<size_t>(k) * 10, 10), freq->Offset[k])) {
                    error = AtLine(in.number, "bad NORTH / EAST / UP");
                    return false;
                }
            for (double& v : freq->Offset) v /= 1000;
        } else if (label == "END OF FREQUENCY") {
            freq = nullptr;
        } else if (label == "END OF ANTENNA") {
            if (!cur.Type.empty()) out.Entries.push_back(std::move(cur));
            cur = AntexEntry{};
            inAntenna = false;
        } else if (freq && Field(line, 3, 5) == "NOAZI") {
            // The zenith-only variation, mm from ZEN1 to ZEN2 by DZEN.
            const int n = static_cast<int>(std::lround((zen2 - zen1) / dzen)) + 1;
            freq->Variation.clear();
            for (int k = 0; k < n; ++k) {
                double v = 0;
                if (!FortranNumber(Field(line, 8 + static_cast<size_t>(k) * 8, 8), v)) {
                    error = AtLine(in.number, "bad NOAZI values");
                    return false;
                }
                freq->Variation.push_back(v / 1000);
            }
            // Zenith angles start at ZEN1 = 0 in ANTEX; others are shifted to 0.
            if (zen1 > 0) freq->Variation.insert(freq->Variation.begin(), static_cast<size_t>(zen1 / dzen), 0.0);
        }
    }
    if (!version) {
        error = "not an ANTEX file (empty)";
        return false;
    }
    return true;
}

}  // namespace gnss::files
