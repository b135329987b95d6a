#include "rawfiles/Sp3Reader.h"
#include "gnss/files/Sp3.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <array>
#include <cctype>
#include <cmath>
#include <set>

namespace qvx {

namespace {

// The file's order of correlations (XY, XZ, X-clock, YZ, Y-clock, Z-clock)
// in the store's order (sx, sy, sz, sc, cxy, cxz, cyz, cxc, cyc, czc).
constexpr std::array kCorrelationSlot = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9};

gnss::models::GpsTime TimeOf(const gnss::files::Sp3Calendar& c) {
    return EncodeGpsTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
}

}  // namespace

TQVX_Sp3Reader::TQVX_Sp3Reader(const std::string& fileName, TXNV_Database* database) : TQVX_TextFileReader(fileName, database) {}

TQVX_Sp3Reader::~TQVX_Sp3Reader() = default;

void TQVX_Sp3Reader::Init() {
    TQVX_TextFileReader::Init();
    nav_ = std::make_unique<TQVX_PreciseNav>(Database, ParamDatabase);
    nav_->Init();
}

// 0 for a satellite beyond the numbers the project keeps for its system
// (BeiDou C31 and above, for one): its records are skipped.
gnss::models::SatNumber TQVX_Sp3Reader::Satellite(const gnss::files::Sp3Satellite& s) const {
    return gnss::models::MakeSatNumber(s.Number, gnss::models::SystemLetterToIndex(std::string(1, s.System), false));
}

// The reader's refusal in the UI's words.
void TQVX_Sp3Reader::Refuse(const gnss::files::Sp3Refusal& why) const {
    using R = gnss::files::Sp3Refusal;
    switch (why.What) {
        case R::None:
            return;
        case R::NotSp3:
            throw ExceptionQVX::CreateFmt(GetStr(505), FileName());
        case R::UnknownVersion:
            throw ExceptionQVX::CreateFmt(GetStr(506), why.Text);
        case R::UnknownSatellite:
            throw ExceptionQVX::CreateFmt(GetStr(507), why.Text);
        case R::NotANumber:
            throw EConvertError(FormatText("'%s' is not a valid floating point value", text::Trim(why.Text)));
        case R::NotAnInteger:
            throw EConvertError(FormatText("'%s' is not a valid integer value", why.Text));
        case R::NotATime:
            throw EConvertError(FormatText("'%s:%s:%s' is not a valid time", why.Text, why.Text2, why.Text3));
        case R::SatelliteCount:
            throw EConvertError(FormatText("Number of satellites %d out of range", why.Count));
        case R::HeaderLine:
            throw ExceptionQVX::CreateFmt("sp3 %s error %s", why.Text, why.Text2);
    }
}

