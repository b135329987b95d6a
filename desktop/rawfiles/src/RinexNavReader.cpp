#include "rawfiles/RinexNavReader.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/RinexMet.h"
#include "gnss/files/TextLines.h"
#include "utils/Text.h"

#include "FileTransaction.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace qvx {

namespace {

constexpr gnss::models::GpsTime kGlonassGrid = 9000000;  // 15 minutes from the GPS time origin


int Rounded(double v) {
    if (!(std::fabs(v) < 2e9)) throw EConvertError("Number out of range");
    return static_cast<int>(std::nearbyint(v));
}

// The meteo reader's refusal as the import words it.
[[noreturn]] void RefuseMeteo(const gnss::files::MetProblem& p) {
    switch (p.What) {
    case gnss::files::MetProblem::Number:
        throw EConvertError(FormatText("'%s' is not a valid floating point value", p.Text));
    case gnss::files::MetProblem::Time: throw ExceptionQVX::CreateFmt("Time error in meteo data %s", p.Text);
    case gnss::files::MetProblem::Types: throw ExceptionQVX(GetStr(146));
    default: throw ExceptionQVX(GetStr(141));
    }
}

}  // namespace

TQVX_RinexNavReader::TQVX_RinexNavReader(const std::string& fileName, TXNV_Database* database)
    : TQVX_TextFileReader(fileName, database) {}

TQVX_RinexNavReader::~TQVX_RinexNavReader() = default;

bool TQVX_RinexNavReader::IsMeteo() {
    Seek(0, 0);
    line_.clear();
    if (!Eof()) ReadLine(line_);
    Seek(0, 0);
    return gnss::files::KindOfText(line_).Kind == gnss::files::TextKind::RinexMeteo;
}

void TQVX_RinexNavReader::Import() {
    if (IsMeteo())
        ImportMeteo();
    else
        ImportNavigation();
}

void TQVX_RinexNavReader::ImportMeteo() {
    meteo_ = std::make_unique<TQVX_Meteo>(Database);
    TQVX_Meteo& m = *meteo_;
    m.FileID = FileID;
    gnss::files::RinexMetReader reader([this](std::string& l) {
        if (Eof()) return false;
        ReadLine(l);
        return true;
    });
    gnss::files::MetHeader h;
    if (!reader.ReadHeader(h, [this](const gnss::files::MetHeader& header) {
            versionCode_ = RinexVersionCodeOf(header.VersionLine);
            return true;
        }))
        RefuseMeteo(reader.Problem());
    m.MarkerName = h.MarkerName;
    m.MarkerNumber = h.MarkerNumber;
    std::vector<int> columns;  // meteo type of each column, 0 unknown
    for (const std::string& code : h.Types) {
        const int type = TQVX_Meteo::MeteoTypeIndex(code);
        columns.push_back(type);
        if (type > 0) m.ObsTypes = static_cast<uint16_t>(m.ObsTypes | (1u << type));
    }
    for (const gnss::files::MetSensorLine& s : h.Sensors) {
        auto& sensor = m.Sensors[static_cast<size_t>(TQVX_Meteo::MeteoTypeIndex(s.Code))];
        if (s.Is == gnss::files::MetSensorLine::Sensor) {
            sensor.Model = s.Model;
            sensor.SensorType = s.Type;
            sensor.Accuracy = static_cast<float>(s.Accuracy);
        } else {
            sensor.X = s.X;
            sensor.Y = s.Y;
            sensor.Z = s.Z;
            sensor.H = static_cast<float>(s.H);
        }
    }
    if (!h.HasVersion) throw ExceptionQVX::CreateFmt("Unsupportable rinex version %s", std::string());
    const rinex::FileTransaction transaction(Database);
    bool first = true;
    for (gnss::files::MetRecord r;;) {
        const auto step = reader.Next(r);
        if (step == gnss::files::RinexMetReader::Step::End) break;
        try {
            if (step == gnss::files::RinexMetReader::Step::Problem) RefuseMeteo(reader.Problem());
            const gnss::models::GpsTime t = EncodeGpsTime(Rounded(r.Date[0]), Rounded(r.Date[1]), Rounded(r.Date[2]),
                                            Rounded(r.Date[3]), Rounded(r.Date[4]), r.Date[5]);
            m.SetCurrentTime(t);
            if (first) {
                m.Beg = t;
                first = false;
            }
            if (!reader.Values(r)) RefuseMeteo(reader.Problem());
            for (size_t i = 0; i < columns.size(); ++i)
                if (columns[i] > 0) m.Current[static_cast<size_t>(columns[i])] = static_cast<float>(r.Values[i]);
            m.Write();
        } catch (const std::exception& ex) {
            Log(FormatText("Error %s in line %s", ex.what(), reader.Line()));
        }
        m.End = m.CurrentTime;
        m.SaveHeader();
    }
}

