/*
 * Keeps weather observations and their sensors in the project database, reads them back by time
 * and accepts them from instrument sentences. Values sit in arrays indexed by type number 1 to 10,
 * with NaN for a value that is absent, and bit t of a type mask stands for type t. A sentence is
 * parsed into such an array and written as one observation, which creates the header row first if
 * needed. For reading, MoveTo steps through the records with ReadNext and holds the two around the
 * requested time.
 */
#include "gnss/Meteo.h"

#include "core/Exceptions.h"
#include "core/Format.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace qvx {

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The position gives the type number less one: PR is 1 and HI is 10. Stored rows carry these
// numbers, so the order must not change.
constexpr const char* kCodes[10] = {"PR", "TD", "HR", "ZW", "ZD", "ZT", "WD", "WS", "RI", "HI"};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

std::string Cut(std::string s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

}  // namespace

TQVX_Meteo::TQVX_Meteo(TXNV_Database* database) : TQVX_Object(database, nullptr) { TQVX_Meteo::Init(); }

void TQVX_Meteo::Init() {
    TQVX_Object::Init();
    TableName = "MeteoHeader";
    Clear();
}

void TQVX_Meteo::Clear() {
    MeteoID = 0;
    // Equal times of zero are the starting state of MoveTo, which makes it read from the recordset
    // at the first later time.
    earlierTime_ = laterTime_ = 0;
    CurrentTime = 0;
    ClearValues();
    for (auto& s : Sensors) {
        s.X = s.Y = s.Z = kNaN;
        s.H = kNaNf;
        s.Accuracy = kNaNf;
    }
}

void TQVX_Meteo::ClearValues() { Current.fill(kNaNf); }

// A new time discards the values of the previous one. Setting the same time again keeps them, so
// the values of one epoch can be gathered in several steps.
void TQVX_Meteo::SetCurrentTime(gnss::models::GpsTime t) {
    if (t == CurrentTime) return;
    ClearValues();
    CurrentTime = t;
}

// Returns 1 to 10, or 0 for an unknown code. Surrounding blanks are ignored, but case counts: "
// HR" gives 3 and "hr" gives 0.
int TQVX_Meteo::MeteoTypeIndex(std::string_view code) {
    code = Trim(code);
    for (int i = 0; i < 10; ++i)
        if (code == kCodes[i]) return i + 1;
    return 0;
}

// Returns -1 if the file has no weather header.
int TQVX_Meteo::FindMeteoID(int fileID) {
    auto rs = Database->OpenRecordsetBound("SELECT MeteoID FROM MeteoHeader WHERE FileID = ?", {fileID});
    return rs->Eof() ? -1 : rs->GetInteger("MeteoID");
}

// MeteoID stays 0 if the record does not exist, and the other header fields then keep their
// values. MoveTo starts afresh after this call.
void TQVX_Meteo::LoadHeader(int meteoID) {
    MeteoID = 0;
    earlierTime_ = laterTime_ = 0;
    auto rs = Database->OpenRecordsetBound("SELECT * FROM MeteoHeader WHERE MeteoID = ?", {meteoID});
    if (rs->Eof()) return;
    MeteoID = rs->GetInteger("MeteoID");
    FileID = rs->GetInteger("FileID");
    MarkerNumber = rs->GetString("MarkerNumber");
    MarkerName = rs->GetString("MarkerName");
    ObsTypes = static_cast<uint16_t>(rs->GetInteger("ObsTypes"));
    Beg = rs->GetInt64("Beg");
    End = rs->GetInt64("End");
    // Positions and sensors are optional rows, so what an earlier header left behind must go
    // before they are read.
    for (auto& s : Sensors) {
        s.X = s.Y = s.Z = kNaN;
        s.H = kNaNf;
        s.Model.clear();
        s.SensorType.clear();
        s.Accuracy = kNaNf;
    }
    WrittenTypes = 0;
    auto pos = Database->OpenRecordsetBound("SELECT * FROM MeteoPos WHERE MeteoID = ?", {meteoID});
    for (; !pos->Eof(); pos->MoveNext()) {
        const int t = pos->GetInteger("Type");
        // The type is used as an array index, so rows with a number outside 1 to 10 are skipped.
        if (t < 1 || t > 10) continue;
        Sensors[t].X = pos->GetDouble("X");
        Sensors[t].Y = pos->GetDouble("Y");
        Sensors[t].Z = pos->GetDouble("Z");
        Sensors[t].H = static_cast<float>(pos->GetDouble("H"));
    }
    auto sen = Database->OpenRecordsetBound("SELECT * FROM MeteoSensors WHERE MeteoID = ?", {meteoID});
    for (; !sen->Eof(); sen->MoveNext()) {
        const int t = sen->GetInteger("Type");
        if (t < 1 || t > 10) continue;
        Sensors[t].Model = sen->GetString("Model");
        Sensors[t].SensorType = sen->GetString("SensorType");
        Sensors[t].Accuracy = static_cast<float>(sen->GetDouble("Accuracy"));
        // After loading, the mask shows which types have a stored sensor row.
        WrittenTypes |= static_cast<uint16_t>(1u << t);
    }
}

