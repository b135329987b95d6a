#include "rawfiles/RinexNavReader.h"
#include "utils/Text.h"

#include "RinexText.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/GpsTime.h"
#include "gnss/Satellites.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace qvx {

namespace {

constexpr GpsTime kGlonassGrid = 9000000;  // 15 minutes from the GPS time origin

using rinex::Column;
using rinex::Label;
using rinex::Number;
using rinex::Words;

int Rounded(double v) {
    if (!(std::fabs(v) < 2e9)) throw EConvertError("Number out of range");
    return static_cast<int>(std::nearbyint(v));
}

}  // namespace

TQVX_RinexNavReader::TQVX_RinexNavReader(const std::string& fileName, TXNV_Database* database)
    : TQVX_TextFileReader(fileName, database) {}

TQVX_RinexNavReader::~TQVX_RinexNavReader() = default;

char TQVX_RinexNavReader::FileKind() {
    Seek(0, 0);
    char kind = 0;
    for (int i = 0; i < 200 && !Eof(); ++i) {
        ReadLine(line_);
        if (Label(line_) == "RINEX VERSION / TYPE") {
            kind = static_cast<char>(std::toupper(static_cast<unsigned char>(Column(line_, 20, 1).c_str()[0])));
            break;
        }
        if (Label(line_) == "END OF HEADER") break;
    }
    Seek(0, 0);
    return kind;
}

void TQVX_RinexNavReader::Import() {
    if (FileKind() == 'M')
        ImportMeteo();
    else
        ImportNavigation();
}

