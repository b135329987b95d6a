/*
 * Imports a RINEX text file into the project database, choosing the meteo or the navigation path
 * from the first line. On either path a line-fed parser reads the header first, and an error there
 * ends the import. Records are then read inside a file transaction, where a refused record is
 * logged with its line and the loop moves on to the next. The navigation path lends its parser to
 * the helper methods through reader_, so these work only while that import is running.
 */
#include "rawfiles/RinexNavReader.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/RinexMet.h"
#include "gnss/files/RinexNavEphemeris.h"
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

// The unit is a tenth of a millisecond: 15 min = 900 s, and 900 * 10000 = 9000000.
constexpr gnss::models::GpsTime kGlonassGrid = 9000000;  // 15 minutes from the GPS time origin

// The negated comparison also refuses NaN, which fails every ordering test. The 2e9 limit lies
// below the largest 32-bit int, so the cast cannot overflow. In the default rounding mode ties go
// to the even number, so 2.5 gives 2.
int Rounded(double v) {
    if (!(std::fabs(v) < 2e9)) throw EConvertError("Number out of range");
    return static_cast<int>(std::nearbyint(v));
}

// The meteo reader's refusal as the import words it.
[[noreturn]] void RefuseMeteo(const gnss::files::MetProblem& p) {
    switch (p.What) {
        case gnss::files::MetProblem::Number:
            throw EConvertError(FormatText("'%s' is not a valid floating point value", p.Text));
        case gnss::files::MetProblem::Time:
            throw ExceptionQVX::CreateFmt("Time error in meteo data %s", p.Text);
        case gnss::files::MetProblem::Types:
            throw ExceptionQVX(GetStr(146));
        default:
            throw ExceptionQVX(GetStr(141));
    }
}

}  // namespace

TQVX_RinexNavReader::TQVX_RinexNavReader(const std::string& fileName, TXNV_Database* database)
    : TQVX_TextFileReader(fileName, database) {}

TQVX_RinexNavReader::~TQVX_RinexNavReader() = default;

// Rewinds before and after the look at the first line, so the chosen import starts again at the
// header. line_ is cleared first, so an empty file is judged on empty text and not on an earlier
// line.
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
    // The version is checked inside the callback, so an unsupported one throws out of ReadHeader
    // itself.
    if (!reader.ReadHeader(h, [this](const gnss::files::MetHeader& header) {
            versionCode_ = RinexVersionCodeOf(header.VersionLine);
            return true;
        }))
        RefuseMeteo(reader.Problem());
    m.MarkerName = h.MarkerName;
    m.MarkerNumber = h.MarkerNumber;
    // Unknown types keep their place as 0, because the index here must match the index in
    // r.Values.
    std::vector<int> columns;  // meteo type of each column, 0 unknown
    for (const std::string& code : h.Types) {
        const int type = TQVX_Meteo::MeteoTypeIndex(code);
        columns.push_back(type);
        // One bit per type: type 3 sets 1 << 3 = 8. Bit 0 stays unused.
        if (type > 0) m.ObsTypes = static_cast<uint16_t>(m.ObsTypes | (1u << type));
    }
    for (const gnss::files::MetSensorLine& s : h.Sensors) {
        auto& sensor = m.Sensors[static_cast<size_t>(TQVX_Meteo::MeteoTypeIndex(s.Code))];
        // The two line kinds fill separate fields of the same slot, so they may come in either
        // order.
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
            // Thrown inside the try, so a bad record is logged and does not end the import.
            if (step == gnss::files::RinexMetReader::Step::Problem) RefuseMeteo(reader.Problem());
            const gnss::models::GpsTime t = EncodeGpsTime(Rounded(r.Date[0]), Rounded(r.Date[1]), Rounded(r.Date[2]),
                                                          Rounded(r.Date[3]), Rounded(r.Date[4]), r.Date[5]);
            m.SetCurrentTime(t);
            if (first) {
                m.Beg = t;
                first = false;
            }
            // The values are parsed only after the time is set; if they are refused, Write is
            // skipped for this record.
            if (!reader.Values(r)) RefuseMeteo(reader.Problem());
            for (size_t i = 0; i < columns.size(); ++i)
                if (columns[i] > 0) m.Current[static_cast<size_t>(columns[i])] = static_cast<float>(r.Values[i]);
            m.Write();
        } catch (const std::exception& ex) {
            Log(FormatText("Error %s in line %s", ex.what(), reader.Line()));
        }
        // Reached after a logged error too, so the header is saved once for each step before the
        // end.
        m.End = m.CurrentTime;
        m.SaveHeader();
    }
}