// Updates the row if MeteoID is positive and adds one otherwise; an ID that no longer exists
// throws. Positions and sensors are stored for the types marked in ObsTypes, so that mask must be
// up to date before the call.
void TQVX_Meteo::SaveHeader() {
    std::unique_ptr<TXNV_Recordset> rs;
    const bool existing = MeteoID > 0;
    if (existing) {
        rs = Database->OpenRecordsetBound("SELECT * FROM MeteoHeader WHERE MeteoID = ?", {MeteoID});
        if (rs->Eof()) throw ExceptionQVX::CreateFmt("Meteo record %d is not found", MeteoID);
        rs->Edit();
    } else {
        rs = Database->OpenRecordset("SELECT * FROM MeteoHeader");
        rs->AddNew();
    }
    rs->SetValue("MarkerNumber", Cut(MarkerNumber, 60));
    rs->SetValue("MarkerName", Cut(MarkerName, 60));
    rs->SetValue("Beg", dao::Currency{Beg});
    rs->SetValue("End", dao::Currency{End});
    rs->SetValue("FileID", FileID);
    rs->SetValue("ObsTypes", int{ObsTypes});
    // The new ID is taken before Update ends the edit; the position and sensor rows below need it
    // as their key.
    if (!existing) MeteoID = rs->GetInteger("MeteoID");
    rs->Update();
    // Old rows are deleted and written anew, so types that no longer have a position or sensor
    // disappear.
    if (existing) {
        Database->ExecuteBound("DELETE FROM MeteoPos WHERE MeteoID = ?", {MeteoID});
        Database->ExecuteBound("DELETE FROM MeteoSensors WHERE MeteoID = ?", {MeteoID});
    }
    for (int t = 1; t <= 10; ++t) {
        if (!(ObsTypes & (1u << t))) continue;
        const Sensor& s = Sensors[t];
        // A NaN in X means no position is known, and a NaN accuracy means there is no sensor to
        // store.
        if (!std::isnan(s.X))
            Database->ExecuteBound("INSERT INTO MeteoPos (MeteoID, Type, X, Y, Z, H) VALUES (?,?,?,?,?,?)",
                                   {MeteoID, t, s.X, s.Y, s.Z, double{s.H}});
        if (!std::isnan(s.Accuracy))
            Database->ExecuteBound("INSERT INTO MeteoSensors (MeteoID, Type, Model, SensorType, Accuracy) VALUES (?,?,?,?,?)",
                                   {MeteoID, t, Cut(s.Model, 60), Cut(s.SensorType, 60), double{s.Accuracy}});
    }
}

// Stores the current values as one observation at CurrentTime. Beg, End and ObsTypes change in
// memory here, after a header that was just created has been saved, so SaveHeader must run again
// after the last observation to store them.
void TQVX_Meteo::Write() {
    if (MeteoID == 0) SaveHeader();
    if (Beg == 0) Beg = CurrentTime;
    End = CurrentTime;
    auto rs = Database->OpenRecordsetBound("SELECT * FROM MeteoObs WHERE MeteoID = ?", {MeteoID});
    rs->AddNew();
    rs->SetValue("MeteoID", MeteoID);
    rs->SetValue("GPSTime", dao::Currency{CurrentTime});
    // The observation's ID links the data rows below to it and is read before Update.
    ObsID = rs->GetInteger("ObsID");
    rs->Update();
    WrittenTypes = 0;
    for (int t = 1; t <= 10; ++t) {
        if (std::isnan(Current[t])) continue;
        Database->ExecuteBound("INSERT INTO MeteoData (ObsID, Type, Data) VALUES (?,?,?)", {ObsID, t, double{Current[t]}});
        WrittenTypes |= static_cast<uint16_t>(1u << t);
    }
    ObsTypes |= WrittenTypes;
}

