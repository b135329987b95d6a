// Long sessions made from one real hour of RINEX 2 files: hour k of the
// output is the real hour's epochs moved by k hours (and the whole file by
// whole GPS weeks), with every satellite where it was in the real hour. Each
// satellite's broadcast ephemeris nearest the hour is moved with it, twice an
// hour: a copy for each half of the hour, its reference times at the half's
// middle, then k hours on, with the node's longitude corrected for the
// earth's rotation in between and an issue of data of its own per copy. A
// copy of hour k+1 describes the sky an hour off for hour k, so every engine
// has to take hour k's own copies throughout hour k: one taking the
// ephemeris nearest in time of ephemeris (rnx2rtkp) does, and so does one
// taking the ephemeris broadcast next (the import's store: per quarter hour
// the record of that quarter, else the next record), which with one copy at
// the hour's middle took the next hour's copy for the hour's last quarter.
#pragma once

#if __has_include("core/ProgramDatabase.h")
#include "core/ProgramDatabase.h"
#define MZTEST_SHIFTED_PROJECTS 1
#endif

#include "gnss/models/Constants.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace shifted_hours {

constexpr double kWeek = 604800;
constexpr double kHour = 3600;
constexpr double kEarthRotation = gnss::kGpsEarthRotation;

// Seconds since the GPS epoch (1980-01-06) of a calendar date and time of GPS time.
inline double GpsSeconds(int y, int m, int d, int hh, int mi, double ss) {
    using namespace std::chrono;
    const sys_days date{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
    const sys_days epoch{year{1980} / January / 6};
    return static_cast<double>((date - epoch).count()) * 86400 + hh * 3600 + mi * 60 + ss;
}

// The calendar date of a day count since the GPS epoch.
inline std::chrono::year_month_day GpsDay(long days) {
    using namespace std::chrono;
    return year_month_day{sys_days{year{1980} / January / 6} + std::chrono::days{days}};
}

inline int Field(const std::string& line, size_t from, size_t width) {
    return from < line.size() ? std::atoi(line.substr(from, width).c_str()) : 0;
}

// A RINEX 2 epoch line's time ("yy mm dd hh mi ss") in GPS seconds.
inline double EpochSeconds(const std::string& line) {
    const int yy = Field(line, 0, 3);
    return GpsSeconds(yy < 80 ? 2000 + yy : 1900 + yy, Field(line, 3, 3), Field(line, 6, 3), Field(line, 9, 3),
                      Field(line, 12, 3), std::atof(line.substr(15, 11).c_str()));
}

// The epoch line moved by whole hours: date and hour rewritten, minutes and
// seconds (and the rest of the line) kept as written.
inline std::string MoveEpochLine(const std::string& line, long hours) {
    const int yy = Field(line, 0, 3);
    const long day = static_cast<long>(
        std::floor(GpsSeconds(yy < 80 ? 2000 + yy : 1900 + yy, Field(line, 3, 3), Field(line, 6, 3), 0, 0, 0) / 86400));
    const long h = Field(line, 9, 3) + hours;
    const auto d = GpsDay(day + h / 24);
    char b[16];
    std::snprintf(b, sizeof b, " %02d%3u%3u%3ld", static_cast<int>(d.year()) % 100, static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()), h % 24);
    return b + line.substr(12);
}

// The calendar fields of GPS seconds t: yy mm dd hh mi in `width` columns
// each (3 for an epoch line, 6 for a header time, the year in full there),
// then the seconds in `seconds`.
inline std::string CalendarFields(double t, int width, double& seconds) {
    const long day = static_cast<long>(std::floor(t / 86400));
    const double of = t - day * 86400.0;
    const auto d = GpsDay(day);
    const int hh = static_cast<int>(of / 3600), mi = static_cast<int>((of - hh * 3600) / 60);
    seconds = of - hh * 3600 - mi * 60;
    const int y = static_cast<int>(d.year());
    char b[48];
    if (width == 3)
        std::snprintf(b, sizeof b, " %02d%3u%3u%3d%3d", y % 100, static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                      hh, mi);
    else
        std::snprintf(b, sizeof b, "%6d%6u%6u%6d%6d", y, static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()), hh,
                      mi);
    return b;
}

