/*
 * Computes where the camera was at each photo event and stores it per solution. Start runs the
 * stages in a fixed order: Load collects the mount, the trajectory samples and the events, Fit
 * smooths the trajectory and places each event, and WriteResults replaces the stored rows. The
 * query functions supply interchangeable sources for the trajectory, all with the same columns.
 * Trajectory and event times share one scale, seconds from the header's GPSTimeBeg.
 */
#include "project/EventsProcess.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "gnss/ModelNumerics.h"
#include "project/CameraEvents.h"

#include <charconv>
#include <cmath>

namespace qvx {

namespace {

constexpr Vec3 kAxisX{1, 0, 0}, kAxisY{0, 1, 0}, kAxisZ{0, 0, 1};

// '.' and every significant decimal, whatever the locale.
std::string ShortestDot(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// One tick is 0.0001 second, so 123456 ticks are 12.3456 seconds.
double Seconds(gnss::models::GpsTime ticks) { return static_cast<double>(ticks) / 10000.0; }

// ECEF to east-north-up at P (geodetic up), as three turns that
// LocalToEcef undoes in reverse order.
struct LocalFrame {
    double lon = 0, geodetic = 0, geocentric = 0;

    explicit LocalFrame(const Vec3& P) {
        double lat = 0, lonDeg = 0, h = 0;
        XYZToBLH(P[0], P[1], P[2], &kWGS84, lat, lonDeg, h);
        lon = std::atan2(P[1], P[0]);
        geodetic = lat * kDegToRad;
        geocentric = std::asin(P[2] / Norm3(P));
    }
    // Turns by minus (longitude + 90 degrees) about Z, then by latitude minus 90 degrees about X
    // in two parts whose geocentric terms cancel. On the equator at longitude 0, (R, 0, 0) becomes
    // (0, -R, 0) and then (0, 0, R), which is up. The origin stays at the Earth's centre, as
    // nothing is subtracted.
    Vec3 ToLocal(const Vec3& v) const {
        Vec3 r = RotateVectorCS(v, kAxisZ, -std::sin(lon), -std::cos(lon));
        r = RotateVector(r, kAxisX, geocentric - M_PI / 2);
        return RotateVector(r, kAxisX, geodetic - geocentric);
    }
    Vec3 ToEcef(const Vec3& v) const {
        Vec3 r = RotateVector(v, kAxisX, geocentric - geodetic);
        r = RotateVector(r, kAxisX, M_PI / 2 - geocentric);
        return RotateVectorCS(r, kAxisZ, -std::sin(lon), std::cos(lon));
    }
};

}  // namespace

// Adds the camera's lever arm to the aircraft position P in the local frame and turns the sum back
// to ECEF. V is the velocity in ECEF; its local form is handed back in Vl, which the caller uses
// for the azimuth.
Vec3 PositionCamera(const Vec3& P, const Vec3& V, double drift, double pitch, double roll, const CameraMount& mount, Vec3& Vl) {
    const LocalFrame frame(P);
    const Vec3 Pl = frame.ToLocal(P);
    Vl = frame.ToLocal(V);
    // The mount's Y and Z offsets change sign here, so a positive Zoffset puts the camera below
    // the reference point.
    Vec3 L{mount.Xoffset, -mount.Yoffset, -mount.Zoffset};
    // A fixed camera keeps its lever arm in the aircraft frame: zero turns.
    if (!mount.GyroMount) drift = pitch = roll = 0;
    L = RotateVector(L, kAxisZ, drift * kDegToRad);
    L = RotateVector(L, kAxisY, pitch * kDegToRad);
    L = RotateVector(L, kAxisX, -roll * kDegToRad);
    Vec3 u{Vl[0], Vl[1], 0};
    if (Norm3(u) > kRotationThreshold) u = Normalize3(u);
    // The horizontal velocity serves as cosine and sine of the heading, so the arm's X axis turns
    // to the direction of flight. Flying north, (0, 1), an arm of (2, 0, -1) becomes (0, 2, -1).
    L = RotateVectorCS(L, kAxisZ, u[0], u[1]);
    Vec3 C{Pl[0] + L[0], Pl[1] + L[1], Pl[2] + L[2]};
    C[2] = C[2] - mount.FocalDistance + mount.DistanceToFilm;
    return frame.ToEcef(C);
}

// The two %19.4f are filled in by Load with the start and end in seconds, so the text must go
// through a formatting call and a literal percent sign would have to be doubled. X = 0 marks an
// epoch without a position.
std::string EventsAdjustmentQuery(int32_t fileID) {
    return "SELECT RTK_Adjust.GPSTime, RTK_Adjust.X, RTK_Adjust.Y, RTK_Adjust.Z, RTK_Adjust.Sigma as RMS, "
           "RTK_Adjust.Fixed FROM RTK_Adjust INNER JOIN Recordset ON RTK_Adjust.RecID = Recordset.RecID WHERE "
           "(Recordset.FileID = " +
           std::to_string(fileID) +
           ") AND (RTK_Adjust.GPSTime BETWEEN %19.4f AND %19.4f) AND (RTK_Adjust.X <> 0) ORDER BY RTK_Adjust.GPSTime";
}

// Fixed is constantly 0 in this source, so events placed from it are never marked as fixed.
std::string EventsEpochsQuery(int32_t fileID) {
    return "SELECT GPSTime, X, Y, Z, E.RMS * E.pdop as RMS, 0 AS Fixed FROM [Epochs] E WHERE (FileID = " +
           std::to_string(fileID) + ") AND (GPSTime BETWEEN %19.4f AND %19.4f) AND (X <> 0) ORDER BY GPSTime";
}

// The results hold offsets from a base station, so its coordinates are written into the query at
// full precision and added there. Sqr is the square root in this SQL dialect.
std::string EventsSolutionQuery(int32_t solutionID, const Vec3& base) {
    // Whole seconds only. Times are stored as seconds with four decimals, so
    // a whole second is exactly its integer part; "GPSTime MOD 1" would not
    // filter, as Mod rounds its operands.
    return "SELECT GPSTime, RR.SolutionID, " + ShortestDot(base[0]) + " + [dX] AS X, " + ShortestDot(base[1]) + " + [dY] AS Y, " +
           ShortestDot(base[2]) + " + [dZ] AS Z, \r Sqr(SXX + SYY + SZZ) AS RMS, fix AS Fixed\n" +
           "FROM RTK_Results RR WHERE (SolutionID = " + std::to_string(solutionID) +
           ") AND (Int(GPSTime) = GPSTime) AND (GPSTime BETWEEN %19.4f AND %19.4f) ORDER BY GPSTime";
}

TQVX_ASCOT_Events_Process::TQVX_ASCOT_Events_Process(TXNV_Database* projectDatabase, TXNV_Database* parameterDatabase)
    : TQVX_Process(projectDatabase, parameterDatabase) {
    Name = "Camera events";
}

// Finish is called on both paths, and an error is passed on to the caller after it.
void TQVX_ASCOT_Events_Process::Start() {
    TQVX_Process::Start();
    try {
        Load();
        Fit(0.1);
        WriteResults();
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

// Order matters here: the header gives the time window for the coordinates, and the coordinates
// actually found give the window for the events.
void TQVX_ASCOT_Events_Process::Load() {
    Trajectory.clear();
    Events.clear();
    {
        auto rs = Database->OpenRecordsetFmt("SELECT * FROM %s WHERE FileID = %d", "EventsHeader", FileID);
        if (rs->Eof()) throw ExceptionQVX("No events header");
        GPSTimeBeg = rs->GetInt64("GPSTimeBeg");
        GPSTimeEnd = rs->GetInt64("GPSTimeEnd");
        Mount.GyroMount = rs->GetBoolean("GyroMount");
        const int32_t airplaneID = rs->GetInteger("AirplaneID");
        Mount.Xoffset = rs->GetDouble("Xoffset");
        Mount.Yoffset = rs->GetDouble("Yoffset");
        Mount.Zoffset = rs->GetDouble("Zoffset");
        DelayInterval = rs->GetDouble("DelayInterval");
        Mount.FocalDistance = rs->GetDouble("FocalDistance");
        Mount.DistanceToFilm = rs->GetDouble("DistanceToFilm");
        // The aircraft record holds the lever arm and the camera, as when the
        // header is shown.
        if (ParamDatabase && airplaneID > 0) {
            TQVX_Airplane plane(ParamDatabase);
            plane.Load(airplaneID);
            if (plane.AirplaneID > 0) {
                Mount.Xoffset = plane.XOffset, Mount.Yoffset = plane.YOffset, Mount.Zoffset = plane.ZOffset;
                DelayInterval = plane.Camera->DelayInterval;
                Mount.FocalDistance = plane.Camera->FocalDistance;
                Mount.DistanceToFilm = plane.Camera->DistanceToFilm;
            }
        }
    }
    // CoordinateQuery has to hold exactly two placeholders, for start and end, and deliver rows in
    // time order, because Fit takes the first and last sample as its limits.
    auto coords = Database->OpenRecordsetFmt(CoordinateQuery, Seconds(GPSTimeBeg), Seconds(GPSTimeEnd));
    if (coords->Eof()) throw ExceptionQVX("No coordinates");
    int rows = 0;
    gnss::models::GpsTime first = coords->GetInt64("GPSTime"), last = first;
    for (; !coords->Eof(); coords->MoveNext()) {
        ++rows;
        try {
            const gnss::models::GpsTime t = coords->GetInt64("GPSTime");
            last = t;
            Sample s;
            // Measuring from GPSTimeBeg puts the samples on the same scale as EventTime.
            s.t = Seconds(t - GPSTimeBeg);
            s.X = coords->GetDouble("X");
            s.Y = coords->GetDouble("Y");
            s.Z = coords->GetDouble("Z");
            s.Rms = coords->GetDouble("RMS");
            s.Fixed = coords->GetDouble("Fixed") != 0;
            if (s.X != 0) Trajectory.push_back(s);
        } catch (const std::exception&) {
            // an unreadable sample is left out of the fit
        }
    }
    auto events = Database->OpenRecordsetFmt(
        "SELECT *, 0 AS X, 0 AS Y, 0 AS Z FROM %s WHERE FileID = %d AND EventTime BETWEEN %f AND %f ORDER BY EventTime", "Events",
        FileID, Seconds(first - GPSTimeBeg), Seconds(last - GPSTimeBeg));
    if (rows < 3) throw ExceptionQVX("Too few coordinates");
    if (events->Eof()) throw ExceptionQVX("No intersection");
    for (; !events->Eof(); events->MoveNext()) {
        Event e;
        e.EventID = events->GetInteger("EventID");
        // The delay shifts the event after it was selected by its raw time, so it can land just
        // outside the trajectory; Fit then leaves it without a result.
        e.Time = events->GetDouble("EventTime") + DelayInterval;
        e.Drift = events->GetDouble("Drift");
        e.Pitch = events->GetDouble("Pitch");
        e.Roll = events->GetDouble("Roll");
        Events.push_back(e);
    }
}

// Fits X, Y and Z separately as smoothing splines over time, with the same sigma for every sample.
// At each event the spline gives the position and its first derivative the velocity in units per
// second. Camera placement waits for a second loop because it needs all three axes.
void TQVX_ASCOT_Events_Process::Fit(double sigma) {
    const size_t n = Trajectory.size();
    std::vector<double> t(n), dy(n, sigma), y(n);
    for (size_t i = 0; i < n; ++i) t[i] = Trajectory[i].t;
    double Sample::*axes[3] = {&Sample::X, &Sample::Y, &Sample::Z};
    for (int k = 0; k < 3; ++k) {
        for (size_t i = 0; i < n; ++i) y[i] = Trajectory[i].*axes[k];
        SplineCoefficients s = SplineAllocate(n);
        SmoothingSpline(t.data(), y.data(), dy.data(), 1.0, n, s);
        for (auto& e : Events) {
            // Outside the fitted trajectory the spline would extrapolate: no result.
            if (e.Time < t.front() || e.Time > t.back()) {
                e.Interpolated[k] = e.Derivative[k] = 0;
                continue;
            }
            const size_t seg = SplineSegment(t.data(), n, e.Time);
            e.Interpolated[k] = SplineEval(0, seg, t.data(), s, e.Time);
            e.Derivative[k] = SplineEval(1, seg, t.data(), s, e.Time);
        }
    }
    for (auto& e : Events) {
        e.Positioned = false;
        e.Camera = {0, 0, 0};
        if (e.Time < t.front() || e.Time > t.back()) continue;
        try {
            size_t i = SplineSegment(t.data(), n, e.Time);
            // An event exactly at the last sample may fall in a segment without a right neighbour;
            // stepping back one keeps i + 1 within the arrays.
            if (i + 1 >= n) i = n - 2;
            e.Camera = PositionCamera(e.Interpolated, e.Derivative, e.Drift, e.Pitch, e.Roll, Mount, e.Local);
            // The nearer sample weighs more.
            const double g = (e.Time - t[i]) / (t[i + 1] - t[i]);
            const double ri = Trajectory[i].Rms, rj = Trajectory[i + 1].Rms;
            // The variances are interpolated and not the RMS values: a quarter of the way from
            // 0.02 to 0.04 gives sqrt(0.75 * 0.0004 + 0.25 * 0.0016), about 0.0265.
            e.Rms = std::sqrt((1 - g) * ri * ri + g * rj * rj);
            // One sample that is not fixed on either side is enough to make the event not fixed.
            e.Fixed = Trajectory[i].Fixed && Trajectory[i + 1].Fixed;
            // Only positioned events are written, so a result that is not finite is dropped here.
            e.Positioned = std::isfinite(e.Camera[0]) && e.Camera[0] != 0;
        } catch (const std::exception&) {
            // A failure concerns this event alone; it stays unpositioned and the loop goes on.
            e.Camera = {0, 0, 0};
        }
    }
}

void TQVX_ASCOT_Events_Process::WriteResults() {
    // The old rows go only when the new ones are written.
    Database->BeginTrans();
    try {
        // Only this file's rows of this solution are deleted, so results of other solutions stay.
        // An event that could not be positioned this time loses its earlier row.
        Database->ExecuteFmt(
            "DELETE E.FileID, PE.SolutionID, PE.* FROM [Events] E INNER JOIN [ProcessedEvents] PE ON E.EventID = "
            "PE.EventID WHERE E.FileID = %d AND PE.SolutionID = %d",
            FileID, SolutionID);
        for (const auto& e : Events) {
            if (!e.Positioned) continue;
            // The local velocity has east first and north second, so the angle counts from east
            // towards north: 0 for east, 90 for north, -90 for south.
            const double azimuth = std::atan2(e.Local[1], e.Local[0]) * kRadToDeg;
            Database->ExecuteBound(
                "INSERT INTO [ProcessedEvents] (EventID, SolutionID, EventTime, X, Y, Z, DX, DY, DZ, RMS, fixed, "
                "Azimuth) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {e.EventID, SolutionID, e.Time, e.Camera[0], e.Camera[1], e.Camera[2], e.Local[0], e.Local[1], e.Local[2], e.Rms,
                 e.Fixed, azimuth});
        }
        Database->CommitTrans();
    } catch (...) {
        // Undoes the delete together with any inserts, so the earlier results survive a failed
        // write.
        Database->Rollback();
        throw;
    }
}

}  // namespace qvx