void TQVX_RinexNavReader::ImportNavigation() {
    written_ = 0;
    records_ = 0;
    passedOver_ = 0;
    firstWritten_ = 0;
    ionoWritten_ = false;
    gnss::files::RinexNavReader reader([this](std::string& l) {
        if (Eof()) return false;
        ReadLine(l);
        return true;
    });
    reader_ = &reader;
    ReadHeader();
    TQVX_Ephem writer(Database, ParamDatabase);
    const rinex::FileTransaction transaction(Database);
    writer.PrepareForWrite();
    for (;;) {
        try {
            gnss::models::EphemData e;
            gnss::models::ClearEphemData(e);
            const auto step = reader.Next(head_);
            if (step == gnss::files::RinexNavReader::Step::End) break;
            if (step == gnss::files::RinexNavReader::Step::Problem) Refuse();
            if (step != gnss::files::RinexNavReader::Step::Record || !ReadNavRecord(e)) continue;
            ++records_;
            if (e.SatCode == 2 && e.Time % kGlonassGrid != 0) continue;
            try {
                writer.Data = e;
                if (writer.WriteRecord()) {
                    if (written_ == 0) firstWritten_ = e.Time;
                    ++written_;
                }
            } catch (const std::exception&) {
            }
        } catch (const std::exception& ex) {
            Log(FormatText("Error %s in line %s", ex.what(), reader.Line()));
        }
    }
    reader_ = nullptr;
    passedOver_ = reader.PassedOver();
    ionosphere_ = reader.Ionosphere();
    writer.EndWrite();
    const std::string name = std::filesystem::path(FileName()).filename().string();
    if (passedOver_ > 0)
        Log(FormatText("%s: %d message records of kinds the project does not keep passed over", name, passedOver_));
    if (records_ == 0) throw ExceptionQVX::CreateFmt("%s: the file holds no navigation record that the project keeps", name);
    const gnss::files::Klobuchar* k = ionosphere_.Chosen();
    if (k && written_ > 0) {
        try {
            TQVX_Iono iono(Database, ParamDatabase);
            for (size_t i = 0; i < 4; ++i) {
                iono.Data.alpha[i] = static_cast<float>(k->alpha[i]);
                iono.Data.beta[i] = static_cast<float>(k->beta[i]);
            }
            iono.Data.Time = firstWritten_;
            iono.Data.tot = static_cast<uint32_t>(gnss::models::GpsSecondOfWeek(firstWritten_));
            iono.Data.week = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(firstWritten_) % 1024);
            iono.Write();
            ionoWritten_ = true;
        } catch (const std::exception&) {
        }
    }
}

void TQVX_RinexNavReader::ReadHeader() {
    const RinexNavHeader h = ReadRinexNavHeader(*reader_);
    versionCode_ = h.VersionCode;
    leapSeconds_ = h.LeapSeconds;
    glonassCorrection_ = h.GlonassCorrection;
    ionosphere_ = h.Iono;
    for (const std::string& note : h.Notes) Log(note);
}

// The reader's refusal as the import words it.
void TQVX_RinexNavReader::Refuse() const {
    const gnss::files::NavProblem& p = reader_->Problem();
    if (p.What == gnss::files::NavProblem::Field) throw EConvertError(p.Text);
    throw ExceptionQVX(GetStr(141));
}

std::array<double, 4> TQVX_RinexNavReader::OrbitLine(unsigned* blank) {
    std::array<double, 4> v{};
    unsigned b = 0;
    if (!reader_->OrbitLine(v, b)) Refuse();
    if (blank) *blank = b;
    return v;
}

