/*
 * Checks that a parameter database has the tables and columns the program expects, carries rows
 * from an old parameter file into a new one, and puts a new file in the old one's place.
 * CheckParamTables passes each listed table to CheckTableFields, which compares it with the list
 * from GetRequiredFields, warns about wrong types and has AddMissingField add absent columns.
 * Types are compared as small integer codes: FieldTypeCode derives them from the engine's types
 * and FieldTypeName gives their text. CarryParamRows works by SQL over temporary links to the old
 * file. SwapInParamFile keeps the old file under a backup name before replacing it.
 */
#include "core/ParamCheck.h"

#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/VariantConversions.h"
#include "utils/DurableReplace.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// Orders names without regard to case, byte by byte. It serves both the sort of the table list and
// the keys of the field map, so two names that differ only in case are one key there. The lambda
// takes unsigned char because std::tolower is undefined for negative values.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

// Shows the statement with the error text and returns, so the caller can go on with its next
// statement.
void ShowQueryError(const std::string& sql, const std::exception& e) {
    MessageBoxFmt("Error executing query\\n%s\\n%s", {sql, ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
}

// Turns the error code of the durable call into an exception that names the path, so a failed sync
// stops the caller before it replaces anything.
void SyncFile(const std::string& path) {
    std::error_code ec;
    if (!durable::SyncFile(path, ec)) throw ExceptionQVX("Can't write " + path + ": " + ec.message());
}

// The prefix goes outside the brackets: {"ID", "Name"} with "CS." gives "CS.[ID], CS.[Name]". The
// brackets let a column name that is also an SQL word, such as Group, be used. An empty list gives
// an empty string, which is no valid column list.
std::string BracketList(const std::vector<std::string>& names, const std::string& prefix = {}) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : ", ") + prefix + "[" + n + "]";
    return s;
}

}  // namespace

// The position in the array is the type code, so names must not be reordered. AddMissingField also
// puts some of them into SQL as column types, so changing a text can change the statement it runs.
std::string FieldTypeName(int code) {
    static const char* const names[] = {"Unknown",    "Text",       "SmallInt",      "Integer",     "Byte",      "Boolean",
                                        "Float",      "Currency",   "BCD",           "Date",        "Time",      "DateTime",
                                        "Bytes",      "VarBytes",   "AutoIncrement", "Blob",        "Memo",      "Graphic",
                                        "FmtMemo",    "ParadoxOle", "dBaseOle",      "TypedBinary", "Cursor",    "FixedChar",
                                        "WideString", "LargeInt",   "ADT",           "Array",       "Reference", "DataSet"};
    // The mask keeps the index from being negative: 131 becomes 3, "Integer", while -1 becomes
    // 127, which is past the 30 names and gives an empty string.
    const int c = code & 0x7F;
    return c < 30 ? names[c] : std::string();
}

// Maps an engine type to the code used in the required lists. Several engine types share a code,
// so the check can't tell them apart: a Byte column passes where 2 is required, and a Single
// passes where 6 is. An unlisted type gives 0, which no required list contains, so it is reported
// as a mismatch.
int FieldTypeCode(const dao::FieldDef& f) {
    switch (f.type) {
        case dao::dbBoolean:
            return 5;
        case dao::dbByte:
        case dao::dbInteger:
            return 2;
        case dao::dbLong:
            // A Long column is split by its attribute: a counter gives 14, a plain one 3. A table
            // whose key lost its counter attribute therefore fails a check for 14 although the
            // stored numbers have the same type.
            return (f.attributes & dao::dbAutoIncrField) ? 14 : 3;
        case dao::dbCurrency:
            return 7;
        case dao::dbSingle:
        case dao::dbDouble:
            return 6;
        case dao::dbDate:
            return 11;
        case dao::dbText:
            // Text columns give 24, not 1, so a required list must use 24 for text; an entry with
            // 1 would never match.
            return 24;
        case dao::dbMemo:
            return 16;
        case dao::dbLongBinary:
            return 15;
        case dao::dbBinary:
        case dao::dbGUID:
            return 12;
        case dao::dbBigInt:
            return 25;
        default:
            return 0;
    }
}

