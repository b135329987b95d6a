// Small readers of the outside test files (RINEX 2 navigation, SP3, ANTEX
// satellite offsets) for the tests of the orbit computations. They read only
// what the tests compare; the program's own readers live elsewhere. Desktop-free, for the gnss
// libraries' tests as for the desktop's.
#pragma once

#include "gnss/models/BroadcastOrbit.h"
#include "gnss/models/Calendar.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Satellites.h"
#include "utils/SatSystem.h"

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace gnsstest {

// Loads navigation, orbit and antenna files into plain structures that tests can compare with.
// Each reader takes the whole file through ReadLines, cuts numbers out of fixed columns with Num,
// and turns dates into GPS ticks with FileGpsTime. The two navigation readers share
// FillKeplerOrbit, each handing it a function that knows its own column layout. Nothing is kept
// between calls, and a file that can't be opened throws.
inline std::string TestData(const std::string& relative) { return std::string(MZ_TESTDATA_DIR) + "/" + relative; }

// The GPS time of a file's date and time as written (RINEX 2's two-digit
// years: below 50 are 20xx), to the nearest tick.
inline gnss::models::GpsTime FileGpsTime(int year, int month, int day, int hour, int minute, double seconds) {
    if (year < 100) year += year < 50 ? 2000 : 1900;
    // Days since 6 January 1980, the start of GPS time. No leap seconds are applied, so the result
    // stays on the time scale of the file: 7 January 1980 at 00:00:30 is 86430 seconds.
    const int64_t days = gnss::models::DaysFromCivil(year, month, day) - gnss::models::DaysFromCivil(1980, 1, 6);
    return (days * 86400 + hour * 3600 + minute * 60) * gnss::models::kTicksPerSecond +
           static_cast<int64_t>(std::nearbyint(seconds * gnss::models::kTicksPerSecond));
}

// Reads a fixed-width field. A blank field, or one beyond the end of a shortened line, counts as
// 0, so callers can't tell it from a written zero; other text that isn't a number makes stod
// throw.
inline double Num(const std::string& line, size_t pos, size_t len) {
    if (pos >= line.size()) return 0.0;
    std::string f = line.substr(pos, len);
    // Fortran-style exponents: stod doesn't know 'D', and would read "1.5D-03" as 1.5 instead of
    // 0.0015.
    for (char& c : f)
        if (c == 'D' || c == 'd') c = 'E';
    size_t start = f.find_first_not_of(' ');
    if (start == std::string::npos) return 0.0;
    return std::stod(f);
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        // Files with CR LF line ends would otherwise keep the CR as a last character.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// The Keplerian orbit of a broadcast record, laid out alike in RINEX 2 and 3:
// v(row, column) reads the record's numbers.
template <class Values>
void FillKeplerOrbit(gnss::models::EphemData& e, Values v) {
    // Row 0 holds the epoch in place of a column 0, so callers read the epoch, af0 and af1
    // themselves, along with whatever follows column 0 of row 5.
    e.af2 = v(0, 3);
    e.iode = static_cast<uint16_t>(v(1, 0));
    e.crs = v(1, 1);
    e.deltan = v(1, 2);
    e.mo = v(1, 3);
    e.cuc = v(2, 0);
    e.ecc = v(2, 1);
    e.cus = v(2, 2);
    e.roota = v(2, 3);
    e.toe = static_cast<int32_t>(v(3, 0));
    e.cic = v(3, 1);
    e.Omega0 = v(3, 2);
    e.cis = v(3, 3);
    e.io = v(4, 0);
    e.crc = v(4, 1);
    e.omega = v(4, 2);
    e.Omegadot = v(4, 3);
    e.idot = v(5, 0);
}

// RINEX 2 GPS (system 1) or GLONASS (system 2) navigation records.
inline std::vector<gnss::models::EphemData> ReadRinex2Nav(const std::string& path, int system, int leapSeconds) {
    const auto lines = ReadLines(path);
    size_t i = 0;
    while (i < lines.size() && lines[i].find("END OF HEADER") == std::string::npos) ++i;
    ++i;
    std::vector<gnss::models::EphemData> out;
    // Lines after the first of a record: a GPS record has 8 lines in all, a GLONASS one 4. The
    // loop steps by this fixed length, so one file must hold records of one kind only.
    const int orbitLines = gnss::SatSystemOf(system) == gnss::SatSystem::Gps ? 7 : 3;
    // The bound asks for the last line of the record too, so a record cut off at the end of the
    // file is dropped.
    for (; i + orbitLines < lines.size(); i += orbitLines + 1) {
        const std::string& l0 = lines[i];
        if (l0.size() < 22) break;
        // Columns 0 to 3 start at 3, 22, 41 and 60, each 19 wide. On row 0 only columns 1 to 3 are
        // numbers; the epoch fills the space before them.
        auto v = [&](int row, int col) { return Num(lines[i + row], row == 0 ? 22 + 19 * (col - 1) : 3 + 19 * col, 19); };
        gnss::models::EphemData e;
        const int prn = static_cast<int>(Num(l0, 0, 2));
        const int yy = static_cast<int>(Num(l0, 3, 2));
        const gnss::models::GpsTime epoch =
            FileGpsTime(yy, static_cast<int>(Num(l0, 6, 2)), static_cast<int>(Num(l0, 9, 2)), static_cast<int>(Num(l0, 12, 2)),
                        static_cast<int>(Num(l0, 15, 2)), Num(l0, 17, 5));
        e.SatCode = static_cast<uint8_t>(system);
        e.Svprn = gnss::models::MakeSatNumber(prn, system);
        e.toc = static_cast<int32_t>(gnss::models::GpsSecondOfWeek(epoch));
        e.TocGpsWeek = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(epoch));
        e.af0 = v(0, 1);
        e.af1 = v(0, 2);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps) {
            e.Time = epoch;
            FillKeplerOrbit(e, v);
            e.Health = static_cast<uint16_t>(v(6, 1));
            e.tgd = v(6, 2);
            e.iodc = static_cast<uint16_t>(v(6, 3));
            e.tom = static_cast<int32_t>(v(7, 0));
        } else {
            // The record's epoch is UTC; toc stays on that scale, the leap
            // seconds bring GPS times to it.
            e.Time = epoch + int64_t{leapSeconds} * gnss::models::kTicksPerSecond;
            e.LeapSec = static_cast<uint8_t>(leapSeconds);
            e.Tk = static_cast<int32_t>(v(0, 3));
            // Rows 1 to 3 are the three axes, with position, velocity and acceleration in columns
            // 0 to 2, kept in the units of the file. Column 3 of these rows carries the unrelated
            // values read below.
            for (int k = 0; k < 3; ++k) {
                e.pos[k] = v(k + 1, 0);
                e.vel[k] = v(k + 1, 1);
                e.acc[k] = v(k + 1, 2);
            }
            e.Health = static_cast<uint16_t>(v(1, 3));
            // Signed, because GLONASS channel numbers can be negative.
            e.freqNum = static_cast<int8_t>(v(2, 3));
            e.Aoi = static_cast<uint8_t>(v(3, 3));
        }
        out.push_back(e);
    }
    return out;
}