// A RINEX 2 observation file with its epochs tagged in another time system
// (as a GLONASS receiver tags them in UTC, a BeiDou one in BDT): every epoch
// line and TIME OF FIRST / LAST OBS `behind` whole seconds earlier, the
// fractions of their seconds as written, the header's times naming
// `system` ("" leaves the word blank).
inline std::string TaggedBehind(const std::string& text, int behind, const std::string& system) {
    std::string out;
    bool header = true;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        double ss = 0;
        if (header &&
            (line.find("TIME OF FIRST OBS") != std::string::npos || line.find("TIME OF LAST OBS") != std::string::npos)) {
            // F13.7 seconds in columns 31-43, the point in column 36
            const double t = GpsSeconds(Field(line, 0, 6), Field(line, 6, 6), Field(line, 12, 6), Field(line, 18, 6),
                                        Field(line, 24, 6), Field(line, 30, 5)) -
                             behind;
            const std::string f = CalendarFields(t, 6, ss);
            char b[16];
            std::snprintf(b, sizeof b, "%5d", static_cast<int>(std::lround(ss)));
            char w[16];
            std::snprintf(w, sizeof w, "     %-3s", system.c_str());
            line = f + b + line.substr(35, 8) + w + std::string(9, ' ') + line.substr(60);
        } else if (!header && line.size() > 28 && line[0] == ' ' && line[3] == ' ' && line[18] == '.' && line[28] >= '0' &&
                   line[28] <= '1') {
            // F11.7 seconds in columns 16-26, the point in column 19
            const int yy = Field(line, 0, 3);
            const double t = GpsSeconds(yy < 80 ? 2000 + yy : 1900 + yy, Field(line, 3, 3), Field(line, 6, 3), Field(line, 9, 3),
                                        Field(line, 12, 3), Field(line, 15, 3)) -
                             behind;
            const std::string f = CalendarFields(t, 3, ss);
            char b[8];
            std::snprintf(b, sizeof b, "%3d", static_cast<int>(std::lround(ss)));
            line = f + b + line.substr(18);
        }
        if (line.find("END OF HEADER") != std::string::npos) header = false;
        out += line + "\n";
    }
    return out;
}

// A RINEX 2 observation file as a writer that scales its values gives it:
// the values of `types` multiplied by `factor` (F14.3 as before, the
// loss-of-lock and strength digits kept), told by an OBS SCALE FACTOR line
// (RINEX 2.20) before END OF HEADER. The header's types on one line.
inline std::string ScaledBy(const std::string& text, int factor, const std::vector<std::string>& types) {
    std::vector<std::string> listed;
    std::vector<bool> scaled;
    std::string out;
    bool header = true;
    int skip = 0, satLines = 0;
    size_t at = 0, field = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (header) {
            if (line.find("# / TYPES OF OBSERV") != std::string::npos)
                for (size_t k = 0; k < static_cast<size_t>(Field(line, 0, 6)) && k < 9; ++k) {
                    listed.push_back(line.substr(10 + 6 * k, 2));
                    scaled.push_back(std::find(types.begin(), types.end(), listed.back()) != types.end());
                }
            if (line.find("END OF HEADER") != std::string::npos) {
                header = false;
                char b[16];
                std::snprintf(b, sizeof b, "%6d%6zu", factor, types.size());
                std::string l = b;
                for (const std::string& t : types) l += "    " + t;
                l.resize(60, ' ');
                out += l + "OBS SCALE FACTOR\n";
            }
        } else if (skip > 0) {
            --skip;
        } else if (line.size() > 28 && line[0] == ' ' && line[3] == ' ' && line[18] == '.') {
            const int flag = Field(line, 28, 1), count = Field(line, 29, 3);
            if (flag > 1 && flag != 6)
                skip = count;
            else
                skip = (count - 1) / 12, satLines = count * static_cast<int>((listed.size() + 4) / 5), field = 0;
        } else if (satLines > 0) {
            // this satellite's fields from `field` on, five a line
            line.resize(std::max<size_t>(line.size(), 80), ' ');
            for (size_t k = 0; k < 5 && field < listed.size(); ++k, ++field) {
                const std::string value = line.substr(16 * k, 14);
                if (!scaled[field] || value.find_first_not_of(' ') == std::string::npos) continue;
                char b[32];
                std::snprintf(b, sizeof b, "%14.3f", std::atof(value.c_str()) * factor);
                line.replace(16 * k, 14, b);
            }
            if (field >= listed.size()) field = 0;
            while (!line.empty() && line.back() == ' ') line.pop_back();
            --satLines;
        }
        out += line + "\n";
    }
    return out;
}

