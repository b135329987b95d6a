/*
 * Loads, compares and stores processing settings, which are split between a ProcessSettings row
 * and a row of settings for one engine. TQVX_ProcessSettings owns the engine part through a
 * pointer to the common base; Engine decides whether it is the RTK or the static class, and
 * SettingsID links the two rows. When saving, the engine part goes first, because storing it can
 * change SettingsID, which the ProcessSettings row then records. An engine row with equal values
 * is reused instead of being written again.
 */
#include "project/ProcessSettings.h"

#include "core/ProgramRecordset.h"

#include <cmath>
#include <string_view>

namespace qvx {

// Modes count from 1 here, so 1 gives "L1 & L2" and 9 gives "Auto"; 0 or 11 gives an empty text.
std::string StaticModeName(int mode) {
    static const char* const names[10] = {"L1 & L2", "L1 only", "L2 only", "Wide lane", "L1L2c",
                                          "L1 + L2", "L1 - L2", "Code",    "Auto",      "Float"};
    return mode >= 1 && mode <= 10 ? names[mode - 1] : "";
}

// Unlike the static modes, these count from 0: 3 gives "Carrier Fixed" and 4 an empty text.
std::string RTKModeName(int mode) {
    static const char* const names[4] = {"Code Diff", "Code Diff Smoothed", "Code Carrier Float", "Carrier Fixed"};
    return mode >= 0 && mode <= 3 ? names[mode] : "";
}

// --- RTK settings -------------------------------------------------------------------

namespace {

// One visitor over the RTK record, so that loading and storing name every
// column once.
template <class F>
void EachRTKColumn(RTKParams& p, F&& f) {
    // The type of each member selects the Reader overload, so changing a type in RTKParams also
    // changes how its column is read. A new member needs a line here to be loaded and saved at
    // all.
    f("ma", p.ma);
    f("sigPhi", p.sigPhi);
    f("sigCode", p.sigCode);
    f("ThrPhi", p.ThrPhi);
    f("ThrCode", p.ThrCode);
    f("AttPrefixed", p.AttPrefixed);
    f("AttMode", p.AttMode);
    f("nft", p.nft);
    f("Estdt", p.Estdt);
    f("bRescale", p.bRescale);
    f("bAver", p.bAver);
    f("bCheck", p.bCheck);
    f("Qp", p.Qp);
    f("nPoint", p.nPoint);
    f("numCycS", p.numCycS);
    f("nRestart", p.nRestart);
    f("dMemoryFactor", p.dMemoryFactor);
    f("bGPS", p.bGPS);
    f("bGLN", p.bGLN);
    f("Elev", p.Elev);
    f("AzimMin", p.AzimMin);
    f("AzimMax", p.AzimMax);
    f("MinPot", p.MinPot);
    f("environment", p.environment);
    f("Iono", p.Iono);
    f("Test", p.Test);
    f("Catcher", p.Catcher);
    f("MP", p.MP);
    f("Dynamics", p.Dynamics);
    f("scion", p.scion);
    f("Tion", p.Tion);
    f("dLatgr", p.dLatgr);
    f("dLatmin", p.dLatmin);
    f("dLatsec", p.dLatsec);
    f("dLongr", p.dLongr);
    f("dLonmin", p.dLonmin);
    f("dLonsec", p.dLonsec);
    f("dEllht", p.dEllht);
    f("bPrecb", p.bPrecb);
    f("cLatdir", p.cLatdir);
    f("cLondir", p.cLondir);
    f("numChanW", p.numChanW);
    f("nBase", p.nBase);
    f("bMode", p.bMode);
    f("bBack", p.bBack);
    f("bMMTT", p.bMMTT);
    f("Lag", p.Lag);
    f("bWL", p.bWL);
    f("bCAONLY", p.bCAONLY);
    f("bUsePrecEph", p.bUsePrecEph);
    f("EphDir", p.EphDir);
    f("MinPot2", p.MinPot2);
    f("bKnown", p.bKnown);
    f("bKnownStat", p.bKnownStat);
    f("dLatgrK", p.dLatgrK);
    f("dLatminK", p.dLatminK);
    f("dLatsecK", p.dLatsecK);
    f("dLongrK", p.dLongrK);
    f("dLonminK", p.dLonminK);
    f("dLonsecK", p.dLonsecK);
    f("dEllhtK", p.dEllhtK);
    f("cLatdirK", p.cLatdirK);
    f("cLondirK", p.cLondirK);
}

// Fills one member from the column of the same name; the overloads must cover every member type
// that the visitor passes.
struct Reader {
    TXNV_Recordset& rs;
    void operator()(const char* n, int32_t& v) { v = rs.GetInteger(n); }
    void operator()(const char* n, double& v) { v = rs.GetDouble(n); }
    void operator()(const char* n, bool& v) { v = rs.GetBoolean(n); }
    void operator()(const char* n, uint8_t& v) {
        // bMode is a one-character text column in projects
        const dao::Variant x = rs.GetValue(n);
        // Null and text that is not a number both read as 0, so one such column does not abort
        // loading the whole record.
        try {
            v = x.IsNull() ? 0 : static_cast<uint8_t>(x.AsInt32());
        } catch (const std::exception&) {
            v = 0;
        }
    }
    void operator()(const char* n, std::string& v) {
        v = rs.GetString(n);
        // an empty direction column reads as the northern and eastern hemisphere
        if (v.empty() && n[0] == 'c') v.assign(1, std::string_view(n).find("Lat") != std::string_view::npos ? 'N' : 'E');
    }
};

// Stores one member under its column name. Bytes are widened to int, so they are written as
// numbers and not as characters; Reader takes them back through an integer as well.
struct Writer {
    TXNV_Recordset& rs;
    template <class T>
    void operator()(const char* n, const T& v) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            rs.SetValue(n, static_cast<int>(v));
        } else {
            rs.SetValue(n, v);
        }
    }
};

}  // namespace