// RINEX 3 records of a Keplerian system ('E' Galileo, 'J' QZSS, 'C' BeiDou).
inline std::vector<gnss::models::EphemData> ReadRinex3Kepler(const std::string& path, char letter, int system) {
    const auto lines = ReadLines(path);
    size_t i = 0;
    while (i < lines.size() && lines[i].find("END OF HEADER") == std::string::npos) ++i;
    std::vector<gnss::models::EphemData> out;
    // Starts past the header line. Any line that doesn't begin with the wanted letter is skipped
    // singly, so records of other systems may have any length: their continuation lines begin with
    // blanks.
    for (++i; i + 7 < lines.size(); ++i) {
        const std::string& l0 = lines[i];
        if (l0.empty() || l0[0] != letter) continue;
        // As in RINEX 2 but one column further right: columns 0 to 3 start at 4, 23, 42 and 61.
        auto v = [&](int row, int col) { return Num(lines[i + row], row == 0 ? 23 + 19 * (col - 1) : 4 + 19 * col, 19); };
        gnss::models::EphemData e;
        e.SatCode = static_cast<uint8_t>(system);
        e.Svprn = gnss::models::MakeSatNumber(static_cast<int>(Num(l0, 1, 2)), system);
        // The epoch is taken as written, with a four-digit year and no shift between system time
        // scales.
        e.Time = FileGpsTime(static_cast<int>(Num(l0, 4, 4)), static_cast<int>(Num(l0, 9, 2)), static_cast<int>(Num(l0, 12, 2)),
                             static_cast<int>(Num(l0, 15, 2)), static_cast<int>(Num(l0, 18, 2)), Num(l0, 21, 2));
        e.toc = static_cast<int32_t>(gnss::models::GpsSecondOfWeek(e.Time));
        e.af0 = v(0, 1);
        e.af1 = v(0, 2);
        FillKeplerOrbit(e, v);
        out.push_back(e);
        // With the loop's own step this moves on 8 lines, to the next record.
        i += 7;
    }
    return out;
}