struct Hour {
    double First = 0, Last = 0;  // GPS seconds of the first and last observation epochs
};

// Writes the observation file from, its marker renamed, as hours copies of
// its epochs moved by k hours (k = 0..hours-1) and all by weeks; the phases of
// each later copy's first epoch carry the loss-of-lock flag (they jump
// there). The receiver's serial number is the marker's name unless serial
// names one. Returns the real epochs' span.
inline Hour WriteObservations(const std::string& from, const std::string& to, const std::string& marker, int weeks, int hours,
                              const std::string& serial = {}) {
    std::ifstream in(from);
    if (!in) throw std::runtime_error("cannot read " + from);
    std::vector<std::string> header, body;
    std::vector<bool> phase;  // per observation type
    for (std::string line; std::getline(in, line);) {
        if (line.find("MARKER NAME") != std::string::npos) line.replace(0, std::min(line.size(), marker.size()), marker);
        // By default each marker its own receiver, as surveys on different
        // days with different receivers: the import compares the files of one
        // receiver epoch by epoch for overlaps.
        if (line.find("REC # / TYPE / VERS") != std::string::npos)
            line.replace(0, 20, ((serial.empty() ? marker : serial) + std::string(20, ' ')).substr(0, 20));
        if (line.find("# / TYPES OF OBSERV") != std::string::npos)
            for (size_t c = 10; c + 2 <= 60 && c + 2 <= line.size(); c += 6)
                if (line[c] != ' ') phase.push_back(line[c] == 'L');
        if (line.find("TIME OF FIRST OBS") != std::string::npos) {
            const auto t = GpsDay(static_cast<long>(std::floor(
                                      GpsSeconds(Field(line, 0, 6), Field(line, 6, 6), Field(line, 12, 6), 0, 0, 0) / 86400)) +
                                  7 * weeks);
            char b[32];
            std::snprintf(b, sizeof b, "%6d%6u%6u", static_cast<int>(t.year()), static_cast<unsigned>(t.month()),
                          static_cast<unsigned>(t.day()));
            line.replace(0, 18, b);
        }
        header.push_back(line);
        if (line.find("END OF HEADER") != std::string::npos) break;
    }
    for (std::string line; std::getline(in, line);) body.push_back(line);
    const size_t linesPerSat = (phase.size() + 4) / 5;
    std::ofstream out(to);
    for (const std::string& line : header) out << line << "\n";
    Hour span{1e300, -1e300};
    for (int k = 0; k < hours; ++k) {
        bool first = true;
        for (size_t i = 0; i < body.size();) {
            const std::string& line = body[i];
            if (line.find_first_not_of(' ') == std::string::npos) {
                ++i;
                continue;
            }
            const int flag = Field(line, 28, 1), n = Field(line, 29, 3);
            if (flag > 1) {
                // Special records (events, comments): kept in the first hour only.
                for (size_t j = 0; j <= static_cast<size_t>(n) && i < body.size(); ++j, ++i)
                    if (k == 0) out << body[i] << "\n";
                continue;
            }
            const double t = EpochSeconds(line);
            span.First = std::min(span.First, t), span.Last = std::max(span.Last, t);
            out << MoveEpochLine(line, 7L * 24 * weeks + k) << "\n";
            const size_t satLines = (static_cast<size_t>(n) + 11) / 12;
            for (size_t j = 1; j < satLines; ++j) out << body[i + j] << "\n";
            i += satLines;
            for (int s = 0; s < n; ++s)
                for (size_t j = 0; j < linesPerSat; ++j, ++i) {
                    std::string obs = body.at(i);
                    for (size_t f = 5 * j; k > 0 && first && f < std::min(phase.size(), 5 * j + 5); ++f) {
                        const size_t c = 16 * (f - 5 * j);
                        if (!phase[f] || obs.size() < c + 14 || obs.compare(c, 14, std::string(14, ' ')) == 0) continue;
                        if (obs.size() < c + 15) obs.resize(c + 15, ' ');
                        obs[c + 14] = static_cast<char>('0' + ((obs[c + 14] == ' ' ? 0 : obs[c + 14] - '0') | 1));
                    }
                    out << obs << "\n";
                }
            first = false;
        }
    }
    if (!out) throw std::runtime_error("cannot write " + to);
    return span;
}