void TQVX_RTKSettings::Load(int32_t id) {
    SettingsID = id;
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [RTK_Settings] WHERE SettingsID = ?", {id});
    // An unknown id is no error: the parameters go back to their defaults and SettingsID keeps the
    // requested id.
    if (rs->Eof()) {
        Params = RTKParams{};
        return;
    }
    EachRTKColumn(Params, Reader{*rs});
    auto r = Database->OpenRecordsetBound("SELECT ID, R FROM [RTK_r] WHERE SettingsID = ?", {id});
    for (; !r->Eof(); r->MoveNext()) {
        const int i = r->GetInteger("ID");
        // Rows with an index outside 0 to 255 are skipped, as they have no place in R.
        if (i >= 0 && i < 256) R[static_cast<size_t>(i)] = r->GetDouble("R");
    }
}

void TQVX_RTKSettings::Save() {
    dao::Variant maxID;
    // New ids are assigned here and not by the database: with a highest id of 7 the new row gets
    // 8, and in an empty table, where Max is null, it gets 1.
    Database->QueryValueBound("SELECT Max(SettingsID) FROM [RTK_Settings]", {}, 0, maxID);
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [RTK_Settings] WHERE SettingsID = ?", {SettingsID});
    if (rs->Eof()) {
        SettingsID = (maxID.IsNull() ? 0 : maxID.AsInt32()) + 1;
        rs->AddNew();
        rs->SetValue("SettingsID", SettingsID);
    } else {
        rs->Edit();
    }
    // The visitor takes its record by non-const reference, so it works on a copy and Params stays
    // untouched.
    RTKParams copy = Params;
    EachRTKColumn(copy, Writer{*rs});
    rs->Update();
    // The R values are replaced as a whole. This comes after the main row, when SettingsID is
    // final even for a new record.
    Database->ExecuteBound("DELETE FROM [RTK_r] WHERE SettingsID = ?", {SettingsID});
    for (int i = 0; i < 256; ++i)
        Database->ExecuteBound("INSERT INTO [RTK_r] (SettingsID, ID, R) VALUES (?, ?, ?)",
                               {SettingsID, i, R[static_cast<size_t>(i)]});
}

void TQVX_RTKSettings::Assign(const TQVX_EngineSettings& source) {
    // Settings of another engine are ignored without an error, and the target then keeps all its
    // values, including those of the base class.
    if (const auto* s = dynamic_cast<const TQVX_RTKSettings*>(&source)) {
        TQVX_EngineSettings::Assign(source);
        Params = s->Params;
        R = s->R;
    }
}

// --- static settings ---------------------------------------------------------------