void TQVX_Sp3Reader::Import() {
    if (!nav_) Init();
    UseDotDecimalSeparator();
    // One transaction for speed; it is committed after an error too, since
    // the records read before it are kept.
    Database->BeginTrans();
    try {
        stream_ =
            std::make_unique<gnss::files::Sp3Stream>([this](std::string& line) { ReadLine(line); }, [this] { return Eof(); });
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
    gnss::files::Sp3Header h;
    gnss::files::Sp3Refusal why;
    if (!stream_->ReadTimes(h, why)) Refuse(why);
    nav.Fmt = h.Version;
    nav.GPSTimeBeg = TimeOf(h.Start);
    nav.NumEpochs = h.Epochs;
    nav.DataUsed = text::Trim(h.DataUsed);
    nav.CoordSystem = text::Trim(h.CoordSystem);
    nav.OrbitType = text::Trim(h.OrbitType);
    nav.Agency = text::Trim(h.Agency);
    // The week, its seconds and the MJD must all name the first epoch.
    const gnss::models::GpsTime timeA = gnss::models::WeekSecondsToGpsTime(h.Week, h.WeekSeconds);
    const gnss::models::GpsTime timeB = gnss::models::DateTimeToGpsTime(h.Mjd - 15018 + h.DayFraction);
    nav.Interval = std::llround(h.Interval * gnss::models::kTicksPerSecond);
    nav.GPSTimeEnd = nav.GPSTimeBeg + (int64_t{nav.NumEpochs} - 1) * nav.Interval;
    if (nav.GPSTimeEnd - nav.GPSTimeBeg == gnss::models::kTicksPerDay) nav.GPSTimeEnd -= nav.Interval;
    if (timeA != nav.GPSTimeBeg || timeB != nav.GPSTimeBeg) Refuse({gnss::files::Sp3Refusal::NotSp3});

    nav.Accuracy.fill(0);
    if (!stream_->ReadSatellites(h, why)) Refuse(why);
    nav.NumSat = h.SatelliteCount;
    for (size_t k = 0; k < h.Accuracy.size(); ++k)
        if (const gnss::models::SatNumber sat = Satellite(h.Satellites[k]); sat != 0)
            nav.Accuracy[sat] = static_cast<uint8_t>(h.Accuracy[k]);
    nav.TimeSystem = text::Trim(h.TimeSystem);
    nav.BasePos = h.BasePosition;
    nav.BaseClock = h.BaseClock;
    nav.PrepareForWrite();
}

void TQVX_Sp3Reader::WritePending() {
    if (!pending_) return;
    nav_->Write();
    pending_ = false;
}

void TQVX_Sp3Reader::ReadRecords() {
    using L = gnss::files::Sp3Line;
    TQVX_PreciseNavBase::Row& r = nav_->Current;
    bool skipping = false;
    std::set<std::string> skipped;
    // A satellite's record starts clean: nothing of the previous
    // satellite's velocity or correlations carries over to it. False for a
    // satellite the project cannot number, whose lines are skipped.
    auto select = [&](gnss::models::SatNumber sat, const std::string& id) {
        if (pending_ && r.sv == sat) return true;
        WritePending();
        const gnss::models::GpsTime t = r.Time;
        r = TQVX_PreciseNavBase::Row{};
        r.Time = t;
        r.sv = sat;
        skipping = sat == 0;
        pending_ = !skipping;
        if (skipping && skipped.insert(id).second)
            Log(FormatText("Error %s in line %s", "satellite " + id + " skipped", stream_->Text()));
        return pending_;
    };
    L l;
    gnss::files::Sp3Refusal why;
    auto decode = [&] {
        if (!stream_->Decode(l, why)) Refuse(why);
    };
    while (stream_->Next(l, why)) {
        if (l.Type == L::Epoch) {
            WritePending();
            decode();
            const gnss::models::GpsTime t = TimeOf(l.Time);
            if (t > nav_->GPSTimeEnd) break;
            r = TQVX_PreciseNavBase::Row{};
            r.Time = t;
            skipping = false;
            continue;
        }
        if (l.Type == L::PositionCorrelation || l.Type == L::VelocityCorrelation) {
            if (skipping) continue;
            if (!pending_) {
                Log(FormatText("Error %s in line %s", "correlation record without a satellite", stream_->Text()));
                continue;
            }
            decode();
            const bool position = l.Type == L::PositionCorrelation;
            double* c = position ? r.EP : r.EV;
            for (size_t k = 0; k < 10; ++k) c[kCorrelationSlot[k]] = l.Correlation[k];
            r.flags |= position ? 4 : 8;
            continue;
        }
        if (!select(Satellite(l.Satellite), l.Satellite.Id)) continue;
        decode();
        // The position's or the velocity's fields of the row.
        const bool position = l.Type == L::Position;
        auto take = [&](double* xyz, double& clock, uint8_t& sx, uint8_t& sy, uint8_t& sz, uint16_t& sc) {
            for (int k = 0; k < 3; ++k) xyz[k] = l.Value[k];
            clock = l.Value[3];
            sx = static_cast<uint8_t>(l.Sigma[0]);
            sy = static_cast<uint8_t>(l.Sigma[1]);
            sz = static_cast<uint8_t>(l.Sigma[2]);
            sc = static_cast<uint16_t>(l.Sigma[3]);
        };
        if (position) {
            take(r.pos, r.tau, r.SX, r.SY, r.SZ, r.SC);
            auto is = [&](size_t k, char c) { return std::toupper(static_cast<unsigned char>(l.Flag[k])) == c; };
            r.flags |= 1;
            if (is(0, 'E')) r.flags |= 0x200;
            if (is(1, 'P')) r.flags |= 0x400;
            if (is(2, 'M')) r.flags |= 0x800;
            if (is(3, 'P')) r.flags |= 0x1000;
        } else {
            take(r.vel, r.gamma, r.vSX, r.vSY, r.vSZ, r.vSC);
            r.flags |= 2;
        }
    }
    if (why.What != gnss::files::Sp3Refusal::None) Refuse(why);
    WritePending();
}

}  // namespace qvx