// A D19.12 number of a navigation record: index 0-2 on the first line
// (clock), then four a line.
inline size_t Column(int index, size_t& line) {
    if (index < 3) return line = 0, 22 + 19 * static_cast<size_t>(index);
    line = 1 + static_cast<size_t>(index - 3) / 4;
    return 3 + 19 * static_cast<size_t>((index - 3) % 4);
}

inline double Get(const std::vector<std::string>& rec, int index) {
    size_t line;
    const size_t c = Column(index, line);
    if (rec[line].size() <= c) return 0;
    std::string v = rec[line].substr(c, 19);
    for (char& ch : v)
        if (ch == 'D' || ch == 'd') ch = 'E';
    return std::atof(v.c_str());
}

inline void Set(std::vector<std::string>& rec, int index, double value) {
    size_t line;
    const size_t c = Column(index, line);
    char b[32];
    std::snprintf(b, sizeof b, "%19.12E", value);
    std::string v(b);
    v[15] = 'D';
    if (rec[line].size() < c + 19) rec[line].resize(c + 19, ' ');
    rec[line].replace(c, 19, v);
}

// The GPS navigation file from, each satellite's ephemeris nearest the
// hour's middle written twice for each of the hours (copies 2k and 2k+1 for
// the halves of hour k), all moved by weeks.
inline void WriteNavigation(const std::string& from, const std::string& to, const Hour& hour, int weeks, int hours) {
    enum {
        kAf0,
        kAf1,
        kAf2,
        kIode,
        kM0 = 6,
        kDeltaN = 5,
        kSqrtA = 10,
        kToe = 11,
        kOmega0 = 13,
        kI0 = 15,
        kOmegaDot = 18,
        kIdot = 19,
        kWeekNo = 21,
        kIodc = 26,
        kTtr = 27
    };
    std::ifstream in(from);
    if (!in) throw std::runtime_error("cannot read " + from);
    std::ofstream out(to);
    for (std::string line; std::getline(in, line);) {
        out << line << "\n";
        if (line.find("END OF HEADER") != std::string::npos) break;
    }
    // The real hour's middle, whole seconds (a clock reference time takes a tenth).
    const double middle = std::round((hour.First + hour.Last) / 2);
    std::map<int, std::vector<std::string>> nearest;
    std::vector<std::string> rec;
    for (std::string line; std::getline(in, line);) {
        rec.push_back(line);
        if (rec.size() < 8) continue;
        const int prn = Field(rec[0], 0, 2);
        const double toe = Get(rec, kWeekNo) * kWeek + Get(rec, kToe);
        auto it = nearest.find(prn);
        if (it == nearest.end() ||
            std::fabs(toe - middle) < std::fabs(Get(it->second, kWeekNo) * kWeek + Get(it->second, kToe) - middle))
            nearest[prn] = rec;
        rec.clear();
    }
    for (int copy = 0; copy < 2 * hours; ++copy)
        for (const auto& [prn, original] : nearest) {
            const int k = copy / 2;
            // the middle of the hour's first or second half
            const double reference = middle + (copy % 2 ? 1 : -1) * kHour / 4;
            std::vector<std::string> r = original;
            // The same orbit and clock referred to that time (d seconds on):
            // the broadcast model is linear in time from its reference in
            // mean anomaly, inclination, node and clock, so this is exact.
            const double toe = Get(r, kWeekNo) * kWeek + Get(r, kToe), d = reference - toe;
            const double n = std::sqrt(gnss::kGpsGM) / std::pow(Get(r, kSqrtA), 3) + Get(r, kDeltaN);  // rad/s
            const double toc = EpochSeconds(r[0].substr(2, 20)), c = reference - toc;
            const double af1 = Get(r, kAf1), af2 = Get(r, kAf2);
            Set(r, kAf0, Get(r, kAf0) + af1 * c + af2 * c * c);
            Set(r, kAf1, af1 + 2 * af2 * c);
            Set(r, kM0, std::remainder(Get(r, kM0) + n * d, 2 * M_PI));
            Set(r, kI0, Get(r, kI0) + Get(r, kIdot) * d);
            // Then k hours and the weeks on. The node's longitude at time t is
            // OMEGA0 + (OMEGADOT - OmegaE) tk - OmegaE toe with toe the
            // seconds of its week: it stays where it was when OMEGA0 takes
            // OMEGADOT d - OmegaE d and OmegaE times the change of toe's
            // seconds of week.
            const double moved = reference + k * kHour + weeks * kWeek;
            const double week = std::floor(moved / kWeek), tow = moved - week * kWeek;
            Set(r, kOmega0,
                std::remainder(Get(r, kOmega0) + (Get(r, kOmegaDot) - kEarthRotation) * d + kEarthRotation * (tow - Get(r, kToe)),
                               2 * M_PI));
            Set(r, kToe, tow);
            const double oldWeek = Get(r, kWeekNo);
            Set(r, kWeekNo, week);
            // The transmission time, seconds of the ephemeris's week, moved alike.
            Set(r, kTtr, Get(r, kTtr) + d + k * kHour + (oldWeek + weeks - week) * kWeek);
            // Each copy its own issue of data (the IODC's low eight bits are the IODE).
            const int iode = (static_cast<int>(Get(r, kIode)) + copy) % 256;
            Set(r, kIode, iode);
            Set(r, kIodc, static_cast<int>(Get(r, kIodc)) / 256 * 256 + iode);
            // The clock's reference time (the record's epoch) at the new toe.
            const long day = static_cast<long>(std::floor(moved / 86400));
            const double sec = moved - day * 86400.0;
            const auto date = GpsDay(day);
            char b[32];
            std::snprintf(b, sizeof b, "%2d %02d %2u %2u %2d %2d%5.1f", prn, static_cast<int>(date.year()) % 100,
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(sec / 3600),
                          static_cast<int>(std::fmod(sec, 3600) / 60), std::fmod(sec, 60));
            r[0].replace(0, 22, b);
            for (const std::string& line : r) out << line << "\n";
        }
    if (!out) throw std::runtime_error("cannot write " + to);
}

