#include "rawfiles/Sp3Reader.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/GpsTime.h"
#include "gnss/Satellites.h"

#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <vector>

namespace qvx {

namespace {

// Column starts (1-based) of the fixed fields of each kind of line.
constexpr std::array kFirstLine = {1, 2, 3, 4, 8, 11, 14, 17, 20, 32, 40, 41, 46, 47, 52, 53, 56, 57, 61};
constexpr std::array kSecondLine = {1, 3, 8, 24, 39, 46, 61};
constexpr std::array kEpochLine = {1, 2, 3, 4, 8, 11, 14, 17, 20, 32};
constexpr std::array kPositionLine = {1, 2, 3, 5, 19, 33, 47, 61, 64, 67, 70, 74, 75, 76, 77, 79, 80, 81};
constexpr std::array kVelocityLine = {1, 2, 3, 5, 19, 33, 47, 61, 64, 67, 70, 74};
constexpr std::array kCorrelationLine = {5, 9, 14, 19, 27, 36, 45, 54, 63, 72, 81};
// The file's order of correlations (XY, XZ, X-clock, YZ, Y-clock, Z-clock)
// in the store's order (sx, sy, sz, sc, cxy, cxz, cyz, cxc, cyc, czc).
constexpr std::array kCorrelationSlot = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9};


double Number(const std::string& field) {
    double v = 0;
    if (!TextToFloat(text::Trim(field), '.', v))
        throw EConvertError(FormatText("'%s' is not a valid floating point value", text::Trim(field)));
    return v;
}

// A blank field counts as 0.
int Integer(const std::string& field) {
    const std::string t = text::Trim(field);
    if (t.empty()) return 0;
    const double v = Number(t);
    if (v != std::floor(v) || std::fabs(v) > 1e9) throw EConvertError(FormatText("'%s' is not a valid integer value", t));
    return static_cast<int>(v);
}

GpsTime FieldsToTime(const std::vector<std::string>& f, size_t year) {
    const int hour = Integer(f[year + 3]), minute = Integer(f[year + 4]);
    const double seconds = Number(f[year + 5]);
    if (hour < 0 || hour > 24 || minute < 0 || minute > 59 || !(seconds >= 0 && seconds < 61))
        throw EConvertError(FormatText("'%s:%s:%s' is not a valid time", text::Trim(f[year + 3]), text::Trim(f[year + 4]),
                                       text::Trim(f[year + 5])));
    return EncodeGpsTime(Integer(f[year]), Integer(f[year + 1]), Integer(f[year + 2]), hour, minute, seconds);
}

}  // namespace

TQVX_Sp3Reader::TQVX_Sp3Reader(const std::string& fileName, TXNV_Database* database)
    : TQVX_TextFileReader(fileName, database) {}

TQVX_Sp3Reader::~TQVX_Sp3Reader() = default;

void TQVX_Sp3Reader::Init() {
    TQVX_TextFileReader::Init();
    nav_ = std::make_unique<TQVX_PreciseNav>(Database, ParamDatabase);
    nav_->Init();
}

SatNumber TQVX_Sp3Reader::Satellite(char letter, std::string_view number) const {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (std::string_view("GREJCI").find(up) == std::string_view::npos)
        throw ExceptionQVX::CreateFmt(GetStr(507), std::string(1, letter));
    // 0 for a satellite beyond the numbers the project keeps for its system
    // (BeiDou C31 and above, for one): its records are skipped.
    return MakeSatNumber(Integer(std::string(number)), SystemLetterToIndex(std::string(1, up), false));
}

void TQVX_Sp3Reader::Import() {
    if (!nav_) Init();
    UseDotDecimalSeparator();
    // One transaction for speed; it is committed after an error too, since
    // the records read before it are kept.
    Database->BeginTrans();
    try {
        ReadHeader();
        ReadRecords();
    } catch (...) {
        nav_->EndWrite();
        Database->CommitTrans();
        RestoreDecimalSeparator();
        throw;
    }
    nav_->EndWrite();
    Database->CommitTrans();
    RestoreDecimalSeparator();
}