// Names the tables that must exist. Some of them, such as CameraMarkers and TableProps, have no
// field list in GetRequiredFields, so their columns are not compared.
std::vector<std::string> CheckedParamTables() {
    std::vector<std::string> t = {"Airplane",
                                  "Antenna",
                                  "Camera",
                                  "CameraMarkers",
                                  "ClassifierRecognize",
                                  "CoordSys",
                                  "CoordTemplate",
                                  "CoordTemplateField",
                                  "Datum",
                                  "Ellipsoid",
                                  "FavoritesCoordSys",
                                  "FormProps",
                                  "Groups",
                                  "LayerProps",
                                  "LocalCoordSysPoints",
                                  "MissionPlanning",
                                  "ProgramSettings",
                                  "ProjCat",
                                  "ReferenceGroup",
                                  "ReferencePoint",
                                  "RTK_Settings",
                                  "Scenario",
                                  "SiteSystem",
                                  "SourceTable",
                                  "TableProps"};
    // Sorting here fixes the order in which tables are checked and warnings appear, wherever a new
    // name is put in the list above.
    std::sort(t.begin(), t.end(), LessNoCase);
    return t;
}

// Appends to the caller's list without clearing it, so the caller should pass an empty one. The
// lists needn't name every column of a table: for Ellipsoid just one is required.
void GetRequiredFields(const std::string& table, RequiredFields& list, int paramVersion) {
    // The key of three tables changed type with the version: at 34 a counter (14) is expected, at
    // 35 a plain integer (3).
    const int oldCounter = paramVersion < 35 ? 14 : 3;
    // Built once, on the first call, and shared by later ones. Nothing in it may depend on
    // paramVersion, since the value of the first call would then stay for the whole run. The
    // comparator makes the table lookup ignore case.
    static const std::map<std::string, RequiredFields, bool (*)(const std::string&, const std::string&)> fixed(
        {
            {"ProgramSettings",
             {{"ID", 3},
              {"LangID", 3},
              {"ParamVersion", 3},
              {"CoordSysID", 3},
              {"CompactOnExit", 5},
              {"DecimalDegrees", 5},
              {"ScaleBar", 5},
              {"RaiseErrOnUnknownTag", 5},
              {"InterruptOnError", 5},
              {"ErrorMessageLogging", 5},
              {"CalculateCoordinates", 5},
              {"Sort", 16},
              {"RecentProjects", 16},
              {"RecentGeosets", 16},
              {"DefaultProjPath", 24},
              {"Long360", 5},
              {"OpenLastProject", 5},
              {"ApplyLastProjectCS", 5},
              {"UseButtonPanel", 5},
              {"EllipseScale", 6},
              {"ReportSeparator", 24},
              {"FavoriteScenarioID", 3},
              {"FTReport", 3},
              {"FReport", 3},
              {"UnitLength", 3},
              {"Snap", 5},
              {"SnapRange", 3},
              {"IGSName", 5},
              {"RealTimeSX", 6},
              {"RealTimeSY", 6},
              {"RealTimeSZ", 6},
              {"RealTimeInterval", 3},
              {"CalibrType", 3},
              {"MPServerProcess", 24},
              {"ImportSystems", 3},
              {"SatCalcTypes", 3}}},
            {"Scenario",
             {{"ScenarioID", 14},
              {"Coordinator", 24},
              {"Agency", 24},
              {"MaxEpochGap", 2},
              {"MinRecordsetSize", 2},
              {"MaxRMS", 6},
              {"CutOffAngle", 2},
              {"MaxSiteRMS", 6},
              {"OFileTolerance", 6},
              {"SnapToRinexHeader", 5},
              {"ProcessAfterImport", 5},
              {"AdjustAfterImport", 5},
              {"Reports", 2},
              {"SaveResiduals", 5},
              {"InterpolateBase", 5},
              {"MergeFiles", 5},
              {"TimeMode", 2},
              {"TimeZone", 3},
              {"PrintScale", 3},
              {"Sats", 15},
              {"RoundGPSTime", 5},
              {"MaxVectorLength", 6},
              {"MinVectorLength", 6},
              {"MovingBase", 5},
              {"ExStationsRadius", 6},
              {"Quendal", 5},
              {"MapCoordSys", 16},
              {"MaxSpeedCreateStop", 6},
              {"MaxEpochCreateStop", 3}}},
            {"ReferencePoint", {{"PointID", 14},   {"Name", 24},   {"X", 6},
                                {"Y", 6},          {"Z", 6},       {"SX", 6},
                                {"SY", 6},         {"SZ", 6},      {"SXY", 6},
                                {"SXZ", 6},        {"SYZ", 6},     {"CoordSysID", 3},
                                {"DatumID", 3},    {"GroupID", 3}, {"Comment", 16},
                                {"GeoidName", 24}, {"Type", 3},    {"EX", 6},
                                {"EY", 6},         {"EZ", 6},      {"CoordSysDatum", 16},
                                {"Epoch", 6},      {"vX", 6},      {"vY", 6},
                                {"vZ", 6},         {"vN", 6},      {"vE", 6},
                                {"vU", 6}}},
            {"ReferenceGroup", {{"GroupID", 14}, {"GroupName", 24}, {"Comment", 16}}},
            {"Antenna", {{"AntennaID", 14}, {"ID", 24}, {"UserDefined", 5}, {"Visible", 5}}},
            {"CoordSys",
             {{"ID", 14},
              {"CatID", 3},
              {"EID", 3},
              {"Name", 24},
              {"NameRus", 24},
              {"Visible", 5},
              {"UserDefined", 5},
              {"ProjectionID", 2},
              {"RegionID", 2},
              {"UnitID", 3},
              {"L0", 6},
              {"LAT0", 6},
              {"ScaleFactor", 6},
              {"FalseEasting", 6},
              {"FalseNorthing", 6},
              {"StandardParallelOne", 6},
              {"StandardParallelTwo", 6},
              {"Azimuth", 6},
              {"Range", 6},
              {"Local", 5},
              {"LocalDatumID", 3}}},
            {"Datum",
             {{"DatumID", 3},
              {"EID", 3},
              {"DatumName", 24},
              {"DatumNameRus", 24},
              {"RotateX", 6},
              {"RotateY", 6},
              {"RotateZ", 6},
              {"ShiftX", 6},
              {"ShiftY", 6},
              {"ShiftZ", 6},
              {"ScaleAdjust", 6},
              {"PrimeMeridian", 6},
              {"EllipsoidID", 3},
              {"Visible", 5},
              {"UserDefined", 5},
              {"Sigma", 6}}},
            {"Ellipsoid", {{"Proj4Name", 24}}},
            {"LayerProps",
             {{"SymbolType", 2},
              {"BitmapSize", 2},
              {"BitmapTransparent", 5},
              {"BitmapName", 24},
              {"FontColor", 3},
              {"BackColor", 3},
              {"FontName", 24},
              {"FontSize", 7},
              {"FontBold", 5},
              {"FontItalic", 5},
              {"FontUnderline", 5},
              {"SymbolChar", 2},
              {"FontHalo", 5},
              {"FontShadow", 5},
              {"LineStyle", 2},
              {"LineWidth", 2},
              {"LineColor", 3},
              {"TextFontName", 24},
              {"TextFontSize", 6},
              {"TextFontBold", 5},
              {"TextFontItalic", 5},
              {"TextFontUnderline", 5},
              {"TextFontColor", 3},
              {"TextBackColor", 3},
              {"TextFontAllCaps", 5},
              {"TextFontHalo", 5},
              {"TextFontOpaque", 5},
              {"TextFontShadow", 5},
              {"TextFontDblSpace", 5},
              {"TextFontRotation", 3},
              {"RegionBackColor", 3},
              {"RegionBorderColor", 3},
              {"RegionBorderStyle", 3},
              {"RegionBorderWidth", 3},
              {"RegionBorderWidthUnit", 3},
              {"RegionColor", 3},
              {"RegionPattern", 3},
              {"RegionTransparent", 5},
              {"LabelVisible", 5},
              {"LabelDuplicate", 5},
              {"LabelAlong", 2},
              {"LabelPosition", 2},
              {"LabelMax", 2},
              {"LabelPartialObjects", 5},
              {"LabelOverlap", 5},
              {"LabelOffset", 2},
              {"LabelValues", 24},
              {"Separator", 24},
              {"ImageIndex", 3},
              {"EngineMode", 2},
              {"PointImage", 15},
              {"IsSymbol", 5},
              {"Rainbow", 5},
              {"DrawArrow", 5}}},
            {"MissionPlanning",
             {{"PlanID", 14},
              {"GPSTimeBeg", 7},
              {"GPSTimeEnd", 7},
              {"X", 6},
              {"Y", 6},
              {"Z", 6},
              {"CoordSysID", 3},
              {"MinElevation", 6}}},
            {"LocalCoordSysPoints",
             {{"PointID", 14},
              {"LocalCoordSysID", 3},
              {"PointName", 24},
              {"GPSTimeEnd", 7},
              {"X", 6},
              {"Y", 6},
              {"Z", 6},
              {"SX1", 6},
              {"SY1", 6},
              {"SZ1", 6},
              {"SXY", 6},
              {"SXZ", 6},
              {"SYZ", 6},
              {"Northing", 6},
              {"Easting", 6},
              {"Height", 6},
              {"SX2", 6},
              {"SY2", 6},
              {"SZ2", 6}}},
            {"CoordTemplateField", {{"FieldID", 14}, {"TemplateID", 3}, {"SourceNo", 3}, {"DestID", 3}}},
            {"FavoritesCoordSys",
             {{"CoordSysID", 14},
              {"GroupID", 3},
              {"Name", 24},
              {"Type", 24},
              {"SystemID", 24},
              {"SystemZN", 24},
              {"VSystemID", 24},
              {"VSystemZN", 24},
              {"Datum", 16},
              {"Favorite", 5},
              {"User", 5},
              {"SysGuid", 12}}},
            {"Groups", {{"GroupID", 14}, {"ParentGID", 3}, {"Name", 24}, {"Type", 3}}},
            {"ClassifierRecognize",
             {{"ID", 14},
              {"Group", 3},
              {"Scale", 6},
              {"Description", 24},
              {"Code", 24},
              {"Image", 15},
              {"SymbolPropsID", 3},
              {"Scale", 6},
              {"Number", 3},
              {"AttributeID", 3},
              {"CodeGuid", 12},
              {"DWGSymbol", 15}}},
            {"Attributes", {{"AttributeID", 3}, {"Type", 3}, {"Name", 24}, {"Value", 24}}},
            {"SymbolProps",
             {{"SymbolPropsID", 14},
              {"FontName", 24},
              {"FontSize", 7},
              {"FontColor", 3},
              {"SymbolChar", 3},
              {"FontBold", 5},
              {"FontItalic", 5},
              {"FontUnderline", 5},
              {"BackColor", 3},
              {"FontHalo", 5},
              {"FontShadow", 5}}},
        },
        [](const std::string& a, const std::string& b) { return LessNoCase(a, b); });
    // These three tables are built on each call because their key uses oldCounter. They are tested
    // before the map, so an entry for them in the map would have no effect.
    if (dao::NamesEqual(table, "Airplane")) {
        list.insert(list.end(), {{"AirplaneID", oldCounter},
                                 {"AirplaneName", 24},
                                 {"XOffset", 6},
                                 {"YOffset", 6},
                                 {"ZOffset", 6},
                                 {"GyroMount", 5},
                                 {"CameraID", 3}});
    } else if (dao::NamesEqual(table, "Camera")) {
        list.insert(list.end(), {{"CameraID", oldCounter},
                                 {"CameraType", 24},
                                 {"FocalDistance", 6},
                                 {"DistanceToFilm", 6},
                                 {"Scale", 6},
                                 {"DelayInterval", 6}});
    } else if (dao::NamesEqual(table, "CoordTemplate")) {
        list.insert(list.end(), {{"TemplateID", oldCounter},
                                 {"TemplateName", 24},
                                 {"TemplateType", 2},
                                 {"Separator", 24},
                                 {"DecimalDegrees", 5},
                                 {"CoordSysID", 3},
                                 {"DecimalSeparator", 24},
                                 {"IgnorNull", 5}});
    } else if (auto it = fixed.find(table); it != fixed.end()) {
        // A table found in neither place adds nothing, and the caller can't tell that from a table
        // without requirements.
        list.insert(list.end(), it->second.begin(), it->second.end());
    }
}

