/*
 * Turns an observed code into the metres to subtract from it so that it matches the satellite
 * clocks' signal. An absolute bias is tried first, then a difference against the reference code,
 * and zero is returned if neither is found. Each call to Correction also records its outcome in
 * sets that Notes later puts into words, so Notes belongs after the last correction.
 */
#include "PppCodeBias.h"

namespace mzb {

// Band 0 is the first, any other value the second; a letter without a case of its own gets the GPS
// pair.
const char* ReferenceCode(char system, int band) {
    switch (system) {
        case 'R':
            return band == 0 ? "C1P" : "C2P";
        case 'E':
            return band == 0 ? "C1C" : "C5Q";
        case 'C':
            return band == 0 ? "C2I" : "C7I";
        default:
            return band == 0 ? "C1W" : "C2W";
    }
}

namespace {

// GPS L2C's three trackings (S, L, X) are one signal as DCB files give it.
std::string DcbName(const std::string& code) { return code == "C2S" || code == "C2X" ? std::string("C2L") : code; }

}  // namespace

double CodeBiasCorrector::Correction(const std::string& prn, const std::string& code, int band, double t) {
    // Returns before prn[0] is read, and leaves no trace in the notes.
    if (code.empty() || prn.empty()) return 0;
    const std::string ref = ReferenceCode(prn[0], band);
    const std::string what = prn.substr(0, 1) + " " + code;
    double sat = 0, rcv = 0;
    if (b_.OsbAt("", prn, code, t, sat)) {
        if (b_.OsbAt(marker_, prn, code, t, rcv))
            receiver_ = true;
        else
            rcv = 0;
        // A set, so a satellite corrected at many epochs counts once.
        applied_[what].insert(prn);
        return sat + rcv;
    }
    // Comes after the OSB lookup, so a reference code with an absolute bias of its own is still
    // corrected.
    if (code == ref) return 0;  // the clocks' own signal: nothing to bring it to
    // DSB(ref - code) = OSB(ref) - OSB(code): the code plus it is the reference signal's.
    if (b_.DsbAt("", prn, ref, code, t, sat) || b_.DsbAt("", prn, ref, DcbName(code), t, sat)) {
        if (b_.DsbAt(marker_, prn, ref, code, t, rcv) || b_.DsbAt(marker_, prn, ref, DcbName(code), t, rcv))
            receiver_ = true;
        else
            rcv = 0;
        applied_[what].insert(prn);
        // Negated because the caller subtracts: differences of 0.4 m and 0.1 m return -0.5, which
        // lengthens the code by 0.5 m.
        return -(sat + rcv);
    }
    missing_[what].insert(prn);
    return 0;
}

std::vector<std::string> CodeBiasCorrector::Notes() const {
    std::vector<std::string> out;
    std::string src;
    for (const auto& s : b_.Sources) src += (src.empty() ? "" : ", ") + s;
    if (applied_.empty()) {
        out.push_back("code biases given (" + src + ") but none of the observed codes has one: none applied");
    } else {
        std::string a;
        for (const auto& [what, sats] : applied_)
            a += (a.empty() ? "" : "; ") + what + " on " + std::to_string(sats.size()) + " satellites";
        out.push_back("code biases applied from " + src + ": " + a +
                      (receiver_ ? " (with the receiver's own biases)" : " (satellites' biases; none of this receiver)"));
    }
    // A code can stand here and among the applied ones, for different satellites or times.
    for (const auto& [what, sats] : missing_) {
        std::string s;
        for (const auto& p : sats) s += " " + p;
        out.push_back("no code bias of " + what + " in the bias files, left uncorrected:" + s);
    }
    return out;
}

}  // namespace mzb