void TQVX_Sp3Reader::ReadHeader() {
    TQVX_PreciseNav& nav = *nav_;
    auto notSp3 = [this] { return ExceptionQVX::CreateFmt(GetStr(505), FileName()); };

    ReadLine(line_);
    auto f = SplitAtOffsets(line_, kFirstLine);
    if (f[0] != "#") throw notSp3();
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(f[1].empty() ? ' ' : f[1][0])));
    if (letter != 'B' && letter != 'C' && letter != 'D') throw ExceptionQVX::CreateFmt(GetStr(506), f[1]);
    nav.Fmt = letter;
    nav.GPSTimeBeg = FieldsToTime(f, 3);
    nav.NumEpochs = Integer(f[9]);
    nav.DataUsed = text::Trim(f[11]);
    nav.CoordSystem = text::Trim(f[13]);
    nav.OrbitType = text::Trim(f[15]);
    nav.Agency = text::Trim(f[17]);

    ReadLine(line_);
    f = SplitAtOffsets(line_, kSecondLine);
    if (f[0] != "##") throw notSp3();
    // Values outside what any product holds cannot agree with the first
    // line's time; they are refused before they reach the time arithmetic.
    const int week = Integer(f[1]);
    const double sow = Number(f[2]), interval = Number(f[3]), mjd = Number(f[4]), fraction = Number(f[5]);
    if (week < 0 || week > 100000 || !(sow >= 0 && sow <= 604800) || !(interval > 0 && interval <= 86400 * 366) ||
        !(mjd >= 0 && mjd <= 3000000) || !(fraction >= 0 && fraction <= 1) || nav.NumEpochs < 0 ||
        nav.NumEpochs > 100000000)
        throw notSp3();
    const GpsTime timeA = WeekSecondsToGpsTime(week, sow);
    const GpsTime timeB = DateTimeToGpsTime(mjd - 15018 + fraction);
    nav.Interval = std::llround(interval * kTicksPerSecond);
    nav.GPSTimeEnd = nav.GPSTimeBeg + (int64_t{nav.NumEpochs} - 1) * nav.Interval;
    if (nav.GPSTimeEnd - nav.GPSTimeBeg == kTicksPerDay) nav.GPSTimeEnd -= nav.Interval;
    if (timeA != nav.GPSTimeBeg || timeB != nav.GPSTimeBeg) throw notSp3();

    // Satellite ids, 17 to a line from column 10; the count stands in
    // columns 4-6 (three digits from version d on).
    nav.Accuracy.fill(0);
    ReadLine(line_);
    if (line_.rfind('+', 0) != 0) throw notSp3();
    nav.NumSat = Integer(line_.substr(3, 3));
    if (nav.NumSat > 255) throw EConvertError(FormatText("Number of satellites %d out of range", nav.NumSat));
    std::vector<SatNumber> sats;
    auto takeIds = [&](const std::string& l) {
        for (int k = 0; k < 17 && static_cast<int>(sats.size()) < nav.NumSat; ++k) {
            const size_t c = 9 + 3 * static_cast<size_t>(k);
            const std::string id = c < l.size() ? l.substr(c, 3) : std::string();
            sats.push_back(Satellite(id.empty() ? ' ' : id[0], id.size() > 1 ? std::string_view(id).substr(1) : ""));
        }
    };
    takeIds(line_);
    int more = 0;
    for (ReadLine(line_); line_.rfind("+ ", 0) == 0 && more < 61 && !Eof(); ReadLine(line_), ++more) takeIds(line_);
    if (static_cast<int>(sats.size()) < nav.NumSat)
        throw ExceptionQVX::CreateFmt("sp3 %s error %s", std::string(1, letter), line_.substr(0, 9));

    if (line_.rfind("++", 0) != 0)
        throw ExceptionQVX::CreateFmt("sp3 %s error %s", std::string(1, letter), line_.substr(0, 9));
    size_t next = 0;
    for (int lines = 0; line_.rfind("++", 0) == 0 && lines < 62; ++lines) {
        for (int k = 0; k < 17 && next < sats.size(); ++k, ++next) {
            const size_t c = 9 + 3 * static_cast<size_t>(k);
            const int exponent = Integer(c < line_.size() ? line_.substr(c, 3) : "");
            if (sats[next] != 0) nav.Accuracy[sats[next]] = static_cast<uint8_t>(exponent);
        }
        ReadLine(line_);
    }

    nav.TimeSystem = text::Trim(line_.size() > 9 ? line_.substr(9, 3) : "");
    ReadLine(line_);  // the second %c line
    ReadLine(line_);  // the first %f line: the bases of the standard deviations
    f = SplitAtOffsets(line_, std::array{4, 14, 27});
    nav.BasePos = text::Trim(f[0]).empty() ? 0 : Number(f[0]);
    nav.BaseClock = text::Trim(f[1]).empty() ? 0 : Number(f[1]);

    nav.PrepareForWrite();
}