void TQVX_StaticSettings::Load(int32_t id) {
    SettingsID = id;
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [StaticSettings] WHERE SettingsID = ?", {id});
    if (rs->Eof()) {
        // Only the mode is set when the row is missing; the other members keep the values they had
        // before the call.
        EngineMode = 1;
        return;
    }
    MinElevation = rs->GetInteger("MinElevation");
    const int mode = rs->GetInteger("EngineMode");
    // A stored mode outside 1 to 10 becomes 9, which StaticModeName shows as "Auto".
    EngineMode = static_cast<uint8_t>(mode >= 1 && mode <= 10 ? mode : 9);
    const int tropo = rs->GetInteger("TropoModel");
    // Models above 9 fall back to 1, so a stored 12 is loaded as 1.
    TropoModel = static_cast<uint8_t>(tropo > 9 ? 1 : tropo);
    UsePreciseNav = rs->GetBoolean("UsePreciseNav");
    IonoCorr = rs->GetBoolean("IonoCorr");
    MaxDist = rs->GetInteger("MaxDist");
    Pressure = rs->GetDouble("Pressure");
    Temperature = rs->GetDouble("Temperature");
    Humidity = rs->GetDouble("Humidity");
    // The column holds a number although the member is a flag; any value but 0 counts as true, and
    // Save writes 1.0 or 0.0.
    Quendal = rs->GetDouble("Quendal") != 0;
}

void TQVX_StaticSettings::Save() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [StaticSettings] WHERE SettingsID = ?", {SettingsID});
    if (rs->Eof()) {
        rs->AddNew();
        // Here the database supplies the id. It is read while the new row is still pending, before
        // Update moves away from it.
        SettingsID = rs->GetInteger("SettingsID");
    } else {
        rs->Edit();
    }
    rs->SetValue("MinElevation", MinElevation);
    rs->SetValue("EngineMode", static_cast<int>(EngineMode));
    rs->SetValue("TropoModel", static_cast<int>(TropoModel));
    rs->SetValue("UsePreciseNav", UsePreciseNav);
    rs->SetValue("IonoCorr", IonoCorr);
    rs->SetValue("MaxDist", MaxDist);
    rs->SetValue("Pressure", Pressure);
    rs->SetValue("Temperature", Temperature);
    rs->SetValue("Humidity", Humidity);
    rs->SetValue("Quendal", Quendal ? 1.0 : 0.0);
    rs->Update();
}

void TQVX_StaticSettings::Assign(const TQVX_EngineSettings& source) {
    // As with the RTK settings, a source of a different class changes nothing.
    if (const auto* s = dynamic_cast<const TQVX_StaticSettings*>(&source)) {
        TQVX_EngineSettings::Assign(source);
        MinElevation = s->MinElevation, EngineMode = s->EngineMode, TropoModel = s->TropoModel;
        UsePreciseNav = s->UsePreciseNav, IonoCorr = s->IonoCorr, MaxDist = s->MaxDist;
        Pressure = s->Pressure, Temperature = s->Temperature, Humidity = s->Humidity;
    }
}

// Looks for a stored row with the same values and takes over its id. Pressure, temperature and
// humidity are rounded for the search, so 1013.25 looks for 1013.
bool TQVX_StaticSettings::FindEqual() {
    auto rs = Database->OpenRecordsetBound(
        "SELECT SettingsID FROM [StaticSettings] WHERE MinElevation = ? AND EngineMode = ? AND TropoModel = ? AND MaxDist = ? "
        "AND UsePreciseNav = ? AND IonoCorr = ? AND Pressure = ? AND Temperature = ? AND Humidity = ?",
        {MinElevation, static_cast<int>(EngineMode), static_cast<int>(TropoModel), MaxDist, UsePreciseNav, IonoCorr,
         std::nearbyint(Pressure), std::nearbyint(Temperature), std::nearbyint(Humidity)});
    if (rs->Eof()) {
        // The id is cleared on a miss so that a following Save adds a row and does not overwrite
        // the one loaded before, which other process settings may share.
        SettingsID = 0;
        return false;
    }
    SettingsID = rs->GetInteger("SettingsID");
    return true;
}

// --- process settings ----------------------------------------------------------------

void TQVX_ProcessSettings::CreateEngineSettings() {
    EngineSettings.reset();
    if (Engine == 1)
        EngineSettings = std::make_unique<TQVX_RTKSettings>(Database);
    else if (Engine == 2)
        EngineSettings = std::make_unique<TQVX_StaticSettings>(Database);
    if (EngineSettings) EngineSettings->Load(SettingsID);
}

void TQVX_ProcessSettings::Assign(const TQVX_ProcessSettings& s) {
    Database = s.Database, Engine = s.Engine, Default = s.Default, ID = s.ID, SettingsID = s.SettingsID;
    // The engine part is rebuilt and filled by value, so the two objects never share it; only the
    // database pointer is common to both. If the source has no engine part, the new one keeps its
    // initial values.
    EngineSettings.reset();
    if (Engine == 1)
        EngineSettings = std::make_unique<TQVX_RTKSettings>(Database);
    else if (Engine == 2)
        EngineSettings = std::make_unique<TQVX_StaticSettings>(Database);
    if (EngineSettings && s.EngineSettings) EngineSettings->Assign(*s.EngineSettings);
}