void TQVX_RinexNavReader::ImportMeteo() {
    meteo_ = std::make_unique<TQVX_Meteo>(Database);
    TQVX_Meteo& m = *meteo_;
    m.FileID = FileID;
    std::vector<int> columns;  // meteo type of each column, 0 unknown
    bool versionSeen = false;
    auto addCodes = [&](const std::vector<std::string>& codes) {
        for (const auto& code : codes) {
            const int type = TQVX_Meteo::MeteoTypeIndex(code);
            columns.push_back(type);
            if (type > 0) m.ObsTypes = static_cast<uint16_t>(m.ObsTypes | (1u << type));
        }
    };
    while (!Eof()) {
        ReadLine(line_);
        const std::string label = Label(line_);
        if (label == "END OF HEADER") break;
        const std::string body = Column(line_, 0, 60);
        if (label == "RINEX VERSION / TYPE") {
            versionCode_ = rinex::VersionCode(line_);
            versionSeen = true;
        } else if (label == "MARKER NAME") {
            m.MarkerName = text::Trim(body).substr(0, 60);
        } else if (label == "MARKER NUMBER") {
            m.MarkerNumber = text::Trim(body).substr(0, 60);
        } else if (label == "# / TYPES OF OBSERV") {
            const auto v = Words(body);
            if (v.empty()) throw ExceptionQVX(GetStr(146));
            double n = 0;
            if (!TextToFloat(v[0], '.', n) || n != std::floor(n) || n < 0 || n > 99) throw ExceptionQVX(GetStr(146));
            const size_t count = static_cast<size_t>(n);
            if (count > 9) {
                if (v.size() != 10) throw ExceptionQVX(GetStr(146));
                addCodes({v.begin() + 1, v.end()});
                if (Eof()) throw ExceptionQVX(GetStr(146));
                ReadLine(line_);
                if (Label(line_) != "# / TYPES OF OBSERV") throw ExceptionQVX(GetStr(146));
                const auto more = Words(Column(line_, 0, 60));
                if (more.size() != count - 9) throw ExceptionQVX(GetStr(146));
                addCodes(more);
            } else {
                if (v.size() != count + 1) throw ExceptionQVX(GetStr(146));
                addCodes({v.begin() + 1, v.end()});
            }
        } else if (label == "SENSOR MOD/TYPE/ACC") {
            const int type = TQVX_Meteo::MeteoTypeIndex(text::Trim(Column(line_, 57, 2)));
            if (type > 0 && (m.ObsTypes & (1u << type))) {
                auto& sensor = m.Sensors[static_cast<size_t>(type)];
                sensor.Model = text::Trim(Column(line_, 0, 20)).substr(0, 60);
                sensor.SensorType = text::Trim(Column(line_, 20, 20)).substr(0, 60);
                sensor.Accuracy = static_cast<float>(Number(Column(line_, 46, 7)));
            }
        } else if (label == "SENSOR POS XYZ/H") {
            const int type = TQVX_Meteo::MeteoTypeIndex(text::Trim(Column(line_, 57, 2)));
            if (type > 0 && (m.ObsTypes & (1u << type))) {
                auto& sensor = m.Sensors[static_cast<size_t>(type)];
                sensor.X = Number(Column(line_, 0, 14));
                sensor.Y = Number(Column(line_, 14, 14));
                sensor.Z = Number(Column(line_, 28, 14));
                sensor.H = static_cast<float>(Number(Column(line_, 42, 14)));
            }
        }
    }
    if (!versionSeen) throw ExceptionQVX::CreateFmt("Unsupportable rinex version %s", std::string());
    const rinex::FileTransaction transaction(Database);
    bool first = true;
    while (!Eof()) {
        ReadLine(line_);
        if (text::Trim(line_).empty()) continue;
        try {
            const auto date = Words(Column(line_, 0, 18));
            if (date.size() != 6) throw ExceptionQVX::CreateFmt("Time error in meteo data %s", line_);
            const GpsTime t = EncodeGpsTime(Rounded(Number(date[0])), Rounded(Number(date[1])), Rounded(Number(date[2])),
                                            Rounded(Number(date[3])), Rounded(Number(date[4])), Number(date[5]));
            m.SetCurrentTime(t);
            if (first) {
                m.Beg = t;
                first = false;
            }
            std::string values = Column(line_, 18, 56);
            if (columns.size() > 8) {
                if (Eof()) throw ExceptionQVX(GetStr(141));
                ReadLine(line_);
                values += Column(line_, 4, 70);
            }
            for (size_t i = 0; i < columns.size(); ++i) {
                const double v = Number(Column(values, 7 * i, 7));
                if (columns[i] > 0) m.Current[static_cast<size_t>(columns[i])] = static_cast<float>(v);
            }
            m.Write();
        } catch (const std::exception& ex) {
            Log(FormatText("Error %s in line %s", ex.what(), line_));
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
            EphemData e;
            ClearEphemData(e);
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
            iono.Data.tot = static_cast<uint32_t>(GpsSecondOfWeek(firstWritten_));
            iono.Data.week = static_cast<uint16_t>(GpsTimeToWeek(firstWritten_) % 1024);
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

bool TQVX_RinexNavReader::ReadNavRecord(EphemData& e) {
    int system = SystemLetterToIndex(std::string(1, head_.System), false);
    const SatNumber sat = MakeSatNumber(head_.Number, system);
    if (sat == 0) return false;
    if (!reader_->Epoch(head_)) Refuse();
    const GpsTime t = EncodeGpsTime(head_.Year, head_.Month, head_.Day, head_.Hour, head_.Minute, head_.Second);
    e.Svprn = sat;
    e.SatCode = static_cast<uint8_t>(system);
    e.Time = t;
    std::array<double, 3> first{};
    const SatSystem s = SatSystemOf(system);
    if (s == SatSystem::Glonass || s == SatSystem::Sbas) {
        if (!reader_->FirstValues(first)) Refuse();
        ReadGlonassNavRecord(e, first);
        reader_->EndRecord(head_);
        return true;
    }
    if (s == SatSystem::Gps || s == SatSystem::Galileo || s == SatSystem::Irnss || s == SatSystem::Qzss || s == SatSystem::Beidou) {
        if (!reader_->FirstValues(first)) Refuse();
        return ReadKeplerNavRecord(e, first);
    }
    return false;
}

void TQVX_RinexNavReader::ReadGlonassNavRecord(EphemData& e, const std::array<double, 3>& a) {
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
    e.toe = static_cast<int32_t>(GpsSecondOfDay(e.Time));
    e.toc = static_cast<int32_t>(GpsSecondOfWeek(e.Time));
    e.TocGpsWeek = static_cast<uint16_t>(GpsTimeToWeek(e.Time));
}

bool TQVX_RinexNavReader::ReadKeplerNavRecord(EphemData& e, const std::array<double, 3>& a) {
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
