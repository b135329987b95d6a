/*
 * Moves satellite navigation records between the Navigations table and the Data member, one record
 * at a time. Reading takes the current row of a recordset, fills Data according to the satellite
 * system and steps on; writing turns Data into a parameterised INSERT and replaces a stored row
 * when that fails. Both directions share the tables of column names, so a row is read back from
 * the columns it was written to. Three optional columns are looked up at run time, because a
 * database may lack them.
 */
#include "gnss/Ephemeris.h"

#include "core/LeapSecondsDatabase.h"

#include <cmath>
#include <limits>

namespace qvx {

TQVX_Ephem::TQVX_Ephem() { TQVX_Ephem::Init(); }

// While the base class is being constructed, a call made there cannot reach this class's Init, so
// it is called here once the base is complete.
TQVX_Ephem::TQVX_Ephem(TXNV_Database* database, TXNV_Database* paramDatabase) : TQVX_Object(database, paramDatabase) {
    TQVX_Ephem::Init();
}

void TQVX_Ephem::Init() {
    TQVX_Object::Init();
    TableName = "Navigations";
    gnss::models::ClearEphemData(Data);
}

namespace {

// Ties a column to a member of EphemData through a pointer to member, so that Read and WriteRecord
// can walk one table instead of repeating the list.
struct KeplerColumn {
    const char* name;
    double gnss::models::EphemData::*field;
};

// A row added here is both read and inserted, so the Navigations table must have a column of that
// name.
constexpr KeplerColumn kKeplerColumns[] = {
    {"crs", &gnss::models::EphemData::crs},       {"deltan", &gnss::models::EphemData::deltan},
    {"mo", &gnss::models::EphemData::mo},         {"cuc", &gnss::models::EphemData::cuc},
    {"ecc", &gnss::models::EphemData::ecc},       {"cus", &gnss::models::EphemData::cus},
    {"roota", &gnss::models::EphemData::roota},   {"cic", &gnss::models::EphemData::cic},
    {"Omega0", &gnss::models::EphemData::Omega0}, {"cis", &gnss::models::EphemData::cis},
    {"io", &gnss::models::EphemData::io},         {"crc", &gnss::models::EphemData::crc},
    {"omega", &gnss::models::EphemData::omega},   {"Omegadot", &gnss::models::EphemData::Omegadot},
    {"idot", &gnss::models::EphemData::idot},
};

const char* const kStateAxes[3] = {"X", "Y", "Z"};

}  // namespace

// Returns true when there is no row left, with Data untouched, and false after a row has been
// loaded; a caller loops until true.
bool TQVX_Ephem::Read() {
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs || rs->Eof()) return true;
    // Clearing first keeps values of the previous row out of the fields that this row's system
    // does not fill.
    gnss::models::ClearEphemData(Data);
    gnss::models::EphemData& e = Data;
    e.Time = rs->GetInt64("GPSTime");
    e.Svprn = static_cast<gnss::models::SatNumber>(rs->GetInteger("Svprn"));
    e.SatCode = static_cast<uint8_t>(rs->GetInteger("SatCode"));
    // The column holds a thousand times toc: 345600000 is read as 345600. Rounding, not
    // truncating, absorbs a small floating-point error in the stored value.
    e.toc = static_cast<int32_t>(std::lround(rs->GetDouble("TocSecsOfWeek") / 1000.0));
    e.toe = rs->GetInteger("toe");
    e.tom = rs->GetInteger("tom");
    e.TocGpsWeek = static_cast<uint16_t>(rs->GetInteger("TocGpsWeek"));
    const gnss::SatSystem sys = gnss::SatSystemOf(e.SatCode);
    if (gnss::models::IsKeplerian(sys)) {
        for (const auto& c : kKeplerColumns) e.*c.field = rs->GetDouble(c.name);
        e.af0 = rs->GetDouble("af0");
        e.af1 = rs->GetDouble("af1");
        e.af2 = rs->GetDouble("af2");
        e.iode = static_cast<uint16_t>(rs->GetInteger("iode"));
        e.tgd = rs->GetDouble("tgd");
        e.iodc = static_cast<uint16_t>(rs->GetInteger("iodc"));
        e.Health = static_cast<uint16_t>(rs->GetInteger("health"));
        // These columns share the Sat_ names with the state vectors of the other branch, so their
        // meaning depends on SatCode, which has to be read before them.
        if (sys == gnss::SatSystem::Galileo) {
            e.galX = static_cast<float>(rs->GetDouble("Sat_X"));
            e.galXdot = static_cast<float>(rs->GetDouble("Sat_Xdot"));
            e.galY = static_cast<float>(rs->GetDouble("Sat_Y"));
            e.galYdot = static_cast<float>(rs->GetDouble("Sat_Ydot"));
            e.galYdot2 = static_cast<float>(rs->GetDouble("Sat_Ydot2"));
            e.flags = static_cast<uint8_t>(rs->GetInteger("flags"));
        }
    } else if (sys == gnss::SatSystem::Glonass || sys == gnss::SatSystem::Sbas) {
        e.af0 = rs->GetDouble("af0");
        e.af1 = rs->GetDouble("af1");
        e.Tk = rs->GetInteger("Tk");
        for (int i = 0; i < 3; ++i) {
            const std::string axis = kStateAxes[i];
            e.pos[i] = rs->GetDouble("Sat_" + axis);
            e.vel[i] = rs->GetDouble("Sat_" + axis + "dot");
            e.acc[i] = rs->GetDouble("Sat_" + axis + "dot2");
        }
        e.Health = static_cast<uint16_t>(rs->GetInteger("health"));
        e.freqNum = static_cast<int8_t>(rs->GetInteger("freq_num"));
        e.Aoi = static_cast<uint8_t>(rs->GetInteger("Aoi"));
        e.minusTauC = rs->GetDouble("minusTauC");
        e.flags = static_cast<uint8_t>(rs->GetInteger("flags"));
        e.LeapSec = static_cast<uint8_t>(rs->GetInteger("LeapSec"));
        // A stored zero counts as not recorded and is replaced by the count for the record's own
        // time, so e.Time must be set by now.
        if (e.LeapSec == 0) e.LeapSec = static_cast<uint8_t>(gnss::models::LeapSecondsAt(e.Time));
        e.fDelTauN = static_cast<float>(rs->GetDouble("fDelTauN"));
        e.nFt = static_cast<uint8_t>(rs->GetInteger("nFt"));
        e.nN4 = static_cast<uint8_t>(rs->GetInteger("nN4"));
        e.flags2 = static_cast<uint16_t>(rs->GetInteger("flags2"));
        e.tGPS = rs->GetDouble("tGPS");
    }
    // The column indices are looked up again only when the recordset changes, not for every row.
    if (boundRecordset_ != rs) BindFileValueColumns(*rs);
    double* const fileValues[3] = {&e.Accuracy, &e.TransmitTime, &e.FitInterval};
    // An absent column (negative index) or a null leaves the value that ClearEphemData gave.
    for (int i = 0; i < 3; ++i)
        if (fileValueColumns_[i] >= 0 && !rs->IsNullByIndex(fileValueColumns_[i]))
            *fileValues[i] = rs->GetDoubleByIndex(fileValueColumns_[i]);
    rs->MoveNext();
    return false;
}