void TQVX_Sp3Reader::WritePending() {
    if (!pending_) return;
    nav_->Write();
    pending_ = false;
}

void TQVX_Sp3Reader::ReadRecords() {
    TQVX_PreciseNavBase::Row& r = nav_->Current;
    bool haveEpoch = false;
    bool skipping = false;
    std::set<std::string> skipped;
    // A satellite's record starts clean: nothing of the previous
    // satellite's velocity or correlations carries over to it. False for a
    // satellite the project cannot number, whose lines are skipped.
    auto select = [&](SatNumber sat, const std::string& id) {
        if (pending_ && r.sv == sat) return true;
        WritePending();
        const GpsTime t = r.Time;
        r = TQVX_PreciseNavBase::Row{};
        r.Time = t;
        r.sv = sat;
        skipping = sat == 0;
        pending_ = !skipping;
        if (skipping && skipped.insert(id).second)
            Log(FormatText("Error %s in line %s", "satellite " + id + " skipped", line_));
        return pending_;
    };
    while (!Eof()) {
        ReadLine(line_);
        if (line_.rfind("EOF", 0) == 0) break;
        if (line_.empty() || line_[0] == '%' || line_[0] == '/') continue;
        if (line_[0] == '*') {
            WritePending();
            const GpsTime t = FieldsToTime(SplitAtOffsets(line_, kEpochLine), 3);
            if (t > nav_->GPSTimeEnd) break;
            r = TQVX_PreciseNavBase::Row{};
            r.Time = t;
            haveEpoch = true;
            skipping = false;
            continue;
        }
        const bool correlation = line_.rfind("EP", 0) == 0 || line_.rfind("EV", 0) == 0;
        if (line_[0] != 'P' && line_[0] != 'V' && !correlation) continue;
        if (!haveEpoch) throw ExceptionQVX::CreateFmt(GetStr(505), FileName());
        if (correlation) {
            if (skipping) continue;
            if (!pending_) {
                Log(FormatText("Error %s in line %s", "correlation record without a satellite", line_));
                continue;
            }
            const auto f = SplitAtOffsets(line_, kCorrelationLine);
            double* c = line_[1] == 'P' ? r.EP : r.EV;
            for (size_t k = 0; k < f.size(); ++k) c[kCorrelationSlot[k]] = text::Trim(f[k]).empty() ? 0 : Number(f[k]);
            r.flags |= line_[1] == 'P' ? 4 : 8;
            continue;
        }
        if (line_[0] == 'P') {
            const auto f = SplitAtOffsets(line_, kPositionLine);
            if (!select(Satellite(f[1].empty() ? ' ' : f[1][0], f[2]), f[1] + f[2])) continue;
            for (int k = 0; k < 3; ++k) r.pos[k] = Number(f[3 + k]);
            r.tau = Number(f[6]);
            r.SX = static_cast<uint8_t>(Integer(f[7]));
            r.SY = static_cast<uint8_t>(Integer(f[8]));
            r.SZ = static_cast<uint8_t>(Integer(f[9]));
            r.SC = static_cast<uint16_t>(Integer(f[10]));
            auto is = [&](size_t k, char c) {
                return !f[k].empty() && std::toupper(static_cast<unsigned char>(f[k][0])) == c;
            };
            r.flags |= 1;
            if (is(12, 'E')) r.flags |= 0x200;
            if (is(13, 'P')) r.flags |= 0x400;
            if (is(15, 'M')) r.flags |= 0x800;
            if (is(16, 'P')) r.flags |= 0x1000;
        } else {
            const auto f = SplitAtOffsets(line_, kVelocityLine);
            if (!select(Satellite(f[1].empty() ? ' ' : f[1][0], f[2]), f[1] + f[2])) continue;
            for (int k = 0; k < 3; ++k) r.vel[k] = Number(f[3 + k]);
            r.gamma = Number(f[6]);
            r.vSX = static_cast<uint8_t>(Integer(f[7]));
            r.vSY = static_cast<uint8_t>(Integer(f[8]));
            r.vSZ = static_cast<uint8_t>(Integer(f[9]));
            r.vSC = static_cast<uint16_t>(Integer(f[10]));
            r.flags |= 2;
        }
    }
    WritePending();
}

}  // namespace qvx
