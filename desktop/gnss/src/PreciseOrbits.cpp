/*
 * Loads precise satellite orbits from the database, writes them back, and interpolates positions
 * and clocks from them. SelectRange picks the products around a time span and calls Load, which
 * reads joined rows through Read into one evenly spaced epoch grid per satellite. The derived Load
 * then turns that grid into interpolation nodes, which SatPosition evaluates. For writing,
 * WriteHeader has to run before WriteEpochRow, because the rows carry the HeaderID it obtains.
 * Current is the shared row buffer: Read fills it and WriteEpochRow stores it.
 */
#include "gnss/PreciseOrbits.h"

#include <cmath>
#include <limits>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Fewest epochs the interpolation can work with; both Load and WriteHeader refuse a shorter
// product.
constexpr int kWindow = static_cast<int>(gnss::models::kPreciseOrbitPoints);
// Ninety minutes added on each side of a requested span, so that epochs beyond its ends are
// available to the interpolation.
constexpr gnss::models::GpsTime kSlack = 5400 * gnss::models::kTicksPerSecond;
// The order is shared by three places: the query aliases, the indexes of EP and EV in Read, and
// the column list of the INSERT in WriteEpochRow. Changing it in one place alone would mix up the
// values.
const char* const kCorr[10] = {"sx", "sy", "sz", "sc", "cxy", "cxz", "cyz", "cxc", "cyc", "czc"};

// Joins week and day with an underscore, days counted from 0 at the start of the week: two and a
// half days into week 2200 gives "2200_2".
std::string WeekDay(gnss::models::GpsTime t) {
    return std::to_string(gnss::models::GpsTimeToWeek(t)) + "_" +
           std::to_string(static_cast<int>((t - gnss::models::GpsTimeWeekStart(t)) / gnss::models::kTicksPerDay));
}

// The LEFT JOINs keep a position row even when it has no velocity or correlation rows. Column
// names repeat between the tables, so the velocity accuracies become vSX to vSC and the
// correlations get the prefixes ep_ and ev_; Read fetches them by exactly these names. The
// caller's where text carries the placeholders for the bound values.
std::string JoinedQuery(const std::string& where, const std::string& order) {
    std::string sql =
        "SELECT pos.*, vel.vel_x, vel.vel_y, vel.vel_z, vel.gamma, vel.SX AS vSX, vel.SY AS vSY, "
        "vel.SZ AS vSZ, vel.SC AS vSC";
    for (const char* c : kCorr) sql += std::string(", ep.") + c + " AS ep_" + c;
    for (const char* c : kCorr) sql += std::string(", ev.") + c + " AS ev_" + c;
    sql +=
        " FROM ((PreciseNav_Pos AS pos LEFT JOIN PreciseNav_Vel AS vel ON pos.ID = vel.ID) LEFT JOIN "
        "PreciseNav_EP AS ep ON pos.ID = ep.ID) LEFT JOIN PreciseNav_EV AS ev ON pos.ID = ev.ID WHERE " +
        where + " ORDER BY " + order;
    return sql;
}

}  // namespace