void TQVX_RinexNavReader::ImportNavigation() {
    // The counters are members, so they are reset for a repeated import on the same object.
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
            // Each pass starts from a cleared record, so no field carries over from the one
            // before.
            gnss::models::ClearEphemData(e);
            const auto step = reader.Next(head_);
            if (step == gnss::files::RinexNavReader::Step::End) break;
            if (step == gnss::files::RinexNavReader::Step::Problem) Refuse();
            if (step != gnss::files::RinexNavReader::Step::Record || !ReadNavRecord(e)) continue;
            // Counted before the grid test and the write, so a file whose records are all dropped
            // there still passes the check for an empty file below.
            ++records_;
            // Off-grid epochs are dropped: 20 minutes is 12000000, which leaves 3000000, while 30
            // minutes leaves 0.
            if (e.SatCode == 2 && e.Time % kGlonassGrid != 0) continue;
            try {
                writer.Data = e;
                if (writer.WriteRecord()) {
                    // The first record written in file order, which need not be the earliest in
                    // time.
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
    // Replaces the header's coefficients with what the reader holds after the last record.
    ionosphere_ = reader.Ionosphere();
    writer.EndWrite();
    const std::string name = std::filesystem::path(FileName()).filename().string();
    if (passedOver_ > 0)
        Log(FormatText("%s: %d message records of kinds the project does not keep passed over", name, passedOver_));
    if (records_ == 0) throw ExceptionQVX::CreateFmt("%s: the file holds no navigation record that the project keeps", name);
    const gnss::files::Klobuchar* k = ionosphere_.Chosen();
    // The coefficients are stamped with the time of the first written record, so without one
    // nothing is stored.
    if (k && written_ > 0) {
        try {
            TQVX_Iono iono(Database, ParamDatabase);
            for (size_t i = 0; i < 4; ++i) {
                iono.Data.alpha[i] = static_cast<float>(k->alpha[i]);
                iono.Data.beta[i] = static_cast<float>(k->beta[i]);
            }
            iono.Data.Time = firstWritten_;
            iono.Data.tot = static_cast<uint32_t>(gnss::models::GpsSecondOfWeek(firstWritten_));
            // The week is kept modulo 1024: week 2300 is stored as 252.
            iono.Data.week = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(firstWritten_) % 1024);
            iono.Write();
            ionoWritten_ = true;
        } catch (const std::exception&) {
        }
    }
}

void TQVX_RinexNavReader::ReadHeader() {
    // A refused header throws here, before any of the members below change.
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

// True means e is filled and to be written, false that the record is to be passed over; failures
// leave as exceptions for the import loop to log.
bool TQVX_RinexNavReader::ReadNavRecord(gnss::models::EphemData& e) {
    const gnss::files::NavEphemerisResult r = gnss::files::ReadNavEphemeris(*reader_, head_, leapSeconds_, glonassCorrection_, e);
    switch (r.What) {
        case gnss::files::NavEphemerisResult::Kept:
            return true;
        case gnss::files::NavEphemerisResult::NotKept:
            return false;
        case gnss::files::NavEphemerisResult::ReaderProblem:
            // Both paths of Refuse throw, so control does not run on into the next case.
            Refuse();
        case gnss::files::NavEphemerisResult::BadValue:
            break;
    }
    throw EConvertError(r.Text);
}

}  // namespace qvx
