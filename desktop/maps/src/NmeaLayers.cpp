/*
 * Fills a map layer from a receiver's data stream and logs how far each new position lies from a
 * reference. StartReceiving opens the stream and sets LastTime; Poll then copies later rows into
 * the layer, builds alarm lines, loads and draws the new objects, and checks the layer's time
 * span. LastTime is the shared mark of what has been handled, so the order of these steps matters.
 * When the span reaches MaxTime, the layer stops and a successor with the same settings goes on
 * receiving.
 */
#include "maps/NmeaLayers.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"
#include "gnss/ModelNumerics.h"
#include "maps/DinLayers.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qvx {
namespace {

TNmeaReceiverMaker& Maker() {
    static TNmeaReceiverMaker maker;
    return maker;
}

// Times are compared as whole ten-thousandths, the scale of a Currency value: 1.5 becomes 15000.
// Rounding keeps a double just under a tick from losing it. Null, as from Max over no rows, gives
// 0, so every positive time counts as later.
int64_t TicksOf(const dao::Variant& v) {
    if (v.IsNull()) return 0;
    return std::llround(v.AsDouble() * 10000);
}

// Every character that could leave the folder or is not a file name's.
std::string CleanFileName(const std::string& name) {
    // Bytes are taken unsigned, so those above 127 are not mistaken for control characters and
    // UTF-8 names pass through unchanged.
    std::string out;
    for (unsigned char c : name)
        out += (c < 32 || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
                   ? '_'
                   : static_cast<char>(c);
    // These names would mean no file or a folder; ".." becomes "_..".
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

}  // namespace

void SetNmeaReceiverMaker(TNmeaReceiverMaker maker) { Maker() = std::move(maker); }
const TNmeaReceiverMaker& NmeaReceiverMaker() { return Maker(); }

// The base is built before the member, so it is given receiver while the string is still whole;
// only then is it moved into ReceiverName.
TQMV_NMEALayers::TQMV_NMEALayers(TQMV_ID* group, TXNV_Database* database, std::string receiver)
    : TQVX_ObjectListNew(group, database, receiver), ReceiverName(std::move(receiver)) {
    LayerType = 3;
}

TQMV_NMEALayers::~TQMV_NMEALayers() { Stop(); }

// Without a row in NmeaProps the settings keep the values they had. LastTime starts at the newest
// stored object here, and StartReceiving later replaces it with the newest time of its stream.
void TQMV_NMEALayers::LoadNMEALayer() {
    if (!Database) return;
    auto props = Database->OpenRecordsetBound("SELECT * FROM NmeaProps WHERE NmeaProps.LayerID=?", {ID});
    if (!props->Eof()) {
        ReceiverName = props->GetString("ReceiverName");
        SolutionType = props->GetInteger("SolutionType");
        ReferenceKind = props->GetInteger("ActiveC");
        ReferenceID = props->GetInteger("SnapID");
        AlarmN = props->GetDouble("AlarmN");
        AlarmE = props->GetDouble("AlarmE");
        AlarmU = props->GetDouble("AlarmU");
        FileNames = props->GetString("FileNames");
        SaveLog = props->GetBoolean("SaveLog");
        MaxTime = TicksOf(props->GetValue("MaxTime"));
        PeriodTime = TicksOf(props->GetValue("PeriodTime"));
    }
    dao::Variant last;
    Database->QueryValueBound("SELECT Max(Objects.Time) AS MaxOfTime FROM Objects WHERE Objects.LayerID=?", {ID}, 0, last);
    LastTime = TicksOf(last);
    LoadObjects();
}

// Adds the layer's row or edits the one it has, so saving again makes no second row. MaxTime and
// PeriodTime go out as Currency made straight from their ticks, with no rounding through a double.
void TQMV_NMEALayers::SaveProps() {
    if (!Database) return;
    auto rs = Database->OpenRecordsetBound("SELECT * FROM NmeaProps WHERE LayerID=?", {ID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    rs->SetValue("LayerID", ID);
    rs->SetValue("ReceiverName", ReceiverName);
    rs->SetValue("SolutionType", SolutionType);
    rs->SetValue("ActiveC", ReferenceKind);
    rs->SetValue("SnapID", ReferenceID);
    rs->SetValue("AlarmN", AlarmN);
    rs->SetValue("AlarmE", AlarmE);
    rs->SetValue("AlarmU", AlarmU);
    rs->SetValue("FileNames", FileNames);
    rs->SetValue("SaveLog", SaveLog);
    rs->SetValue("MaxTime", dao::Currency{MaxTime});
    rs->SetValue("PeriodTime", dao::Currency{PeriodTime});
    rs->Update();
}

// A failure does not reach the caller: it clears Receiving and shows a warning.
void TQMV_NMEALayers::StartReceiving() {
    auto* group = dynamic_cast<TQMV_DinLayers*>(Owner);
    try {
        // Ends a reception already running under this receiver name before the new one starts.
        if (group) group->StopNMEAReceiver(ReceiverName);
        TNmeaReceiverLink* receiver = group ? group->NmeaReceiver() : nullptr;
        if (!receiver) throw ExceptionQVX("Receiver is not found");
        StreamID = receiver->Start(ReceiverName, static_cast<double>(PeriodTime) / 10000);
        Receiving = true;
        dao::Variant last;
        Database->QueryValueBound("SELECT Max(NmeaData.GPSTime) AS MaxOfTime FROM NmeaData WHERE NmeaData.ID=?", {StreamID}, 0,
                                  last);
        // Rows the stream already holds count as handled, so Poll takes only what arrives from now
        // on.
        LastTime = TicksOf(last);
    } catch (const std::exception& e) {
        Receiving = false;
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    }
}

// Also called by the destructor, so an exception from the receiver is swallowed here and the log
// is still flushed.
void TQMV_NMEALayers::Stop() {
    try {
        auto* group = dynamic_cast<TQMV_DinLayers*>(Owner);
        if (Receiving && group)
            if (TNmeaReceiverLink* receiver = group->ExistingNmeaReceiver()) receiver->Stop(ReceiverName);
    } catch (const std::exception&) {
    }
    // Must precede FlushLog, which holds back fewer than 60 lines while Receiving is set.
    Receiving = false;
    FlushLog();
}

// Type 0 means no filter. Types 1 and 3 are taken together, so either gives "1,3", while 4 gives
// just "4". The list holds only numbers made from an int, which is why it can be joined into the
// SQL text.
std::string TQMV_NMEALayers::FilterClause() const {
    if (SolutionType == 0) return {};
    const std::string list = SolutionType == 1 || SolutionType == 3 ? "1,3" : std::to_string(SolutionType);
    return " AND ((NmeaData.SolutionType) in (" + list + "))";
}

// AddAlarmLines selects objects later than LastTime, so it has to run before ReadNew advances that
// mark; otherwise the new positions would get no lines. CheckSpan comes last because it may stop
// this layer and hand over to another.
void TQMV_NMEALayers::Poll() {
    if (!Database) return;
    Database->ExecuteBound(
        "INSERT INTO AddNMEA (ActiveC,LayerID,[Time],State,X,Y,Z) SELECT 4 AS ActiveC, ? AS LayerID, NmeaData.GPSTime, "
        "NmeaData.SolutionType AS State, NmeaData.X, NmeaData.Y, NmeaData.Z FROM NmeaData WHERE ((NmeaData.ID)=?) AND "
        "((NmeaData.GPSTime)>?)" +
            FilterClause() + " ORDER BY NmeaData.GPSTime",
        {ID, StreamID, dao::Currency{LastTime}});
    AddAlarmLines();
    ReadNew();
    CheckSpan();
}

void TQMV_NMEALayers::AddAlarmLines() {
    if (!Database) return;
    // The reference position by kind (0 counts as 1: the layer's first coordinate).
    const int kind = ReferenceKind == 0 ? 1 : ReferenceKind;
    bool found = false;
    double rx = 0, ry = 0, rz = 0;
    const auto take = [&](const std::string& sql, std::initializer_list<dao::Variant> params) {
        auto rs = Database->OpenRecordsetBound(sql, params);
        // With no such row found stays false, and no alarm lines are made.
        if (rs->Eof()) return;
        rx = rs->GetDouble("X"), ry = rs->GetDouble("Y"), rz = rs->GetDouble("Z");
        found = true;
    };
    if (kind == 1)
        take(
            "SELECT TOP 1 Coords.X, Coords.Y, Coords.Z FROM Objects INNER JOIN Coords ON Objects.ObjectID = Coords.ObjectID "
            "WHERE "
            "Objects.LayerID=? ORDER BY Objects.Time, Objects.ObjectID, Coords.CoordType",
            {ID});
    else if (kind == 8)
        take("SELECT X, Y, Z FROM AldoraBaseCoord WHERE BCoordID=?", {ReferenceID});
    else if (kind == 9)
        take("SELECT X, Y, Z FROM ReferencePoint WHERE PointID=?", {ReferenceID});
    else if (kind == 10)
        take("SELECT X, Y, Z FROM Site WHERE SiteID=?", {ReferenceID});
    // Kinds 2 to 7 have no reference position: no alarm lines.
    if (!found) return;
    auto rows = Database->OpenRecordsetBound(
        "SELECT Objects.Time, Coords.X, Coords.Y, Coords.Z FROM Objects INNER JOIN Coords ON Objects.ObjectID = Coords.ObjectID "
        "WHERE "
        "Objects.LayerID=? AND Objects.Time > ? ORDER BY Objects.Time, Objects.ObjectID",
        {ID, dao::Currency{LastTime}});
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(rx, ry, rz, &kWGS84, lat, lon, h);
    // Turns the geocentric difference from the reference into east, north and up at the reference
    // point.
    const Mat3 enu = EnuMatrix(lat, lon);
    int mode = 2;
    if (TQVX_ProcessManager* m = TQVX_ProcessManager::Current(); m && m->Properties()) mode = m->Properties()->TimeMode;
    for (; !rows->Eof(); rows->MoveNext()) {
        const double d[3] = {rows->GetDouble("X") - rx, rows->GetDouble("Y") - ry, rows->GetDouble("Z") - rz};
        double v[3] = {0, 0, 0};  // east, north, up
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v[i] += enu[i][j] * d[j];
        const double n = v[1], e = v[0], u = v[2];
        const int64_t t = TicksOf(rows->GetValue("Time"));
        std::string line = TQVX_Scenario::FormatTime(mode, nullptr, true, t) + ";";
        for (double x : {n, e, u}) line += FormatFloatPattern("0.000", x) + ";";
        // The limits apply to either direction, and a difference equal to its limit raises no
        // alert. With all limits at 0.1, differences of 0.012 north, -0.250 east and 0.031 up end
        // the line in "0.012;-0.250;0.031;;Alert;;".
        line += std::string(std::fabs(n) > AlarmN ? "Alert" : "") + ";";
        line += std::string(std::fabs(e) > AlarmE ? "Alert" : "") + ";";
        line += std::string(std::fabs(u) > AlarmU ? "Alert" : "") + ";";
        LogLines.push_back(std::move(line));
    }
    // A log that cannot be written keeps the newest lines only.
    if (LogLines.size() > kMaxNmeaLogLines)
        LogLines.erase(LogLines.begin(), LogLines.end() - static_cast<std::ptrdiff_t>(kMaxNmeaLogLines));
}

void TQMV_NMEALayers::ReadNew() {
    // LoadObjects adds to the end of the list, so this count is also the index of the first new
    // object.
    const size_t before = Objects.size();
    const int64_t since = LastTime;
    LoadObjects(&since);
    if (Objects.size() == before) return;
    dao::Variant last;
    Database->QueryValueBound("SELECT Max(Objects.Time) AS MaxOfTime FROM Objects WHERE Objects.LayerID=?", {ID}, 0, last);
    // The mark never goes back, even when the stored maximum is older or null.
    LastTime = std::max(LastTime, TicksOf(last));
    FlushLog();
    if (Style && Style->Visible) {
        if (Owner) Owner->Recalculate();
        if (Map) {
            TQMV_ID* newest = Objects.back().get();
            // The newest object is selected only while it is drawn, so the picture marks it but
            // the selection does not last.
            newest->SetSelected(true);
            for (size_t i = before; i < Objects.size(); ++i) {
                Objects[i]->UpdateScreenPosition(*Map);
                Objects[i]->Draw(Map->ClientRect(), Map->Bitmap(), false);
            }
            newest->SetSelected(false);
        }
    }
    if (OnChanged) OnChanged(*this);
}

// The log lies beside the database file. A layer named "Base:1" logs to "Base_1_NMEALog.csv".
std::string TQMV_NMEALayers::LogPath() const {
    std::string folder;
    if (Database) {
        std::string file;
        Database->GetDatabaseName(file);
        folder = std::filesystem::path(file).parent_path().string();
    }
    return (std::filesystem::path(folder) / (CleanFileName(Name) + "_NMEALog.csv")).string();
}

// Lines are cleared only after a successful write. AddAlarmLines caps those that wait, so a disk
// that stays unwritable does not let them grow without end.
void TQMV_NMEALayers::FlushLog() {
    if (!SaveLog || LogLines.empty()) return;
    // While receiving, lines are written in batches of at least 60 to spare the file an opening at
    // each poll.
    if (Receiving && LogLines.size() < 60) return;
    const std::string path = LogPath();
    std::error_code ec;
    // Asked before the stream opens, since opening creates the file and the heading would then
    // never be written.
    const bool exists = std::filesystem::exists(path, ec);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (out) {
        if (!exists) out << "Time;N;E;U;AlarmN;AlarmE;AlarmU;\r\n";
        for (const std::string& l : LogLines) out << l << "\r\n";
        out.flush();
    }
    if (!out) {
        // Reported once; the lines stay for the next try.
        if (!logFailureShown_) {
            logFailureShown_ = true;
            MessageBoxFmt("Cannot write the NMEA log %s", {path}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        }
        return;
    }
    // A later failure, after this success, is reported again.
    logFailureShown_ = false;
    LogLines.clear();
}

void TQMV_NMEALayers::CheckSpan() {
    // No limit without a positive span.
    if (MaxTime <= 0 || !Database) return;
    dao::Variant span;
    Database->QueryValueBound("SELECT (Max(Objects.Time) - Min(Objects.Time)) As DeltaTime FROM Objects WHERE Objects.LayerID=?",
                              {ID}, 0, span);
    // Reaching the limit is enough: with MaxTime at 10000 ticks, a span of 9999 goes on and one of
    // 10000 hands over. A layer without objects has a null span, which counts as 0.
    if (MaxTime > TicksOf(span)) return;
    auto* group = dynamic_cast<TQMV_DinLayers*>(Owner);
    if (!group) return;
    // This layer lets go of the receiver and writes its remaining log lines before the next one
    // starts under the same receiver name.
    Stop();
    std::string name;
    // Takes the first free number, so the receiver "GPS" with "GPS_1" present goes on in "GPS_2".
    for (int n = 1;; ++n) {
        name = ReceiverName + "_" + std::to_string(n);
        if (!group->FindLayer(name)) break;
    }
    TQMV_NMEALayers* next = group->GetNMEALayer(name, ReceiverName, false);
    next->SolutionType = SolutionType;
    next->ReferenceKind = ReferenceKind;
    next->ReferenceID = ReferenceID;
    next->AlarmN = AlarmN, next->AlarmE = AlarmE, next->AlarmU = AlarmU;
    next->FileNames = FileNames;
    next->SaveLog = SaveLog;
    next->MaxTime = MaxTime;
    next->PeriodTime = PeriodTime;
    // Saved before the start, so the new layer's settings are stored even if its receiver fails to
    // start.
    next->SaveProps();
    next->StartReceiving();
    SetLayerShown(false);
    // Set before OnChanged, so that a listener can already follow it to the new layer.
    Successor = next;
    if (OnChanged) OnChanged(*this);
}

}  // namespace qvx
