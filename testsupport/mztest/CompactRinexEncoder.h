// A compact RINEX (Hatanaka) encoder written straight from the description
// of the format (order 3), for tests: real RINEX 2 and 3 files give compact
// files to restore and to import. Debian has no rnx2crx.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mztest {

namespace crxdetail {

// Turns the text of a RINEX observation file into compact form in one forward pass: the header is
// copied behind two added lines, then each observation epoch becomes an epoch line, a clock line
// and one line a satellite. Numbers pass through EncodeValue as differences over time, epoch lines
// and flags through TextDiff as changed characters. Both depend on state carried from the epoch
// before, so epochs must be encoded in file order.
inline std::string Label(const std::string& l) { return l.size() > 60 ? l.substr(60) : std::string(); }

// Compares by position: a blank means unchanged, '&' means the character became a blank, and
// anything else is the new character. Old "G01 5" and new "G02  " give "  2 &". With fresh nothing
// counts as known, so even blanks are written out, as '&'.
inline std::string TextDiff(const std::string& old, const std::string& now, bool fresh) {
    std::string d(std::max(old.size(), now.size()), ' ');
    for (size_t i = 0; i < d.size(); ++i) {
        char o = fresh || i >= old.size() ? '\0' : old[i];
        char n = i < now.size() ? now[i] : ' ';
        if (n == o) continue;
        d[i] = n == ' ' ? '&' : n;
    }
    while (!d.empty() && d.back() == ' ') d.pop_back();
    // Trailing blanks only say "unchanged", so dropping them loses nothing.
    return d;
}

// The running state of one number series: d[0] is the last value, d[j] its j-th difference, and
// samples limits the order that can be formed yet.
struct EncArc {
    bool active = false;
    int samples = 0;
    std::array<int64_t, 4> d{};
};

// The first value of an arc goes out whole behind "3&"; the order then grows by one a value up to
// three. The values 100, 103, 107, 112, 120 give "3&100", "3", "1", "0", "2".
inline std::string EncodeValue(EncArc& a, int64_t v) {
    if (!a.active) {
        a = EncArc{};
        a.active = true;
        a.samples = 1;
        a.d[0] = v;
        return "3&" + std::to_string(v);
    }
    int k = std::min(a.samples, 3);
    std::array<int64_t, 4> nd{};
    nd[0] = v;
    // Each order subtracts the previous epoch's difference of the order below, so a.d must stay
    // untouched until the loop ends.
    for (int j = 1; j <= k; ++j) nd[j] = nd[j - 1] - a.d[j - 1];
    a.d = nd;
    ++a.samples;
    return std::to_string(nd[k]);
}

// "  -1234.567" with 3 decimals -> -1234567: the value in units of the last
// decimal of its column, whatever the number of decimals written.
inline int64_t Scaled(std::string s, int decimals = 3) {
    s.erase(0, s.find_first_not_of(' '));
    size_t dot = s.find('.');
    std::string frac = s.substr(dot + 1);
    // Pads or cuts, without rounding: "1.5" with 3 decimals becomes 1500.
    frac.resize(decimals, '0');
    return std::stoll(s.substr(0, dot) + frac);  // "-0" + "123" is -123
}

struct EncSat {
    std::vector<EncArc> obs;
    std::string flags;
};

}  // namespace crxdetail