TQVX_PreciseNavBase::TQVX_PreciseNavBase(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_Object(database, paramDatabase) {
    // Qualified because a derived override cannot run while this base is still being constructed.
    TQVX_PreciseNavBase::Init();
}

void TQVX_PreciseNavBase::Init() {
    TQVX_Object::Init();
    TableName = "PreciseNav_Header";
    Accuracy.fill(0);
}

// Selects by time instead of by header. The first result row names the product that starts
// earliest; between equal starts the one reaching furthest wins, then the highest HeaderID. Its
// header supplies the Interval and descriptive fields, while the rows come from all products in
// the widened range. Throws when nothing is found or the span is not covered.
bool TQVX_PreciseNavBase::SelectRange(gnss::models::GpsTime start, gnss::models::GpsTime end) {
    auto rs = Database->OpenRecordsetBound(
        "SELECT Min(PreciseNav_Pos.GPSTime) AS GT1, Max(PreciseNav_Pos.GPSTime) AS GT2, PreciseNav_Pos.HeaderID "
        "FROM PreciseNav_Pos WHERE PreciseNav_Pos.GPSTime >= ? AND PreciseNav_Pos.GPSTime <= ? "
        "GROUP BY PreciseNav_Pos.HeaderID ORDER BY Min(PreciseNav_Pos.GPSTime), Max(PreciseNav_Pos.GPSTime) DESC, "
        "PreciseNav_Pos.HeaderID DESC",
        {dao::Currency{start - kSlack}, dao::Currency{end + kSlack}});
    if (rs->Eof()) throw ExceptionQVXNoPreciseEphem("Precise ephemeris not found");
    HeaderID = rs->GetInteger("HeaderID");
    RangeStart = start - kSlack;
    RangeEnd = end + kSlack;
    // Has to be set, along with the range limits, before Load, which chooses its queries by it.
    RangeMode = true;
    Load();
    // The margins are loaded where the products hold them, joined from every
    // product (day) they touch; the span itself must be covered, to the
    // tenth of the interval beyond the last node the interpolation allows.
    const gnss::models::GpsTime edge = Interval / 10;
    // Load has replaced GPSTimeBeg and GPSTimeEnd with the times of the rows really found, so this
    // tests data and not the header's claim. With a 900 s interval, the first epoch may lie up to
    // 90 s after start and the last up to 90 s before end.
    if (GPSTimeBeg > start + edge || GPSTimeEnd < end - edge)
        throw ExceptionQVXNoPreciseEphem::CreateFmt("Precise ephemeris not found for full range. Necesary to have from %s to %s",
                                                    WeekDay(start), WeekDay(end));
    return true;
}

// Rebuilds Epochs, Satellites and SatCount from the database, for one header or, in range mode,
// for all products in the range. An empty result leaves NumEpochs at 0 without an exception; a bad
// interval, a gap in time or too few epochs throws.
void TQVX_PreciseNavBase::Load() {
    auto h = Database->OpenRecordsetBound("SELECT * FROM PreciseNav_Header WHERE HeaderID = ?", {HeaderID});
    if (!h->Eof()) {
        DataUsed = h->GetString("DataUsed");
        CoordSystem = h->GetString("CoordSystem");
        OrbitType = h->GetString("OrbitType");
        Agency = h->GetString("Agency");
        GPSTimeBeg = h->GetInt64("GPSTimeBeg");
        GPSTimeEnd = h->GetInt64("GPSTimeEnd");
        Interval = h->GetInt64("Interval");
        NumEpochs = h->GetInteger("NumEpochs");
        const std::string fmt = h->GetString("Fmt");
        // An empty Fmt field leaves the previous format in force, and indexing is avoided on an
        // empty string.
        if (!fmt.empty()) Fmt = fmt[0];
        NumSat = h->GetInteger("NumSat");
        TimeSystem = h->GetString("TimeSystem");
        if (Fmt == 'C') {
            BasePos = h->GetDouble("BasePos");
            BaseClock = h->GetDouble("BaseClock");
        }
    }
    Accuracy.fill(0);
    if (RangeMode) {
        auto ids = Database->OpenRecordsetBound(
            "SELECT pos.HeaderID FROM PreciseNav_Pos AS pos WHERE pos.GPSTime >= ? AND pos.GPSTime <= ? "
            "GROUP BY pos.HeaderID",
            {dao::Currency{RangeStart}, dao::Currency{RangeEnd}});
        // The leading 0 keeps the IN list valid SQL even when no product is found.
        std::string list = "0";
        for (; !ids->Eof(); ids->MoveNext()) list += "," + std::to_string(ids->GetInteger("HeaderID"));
        // the list holds integers read from the database only
        auto acc = Database->OpenRecordset("SELECT * FROM PreciseNav_Acc WHERE HeaderID IN (" + list + ") ORDER BY sv,HeaderID");
        for (; !acc->Eof(); acc->MoveNext())
            Accuracy[static_cast<uint8_t>(acc->GetInteger("sv"))] = static_cast<uint8_t>(acc->GetInteger("Accuracy"));
        rows_ = Database->OpenRecordsetBound(
            JoinedQuery("pos.GPSTime >= ? AND pos.GPSTime <= ?", "pos.GPSTime, pos.sv, pos.HeaderID"),
            {dao::Currency{RangeStart}, dao::Currency{RangeEnd}});
    } else {
        auto acc = Database->OpenRecordsetBound("SELECT * FROM PreciseNav_Acc WHERE HeaderID = ? ORDER BY sv", {HeaderID});
        for (; !acc->Eof(); acc->MoveNext())
            Accuracy[static_cast<uint8_t>(acc->GetInteger("sv"))] = static_cast<uint8_t>(acc->GetInteger("Accuracy"));
        rows_ = Database->OpenRecordsetBound(JoinedQuery("pos.HeaderID = ?", "pos.GPSTime, pos.sv"), {HeaderID});
    }
    for (auto& e : Epochs) e.clear();
    Satellites.reset();
    SatCount = 0;
    // Read takes its rows from the recordset set here, so this has to come before the loop below.
    SetRecordset(rows_.get());
    if (rows_->Eof()) {
        NumEpochs = 0;
        return;
    }
    // The rows are sorted by time, so the last and first of them give the true end and start,
    // replacing the header's values.
    rows_->MoveLast();
    GPSTimeEnd = rows_->GetInt64("GPSTime");
    rows_->MoveFirst();
    GPSTimeBeg = rows_->GetInt64("GPSTime");
    // Checked before the division by Interval that follows.
    if (Interval <= 0) throw ExceptionQVX::CreateFmt("Illegal epoch time %18.4f", GPSTimeBeg / 10000.0);
    // Both end epochs count: from 0 s to 85500 s at 900 s there are 95 steps and so 96 epochs.
    NumEpochs = static_cast<int>(std::llround(static_cast<double>(GPSTimeEnd - GPSTimeBeg) / Interval + 1));
    if (NumEpochs < kWindow)
        throw ExceptionQVXNoPreciseEphem::CreateFmt("Precise ephemeris has %d epochs; the interpolation needs at least %d",
                                                    NumEpochs, kWindow);
    // Rows of one epoch share a time. When the time changes it has to be exactly one interval
    // later, otherwise an epoch is missing or off the grid. That also keeps the index computed
    // below within NumEpochs.
    gnss::models::GpsTime expected = GPSTimeBeg;
    while (!Read()) {
        if (Current.Time != expected) {
            expected += Interval;
            if (Current.Time != expected) throw ExceptionQVX::CreateFmt("Illegal epoch time %18.4f", Current.Time / 10000.0);
        }
        auto& e = Epochs[Current.sv];
        if (e.empty()) {
            // The full grid starts as NaN, so an epoch without a row for this satellite stays
            // recognisable as missing.
            e.assign(NumEpochs, {kNaN, kNaN, kNaN, kNaN});
            Satellites.set(Current.sv);
            ++SatCount;
        }
        const int i = static_cast<int>((Current.Time - GPSTimeBeg) / Interval);
        // Where two products hold the same time and satellite, the later row overwrites the
        // earlier one, which in range mode is the one with the higher HeaderID.
        e[i] = {Current.pos[0], Current.pos[1], Current.pos[2], Current.tau};
    }
}

// Returns true at the end of the data and false after filling Current, hence the negated call in
// Load. The recordset is moved on before returning, so each call yields the next row.
bool TQVX_PreciseNavBase::Read() {
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs || rs->Eof()) return true;
    Row& r = Current;
    r.ID = rs->GetInteger("ID");
    r.Time = rs->GetInt64("GPSTime");
    r.sv = static_cast<gnss::models::SatNumber>(rs->GetInteger("sv"));
    r.flags = static_cast<uint16_t>(rs->GetInteger("flags"));
    r.pos[0] = rs->GetDouble("pos_x");
    r.pos[1] = rs->GetDouble("pos_y");
    r.pos[2] = rs->GetDouble("pos_z");
    r.tau = rs->GetDouble("tau");
    r.SX = static_cast<uint8_t>(rs->GetInteger("SX"));
    r.SY = static_cast<uint8_t>(rs->GetInteger("SY"));
    r.SZ = static_cast<uint8_t>(rs->GetInteger("SZ"));
    r.SC = static_cast<uint16_t>(rs->GetInteger("SC"));
    r.vel[0] = rs->GetDouble("vel_x");
    r.vel[1] = rs->GetDouble("vel_y");
    r.vel[2] = rs->GetDouble("vel_z");
    r.gamma = rs->GetDouble("gamma");
    r.vSX = static_cast<uint8_t>(rs->GetInteger("vSX"));
    r.vSY = static_cast<uint8_t>(rs->GetInteger("vSY"));
    r.vSZ = static_cast<uint8_t>(rs->GetInteger("vSZ"));
    r.vSC = static_cast<uint16_t>(rs->GetInteger("vSC"));
    for (int i = 0; i < 10; ++i) {
        r.EP[i] = rs->GetDouble(std::string("ep_") + kCorr[i]);
        r.EV[i] = rs->GetDouble(std::string("ev_") + kCorr[i]);
    }
    rs->MoveNext();
    return false;
}