void TQVX_ProcessSettings::LoadDefault(uint8_t engine, bool isStatic) {
    // With no default row both ids stay -1, and the engine part is then loaded with that id and
    // falls back as its Load does for a missing row.
    ID = SettingsID = -1;
    auto rs = Database->OpenRecordsetBound(
        "SELECT ID, SettingsID FROM [ProcessSettings] WHERE Engine = ? AND [Default] = True AND [Static] = ?",
        {static_cast<int>(engine), isStatic});
    if (!rs->Eof()) {
        ID = rs->GetInteger("ID");
        SettingsID = rs->GetInteger("SettingsID");
    }
    Engine = engine;
    Default = true;
    CreateEngineSettings();
}

// Requires an engine part, so callers check for one first. Either an equal row is found or the
// values are saved; in both cases the engine part then holds the valid id, which is copied here.
void TQVX_ProcessSettings::StoreEngineSettings() {
    if (!EngineSettings->FindEqual()) EngineSettings->Save();
    SettingsID = EngineSettings->SettingsID;
}

// Keeps one default per combination of engine and static flag: an existing default row is edited,
// and a new one is added only when there is none.
void TQVX_ProcessSettings::SaveAsDefault(bool isStatic) {
    auto rs =
        Database->OpenRecordsetBound("SELECT * FROM [ProcessSettings] WHERE Engine = ? AND [Default] = True AND [Static] = ?",
                                     {static_cast<int>(Engine), isStatic});
    if (rs->Eof()) {
        rs->AddNew();
        ID = rs->GetInteger("ID");
        if (EngineSettings) StoreEngineSettings();
    } else {
        rs->Edit();
        SettingsID = rs->GetInteger("SettingsID");
        if (EngineSettings) {
            // The engine part starts from the id in the stored default row, not from the one this
            // object held. StoreEngineSettings may still change it, so the column is written only
            // afterwards.
            EngineSettings->SettingsID = SettingsID;
            StoreEngineSettings();
        }
    }
    rs->SetValue("SettingsID", SettingsID);
    rs->SetValue("Engine", static_cast<int>(Engine));
    rs->SetValue("Default", true);
    rs->SetValue("Static", isStatic);
    rs->Update();
}

// If the id is not found, the fields keep their values and the engine part is reloaded from the
// present Engine and SettingsID.
void TQVX_ProcessSettings::Load(int32_t id) {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [ProcessSettings] WHERE ID = ?", {id});
    if (!rs->Eof()) {
        ID = rs->GetInteger("ID");
        Engine = static_cast<uint8_t>(rs->GetInteger("Engine"));
        SettingsID = rs->GetInteger("SettingsID");
        Default = rs->GetBoolean("Default");
    }
    CreateEngineSettings();
}

void TQVX_ProcessSettings::Save() {
    // Must come before the row is filled, since it settles the SettingsID that goes into it.
    if (EngineSettings) StoreEngineSettings();
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [ProcessSettings] WHERE ID = ?", {ID});
    if (rs->Eof()) {
        rs->AddNew();
        // ID has to be taken from the pending row before Update.
        ID = rs->GetInteger("ID");
    } else {
        rs->Edit();
    }
    rs->SetValue("Engine", static_cast<int>(Engine));
    rs->SetValue("SettingsID", SettingsID);
    rs->SetValue("Default", Default);
    rs->Update();
}

// Checks whether these settings are already stored, without writing anything. Default rows are
// left out, so ID is not set to a row that SaveAsDefault may later change. On a miss ID stays as
// it was.
bool TQVX_ProcessSettings::FindStored() {
    if (EngineSettings && EngineSettings->FindEqual()) SettingsID = EngineSettings->SettingsID;
    auto rs =
        Database->OpenRecordsetBound("SELECT ID FROM [ProcessSettings] WHERE Engine = ? AND SettingsID = ? AND [Default] = False",
                                     {static_cast<int>(Engine), SettingsID});
    if (rs->Eof()) return false;
    ID = rs->GetInteger("ID");
    return true;
}

// The id exists both here and in the engine part; setting it through this method keeps the two
// equal.
void TQVX_ProcessSettings::SetSettingsID(int32_t value) {
    SettingsID = value;
    if (EngineSettings) EngineSettings->SettingsID = value;
}

// The engine part holds its own database pointer from construction, so it has to be switched too,
// or it would go on reading and writing in the old database.
void TQVX_ProcessSettings::SetDatabase(TXNV_Database* database) {
    Database = database;
    if (EngineSettings) EngineSettings->Database = database;
}

}  // namespace qvx