void TQVX_Ephem::Write() { WriteRecord(); }

namespace {
// The order must match the fileValues array in Read, since one index serves both.
const char* const kFileValueColumns[3] = {"Accuracy", "TransmitTime", "FitInterval"};
}

void TQVX_Ephem::BindFileValueColumns(TXNV_Recordset& rs) {
    boundRecordset_ = &rs;
    for (int i = 0; i < 3; ++i) fileValueColumns_[i] = rs.Recordset()->FieldIndex(kFileValueColumns[i]);
}

// A negative writeFileValues_ means not asked yet; the answer is then kept for the life of the
// object. Accuracy stands for all three columns.
bool TQVX_Ephem::WriteFileValues() {
    // a navigation table of another program's database may lack them
    if (writeFileValues_ < 0) writeFileValues_ = Database->FieldExists("Navigations", "Accuracy") ? 1 : 0;
    return writeFileValues_ == 1;
}

// Returns false, without touching the database, only when Svprn is zero; a database error that
// outlasts the retry leaves as an exception.
bool TQVX_Ephem::WriteRecord() {
    const gnss::models::EphemData& e = Data;
    if (e.Svprn == 0) return false;
    std::vector<std::string> names;
    std::vector<dao::Variant> values;
    // Adding name and value together keeps the two lists in step, as the values are bound to the
    // marks by position.
    auto put = [&](const std::string& name, dao::Variant v) {
        names.push_back(name);
        values.push_back(std::move(v));
    };
    put("GPSTime", dao::Currency{e.Time});
    put("Svprn", int{e.Svprn});
    put("SatCode", int{e.SatCode});
    put("health", int{e.Health});
    put("af0", e.af0);
    put("af1", e.af1);
    put("tgd", e.tgd);
    put("minusTauC", e.minusTauC);
    put("TocSecsOfWeek", static_cast<double>(e.toc) * 1000.0);
    put("toe", e.toe);
    put("tom", e.tom);
    put("TocGPSWeek", int{e.TocGpsWeek});
    put("iode", int{e.iode});
    put("Tk", e.Tk);
    // Read makes the same choice through SatSystemOf, so a change of the codes here has to agree
    // with it.
    if (e.SatCode == 2 || e.SatCode == 4) {
        put("af2", 0.0);
        for (int i = 0; i < 3; ++i) {
            const std::string axis = kStateAxes[i];
            put("Sat_" + axis, e.pos[i]);
            put("Sat_" + axis + "dot", e.vel[i]);
            put("Sat_" + axis + "dot2", e.acc[i]);
        }
        put("freq_num", int{e.freqNum});
        put("LeapSec", int{e.LeapSec});
        put("Aoi", int{e.Aoi});
        put("flags", int{e.flags});
        put("fDelTauN", static_cast<double>(e.fDelTauN));
        put("nFt", int{e.nFt});
        put("nN4", int{e.nN4});
        put("flags2", int{e.flags2});
        put("tGPS", e.tGPS);
    } else {
        put("af2", e.af2);
        for (const auto& c : kKeplerColumns) put(c.name, e.*c.field);
        put("iodc", int{e.iodc});
        if (e.SatCode == 3) {
            put("Sat_X", static_cast<double>(e.galX));
            put("Sat_Xdot", static_cast<double>(e.galXdot));
            put("Sat_Y", static_cast<double>(e.galY));
            put("Sat_Ydot", static_cast<double>(e.galYdot));
            put("Sat_Ydot2", static_cast<double>(e.galYdot2));
            put("flags", int{e.flags});
        }
    }
    if (WriteFileValues()) {
        // NaN is stored as null, which Read skips.
        const auto nullable = [](double v) { return std::isnan(v) ? dao::Variant() : dao::Variant(v); };
        put("Accuracy", nullable(e.Accuracy));
        put("TransmitTime", nullable(e.TransmitTime));
        put("FitInterval", nullable(e.FitInterval));
    }
    // Two names such as toe and tom give "toe,tom" and "?,?".
    std::string columns, marks;
    for (size_t i = 0; i < names.size(); ++i) {
        columns += (i ? "," : "") + names[i];
        marks += i ? ",?" : "?";
    }
    const std::string insert = "INSERT INTO Navigations (" + columns + ") VALUES (" + marks + ")";
    // Inserting first costs a new record a single statement. Whatever made it fail, the row of the
    // same time and satellite is deleted and the insert repeated once.
    try {
        Database->ExecuteBound(insert, values);
    } catch (const std::exception&) {
        // A newer decoding of the same time and satellite replaces the stored one.
        Database->ExecuteBound("DELETE FROM Navigations WHERE (GPSTime = ?) AND (Svprn = ?)",
                               {dao::Currency{e.Time}, int{e.Svprn}});
        Database->ExecuteBound(insert, values);
    }
    return true;
}

}  // namespace qvx