// Stores the header and the accuracies, and leaves the new HeaderID in the object for the rows
// that follow. The epoch count is checked first, so a product that is too short writes nothing.
void TQVX_PreciseNavBase::WriteHeader() {
    if (NumEpochs < kWindow)
        throw ExceptionQVXNoPreciseEphem::CreateFmt("Precise ephemeris has %d epochs; the interpolation needs at least %d",
                                                    NumEpochs, kWindow);
    auto rs = Database->OpenRecordset("SELECT * FROM PreciseNav_Header");
    rs->AddNew();
    rs->SetValue("DataUsed", DataUsed);
    rs->SetValue("CoordSystem", CoordSystem);
    rs->SetValue("OrbitType", OrbitType);
    rs->SetValue("Agency", Agency);
    rs->SetValue("GPSTimeBeg", dao::Currency{GPSTimeBeg});
    rs->SetValue("GPSTimeEnd", dao::Currency{GPSTimeEnd});
    rs->SetValue("Interval", dao::Currency{Interval});
    rs->SetValue("NumEpochs", NumEpochs);
    rs->SetValue("Fmt", std::string(1, Fmt));
    rs->SetValue("NumSat", NumSat);
    rs->SetValue("TimeSystem", TimeSystem);
    if (Fmt == 'C') {
        rs->SetValue("BasePos", BasePos);
        rs->SetValue("BaseClock", BaseClock);
    }
    // Taken while the new record is still current, before Update completes it.
    HeaderID = rs->GetInteger("HeaderID");
    rs->Update();
    for (int sv = 0; sv < 256; ++sv)
        if (Accuracy[sv])
            Database->ExecuteBound("INSERT INTO PreciseNav_Acc (HeaderID, sv, Accuracy) VALUES (?,?,?)",
                                   {HeaderID, sv, int{Accuracy[sv]}});
}