bool TQVX_RinexNavReader::ReadNavRecord(gnss::models::EphemData& e) {
    int system = gnss::models::SystemLetterToIndex(std::string(1, head_.System), false);
    const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(head_.Number, system);
    if (sat == 0) return false;
    if (!reader_->Epoch(head_)) Refuse();
    const gnss::models::GpsTime t = EncodeGpsTime(head_.Year, head_.Month, head_.Day, head_.Hour, head_.Minute, head_.Second);
    e.Svprn = sat;
    e.SatCode = static_cast<uint8_t>(system);
    e.Time = t;
    std::array<double, 3> first{};
    const gnss::SatSystem s = gnss::SatSystemOf(system);
    if (s == gnss::SatSystem::Glonass || s == gnss::SatSystem::Sbas) {
        if (!reader_->FirstValues(first)) Refuse();
        ReadGlonassNavRecord(e, first);
        reader_->EndRecord(head_);
        return true;
    }
    if (s == gnss::SatSystem::Gps || s == gnss::SatSystem::Galileo || s == gnss::SatSystem::Irnss || s == gnss::SatSystem::Qzss || s == gnss::SatSystem::Beidou) {
        if (!reader_->FirstValues(first)) Refuse();
        return ReadKeplerNavRecord(e, first);
    }
    return false;
}

void TQVX_RinexNavReader::ReadGlonassNavRecord(gnss::models::EphemData& e, const std::array<double, 3>& a) {
    e.af0 = a[0];
    e.af1 = a[1];
    e.Tk = Rounded(a[2]);
    e.tom = e.Tk;
    for (int k = 0; k < 3; ++k) {
        const auto v = OrbitLine();
        e.pos[k] = v[0];
        e.vel[k] = v[1];
        e.acc[k] = v[2];
        if (k == 0) e.Health = static_cast<uint16_t>(Rounded(v[3]));
        if (k == 1) e.freqNum = static_cast<int8_t>(std::clamp(Rounded(v[3]), -128, 127));
        if (k == 2) e.Aoi = static_cast<uint8_t>(std::clamp(Rounded(v[3]), 0, 255));
    }
    e.LeapSec = static_cast<uint8_t>(std::clamp(leapSeconds_, 0, 255));
    e.tGPS = glonassCorrection_;
    e.toe = static_cast<int32_t>(gnss::models::GpsSecondOfDay(e.Time));
    e.toc = static_cast<int32_t>(gnss::models::GpsSecondOfWeek(e.Time));
    e.TocGpsWeek = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(e.Time));
}

bool TQVX_RinexNavReader::ReadKeplerNavRecord(gnss::models::EphemData& e, const std::array<double, 3>& a) {
    e.af0 = a[0];
    e.af1 = a[1];
    e.af2 = a[2];
    std::array<std::array<double, 4>, 7> o{};
    for (size_t k = 0; k < 6; ++k) o[k] = OrbitLine();
    e.iode = static_cast<uint16_t>(Rounded(o[0][0]));
    e.crs = o[0][1];
    e.deltan = o[0][2];
    e.mo = o[0][3];
    e.cuc = o[1][0];
    e.ecc = o[1][1];
    e.cus = o[1][2];
    e.roota = o[1][3];
    e.toe = Rounded(o[2][0]);
    e.cic = o[2][1];
    e.Omega0 = o[2][2];
    e.cis = o[2][3];
    e.io = o[3][0];
    e.crc = o[3][1];
    e.omega = o[3][2];
    e.Omegadot = o[3][3];
    e.idot = o[4][0];
    const int week = Rounded(o[4][2]);
    const int accuracy = Rounded(o[5][0]);
    const bool galileo = e.SatCode == 3;
    if (accuracy > 7 && !galileo) {
        reader_->PassLine();  // the record's last line goes with it
        return false;
    }
    unsigned blank = 0;
    const auto last = OrbitLine(&blank);
    e.toc = e.toe;
    e.TocGpsWeek = static_cast<uint16_t>(std::clamp(week, 0, 65535));
    // kept as the file gives them, for the export (a blank field NaN)
    constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
    e.Accuracy = o[5][0];
    e.TransmitTime = (blank & 1u) ? kBlank : last[0];
    e.FitInterval = (blank & 2u) ? kBlank : last[1];
    e.tom = Rounded(last[0]);
    if (e.tom == 0 && e.toe > 0) e.tom = e.toe - 1;
    if (galileo) {
        const int sources = Rounded(o[4][1]);
        const int health = Rounded(o[5][1]);
        const bool fnav = (sources & 0x100) != 0;
        if (fnav) return false;
        e.iodc = static_cast<uint16_t>(sources & 0x5);
        e.Health = static_cast<uint16_t>((health & 1) | (((health >> 6) & 1) << 1) | (((health >> 1) & 3) << 2));
        e.tgd = o[5][2];
        e.galX = static_cast<float>(o[5][3]);
    } else {
        e.Health = static_cast<uint16_t>(Rounded(o[5][1]));
        e.tgd = o[5][2];
        e.iodc = static_cast<uint16_t>(Rounded(o[5][3]));
    }
    return true;
}

}  // namespace qvx