// The compact form of a RINEX 2 or 3 observation file.
inline std::string EncodeCompactRinex(const std::string& rinex) {
    using namespace crxdetail;
    std::vector<std::string> in;
    {
        std::istringstream s(rinex);
        std::string l;
        while (std::getline(s, l)) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            in.push_back(l);
        }
    }
    size_t i = 0;
    bool v3 = in[0].substr(0, 9).find('3') != std::string::npos;
    // The padding puts both labels at column 60, where Label looks for them.
    std::string out = std::string(v3 ? "3.0" : "1.0") + std::string(17, ' ') + "COMPACT RINEX FORMAT" + std::string(20, ' ') +
                      "CRINEX VERS   / TYPE\n" + "TESTENCODER" + std::string(49, ' ') + "CRINEX PROG / DATE\n";
    int types2 = 0;
    std::map<char, int> types3;
    for (; i < in.size(); ++i) {
        out += in[i] + "\n";
        std::string lab = Label(in[i]);
        // Continuation lines leave the count blank; they are passed over, since stoi would throw
        // on them.
        if (lab.rfind("# / TYPES OF OBSERV", 0) == 0 && in[i].substr(0, 6) != "      ") {
            types2 = std::stoi(in[i].substr(0, 6));
        }
        if (lab.rfind("SYS / # / OBS TYPES", 0) == 0 && in[i][0] != ' ') types3[in[i][0]] = std::stoi(in[i].substr(3, 3));
        if (lab.rfind("END OF HEADER", 0) == 0) break;
    }
    // The loop stopped on the END OF HEADER line itself; step past it to the first epoch.
    ++i;
    std::string prevEpoch;
    bool fresh = true;
    EncArc clock;
    std::map<std::string, EncSat> sats;
    while (i < in.size()) {
        std::string e = in[i++];
        e.resize(std::max<size_t>(e.size(), 80), ' ');
        char flag = e[v3 ? 31 : 28];
        int n = std::stoi(e.substr(v3 ? 32 : 29, 3));
        // For these flags n counts the lines that follow, not satellites. They are copied as they
        // are, and the next epoch line is written in full.
        if (flag >= '2' && flag <= '5') {
            std::string line = e.substr(0, v3 ? 35 : 32);
            if (!v3) line[0] = '&';
            out += line + "\n";
            for (int k = 0; k < n; ++k) out += in[i++] + "\n";
            fresh = true;
            continue;
        }
        std::vector<std::string> list;
        std::string clk = v3 ? e.substr(41, 15) : e.substr(68, 12);
        if (v3) {
            // Only looks ahead for the names; i stays put, because the data loop below reads the
            // same lines again.
            for (int k = 0; k < n; ++k) list.push_back(in[i + k].substr(0, 3));
        } else {
            std::string cur = e;
            for (int k = 0; k < n; ++k) {
                // A version 2 epoch line holds 12 satellites; the 13th (k = 12) is again at column
                // 32, on the next line.
                if (k > 0 && k % 12 == 0) {
                    cur = in[i++];
                    cur.resize(80, ' ');
                }
                list.push_back(cur.substr(32 + 3 * (k % 12), 3));
            }
        }
        std::string line = e.substr(0, v3 ? 35 : 32) + (v3 ? std::string(6, ' ') : std::string());
        for (auto& s : list) line += s;
        if (fresh) {
            out += (v3 ? line : "&" + line.substr(1)) + "\n";
        } else {
            out += TextDiff(prevEpoch, line, false) + "\n";
        }
        prevEpoch = line;
        fresh = false;
        // A missing clock ends its arc but still takes an empty line, so the line count of an
        // epoch stays fixed.
        if (clk.find_first_not_of(' ') == std::string::npos) {
            clock.active = false;
            out += "\n";
        } else {
            out += EncodeValue(clock, Scaled(clk, v3 ? 12 : 9)) + "\n";
        }
        // Built anew each epoch: a satellite that is absent once loses its state and starts new
        // arcs when it returns.
        std::map<std::string, EncSat> now;
        for (auto& s : list) {
            int types = v3 ? types3[s[0]] : types2;
            std::string data;
            if (v3) {
                data = in[i++].substr(3);
            } else {
                // Five observations a line, so 7 types take 2 lines; padding each to 80 keeps the
                // sixth field at column 80.
                for (int k = 0; k < (types + 4) / 5; ++k) {
                    std::string part = in[i++];
                    part.resize(80, ' ');
                    data += part;
                }
            }
            data.resize(16 * types, ' ');
            auto it = sats.find(s);
            bool isNew = it == sats.end();
            EncSat st = isNew ? EncSat{} : it->second;
            st.obs.resize(types);
            std::string fields, flags;
            for (int j = 0; j < types; ++j) {
                std::string v = data.substr(16 * j, 14);
                // The separator is written even when the value is missing, so the position of a
                // field still tells its type.
                if (j > 0) fields += ' ';
                // Scaled would turn a blank into 0, so a missing value is caught here and ends the
                // arc.
                if (v.find_first_not_of(' ') == std::string::npos)
                    st.obs[j].active = false;
                else
                    fields += EncodeValue(st.obs[j], Scaled(v));
                flags += data.substr(16 * j + 14, 2);
            }
            std::string l = fields + " " + TextDiff(st.flags, flags, isNew);
            while (!l.empty() && l.back() == ' ') l.pop_back();
            out += l + "\n";
            st.flags = flags;
            now[s] = st;
        }
        sats = std::move(now);
    }
    return out;
}

}  // namespace mztest