// Collects all rows of one time into Current and leaves the recordset at the first row of the next
// time, so rows must come sorted by time. Returns true at the end or without a recordset, leaving
// time and values as they were.
bool TQVX_Meteo::ReadNext() {
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs || rs->Eof()) return true;
    ClearValues();
    CurrentTime = rs->GetInt64("GPSTime");
    while (!rs->Eof() && rs->GetInt64("GPSTime") == CurrentTime) {
        const int t = rs->GetInteger("Type");
        if (t >= 1 && t <= 10) Current[t] = static_cast<float>(rs->GetDouble("Data"));
        rs->MoveNext();
    }
    return false;
}

// Makes Current the record nearest to t. Reading goes forwards alone, so successive calls need
// times that do not decrease. Between records at 100 and 200, t = 150 takes the one at 100, since
// a tie keeps the earlier, and t = 151 takes the one at 200.
void TQVX_Meteo::MoveTo(gnss::models::GpsTime t) {
    while (earlierTime_ > t || laterTime_ < t) {
        earlierTime_ = laterTime_;
        earlier_ = later_;
        if (!ReadNext()) {
            laterTime_ = CurrentTime;
            later_ = Current;
        } else {
            // With no record left, the largest possible time ends the loop for this and later
            // requests.
            laterTime_ = std::numeric_limits<int64_t>::max();
        }
    }
    // A later record at the end marker stands for none: the earlier one holds.
    const bool takeLater = laterTime_ != std::numeric_limits<int64_t>::max() &&
                           static_cast<double>(t - earlierTime_) > static_cast<double>(laterTime_ - t);
    CurrentTime = takeLater ? laterTime_ : earlierTime_;
    Current = takeLater ? later_ : earlier_;
}

// Returns false for sentences of another kind and leaves out untouched. A number that cannot be
// read or does not fit a float throws EConvertError.
bool ParseMeteoSentence(std::string_view text, MeteoSentence& out) {
    const std::string_view head = text.substr(0, 6);
    const bool wixdr = head == "$WIXDR", pashs = head == "$PASHS";
    if (!wixdr && !pashs) return false;
    out.values.fill(kNaNf);
    for (auto& s : out.sensorTypes) s.clear();
    // The checksum is not part of the last transducer id.
    if (const size_t star = text.rfind('*'); star != std::string_view::npos) text = text.substr(0, star);
    std::vector<std::string> fields;
    for (size_t p = 0;;) {
        const size_t c = text.find(',', p);
        fields.emplace_back(Trim(text.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p)));
        if (c == std::string_view::npos) break;
        p = c + 1;
    }
    // A $PASHS sentence has one more field ahead of the measurements than $WIXDR.
    const size_t first = wixdr ? 1 : 2;
    for (int group = 0; group < 3; ++group) {
        const size_t i = first + 4 * group;
        // A group has four fields: type, value, unit and sensor id. An incomplete one ends the
        // reading; with $WIXDR the first group needs fields 1 to 4.
        if (i + 3 >= fields.size()) break;
        const std::string& type = fields[i];
        const int mt = type == "P" ? mtPR : type == "C" ? mtTD : type == "H" ? mtHR : 0;
        // Transducer types other than pressure, temperature and humidity are passed over.
        if (mt == 0) continue;
        double v = 0;
        if (!TextToFloat(fields[i + 1], '.', v))
            throw EConvertError("'" + fields[i + 1] + "' is not a valid floating point value");
        // Pressure in bar becomes millibar: 1.013 turns into 1013.
        if (mt == mtPR && fields[i + 2] == "B") v *= 1000.0;
        // stored as a single: a reading beyond its range is no reading
        if (!(std::fabs(v) <= std::numeric_limits<float>::max()))
            throw EConvertError("'" + fields[i + 1] + "' is not a valid floating point value");
        // The negated comparison above also rejects NaN, which would otherwise pass for an absent
        // value.
        out.values[mt] = static_cast<float>(v);
        out.sensorTypes[mt] = Cut(fields[i + 3], 60);
    }
    return true;
}

// Stores the readings of one sentence as an observation at time t; sentences of another kind
// change nothing. Values gathered earlier for the current time are dropped, because the sentence
// replaces them as a whole.
void TQVX_Meteo::ParseSentence(std::string_view text, gnss::models::GpsTime t) {
    MeteoSentence s;
    if (!ParseMeteoSentence(text, s)) return;
    ClearValues();
    CurrentTime = t;
    for (int mt = 1; mt <= 10; ++mt) {
        if (std::isnan(s.values[mt])) continue;
        Current[mt] = s.values[mt];
        Sensors[mt].SensorType = s.sensorTypes[mt];
        Sensors[mt].Accuracy = 0;  // makes SaveHeader store the sensor
    }
    Write();
}

}  // namespace qvx