// A row of the same time and satellite from an earlier product is replaced
// alone: products that share boundary epochs keep the rest of their rows.
// A product left without rows loses its header too.
void TQVX_PreciseNavBase::DeleteRowAt(gnss::models::GpsTime t, gnss::models::SatNumber sv) {
    dao::Variant id, header;
    Database->QueryValueBound("SELECT ID FROM PreciseNav_Pos WHERE GPSTime = ? AND sv = ?", {dao::Currency{t}, int{sv}}, 0, id);
    if (id.IsNull()) return;
    // The owning header has to be read before the row is deleted, since the row is what names it.
    Database->QueryValueBound("SELECT HeaderID FROM PreciseNav_Pos WHERE ID = ?", {id}, 0, header);
    // The rows that share this ID go first and the position row last.
    for (const char* table : {"PreciseNav_Vel", "PreciseNav_EP", "PreciseNav_EV", "PreciseNav_Pos"})
        Database->ExecuteBound(std::string("DELETE FROM ") + table + " WHERE ID = ?", {id});
    dao::Variant left;
    Database->QueryValueBound("SELECT Count(*) FROM PreciseNav_Pos WHERE HeaderID = ?", {header}, 0, left);
    // The product now being written is spared, because it may have no rows yet while its first one
    // replaces an older row.
    if (left.AsDouble() == 0 && header.AsDouble() != HeaderID) {
        Database->ExecuteBound("DELETE FROM PreciseNav_Acc WHERE HeaderID = ?", {header});
        Database->ExecuteBound("DELETE FROM PreciseNav_Header WHERE HeaderID = ?", {header});
    }
}

