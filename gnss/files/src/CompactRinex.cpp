/*
 * Restores a compact RINEX observation file to plain RINEX 2 or 3, line by line from one stream to
 * another. The header passes through and yields the format and the number of observation types,
 * which the epochs depend on. Each epoch then updates the running epoch text, the clock arc and
 * the arcs and flags of its satellites, and is written before the next is read. Since every line
 * is a difference to what came before, a line that cannot be decoded ends the run with a
 * CompactRinexError naming its number.
 */
#include "gnss/files/CompactRinex.h"

#include "gnss/files/TextLines.h"
#include "utils/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <vector>

namespace gnss::files {

// A line of 0 or less means the error belongs to no line, and the message gets no prefix.
CompactRinexError::CompactRinexError(long line, const std::string& what)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what), line_(line) {}

namespace {

// The order is written as one digit, so 9 is the largest; Arc::d needs one slot more for the value
// itself.
constexpr int kMaxOrder = 9;

// A piece of a damaged line in a message: its first bytes, controls and
// stray bytes written out, so that a 10 MB line makes no 10 MB message.
std::string Quote(std::string_view piece) { return "'" + text::Printable(piece, 40) + "'"; }

// One arithmetically differenced quantity: d[0] is the value, d[k] its k-th
// difference at the last epoch. `samples` counts the values since the arc
// was initialised; the order in use ramps up from 1 to `order`.
struct Arc {
    bool active = false;
    int order = 0;
    int samples = 0;
    std::array<int64_t, kMaxOrder + 1> d{};
};

// What a satellite carries from epoch to epoch: an arc for each observation type, and two flag
// characters for each type, side by side in one string.
struct SatState {
    std::vector<Arc> obs;
    std::string flags;
};

// Character differences: a space keeps the old character, '&' puts a space,
// anything else replaces; characters past the end of the difference stay.
void ApplyTextDiff(std::string& old, std::string_view diff) {
    // Grown first so that new characters have a place. "G01G02" with the difference "  3  &"
    // becomes "G03G0 ".
    if (old.size() < diff.size()) old.resize(diff.size(), ' ');
    for (size_t i = 0; i < diff.size(); ++i) {
        if (diff[i] == ' ') continue;
        old[i] = diff[i] == '&' ? ' ' : diff[i];
    }
}

class Decoder {
public:
    Decoder(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

    void Run() {
        ReadHeader();
        while (NextLine()) DecodeEpoch();
        // getline fails alike at the end and on a read error; only bad() tells them apart, so a
        // broken read does not pass for a complete file.
        if (in_.bad()) Fail("read error");
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { throw CompactRinexError(std::max(lineNo_, 1L), what); }

    bool NextLine() {
        // Overwrites line_, so string views into the former line end here.
        if (!std::getline(in_, line_)) return false;
        ++lineNo_;
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        return true;
    }

    void RequireLine(const char* what) {
        if (!NextLine()) {
            // Counts the missing line, so that the message points just past the last one read.
            ++lineNo_;
            Fail(std::string("file ends ") + what);
        }
    }

    // Plain RINEX lines are written without trailing blanks, whatever padding the callers built.
    void Put(std::string_view s) { out_ << TrimEndView(s) << '\n'; }

    int ParseCount(std::string_view field, const char* what) const {
        while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
        field = TrimEndView(field);
        int v = 0;
        auto [p, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
        // The whole field must be digits. from_chars takes a minus sign, hence the test for v < 0.
        if (field.empty() || ec != std::errc() || p != field.data() + field.size() || v < 0)
            Fail(std::string("bad ") + what + " " + Quote(field));
        return v;
    }

    // Sets rinex3_ and the type counts, which DecodeEpoch needs; it must run first. The two
    // compact lines are dropped, the rest is copied up to END OF HEADER.
    void ReadHeader() {
        if (!NextLine() || HeaderLabel(line_) != "CRINEX VERS   / TYPE") Fail("not a compact RINEX file");
        std::string_view ver = TrimEndView(Field(line_, 0, 20));
        while (!ver.empty() && ver.front() == ' ') ver.remove_prefix(1);
        if (ver == "1.0")
            rinex3_ = false;
        else if (ver == "3.0")
            rinex3_ = true;
        else
            Fail("unsupported compact RINEX version " + Quote(ver));
        if (!NextLine() || HeaderLabel(line_) != "CRINEX PROG / DATE") Fail("missing CRINEX PROG / DATE line");

        bool haveVersion = false, haveTypes = false;
        char sys3 = 0;
        for (;;) {
            RequireLine("inside the RINEX header");
            Put(line_);
            const std::string label = HeaderLabel(line_);
            if (label == "END OF HEADER") break;
            if (label == "RINEX VERSION / TYPE") {
                std::string_view v = Field(line_, 0, 9);
                while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
                // Compact version 1.0 goes with RINEX 2 and 3.0 with RINEX 3; a mixed pair would
                // be cut at the wrong columns.
                if (v.empty() || (v.front() != '2' && v.front() != '3') || (v.front() == '3') != rinex3_)
                    Fail("RINEX version does not match the compact RINEX version");
                if (!Field(line_, 20, 1).empty() && line_[20] != 'O') Fail("not an observation file");
                haveVersion = true;
            } else if (!rinex3_ && label == "# / TYPES OF OBSERV") {
                // Continuation lines repeat this label with a blank count, so only the first is
                // parsed.
                if (!haveTypes) {
                    types2_ = ParseCount(Field(line_, 0, 6), "number of observation types");
                    haveTypes = true;
                }
            } else if (rinex3_ && label == "SYS / # / OBS TYPES") {
                // A system letter opens a list; a blank in its place continues the list above and
                // holds no count.
                if (line_[0] != ' ') {
                    sys3 = line_[0];
                    types3_[sys3] = ParseCount(Field(line_, 3, 3), "number of observation types");
                    haveTypes = true;
                } else if (!sys3) {
                    Fail("continuation of SYS / # / OBS TYPES without a system");
                }
            }
        }
        if (!haveVersion) Fail("missing RINEX VERSION / TYPE");
        if (!haveTypes) Fail("missing observation types");
    }

    int64_t ParseInt(std::string_view s) const {
        int64_t v = 0;
        const char* b = s.data();
        const char* e = s.data() + s.size();
        // from_chars refuses a leading plus sign.
        if (b != e && *b == '+') ++b;
        auto [p, ec] = std::from_chars(b, e, v);
        if (b == e || ec != std::errc() || p != e) Fail("bad number " + Quote(s));
        return v;
    }

    static bool Add(int64_t a, int64_t b, int64_t& r) { return !__builtin_add_overflow(a, b, &r); }

    // One field of a data or clock line: "k&value" starts an arc of order k,
    // a plain integer is the next difference of the running arc.
    void ApplyField(Arc& arc, std::string_view token, const std::string& what) const {
        if (token.size() >= 2 && token[1] == '&') {
            // A character below '0' gives a negative order and fails the range test with the rest.
            int order = token[0] - '0';
            if (order < 1 || order > kMaxOrder) Fail("bad differencing order in " + Quote(token));
            arc = Arc{};
            arc.active = true;
            arc.order = order;
            // The starting value is the first sample, so the next field is a first difference
            // whatever the order.
            arc.samples = 1;
            arc.d[0] = ParseInt(token.substr(2));
            return;
        }
        int64_t r = ParseInt(token);
        if (!arc.active) Fail("difference without a starting value for " + what);
        // The order ramps up with the samples. After "3&1000" the fields 5, 2 and 1 are a first,
        // second and third difference and give 1005, 1012 and 1022.
        int k = std::min(arc.samples, arc.order);
        std::array<int64_t, kMaxOrder + 1> nd = arc.d;
        nd[k] = r;
        // Sums from the highest difference down: each level adds its old value to the new one
        // above it, so nd[j + 1] must be ready before nd[j]. In the example the last step makes
        // 2+1=3, 7+3=10 and 1012+10=1022.
        for (int j = k - 1; j >= 0; --j)
            if (!Add(arc.d[j], nd[j + 1], nd[j])) Fail("value out of range for " + what);
        arc.d = nd;
        // Stopping at kMaxOrder is enough, as no order exceeds it, and keeps the counter from
        // growing with the file.
        if (arc.samples < kMaxOrder) ++arc.samples;
    }

    // value / 10^decimals right-aligned in `width` columns.
    std::string Fixed(int64_t v, int decimals, int width, const std::string& what) const {
        // Negated as unsigned, since the smallest int64_t has no positive counterpart.
        uint64_t a = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        uint64_t scale = 1;
        for (int i = 0; i < decimals; ++i) scale *= 10;
        std::string frac = std::to_string(a % scale);
        // The sign is set apart because the whole part may be 0: -45 with 3 decimals gives
        // "-0.045".
        std::string s = (v < 0 ? "-" : "") + std::to_string(a / scale) + "." + std::string(decimals - frac.size(), '0') + frac;
        if (int(s.size()) > width) Fail("value of " + what + " does not fit its column");
        return std::string(width - s.size(), ' ') + s;
    }

    void DecodeEpoch() {
        const char init = rinex3_ ? '>' : '&';
        if (!line_.empty() && line_[0] == init) {
            epoch_ = line_;
            // The '&' only marks a fresh start; plain RINEX 2 has a blank there.
            if (!rinex3_) epoch_[0] = ' ';
            haveEpoch_ = true;
        } else {
            if (!haveEpoch_) Fail("epoch line without a starting epoch");
            // A blank difference would repeat the former epoch unchanged, so it is refused.
            if (TrimEndView(line_).empty()) Fail("empty epoch line");
            ApplyTextDiff(epoch_, line_);
        }
        // Zero-based columns of the epoch flag, the three-digit satellite count and the first
        // satellite name.
        const size_t flagCol = rinex3_ ? 31 : 28;
        const size_t countCol = rinex3_ ? 32 : 29;
        const size_t satCol = rinex3_ ? 41 : 32;
        if (epoch_.size() < countCol + 3) Fail("epoch line too short");
        // A difference can overwrite the first column too.
        if (rinex3_ && epoch_[0] != '>') Fail("epoch line does not start with '>'");
        char flag = epoch_[flagCol];
        int count = ParseCount(std::string_view(epoch_).substr(countCol, 3), "number of satellites");

        if (flag >= '2' && flag <= '5') {
            // An event: the epoch line and its header records, as they stand.
            Put(std::string_view(epoch_).substr(0, countCol + 3));
            for (int i = 0; i < count; ++i) {
                RequireLine("inside an event record");
                Put(line_);
            }
            // An event has no clock or satellite lines, so the arcs stay as they are for the next
            // epoch.
            return;
        }
        if (flag != '0' && flag != '1' && flag != '6' && flag != ' ') Fail("bad epoch flag " + Quote(std::string_view(&flag, 1)));

        RequireLine("before the clock offset line");
        std::string_view clockText = TrimEndView(line_);
        if (clockText.empty())
            clock_.active = false;
        else
            ApplyField(clock_, clockText, "the receiver clock offset");

        // Checked before the names are cut out: 20 satellites in RINEX 3 need 41 + 60 = 101
        // characters.
        if (epoch_.size() < satCol + 3 * size_t(count)) Fail("satellite list shorter than its count");
        std::vector<std::string> sats;
        std::set<std::string> seen;
        for (int i = 0; i < count; ++i) {
            std::string s = epoch_.substr(satCol + 3 * i, 3);
            // The name is the key of the satellite's state, and one state cannot serve two data
            // lines.
            if (!seen.insert(s).second) Fail("satellite " + text::Printable(s) + " listed twice");
            sats.push_back(std::move(s));
        }

        // Comes after the clock line is decoded, as the offset stands in the epoch line, and
        // before the satellites, whose lines follow it.
        WriteEpochLine(sats, count);

        // Holds the satellites of this epoch only. One that is absent loses its arcs and flags,
        // and must start anew when it returns.
        std::map<std::string, SatState> current;
        for (const std::string& sat : sats) {
            int types = TypesOf(sat);
            auto prev = sats_.find(sat);
            SatState st = prev != sats_.end() ? std::move(prev->second) : SatState{};
            st.obs.resize(types);
            RequireLine(("inside the epoch, at satellite " + text::Printable(sat)).c_str());
            DecodeSatellite(sat, types, st);
            current.emplace(sat, std::move(st));
        }
        sats_ = std::move(current);
    }

    int TypesOf(const std::string& sat) const {
        if (!rinex3_) return types2_;
        auto it = types3_.find(sat[0]);
        if (it == types3_.end()) Fail("satellite " + text::Printable(sat) + " of a system without observation types");
        return it->second;
    }

    void WriteEpochLine(const std::vector<std::string>& sats, int count) {
        if (rinex3_) {
            std::string l = epoch_.substr(0, 35);
            // The 35 columns up to the count, six blanks, then the offset in 15 columns.
            if (clock_.active) l += "      " + Fixed(clock_.d[0], 12, 15, "the receiver clock offset");
            Put(l);
            return;
        }
        // RINEX 2 puts 12 satellites on a line and the clock offset at column 68, which is 32 + 12
        // * 3. With 14 satellites, the last two go on a second line behind 32 blanks.
        std::string l = epoch_.substr(0, 32);
        for (int i = 0; i < count && i < 12; ++i) l += sats[i];
        if (clock_.active) {
            l.resize(68, ' ');
            l += Fixed(clock_.d[0], 9, 12, "the receiver clock offset");
        }
        Put(l);
        for (int i = 12; i < count; i += 12) {
            std::string c(32, ' ');
            for (int j = i; j < count && j < i + 12; ++j) c += sats[j];
            Put(c);
        }
    }

    // The line holds one field for each type, each closed by one blank, then the flag differences.
    // With three types, "5  7" is a difference of 5, a missing value and a difference of 7.
    void DecodeSatellite(const std::string& sat, int types, SatState& st) {
        std::string_view l = line_;
        size_t p = 0;
        for (int j = 0; j < types; ++j) {
            if (p >= l.size()) {
                // A line cut short leaves the remaining observations missing, and their arcs end.
                for (int k = j; k < types; ++k) st.obs[k].active = false;
                break;
            }
            if (l[p] == ' ') {
                st.obs[j].active = false;
                ++p;
                continue;
            }
            size_t e = l.find(' ', p);
            if (e == std::string_view::npos) e = l.size();
            ApplyField(st.obs[j], l.substr(p, e - p), sat);
            p = e + 1;
        }
        // After the last field p can lie one past the end, where substr would throw. Without flag
        // text the old flags stay.
        if (p < l.size()) ApplyTextDiff(st.flags, l.substr(p));
        if (st.flags.size() > size_t(2 * types)) st.flags.resize(2 * types);

        std::string out = rinex3_ ? sat : std::string();
        for (int j = 0; j < types; ++j) {
            // RINEX 2 breaks the line after five observations of 16 characters; RINEX 3 keeps them
            // all behind the satellite name.
            if (!rinex3_ && j > 0 && j % 5 == 0) {
                Put(out);
                out.clear();
            }
            const Arc& a = st.obs[j];
            out += a.active ? Fixed(a.d[0], 3, 14, sat) : std::string(14, ' ');
            out += size_t(2 * j) < st.flags.size() ? st.flags[2 * j] : ' ';
            out += size_t(2 * j + 1) < st.flags.size() ? st.flags[2 * j + 1] : ' ';
        }
        Put(out);
    }

    std::istream& in_;
    std::ostream& out_;
    std::string line_;
    long lineNo_ = 0;
    bool rinex3_ = false;
    int types2_ = 0;
    std::map<char, int> types3_;
    bool haveEpoch_ = false;
    // The full text of the latest epoch line, events included; the next difference applies to it.
    std::string epoch_;
    Arc clock_;
    std::map<std::string, SatState> sats_;
};

}  // namespace

// Throws CompactRinexError on damaged input; what was decoded before that is already in out.
void RestoreCompactRinex(std::istream& in, std::ostream& out) { Decoder(in, out).Run(); }

std::string RestoredRinexName(std::string_view name) {
    size_t dot = name.rfind('.');
    size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a directory, so the file has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string out(name);
    std::string_view ext = name.substr(dot + 1);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // "abcd0010.21d" becomes "abcd0010.21o" and "x.crx" becomes "x.rnx", in the case of the
    // original. Other names give an empty string.
    if (ext.size() == 3 && digit(ext[0]) && digit(ext[1]) && (ext[2] == 'd' || ext[2] == 'D')) {
        out.back() = ext[2] == 'd' ? 'o' : 'O';
        return out;
    }
    if (ext == "crx" || ext == "CRX") {
        out.replace(dot + 1, 3, ext == "crx" ? "rnx" : "RNX");
        return out;
    }
    return {};
}

}  // namespace gnss::files
