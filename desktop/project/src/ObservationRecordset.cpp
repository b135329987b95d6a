/*
 * Moves one span of receiver observations between its Recordset row and memory, and derives its
 * position, drawable track and satellite lists from the epoch and satellite tables. ReadFields
 * fills the object, its file header, satellites and antenna from a row, and the later steps rely
 * on the ID, FileID and time span it sets. ComputeMeanPosition reduces the epochs to one position
 * with a spread and writes the row back, while LoadTrack turns epochs or a stored single-receiver
 * solution into Points. The list code at the end reads the rows into plain structs, and builds a
 * separate layer of single-receiver tracks from freshly loaded objects.
 */
#include "project/ObservationRecordset.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"
#include "project/Vector.h"

#include <algorithm>
#include <cmath>

namespace qvx {

// Types without a case give an empty string, so callers must cope with a missing name.
std::string SolutionTypeName(int type) {
    switch (type) {
        case 0:
            return GetStr(238);
        case 1:
            return GetStr(234);
        case 2:
            return GetStr(239);
        case 7: {
            const std::string s = GetStr(84);
            // Keeps the text up to and including its first blank, so "Abc def" becomes "Abc " with
            // the blank still on the end. Text without a blank is returned whole.
            const auto blank = s.find(' ');
            return blank == std::string::npos ? s : s.substr(0, blank + 1);
        }
        default:
            return {};
    }
}

// The antenna flag changes the image only for types 0, 1 and 2; type 7 and the default image
// ignore it.
int SolutionTypeImage(int type, bool antennaUnknown) {
    switch (type) {
        case 0:
            return antennaUnknown ? 129 : 0;
        case 1:
            return antennaUnknown ? 130 : 16;
        case 2:
            return antennaUnknown ? 131 : 41;
        case 7:
            return 7;
        default:
            return 20;
    }
}

// Without loaded project properties the limit is 5.0, so the epoch queries, which use three times
// this value, then accept rms * pdop below 15.
double ProjectMaxRMS() {
    const TQVX_ProjectProperties* p = ProjectContext().Properties;
    return p ? p->MaxRMS : 5.0;
}

TQVX_Recordset::TQVX_Recordset(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_Line(database),
      ParamDatabase(paramDatabase),
      FileHeader(std::make_unique<TQVX_FileHeader>(database, paramDatabase)),
      Antenna(std::make_unique<TQVX_Antenna>(paramDatabase)) {
    Kind = okRecordset;
    // -1 marks an object not yet tied to a row; LoadByID replaces it only with a positive number.
    ID = -1;
}

// A zero or negative argument reloads the row of the current ID. If no row matches, ReadFields
// returns early and the earlier field values stay.
void TQVX_Recordset::LoadByID(int32_t recID) {
    if (recID > 0) ID = recID;
    auto rs = Database->OpenRecordsetFmt("SELECT * FROM [Recordset] WHERE RecID = %d", ID);
    ReadFields(*rs);
}

void TQVX_Recordset::ReadFields(TXNV_Recordset& rs) {
    // The cached site belongs to the old SiteID, so it is dropped before anything else and GetSite
    // looks it up again.
    Site = nullptr;
    if (rs.Eof()) return;
    ID = rs.GetInteger("RecID");
    SiteID = rs.GetInteger("SiteID");
    FileID = rs.GetInteger("FileID");
    FileHeader->LoadByFileID(FileID);
    Name = rs.GetString("Name");
    GPSTimeBeg = rs.GetInt64("GPSTimeBeg");
    GPSTimeEnd = rs.GetInt64("GPSTimeEnd");
    TimeInterval = rs.GetInt64("TimeInterval");
    // Both are set together so that a freshly loaded object shows no pending type change;
    // SetRecType lets them differ.
    RecType = PreviousRecType = static_cast<uint8_t>(rs.GetInteger("RecType"));
    IsMovingBase = rs.GetBoolean("IsMovingBase");
    RMS = rs.GetDouble("RMS");
    X = rs.GetDouble("X");
    Y = rs.GetDouble("Y");
    Z = rs.GetDouble("Z");
    SolutionType = static_cast<uint8_t>(rs.GetInteger("SolutionType"));
    PositionType = static_cast<uint8_t>(rs.GetInteger("clcType"));
    // Derived from clcType being 1, not read from the column of the same name that SaveFields
    // writes.
    UseReceiverCoord = PositionType == 1;
    EpochTotal = rs.GetInteger("EpochCount");
    UsedEpochCount = rs.GetInteger("UsedEpochCount");
    Comment = rs.GetString("Comment");
    OFile = rs.GetBoolean("OFile");
    GPSTimeChk = rs.GetInt64("GPSTimeChk");
    MinNumSat = rs.GetInteger("MinNumSat");
    Satellites->LoadFromField(rs);
    ReadAntennaColumns(rs, *Antenna, ParamDatabase);
    // Steps the cursor to the next row, so a caller can read successive rows without moving it.
    // Code that still needs the current row must use it before this point.
    rs.MoveNext();
}

// RecID is not among the values set, so the caller has to have the cursor on the right row. A new
// persistent field needs a line both here and in ReadFields.
void TQVX_Recordset::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("SiteID", SiteID);
    rs.SetValue("FileID", FileID);
    rs.SetValue("Name", Name);
    rs.SetValue("GPSTimeBeg", dao::Currency{GPSTimeBeg});
    rs.SetValue("GPSTimeEnd", dao::Currency{GPSTimeEnd});
    rs.SetValue("TimeInterval", dao::Currency{TimeInterval});
    rs.SetValue("RecType", static_cast<int>(RecType));
    rs.SetValue("IsMovingBase", IsMovingBase);
    rs.SetValue("RMS", RMS);
    rs.SetValue("X", X);
    rs.SetValue("Y", Y);
    rs.SetValue("Z", Z);
    rs.SetValue("SolutionType", static_cast<int>(SolutionType));
    rs.SetValue("clcType", static_cast<int>(PositionType));
    rs.SetValue("EpochCount", EpochTotal);
    rs.SetValue("UsedEpochCount", UsedEpochCount);
    rs.SetValue("Comment", Comment);
    rs.SetValue("OFile", OFile);
    rs.SetValue("UseReceiverCoord", UseReceiverCoord);
    rs.SetValue("GPSTimeChk", dao::Currency{GPSTimeChk});
    rs.SetValue("MinNumSat", MinNumSat);
    Satellites->SaveToField(rs);
    WriteAntennaColumns(rs, *Antenna);
}

void ReadAntennaColumns(TXNV_Recordset& rs, TQVX_Antenna& a, TXNV_Database* paramDatabase) {
    // Number and type are cut to at most 60 bytes; shorter text passes unchanged.
    a.SerialNumber = rs.GetString("AntennaNumber").substr(0, 60);
    const std::string type = rs.GetString("AntennaType").substr(0, 60);
    // SetAntennaType is used only when there is a parameter database; otherwise just the type text
    // is kept as the ID, which is what WriteAntennaColumns stores.
    if (paramDatabase)
        a.SetAntennaType(type);
    else
        a.ID = type;
    a.DeltaH = rs.GetDouble("AntennaDeltaH");
    a.DeltaE = rs.GetDouble("AntennaDeltaE");
    a.DeltaN = rs.GetDouble("AntennaDeltaN");
    a.Height = rs.GetDouble("AntennaHeight");
    a.Slant = rs.GetBoolean("AntennaSlant");
    a.ToARP = rs.GetBoolean("AntennaARP");
}

void WriteAntennaColumns(TXNV_Recordset& rs, const TQVX_Antenna& a) {
    rs.SetValue("AntennaNumber", text::Trim(a.SerialNumber));
    rs.SetValue("AntennaType", text::Trim(a.ID));
    rs.SetValue("AntennaDeltaH", a.DeltaH);
    rs.SetValue("AntennaDeltaE", a.DeltaE);
    rs.SetValue("AntennaDeltaN", a.DeltaN);
    rs.SetValue("AntennaHeight", a.Height);
    rs.SetValue("AntennaSlant", a.Slant);
    rs.SetValue("AntennaARP", a.ToARP);
}

// Picks a step that is a whole multiple of TimeInterval and splits the span into roughly 500
// parts. With 3600 intervals, 3600 / 500 = 7.2 rounds to 7, giving a step of 7 intervals; below
// 750 intervals the step is a single one. A zero or negative interval returns 0, which also avoids
// the division.
gnss::models::GpsTime TQVX_Recordset::SatelliteStep() const {
    if (TimeInterval <= 0) return 0;
    const double k = std::nearbyint(std::fabs(static_cast<double>(GPSTimeEnd - GPSTimeBeg)) / TimeInterval / 500);
    return static_cast<gnss::models::GpsTime>(std::max(1.0, k)) * TimeInterval;
}

// Replaces the satellite data with what SatArray holds for this file and time span, and saves the
// whole row at once, so other unsaved field changes are written too.
void TQVX_Recordset::RebuildSatellites() {
    Satellites->LoadFromSatArray(*Database, FileID, true, GPSTimeBeg, GPSTimeEnd);
    Write();
}

void TQVX_Recordset::RebuildSatelliteSummary() {
    Satellites->LoadFromSatArray(*Database, FileID, false, GPSTimeBeg, GPSTimeEnd);
    Write();
}

// Counts the Epochs rows in the database at each call, including those without a position.
// EpochTotal, as set by ComputeMeanPosition, counts only epochs with a non-zero X.
int32_t TQVX_Recordset::EpochCount() const {
    dao::Variant v;
    Database->QueryValue("SELECT Count (EpochID) AS EpochCount FROM [Epochs] WHERE RecID = %d", {ID}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

// Only RecType 0 has a site here. The lookup result is cached, but a failed one leaves Site null
// and is tried again on the next call.
TQVX_Site* TQVX_Recordset::GetSite() {
    if (RecType != 0) return nullptr;
    if (!Site)
        if (TQVX_ObjectList* sites = ProjectContext().Layer(okSite)) Site = static_cast<TQVX_Site*>(sites->FindByID(SiteID));
    return Site;
}

// The letter follows the position in the site's list: index 0 gives 'a', 25 gives 'z', and later
// ones also give 'z'. The match is by object address, so a second object loaded from the same row
// gets an empty string.
std::string TQVX_Recordset::SiteLetter() {
    TQVX_Site* s = GetSite();
    if (!s) return {};
    for (int i = 0; i < s->RecordsetCount(); ++i)
        if (s->GetRecordset(i) == this) return std::string(1, static_cast<char>('a' + std::min(i, 25)));
    return {};
}

// Only one step is remembered: setting the same type twice makes both values equal and loses the
// earlier one.
void TQVX_Recordset::SetRecType(uint8_t type) {
    PreviousRecType = RecType;
    RecType = type;
}

// Works in two passes: the first counts the epochs with a position and picks a reference point,
// the second averages the usable epochs by solution type and clcType and takes the best group.
void TQVX_Recordset::ComputeMeanPosition() {
    auto first = Database->OpenRecordsetBound(
        "SELECT Count(Epochs.EpochID) AS CountOfEpochID, First(Epochs.X) AS FirstOfX, First(Epochs.Y) AS FirstOfY, "
        "First(Epochs.Z) AS FirstOfZ FROM Epochs WHERE (((Epochs.RecID)=?) AND ((Epochs.X)<>0) AND ((Epochs.X) Is Not Null));",
        {ID});
    EpochTotal = first->Eof() ? 0 : first->GetInteger("CountOfEpochID");
    // Leaves before Write, so with no positioned epochs the stored row and the current position
    // stay as they are.
    if (EpochTotal == 0) return;
    const double fx = first->GetDouble("FirstOfX"), fy = first->GetDouble("FirstOfY"), fz = first->GetDouble("FirstOfZ");
    // The order puts the highest SolutionType first, then the larger group, then the lower
    // clcType. Groups of one epoch are skipped because a sample deviation needs two values: one
    // epoch of type 2 loses to forty of type 1. Subtracting the reference point leaves the
    // deviation unchanged but keeps the squared numbers small, which preserves precision. The
    // values bind by position, so their order must follow the question marks.
    auto groups = Database->OpenRecordsetBound(
        "SELECT Epochs.SolutionType, Epochs.clcType, Count(Epochs.EpochID) AS CountOfEpochID, Avg(Epochs.X) AS AvgOfX, "
        "Avg(Epochs.Y) AS AvgOfY, Avg(Epochs.Z) AS AvgOfZ, StDev(Epochs.X-?) AS StDevOfX, StDev(Epochs.Y-?) AS StDevOfY, "
        "StDev(Epochs.Z-?) AS StDevOfZ FROM Epochs WHERE (((Epochs.Enabled)=True) AND ((Epochs.rms)>0.0001) AND "
        "((Epochs.RecID)=?) AND (([rms]*[pdop])<?) AND ((Epochs.SolutionType)>0) AND ((Epochs.X)<>0) AND "
        "((Epochs.X) Is Not Null)) GROUP BY Epochs.SolutionType, Epochs.clcType ORDER BY Epochs.SolutionType DESC, "
        "Count(Epochs.EpochID) DESC, Epochs.clcType ASC;",
        {fx, fy, fz, ID, 3 * ProjectMaxRMS()});
    while (!groups->Eof() && groups->GetInteger("CountOfEpochID") <= 1) groups->MoveNext();
    // No group has two usable epochs, so the reference point stands in as the position with a
    // fixed RMS of 40.0 and no antenna reduction.
    if (groups->Eof()) {
        X = fx, Y = fy, Z = fz;
        RMS = 40.0;
    } else {
        X = groups->GetDouble("AvgOfX");
        Y = groups->GetDouble("AvgOfY");
        Z = groups->GetDouble("AvgOfZ");
        SolutionType = static_cast<uint8_t>(groups->GetInteger("SolutionType"));
        PositionType = static_cast<uint8_t>(groups->GetInteger("clcType"));
        UsedEpochCount = groups->GetInteger("CountOfEpochID");
        const double sx = groups->GetDouble("StDevOfX"), sy = groups->GetDouble("StDevOfY"), sz = groups->GetDouble("StDevOfZ");
        // Combines the three axis deviations into one spread: 3, 4 and 12 give 13.
        RMS = std::sqrt(sx * sx + sy * sy + sz * sz);
        // The averages refer to the antenna, so its offsets are turned into an X, Y, Z shift at
        // that place and subtracted. With only an Up offset of 1.5, the stored point ends up 1.5
        // lower.
        const AntennaOffsets o = Antenna->GetOffsets();
        const Vec3 d = NEUToXYZ({o.North, o.East, o.Up}, {X, Y, Z});
        X -= d[0], Y -= d[1], Z -= d[2];
    }
    // Both queries are released before the row is written, so neither is still held during Write.
    groups.reset();
    first.reset();
    Write();
}

// Rebuilds Points from scratch and does not touch TrackLoaded, which SetTrackLoaded manages. It
// needs ID, RecType and the mean position to be loaded already.
void TQVX_Recordset::LoadTrack() {
    Points.clear();
    // A receiver positioned alone every epoch: its latest track stands for
    // the navigation positions (Earth-centred points from a zero base).
    const std::vector<int32_t> own = RecType == 1 ? SingleReceiverSolutions(*Database, ID) : std::vector<int32_t>{};
    if (!own.empty()) {
        auto rs = Database->OpenRecordsetBound(
            "SELECT GPSTime, dX, dY, dZ, sXX, sYY, sZZ, fix FROM [RTK_Results] WHERE SolutionID = ? AND Enabled = TRUE "
            "ORDER BY GPSTime",
            {own.front()});
        for (size_t i = 0; !rs->Eof(); rs->MoveNext(), ++i) {
            // Must come before the lines below: Points was cleared, so element i exists only once
            // its vertex is set.
            SetVertex(i, rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ"), rs->GetInt64("GPSTime"));
            // The columns hold variances; clamping at zero keeps a slightly negative one from
            // becoming NaN under the root.
            Points[i].SX = std::sqrt(std::max(0.0, rs->GetDouble("sXX")));
            Points[i].SY = std::sqrt(std::max(0.0, rs->GetDouble("sYY")));
            Points[i].SZ = std::sqrt(std::max(0.0, rs->GetDouble("sZZ")));
            Points[i].Fixed = rs->GetInteger("fix");
        }
    } else {
        // the same epochs as the mean position: a positive spread within three times MaxRMS
        auto rs = Database->OpenRecordsetBound(
            "SELECT X, Y, Z FROM [Epochs] WHERE RecID = ? AND X IS NOT NULL AND NOT (X = 0 AND Y = 0 AND Z = 0) AND "
            "Enabled = TRUE AND rms > 0.0001 AND rms * pdop < ? ORDER BY EpochID",
            {ID, 3 * ProjectMaxRMS()});
        for (size_t i = 0; !rs->Eof(); rs->MoveNext(), ++i)
            SetVertex(i, rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), 0);
    }
    // Without epochs the mean position stands for the track; without that, nothing is drawn.
    if (Points.empty() && HasPosition(X, Y, Z)) SetVertex(0, X, Y, Z, 0);
    // Navigation positions are drawn flat and untimed; a PPP track keeps its epochs' times and heights.
    if (own.empty())
        for (TLinePoint& p : Points) p.Time = 0, p.Height = 0;
    // Comes last because the vertices have just changed; without a recordset layer there is no
    // style to label with, and the step is skipped.
    if (TQVX_ObjectList* l = ProjectContext().Layer(okRecordset)) UpdateLabel(*l->Style);
}

// Exports the epochs LoadTrack would draw as navigation positions, but queries them afresh, so the
// track need not be loaded and each epoch keeps its own time.
void TQVX_Recordset::CopyToGISLayer(TGISTarget& target) {
    auto rs = Database->OpenRecordsetBound(
        "SELECT X, Y, Z, GPSTime FROM [Epochs] WHERE RecID = ? AND X IS NOT NULL AND NOT (X = 0 AND Y = 0 AND Z = 0) AND "
        "Enabled = TRUE AND rms > 0.0001 AND rms * pdop < ? ORDER BY EpochID",
        {ID, 3 * ProjectMaxRMS()});
    // Checked before the object is created, so a recordset without usable epochs adds no empty
    // object to the target.
    if (rs->Eof()) return;
    const int32_t id = AddGISObject(target, Name, 1, NewTGUID());
    for (int i = 0; !rs->Eof(); rs->MoveNext(), ++i)
        AddGISCoord(target, id, rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), i, rs->GetInt64("GPSTime"));
}

// Merges two sources: status bytes from the navigation data for satellites 1 to 255, and
// satellites that SatArray lists above the horizon during the span. A caller's navigation object
// is only borrowed, but it is reloaded for this time span; without one, a temporary lives until
// the function returns.
TQVX_Recordset::SatellitesInView TQVX_Recordset::LoadSatellitesInView(TQVX_SatNavigation* navigation) const {
    SatellitesInView v;
    std::unique_ptr<TQVX_EphemSatNavigation> own;
    if (!navigation) {
        own = std::make_unique<TQVX_EphemSatNavigation>(Database);
        navigation = own.get();
    }
    navigation->Load(GPSTimeBeg, GPSTimeEnd);
    for (int sat = 1; sat < 256; ++sat)
        v.Flags[static_cast<size_t>(sat)] = navigation->StatusByte(static_cast<gnss::models::SatNumber>(sat));
    // Two spans overlap when each begins no later than the other ends, which is why the end time
    // is bound first. For a span of 100 to 200, an entry of 150 to 300 counts and one of 201 to
    // 300 does not.
    auto rs = Database->OpenRecordsetBound(
        "SELECT DISTINCT SatArray.SatNum FROM SatArray WHERE (((SatArray.FileId)=?) AND (El>0) And "
        "((SatArray.GpsTimeBeg)<=?) AND ((SatArray.GpsTimeEnd)>=?));",
        {FileID, dao::Currency{GPSTimeEnd}, dao::Currency{GPSTimeBeg}});
    for (; !rs->Eof(); rs->MoveNext()) {
        const int sat = rs->GetInteger("SatNum");
        // Numbers outside 1 to 255 would fall outside the range the flags are filled for, so they
        // are dropped.
        if (sat <= 0 || sat > 255) continue;
        // Adds a bit and keeps the navigation status: a byte of 1 becomes 3.
        v.Flags[static_cast<size_t>(sat)] |= 2;
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
        // Systems is a 16-bit mask with one bit per system number, so system 3 sets the value 8
        // and numbers above 15 have no bit.
        if (system <= 15) v.Systems |= static_cast<uint16_t>(1u << system);
        v.Numbers.set(static_cast<size_t>(sat));
    }
    return v;
}

// Returns a union: everything LoadSatellitesInView finds plus the satellites in this recordset's
// epoch headers. The additions reach Systems and Numbers only; Flags stays as the first step left
// it.
TQVX_Recordset::SatellitesInView TQVX_Recordset::LoadObservedSatellites(TQVX_SatNavigation* navigation) const {
    SatellitesInView v = LoadSatellitesInView(navigation);
    auto rs = Database->OpenRecordsetBound(
        "SELECT DISTINCT s.SatNum FROM SatHeader AS s INNER JOIN Epochs AS e ON e.EpochID = s.EpochID WHERE e.RecID = ?", {ID});
    for (; !rs->Eof(); rs->MoveNext()) {
        const int sat = rs->GetInteger("SatNum");
        if (sat <= 0 || sat > 255) continue;
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
        // A satellite outside systems 1 to 8 is left out of Numbers as well as Systems.
        if (system < 1 || system > 8) continue;
        v.Systems |= static_cast<uint16_t>(1u << system);
        v.Numbers.set(static_cast<size_t>(sat));
    }
    return v;
}

void TQVX_Recordset::SetTrackLoaded(bool flag) {
    // An unchanged flag does nothing, so refreshing a loaded track after its epochs change takes a
    // call with false and then one with true.
    if (flag == TrackLoaded) return;
    if (flag)
        LoadTrack();
    else
        Points.clear();
    // Set after the work, so if LoadTrack throws, the track still counts as not loaded and can be
    // tried again.
    TrackLoaded = flag;
}

// --- all rows ------------------------------------------------------------------------

void TQVX_Recordsets::Init() {
    TQVX_Object::Init();
    if (!Database) return;
    // Has to precede Read, which takes its cursor from the recordset set here. Rows then come out
    // in order of start time.
    SetRecordset(Database->OpenRecordset("SELECT * FROM Recordset ORDER BY GPSTimeBeg"), true);
    Read();
}

// Reads from the cursor's current place to its end. A missing recordset is not an error: Rows is
// left empty and the result is still true.
bool TQVX_Recordsets::Read() {
    Rows.clear();
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs) return true;
    for (; !rs->Eof(); rs->MoveNext()) {
        RRecordsetRow r;
        r.RecID = rs->GetInteger("RecID");
        r.FileID = rs->GetInteger("FileID");
        r.Name = rs->GetString("Name");
        r.Comment = rs->GetString("Comment");
        r.EntireFile = rs->GetBoolean("EntireFile");
        r.GPSTimeBeg = rs->GetInt64("GPSTimeBeg");
        r.GPSTimeEnd = rs->GetInt64("GPSTimeEnd");
        r.TimeInterval = rs->GetInt64("TimeInterval");
        r.RecType = rs->GetInteger("RecType");
        r.Rms = rs->GetDouble("Rms");
        r.XYZ[0] = rs->GetDouble("X");
        r.XYZ[1] = rs->GetDouble("Y");
        r.XYZ[2] = rs->GetDouble("Z");
        r.SiteID = rs->GetInteger("SiteID");
        // Built from the start of the day, so rows that begin at different times on one day share
        // the same StartDate.
        r.StartDate = gnss::models::GpsTimeToDateTime(gnss::models::GpsTimeDayStart(r.GPSTimeBeg));
        Rows.push_back(std::move(r));
    }
    return true;
}

// Creates new recordset objects rather than reusing those of the project's layer, so changes to
// one set do not show in the other. The caller owns the returned list, and the list owns its
// tracks.
std::unique_ptr<TQVX_ObjectList> SingleReceiverTracks(TXNV_Database& db, TXNV_Database* paramDatabase) {
    auto list = TQVX_ObjectList::CreateForKind(3, paramDatabase);
    list->KindTable = "PPPTrack";
    for (auto rs = db.OpenRecordset("SELECT DISTINCT S.RecID FROM [Solution] S INNER JOIN [Recordset] R ON S.RecID = R.RecID "
                                    "WHERE S.VectorID = 0 AND S.VectorType = 1 AND R.RecType = 1 ORDER BY S.RecID");
         !rs->Eof(); rs->MoveNext()) {
        auto r = std::make_unique<TQVX_Recordset>(&db, paramDatabase);
        // LoadByID must run first, since LoadTrack chooses its source by RecType and falls back to
        // the loaded mean position.
        r->LoadByID(rs->GetInteger("RecID"));
        r->LoadTrack();
        // Ownership moves to the list only when there is something to draw; otherwise the object
        // is destroyed at the end of this pass.
        if (!r->Points.empty()) list->AddFeature(std::move(r));
    }
    return list;
}

}  // namespace qvx