// Builds an ALTER TABLE statement for one column. The size matters only for text and floating
// point types; for the other codes it is ignored.
void AddMissingField(TXNV_Database& db, const std::string& table, int size, int type, const std::string& name) {
    std::string typeText;
    switch (type) {
        case 5:
            typeText = "LOGICAL";
            break;
        case 6:
            // Only a size of exactly 4 gives a four-byte column. CheckTableFields passes 255 for
            // each column, so the ones it adds become DOUBLE, which FieldTypeCode reads back as 6.
            typeText = size == 4 ? "SINGLE" : "DOUBLE";
            break;
        case 15:
            typeText = "LONGBINARY";
            break;
        case 1:
            // A negative size leaves the length to the engine: -1 gives "Text", 50 gives "Text
            // (50)".
            typeText = size >= 0 ? "Text (" + std::to_string(size) + ")" : "Text";
            break;
        // Text and GUID columns in the engine's own type names, so that they are
        // added like the others instead of staying missing.
        case 24:
            // A size outside 1 to 255 falls back to 255: 80 gives "Text (80)", while 0 and 300
            // give "Text (255)".
            typeText = "Text (" + std::to_string(size > 0 && size <= 255 ? size : 255) + ")";
            break;
        case 12:
            typeText = "GUID";
            break;
        default:
            // For the remaining codes the display name doubles as the SQL type: 3 gives "Integer"
            // and 16 gives "Memo".
            typeText = FieldTypeName(type);
            break;
    }
    // The new column allows NULL because rows already in the table have no value for it. A failure
    // is dropped without a message: the column stays absent, and neither the user nor the caller
    // is told.
    try {
        db.ExecuteFmt("ALTER TABLE %s ADD COLUMN %s %s NULL", table, name, typeText);
    } catch (const std::exception&) {
    }
}