// Writes Current as a position row plus the optional rows its flags call for. Bit 2 adds
// velocities, bit 4 the EP correlations and bit 8 the EV ones, so flags of 6 write velocity and EP
// but no EV.
void TQVX_PreciseNavBase::WriteEpochRow() {
    Row& r = Current;
    std::vector<dao::Variant> values = {HeaderID, dao::Currency{r.Time}, int{r.sv}, r.pos[0], r.pos[1], r.pos[2],
                                        r.tau,    int{r.flags}};
    std::string sql = "INSERT INTO PreciseNav_Pos (HeaderID, GPSTime, sv, pos_x, pos_y, pos_z, tau, flags";
    if (Fmt == 'C') {
        sql += ", SX, SY, SZ, SC) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)";
        // Appends the four accuracies in column order, making twelve values for the twelve
        // placeholders.
        for (int v : {int{r.SX}, int{r.SY}, int{r.SZ}, int{r.SC}}) values.emplace_back(v);
    } else {
        sql += ") VALUES (?,?,?,?,?,?,?,?)";
    }
    // A failed insert is taken to mean that the time and satellite are already present: that row
    // is removed and the insert repeated. A second failure passes to the caller.
    try {
        Database->ExecuteBound(sql, values);
    } catch (const std::exception&) {
        DeleteRowAt(r.Time, r.sv);
        Database->ExecuteBound(sql, values);
    }
    dao::Variant id;
    // The dependent rows need the ID the database gave the new row, so it is looked up again by
    // time and satellite.
    Database->QueryValueBound("SELECT ID FROM PreciseNav_Pos WHERE GPSTime = ? AND sv = ?", {dao::Currency{r.Time}, int{r.sv}}, 0,
                              id);
    r.ID = static_cast<int>(id.AsDouble());
    if (r.flags & 2) {
        if (Fmt == 'C')
            Database->ExecuteBound(
                "INSERT INTO PreciseNav_Vel (ID, vel_x, vel_y, vel_z, gamma, SX, SY, SZ, SC) VALUES (?,?,?,?,?,?,?,?,?)",
                {r.ID, r.vel[0], r.vel[1], r.vel[2], r.gamma, int{r.vSX}, int{r.vSY}, int{r.vSZ}, int{r.vSC}});
        else
            Database->ExecuteBound("INSERT INTO PreciseNav_Vel (ID, vel_x, vel_y, vel_z, gamma) VALUES (?,?,?,?,?)",
                                   {r.ID, r.vel[0], r.vel[1], r.vel[2], r.gamma});
    }
    for (int k = 0; k < 2; ++k) {
        if (!(r.flags & (k == 0 ? 4 : 8))) continue;
        const double* c = k == 0 ? r.EP : r.EV;
        std::vector<dao::Variant> v = {r.ID};
        for (int i = 0; i < 10; ++i) v.emplace_back(c[i]);
        Database->ExecuteBound(std::string("INSERT INTO ") + (k == 0 ? "PreciseNav_EP" : "PreciseNav_EV") +
                                   " (ID, sx, sy, sz, sc, cxy, cxz, cyz, cxc, cyc, czc) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                               v);
    }
}

// --- interpolation ------------------------------------------------------------

void TQVX_PreciseNav::Load() {
    TQVX_PreciseNavBase::Load();
    const double h = static_cast<double>(Interval) / gnss::models::kTicksPerSecond;
    for (size_t sat = 0; sat < Epochs.size(); ++sat) {
        auto& nodes = nodes_[sat];
        nodes.clear();
        const auto& e = Epochs[sat];
        for (size_t i = 0; i < e.size(); ++i) {
            if (std::isnan(e[i][0]) || std::isnan(e[i][1]) || std::isnan(e[i][2])) continue;
            // 999999.999999 µs is the format's missing clock.
            const bool clock = std::isfinite(e[i][3]) && std::fabs(e[i][3]) < 999999;
            // A missing clock is stored as 0 with its marker false, so the position remains usable
            // without it.
            nodes.push_back(
                {static_cast<double>(i) * h, e[i][0] * 1000, e[i][1] * 1000, e[i][2] * 1000, clock ? e[i][3] * 1e-6 : 0, clock});
        }
    }
}

// Throws when the satellite has no rows at all, but reports NaN when it is known and the time
// cannot be interpolated. Callers therefore have to handle both outcomes.
void TQVX_PreciseNav::SatPosition(gnss::models::SatNumber sat, gnss::models::SatPosition& result, double dt,
                                  gnss::models::GpsTime t) {
    if (Epochs[sat].empty() || NumEpochs < kWindow)
        throw EEphemNotFound::CreateFmt("Ephemeris not found for sv %s", gnss::models::SatNumberToText(sat));
    // The integer difference is taken before conversion to double, so large absolute times lose no
    // precision; dt is added in seconds.
    const double r = static_cast<double>(t - GPSTimeBeg) / gnss::models::kTicksPerSecond + dt;
    gnss::models::PreciseState s;
    if (!gnss::models::PreciseOrbitAt(nodes_[sat], r, s)) s = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    result.X = s.X, result.Y = s.Y, result.Z = s.Z;
    result.Vx = s.Vx, result.Vy = s.Vy, result.Vz = s.Vz;
    // Evaluated separately from the orbit, so a missing clock gives NaN here and leaves the
    // position intact.
    if (!gnss::models::PreciseClockAt(nodes_[sat], r, result.Clock)) result.Clock = kNaN;
    result.Relativity = gnss::models::PeriodicRelativity(s);
}

}  // namespace qvx