#ifdef MZTEST_SHIFTED_PROJECTS
// The position of the site of the one record set a project holds of the
// files of marker `marker` (as mzprocess --new names it from the header),
// the mark a base's engine run takes. A project holding no record set of the
// marker, or several (a file split, or more files of the marker), is told
// as such: std::runtime_error.
inline std::array<double, 3> MarkOf(qvx::TXNV_Database& db, const std::string& marker) {
    const std::string from =
        " FROM Recordset R INNER JOIN RinexFiles F ON F.FileID = R.FileID LEFT JOIN Site S ON "
        "S.SiteID = R.SiteID WHERE F.MarkerName = ?";
    dao::Variant v;
    db.QueryValueBound("SELECT COUNT(*)" + from, {marker}, 0, v);
    const long count = v.IsNull() ? 0 : v.AsInt32();
    if (count != 1) {
        dao::Variant all;
        db.QueryValueBound("SELECT COUNT(*) FROM Recordset", {}, 0, all);
        throw std::runtime_error("the project holds " + std::to_string(count) + " record sets of marker " + marker + " (of " +
                                 std::to_string(all.IsNull() ? 0 : all.AsInt32()) + " in all) where one was expected");
    }
    std::array<double, 3> mark{};
    for (int i = 0; i < 3; ++i) {
        db.QueryValueBound(std::string("SELECT S.") + "XYZ"[i] + from, {marker}, 0, v);
        if (v.IsNull()) throw std::runtime_error("the record set of marker " + marker + " has no site");
        mark[static_cast<size_t>(i)] = v.AsDouble();
    }
    return mark;
}
#endif

}  // namespace shifted_hours