// Returns false for a missing table or a column of the wrong type. A missing column does not make
// the result false, whether or not adding it succeeds.
bool CheckTableFields(const std::string& table, TXNV_Database& db, int paramVersion, bool isProgramDatabase) {
    if (!db.TableExists(table)) {
        // The flag only selects which message text is shown; the check itself is the same for both
        // kinds of database.
        MessageBoxFmt(GetStr(isProgramDatabase ? 496 : 102), {table}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    auto def = db.Database().GetTableDef(table);
    // A table that exists but yields no definition counts as correct, since there are no columns
    // to compare.
    if (!def) return true;
    RequiredFields required;
    GetRequiredFields(table, required, paramVersion);
    bool ok = true;
    RequiredFields missing;
    for (const auto& field : required) {
        const std::string& name = field.first;
        const int type = field.second;
        const dao::FieldDef* f = def->Field(name);
        if (!f) {
            // A required list may name a column twice, as the one for ClassifierRecognize does
            // with Scale. Keeping the first entry avoids a second ALTER TABLE for a column that
            // was just added.
            if (std::none_of(missing.begin(), missing.end(), [&](const auto& m) { return dao::NamesEqual(m.first, name); }))
                missing.emplace_back(name, type);
            continue;
        }
        const int actual = FieldTypeCode(*f);
        // A wrong type is reported and left as it is. The loop goes on, so the user gets a message
        // for each wrong column instead of just the first.
        if (actual != type) {
            MessageBoxFmt(GetStr(104), {table, name, FieldTypeName(actual), FieldTypeName(type)}, MsgDlgType::Warning,
                          {MsgDlgBtn::OK});
            ok = false;
        }
    }
    // Columns are added after the loop, so the table is not altered while its definition is still
    // being read. Text columns get the full length of 255.
    for (const auto& [name, type] : missing) AddMissingField(db, table, 255, type, name);
    return ok;
}

bool CheckParamTables(int paramVersion, TXNV_Database& db, bool isProgramDatabase) {
    bool ok = true;
    // The call stands left of && so that it runs even when ok is already false. The other way
    // round, the first faulty table would end the checks, and later tables would get neither their
    // warnings nor their missing columns.
    for (const auto& t : CheckedParamTables()) ok = CheckTableFields(t, db, paramVersion, isProgramDatabase) && ok;
    return ok;
}

// The order is the order of copying. Antenna must come before AntennaCor, whose statement looks up
// the new antenna rows. ProgramSettings is not in the list, so CarryParamRows does not carry the
// settings row.
const std::vector<std::string>& CarriedParamTables() {
    static const std::vector<std::string> t = {"ReferencePoint",
                                               "ReferenceGroup",
                                               "LayerProps",
                                               "FormProps",
                                               "Airplane",
                                               "Camera",
                                               "CameraMarkers",
                                               "Scenario",
                                               "LocalCoordSysPoints",
                                               "Macros",
                                               "LeapSeconds",
                                               "CoordTemplate",
                                               "CoordTemplateField",
                                               "CoordSys",
                                               "Datum",
                                               "Report",
                                               "SourceTable",
                                               "FavoritesCoordSys",
                                               "Groups",
                                               "Antenna",
                                               "AntennaCor",
                                               "ClassifierRecognize",
                                               "SymbolProps",
                                               "ReportFeature"};
    return t;
}

// Works in three passes over the new database: link the old tables, copy their rows, drop the
// links. All links must exist before the first copy, because the AntennaCor statement also reads
// Antenna_Ex. The old file has to stay at its path until the links are gone. INSERT OR IGNORE
// skips a row that would break a unique key, so the template's row wins.
void CarryParamRows(TXNV_Database& oldDb, TXNV_Database& newDb) {
    auto& nd = newDb.Database();
    const std::string oldPath = oldDb.Database().Name();
    // Holds only the tables that really got a link, so the later passes don't ask for a definition
    // that was never appended.
    std::vector<std::string> linked;
    for (const auto& t : CarriedParamTables()) {
        const std::string link = t + "_Ex";
        // A link left by an interrupted run would clash with the new one. It is removed even when
        // the table is then skipped, so that it doesn't stay behind.
        if (nd.GetTableDef(link)) nd.DeleteTableDef(link);
        // A table the old file lacks has no user rows: it is left as the template has it.
        if (!oldDb.TableExists(t) || !newDb.TableExists(t)) continue;
        dao::TableDef def;
        def.name = link;
        // The connect string makes the definition a link into the old file, so one statement run
        // on the new database can read both files.
        def.connect = ";DATABASE=" + oldPath;
        def.sourceTableName = t;
        nd.AppendTableDef(def);
        linked.push_back(t);
    }
    for (const auto& t : linked) {
        // Columns are matched by name: the two files may order them differently.
        std::vector<std::string> common;
        const auto target = nd.GetTableDef(t);
        const auto source = nd.GetTableDef(t + "_Ex");
        // Only columns present on both sides are copied. If the new table has ID, Name and Visible
        // and the old one ID and Name, Visible is left out and takes the new table's default.
        for (const auto& f : target->fields)
            if (source->Field(f.name)) common.push_back(f.name);
        // Without a shared column the INSERT would have an empty column list and fail.
        if (common.empty()) continue;
        const std::string cols = BracketList(common);
        std::vector<std::string> statements;
        if (t == "Macros") {
            // Macros are matched by nam: the LEFT JOIN leaves M.nam null just for names the new
            // file lacks, so a macro with the same name in both files keeps the new file's text.
            statements.push_back("INSERT OR IGNORE INTO [Macros] (" + cols + ") SELECT " + BracketList(common, "ME.") +
                                 " FROM [Macros_Ex] ME LEFT JOIN [Macros] M ON ME.nam = M.nam WHERE M.nam IS NULL");
        } else if (t == "Antenna") {
            // AntennaID is left out so that the new file numbers the carried antennas itself; an
            // old number may already belong to another antenna there.
            std::vector<std::string> noKey;
            for (const auto& c : common)
                if (!dao::NamesEqual(c, "AntennaID")) noKey.push_back(c);
            statements.push_back("INSERT OR IGNORE INTO Antenna (" + BracketList(noKey) + ") SELECT " +
                                 BracketList(noKey, "Antenna_Ex.") + " FROM Antenna_Ex WHERE (((Antenna_Ex.UserDefined)=True));");
            // Runs after the insert and matches by ID, so antennas that came with the new file
            // also take over the user's choice of visibility.
            statements.push_back(
                "UPDATE Antenna INNER JOIN Antenna_Ex ON Antenna.ID = Antenna_Ex.ID SET "
                "Antenna.Visible = [Antenna_Ex].[Visible];");
        } else if (t == "AntennaCor") {
            // Old corrections carry old antenna numbers, so they are translated in two joins:
            // AntennaCor_Ex to Antenna_Ex by the old AntennaID, then to Antenna by ID. If an
            // antenna had number 40 in the old file and got 57 in the new one, its corrections are
            // stored under 57. Corrections of antennas that are not user-defined are left as the
            // new file has them.
            statements.push_back(
                "INSERT INTO AntennaCor ( AntennaID, Freq, Abs, C, A, E, N, L ) SELECT Antenna.AntennaID, "
                "AntennaCor_Ex.Freq, AntennaCor_Ex.Abs, AntennaCor_Ex.C, AntennaCor_Ex.A, AntennaCor_Ex.E, "
                "AntennaCor_Ex.N, AntennaCor_Ex.L FROM Antenna INNER JOIN (Antenna_Ex INNER JOIN AntennaCor_Ex ON "
                "Antenna_Ex.AntennaID = AntennaCor_Ex.AntennaID) ON Antenna.ID = Antenna_Ex.ID WHERE "
                "(((Antenna.UserDefined)=True));");
        } else if (t == "CoordSys") {
            // Only the user's own and local systems are carried; the built-in ones stay as the new
            // file defines them. Datum follows the same idea with UserDefined alone.
            statements.push_back("INSERT OR IGNORE INTO [CoordSys] (" + cols + ") SELECT " + BracketList(common, "CS.") +
                                 " FROM [CoordSys_Ex] CS WHERE CS.UserDefined = TRUE OR CS.Local = TRUE");
        } else if (t == "Datum") {
            statements.push_back("INSERT OR IGNORE INTO [Datum] (" + cols + ") SELECT " + BracketList(common, "D.") +
                                 " FROM [Datum_Ex] D WHERE D.UserDefined = TRUE");
        } else {
            // The remaining tables have no mark for user rows, or it is not used, so all their
            // rows are offered and clashing ones ignored.
            statements.push_back("INSERT OR IGNORE INTO [" + t + "] (" + cols + ") SELECT " + cols + " FROM [" + t + "_Ex]");
        }
        for (const auto& sql : statements) {
            // Each statement is tried on its own, so a failure costs only its own rows and not the
            // tables after it. For FormProps a failure is passed over without a message.
            try {
                newDb.Execute(sql);
            } catch (const std::exception& e) {
                if (t != "FormProps") ShowQueryError(sql, e);
            }
        }
    }
    // The links must go before the new file is used on its own, or it would keep tables that point
    // to the old path.
    for (const auto& t : linked) nd.DeleteTableDef(t + "_Ex");
}

// Puts the backup beside the original, with month 3 and day 7 written as 0307. Only the date is
// used, so a second backup on one day needs a number: after param_<date>.zqd come
// param_<date>_2.zqd and param_<date>_3.zqd. The extension is .zqd whatever the path had.
std::string DatedBackupName(const std::string& path, double localDateTime) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(localDateTime, y, mo, d, h, mi, s, ms);
    const fs::path p(path);
    const std::string base = (p.parent_path() / p.stem()).string() + "_" + WideFormatDot("%.4d%.2d%.2d", y, mo, d);
    std::string name = base + ".zqd";
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name. The name is only found free, not reserved.
    for (int n = 2; fs::exists(fs::symlink_status(name)); ++n) name = base + "_" + std::to_string(n) + ".zqd";
    return name;
}

// The backup is complete before target is touched, so an error up to that point leaves the
// parameter database as it was. Failures are thrown as ExceptionQVX with the path concerned.
void SwapInParamFile(const std::string& newFile, const std::string& target, const std::string& backupName) {
    std::error_code ec;
    // On a first installation there is no old file: no backup is made and backupName is not used.
    if (fs::exists(target)) {
        // A hard link gives the old contents a second name without copying, and target stays in
        // place meanwhile. It fails on file systems without hard links, hence the copy below.
        fs::create_hard_link(target, backupName, ec);
        if (ec) {
            ec.clear();
            // With copy_options::none an existing backupName is an error, so an earlier backup is
            // never overwritten, even if the name was taken after it was chosen.
            fs::copy_file(target, backupName, fs::copy_options::none, ec);
            if (ec) throw ExceptionQVX("Can't keep the parameter database as " + backupName + ": " + ec.message());
            // The copy must be on disk before target is replaced; otherwise a power failure could
            // lose both old versions. The hard link writes no new contents and skips this step.
            SyncFile(backupName);
        }
    }
    if (!durable::MoveIntoPlace(newFile, target, ec))
        throw ExceptionQVX("Can't replace the parameter database " + target + ": " + ec.message());
}

}  // namespace qvx