// One epoch of a single system, which is why the PRN alone is enough as a key.
struct Sp3Epoch {
    gnss::models::GpsTime time = 0;
    std::map<int, std::array<double, 4>> sats;  // PRN -> km, km, km, µs
};

inline std::vector<Sp3Epoch> ReadSp3(const std::string& path, char system) {
    std::vector<Sp3Epoch> out;
    for (const auto& l : ReadLines(path)) {
        // An epoch line opens a new entry, and the position lines after it go into the last entry;
        // position lines before the first epoch are ignored.
        if (l.rfind("* ", 0) == 0) {
            Sp3Epoch e;
            e.time = FileGpsTime(static_cast<int>(Num(l, 3, 4)), static_cast<int>(Num(l, 8, 2)), static_cast<int>(Num(l, 11, 2)),
                                 static_cast<int>(Num(l, 14, 2)), static_cast<int>(Num(l, 17, 2)), Num(l, 20, 11));
            out.push_back(e);
        } else if (!out.empty() && l.size() >= 60 && l[0] == 'P' && l[1] == system) {
            // The clock field ends at column 60, hence the length asked for above. Values are
            // stored unfiltered, including those SP3 uses to mark a missing position or clock, so
            // a test has to recognise these itself.
            out.back().sats[static_cast<int>(Num(l, 2, 2))] = {Num(l, 4, 14), Num(l, 18, 14), Num(l, 32, 14), Num(l, 46, 14)};
        }
    }
    return out;
}

// Satellite antenna offsets (metres, along the satellite's Earth-pointing
// axis) of the GPS satellites valid at a date, from an ANTEX file.
inline std::map<int, double> ReadAntexSatZ(const std::string& path, gnss::models::GpsTime at) {
    std::map<int, double> z;
    const auto lines = ReadLines(path);
    for (size_t i = 0; i < lines.size(); ++i) {
        // A satellite antenna has its satellite code from column 20, such as G05; blocks of other
        // systems and of receivers are passed over.
        if (lines[i].find("TYPE / SERIAL NO") == std::string::npos || lines[i].substr(20, 1) != "G") continue;
        const int prn = static_cast<int>(Num(lines[i], 21, 2));
        // Without a VALID UNTIL line the block stays valid without end.
        gnss::models::GpsTime from = 0, until = INT64_MAX;
        double up = NAN;
        for (size_t j = i + 1; j < lines.size() && lines[j].find("END OF ANTENNA") == std::string::npos; ++j) {
            const std::string& l = lines[j];
            auto date = [&]() {
                return FileGpsTime(static_cast<int>(Num(l, 0, 6)), static_cast<int>(Num(l, 6, 6)),
                                   static_cast<int>(Num(l, 12, 6)), 0, 0, 0);
            };
            if (l.find("VALID FROM") != std::string::npos) from = date();
            if (l.find("VALID UNTIL") != std::string::npos) until = date();
            // A block repeats this line for each frequency; only the first is taken, which the NAN
            // test ensures. Up is the third field, and millimetres become metres: 1600.00 gives
            // 1.6.
            if (l.find("NORTH / EAST / UP") != std::string::npos && std::isnan(up)) up = Num(l, 20, 10) / 1000.0;
        }
        // A PRN passes from one satellite to another over the years and so has several blocks; the
        // dates pick the one that counts. A PRN with no valid block is absent from the map.
        if (at >= from && at < until && !std::isnan(up)) z[prn] = up;
    }
    return z;
}

}  // namespace gnsstest
