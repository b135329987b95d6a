// A field job turned into the exchange files the desktop program imports:
// MapData.txt and TextData.txt (points), Parcels.txt, Trajectories.txt,
// CoordSystems.txt, MapInfo.txt and Resources.txt, then MapData.xml and
// Classifier.xml (ExchangeXml.cpp).
#include "QuilloImplementation.h"
#include "utils/Text.h"

#include "CompositeIds.h"
#include "ExchangeIds.h"
#include "TextOut.h"

#include "microutil/LogFile.h"
#include "microutil/Utf8.h"
#include "storage/JobDB.h"

#include <algorithm>
#include <map>

namespace fs = std::filesystem;

namespace fieldlink {

namespace {

// Every file an import writes; all go before a new import of a job, so that
// no file of an earlier import is taken for part of this one.
constexpr const char* kExchangeFiles[] = {"MapData.txt", "TextData.txt",  "Parcels.txt", "Trajectories.txt", "CoordSystems.txt",
                                          "MapInfo.txt", "Resources.txt", "MapData.xml", "Classifier.xml"};

// Cells are written by position, not by name: the callers write columns 1 to 6, SurveyColumns 7 to
// 32 and EndColumns 33 to 35. A column added or moved here has to change there too.
constexpr char kMapDataHeader[] =
    "ID\tName\tGeodeticType\tLayerNum\tLayerName\tCoordsType\tTime\tSolutionType\tR1\tR2\tR3\tCoordSysID\t"
    "ErrorType\tCxx\tCxy\tCxz\tCxt\tCyy\tCyz\tCyt\tCzz\tCzt\tCtt\tAntennaID\tAntennaHeight\t"
    "AntennaHeightMeasType\tGPS\tGLO\tHDOP\tVDOP\tTDOP\tEpochs\tHRMS\tVRMS\tPDOP\n";

// An identity transformation of WGS 84 to itself, for the Datum cell of the fixed first row in
// CoordSystems.txt. It is written as it stands, so it must hold no tab or line break.
constexpr char kWgs84Datum[] =
    "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\" SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
    "SOURCE_COORDINATE_SYSTEM_ZN=\"\" SOURCE_VERTICAL_SYSTEM_ID=\"\" SOURCE_VERTICAL_SYSTEM_ZN=\"\" "
    "TARGET_COORDINATE_SYSTEM_NAME=\"WGS 84\" TARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
    "TARGET_COORDINATE_SYSTEM_ZN=\"\" TARGET_VERTICAL_SYSTEM_ID=\"\" TARGET_VERTICAL_SYSTEM_ZN=\"\" "
    "LANGUAGE_ID=\"en-US\"><TRANSFORM NAME=\"Identical Transformation\" selected=\"true\"><MDL_IDENTICAL />"
    "</TRANSFORM></TRANSFORM_LIST>";

fs::path In(const std::u16string& folder, const char* name) { return LocalPath(folder) / name; }

// The columns 7 to 32 that point, base and RTK base lines share, from the
// time on: time, solution, coordinates, system, covariances, antenna, counts.
void SurveyColumns(std::string& line, const CivilTime& time, const TSurveyInfo& si, double r1, double r2, double r3,
                   const std::string& csGuid, char heightType) {
    // The caller has already written the tab before Time, and no tab follows Epochs at the end,
    // since EndColumns opens with its own. Keeping to this split is what holds the columns in
    // place.
    AppendTime(line, time);
    line += '\t';
    AppendInt(line, si.SolutionType);
    line += '\t';
    // Ten decimals suit values in degrees: a step of 1e-10 degree is about 0.01 mm on the ground.
    // The third value gets five.
    AppendFixed(line, r1, 10);
    line += '\t';
    AppendFixed(line, r2, 10);
    line += '\t';
    AppendFixed(line, r3, 5);
    line += '\t';
    line += csGuid;
    line += "\t1";
    // The survey record has six covariances, the file ten columns. The time terms are filled with
    // 0.0: Cxt after Cxz (i = 2), Cyt after Cyz (i = 4), and Czt and Ctt after the loop.
    const double covariances[] = {si.C_XX, si.C_XY, si.C_XZ, si.C_YY, si.C_YZ, si.C_ZZ};
    for (int i = 0; i < 6; ++i) {
        line += '\t';
        AppendFixed(line, covariances[i], 6);
        if (i == 2 || i == 4) line += "\t0.0";
    }
    line += "\t0.0\t0.0\t";
    AppendField(line, si.antenna.model);
    line += '\t';
    AppendFixed(line, si.antenna.height, 4);
    line += '\t';
    line += heightType;
    line += '\t';
    AppendInt(line, si.ngps);
    line += '\t';
    AppendInt(line, si.nglo);
    for (double dop : {si.HDOP, si.VDOP, si.TDOP}) {
        line += '\t';
        AppendFixed(line, dop, 6);
    }
    line += '\t';
    AppendInt(line, si.epochcounted);
}

// The last three columns: HRMS, VRMS and PDOP.
void EndColumns(std::string& line, const char* rms, double h, double v, double pdop) {
    // A non-null rms is ready text for both HRMS and VRMS and must contain the tab between them,
    // as "0.0\t0.0" does; h and v are then ignored. The line break that completes the row is added
    // here.
    line += '\t';
    if (rms) {
        line += rms;
    } else {
        AppendFixed(line, h, 6);
        line += '\t';
        AppendFixed(line, v, 6);
    }
    line += '\t';
    AppendFixed(line, pdop, 6);
    line += '\n';
}

// An id of 0 or below means there is no record and gives the defaults. After a failed read the
// record is reset, so that no half-filled values reach the file.
TSurveyInfo ReadSurveyInfo(CJobDB& job, int id) {
    TSurveyInfo si;
    if (id > 0 && !job.GetSurveyInfo(id, si)) si = TSurveyInfo();
    return si;
}

// Changes the letters A to Z and nothing else, so an accented capital stays as it is. That is
// enough for comparing file extensions.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return s;
}

// The extension is looked for anywhere in the path and the first matching group wins, so
// "a.wav.png" gives 10, not 9. An unknown extension also gives 10.
int ResourceType(const std::u16string& path) {
    const std::u16string p = Lower(path);
    auto has = [&](const char16_t* ext) { return p.find(ext) != std::u16string::npos; };
    if (has(u".wav") || has(u".3gp") || has(u".caf")) return 10;
    if (has(u".png") || has(u".jpg") || has(u".jpeg")) return 9;
    if (has(u".qrl")) return 8;
    return 10;
}

// A media path of a job names a file in the job's folder: absolute paths,
// drive letters and parent references are refused.
bool IsSafeMediaPath(const std::u16string& path) {
    if (path.empty() || path[0] == u'\\' || path[0] == u'/' || path.find(u':') != std::u16string::npos) return false;
    std::size_t start = 0;
    // Looks at each part between separators of either kind. Whole parts are compared, so
    // "photo/../x.jpg" is refused while "a..b.jpg" passes.
    while (start <= path.size()) {
        const auto end = path.find_first_of(u"\\/", start);
        const std::u16string part = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (part == u"..") return false;
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return true;
}

std::u16string Slashes(std::u16string path) {
    std::replace(path.begin(), path.end(), u'\\', u'/');
    return path;
}

// Files of a folder whose names end in one of the extensions, without regard
// to case; folders and names beginning with "." are skipped.
std::vector<std::u16string> ListFolderFiles(const fs::path& folder, std::initializer_list<const char16_t*> exts) {
    // Returns full paths, grouped by extension in the order given and sorted within each group.
    // The extensions must be passed in lower case, since they are compared with the lowered name.
    std::vector<std::u16string> out;
    std::error_code ec;
    std::vector<fs::path> entries;
    // With the error code form, a folder that does not exist gives an empty walk instead of an
    // exception, so a job without such a folder just has no files.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) entries.push_back(e.path());
    // A directory walk has no defined order; sorting makes repeated imports list the files alike.
    std::sort(entries.begin(), entries.end());
    for (const char16_t* ext : exts)
        for (const fs::path& p : entries) {
            const std::u16string name = text::Utf8ToUtf16(p.filename().string());
            if (name.empty() || name[0] == u'.') continue;
            const std::u16string lower = Lower(name), e = ext;
            if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0)
                out.push_back(text::Utf8ToUtf16(p.string()));
        }
    return out;
}

}  // namespace

// GUID texts -------------------------------------------------------------------

std::u16string CQuilloImplementation::GetObjectGuid(const std::u16string& job, int kind, int rowId) {
    return KeyedGuidText(guidKey_, job, kind, rowId);
}

// WGS 84 has a fixed text. Another pair gets a new one at its first use, kept in csGuids_ under
// the joined ids, so the CoordSysID of a point and the row in CoordSystems.txt carry the same
// text.
std::u16string CQuilloImplementation::GetCoordSysGuid(const CS::CSVSIDs& pair) {
    if (IsWgs84Pair(pair)) return text::Utf8ToUtf16(kWgs84Guid);
    const std::u16string key = JoinCsPair(pair);
    auto it = csGuids_.find(key);
    if (it != csGuids_.end()) return it->second;
    return csGuids_.emplace(key, NewGuidText()).first->second;
}

// The pipeline -------------------------------------------------------------------

int CQuilloImplementation::ImportMap(const char16_t* name) {
    // A failed copy ends the import here with its own code, before name is used for the paths
    // below.
    const int copied = ImportMapWithoutParsing(name);
    if (copied != 0) return copied;
    const std::u16string n = name;
    const fs::path folder = LocalJobDir(n);
    const std::u16string f = text::Utf8ToUtf16(folder.string());
    const std::u16string job = text::Utf8ToUtf16(LocalJobFile(n).string());
    // This step has to come first, because it deletes the exchange files in the folder,
    // MapData.xml and Classifier.xml among them. The later steps run even if it fails, and the
    // first code that is not 0 is returned.
    const int r1 = ParseDataBaseFile(job, f, n);
    const int r2 = ParseDataBaseFileToXML(job, f);
    const int r3 = ImportClassifierXML(job, text::Utf8ToUtf16((folder / "Classifier.xml").string()));
    return r1 ? r1 : r2 ? r2 : r3;
}

int CQuilloImplementation::LocalImport(const char16_t* file, const char16_t* folder, char16_t* nameBuffer, int length) {
    LOGMESSAGE(2, "CQuilloImplementation::LocalImport: started");
    if (!file || !*file || !folder || !*folder) return 1;
    const std::u16string job = file, target = folder;
    const std::u16string name = GetJobNameFromPath(job);
    std::error_code ec;
    // Creates the last folder of the path and not its parents. A failure does not throw.
    if (!FileFuncs::IsDirExist(target)) fs::create_directory(LocalPath(target), ec);
    // The name is handed out before the parsing, so the caller has it even when the import fails.
    CopyToBuffer(name, nameBuffer, length);
    const int r1 = ParseDataBaseFile(job, target, name);
    LOGMESSAGE(2, "CQuilloImplementation::LocalImport: ParseDataBaseFile returns=%d", r1);
    const int r2 = ParseDataBaseFileToXML(job, target);
    LOGMESSAGE(2, "CQuilloImplementation::LocalImport: ParseDataBaseFileToXML returns=%d", r2);
    const int r3 = ImportClassifierXML(job, text::Utf8ToUtf16((LocalPath(target) / "Classifier.xml").string()));
    LOGMESSAGE(2, "CQuilloImplementation::LocalImport: ImportClassifierXML returns=%d", r3);
    // Only the text files decide the result. The codes of the two XML steps appear in the log
    // alone.
    return r1;
}

namespace {

// The writers of one import: the open job, its key for the GUID texts and
// the link's shared services.
class ImportWriter {
public:
    // Members are initialised in the order they are declared, not in the order of this list.
    // jobHash_ stands before key_ in the class, so it reads key before the move empties it;
    // swapping the two declarations would hash a moved-from string.
    ImportWriter(CQuilloImplementation& link, CJobDB& job, std::u16string key)
        : jobHash_(JobHash(key)), link_(link), job_(job), key_(std::move(key)) {}

    bool CreatePointFiles(const fs::path& mapData, const fs::path& textData);
    bool CreateParcelFile(const fs::path& path);
    bool CreateTrajectoryFile(const fs::path& path);
    bool CreateCoordinateSystemFile(const fs::path& path);
    bool CreateMapInfoFile(const fs::path& path);
    bool CreateResourceFile(const fs::path& path, const std::u16string& jobFolder);

private:
    void WritePointRows(TextFile& text, const char* layer, CPointDataSet& set, TextFile& map, bool singleBase,
                        const CRTKBase* onlyBase);
    CivilTime Time(const TSurveyInfo& si) const { return link_.TimeOf(si.gpsweek, si.gpsseconds); }
    // Parcels.txt names its vertices with this text, while MapData.txt writes the ids of points
    // through AppendGuid. Both must give the same text for one kind and id, or the vertices no
    // longer find their points.
    std::u16string Guid(int kind, int id) { return link_.GetObjectGuid(key_, kind, id); }
    void AppendGuid(std::string& line, int kind, int id) { AppendKeyedGuid(line, link_.ObjectGuidKey(), jobHash_, kind, id); }
    // Points of one system follow each other: the last pair's text is kept.
    const std::string& CsGuid(const CS::CSVSIDs& pair) {
        // The returned reference is to a member that the next call with another pair overwrites,
        // so it has to be used before then.
        if (!haveLastPair_ || !(pair.cs.Text() == lastPair_.cs.Text() && pair.vs.Text() == lastPair_.vs.Text())) {
            lastPair_ = pair;
            lastCsGuid_ = Utf8(link_.GetCoordSysGuid(pair));
            haveLastPair_ = true;
        }
        return lastCsGuid_;
    }
    // A point's second line: its base, from the layer number on.
    void BaseLine(std::string& line, const CRTKBase& base, const TSurveyInfo& info) {
        // Five empty cells stand for ID to LayerName, then comes coordinate type 03. The empty ID
        // marks the line as belonging to the point above it.
        line += "\t\t\t\t\t03\t";
        SurveyColumns(line, Time(info), info, base.position.n, base.position.e, base.position.h, CsGuid(base.position.ids),
                      info.antenna.heighttype != 0 ? '2' : '1');
        EndColumns(line, nullptr, 0.0, 0.0, info.PDOP);
    }
    uint64_t jobHash_ = 0;
    CS::CSVSIDs lastPair_;
    std::string lastCsGuid_;
    bool haveLastPair_ = false;
    std::string line_;

    // Points share few bases: each base and its survey record is read once,
    // and the base's line under a point made once.
    struct BaseEntry {
        // A base that is not in the job is kept too, with found false, so it is looked up once and
        // not for each of its points.
        bool found = false;
        CRTKBase base;
        TSurveyInfo info;
        // Stays empty until WritePointRows first needs it.
        std::string line;
    };
    // The reference holds until the cache is emptied. Inserting into a std::map leaves other
    // entries in place, but the clear below drops them all, so a caller must be done with one
    // entry before asking for the next.
    BaseEntry& Base(int id) {
        auto it = bases_.find(id);
        if (it != bases_.end()) return it->second;
        // Bounds the memory for a job with very many bases. Dropped entries are simply read again.
        if (bases_.size() >= 1024) bases_.clear();
        BaseEntry e;
        e.found = job_.GetRTKBase(id, e.base);
        if (e.found && e.base.point.surveyinfo > 0) e.info = ReadSurveyInfo(job_, e.base.point.surveyinfo);
        return bases_.emplace(id, std::move(e)).first->second;
    }
    std::map<int, BaseEntry> bases_;

    CQuilloImplementation& link_;
    CJobDB& job_;
    std::u16string key_;
};

// The two files are independent: the result is true if at least one of them was opened and closed
// without error. Survey, design and control points are written in that order, followed by a row
// for each base.
bool ImportWriter::CreatePointFiles(const fs::path& mapData, const fs::path& textData) {
    TextFile map, text;
    const bool mapOpen = map.Open(mapData, true);
    const bool textOpen = text.Open(textData, true);
    if (!mapOpen && !textOpen) return false;
    CRTKBases& bases = job_.GetRTKBases();
    const int baseCount = bases.GetPointCount();
    // A job without points and bases counts as success, and not even the heading is put into the
    // files.
    if (job_.GetSurveyPoints().GetPointCount() <= 0 && job_.GetDesignPoints().GetPointCount() <= 0 &&
        job_.GetControlPoints().GetPointCount() <= 0 && baseCount <= 0) {
        map.Close();
        text.Close();
        return true;
    }
    map.Put(kMapDataHeader);
    text.Put("Object ID\tParam Name\tParam Value\n");

    // The one base of a job with a single base serves points that name none.
    CRTKBase only;
    bool haveOnly = false;
    if (baseCount == 1 && bases.ToFirstPoint()) {
        // The table walk yields the base's row, whose id is then used to read the full base
        // record.
        CDBPoint b;
        if (bases.ToNextPoint(b)) haveOnly = job_.GetRTKBase(b.id, only);
    }
    WritePointRows(text, "Survey Points", job_.GetSurveyPoints(), map, baseCount == 1, haveOnly ? &only : nullptr);
    WritePointRows(text, "Design Points", job_.GetDesignPoints(), map, baseCount == 1, haveOnly ? &only : nullptr);
    WritePointRows(text, "Control Points", job_.GetControlPoints(), map, baseCount == 1, haveOnly ? &only : nullptr);

    if (bases.ToFirstPoint()) {
        CDBPoint b;
        while (bases.ToNextPoint(b)) {
            const TSurveyInfo si = ReadSurveyInfo(job_, b.surveyinfo);
            std::string line;
            // A base gets a row of its own here, with coordinate type 04, besides the 03 lines
            // under the points that use it.
            AppendGuid(line, OT_RTKBASE, b.id);
            line += '\t';
            AppendField(line, b.name);
            line += '\t';
            AppendField(line, b.comment);
            line += "\t00\tRTK Bases\t04\t";
            SurveyColumns(line, Time(si), si, b.coord.n, b.coord.e, b.coord.h, CsGuid(b.coord.ids),
                          si.antenna.heighttype != 0 ? '2' : '1');
            EndColumns(line, "0.0\t0.0", 0, 0, si.PDOP);
            map.Put(line);
        }
    }
    const bool a = map.Close(), t = text.Close();
    return (mapOpen && a) || (textOpen && t);
}

// Writes one layer. Each point gives a row in the map file, followed by the line of its base if
// one is found, and a row in the text file if it has a code.
void ImportWriter::WritePointRows(TextFile& text, const char* layer, CPointDataSet& set, TextFile& map, bool singleBase,
                                  const CRTKBase* onlyBase) {
    const bool qmt = job_.IsQMTJob();
    if (!set.ToFirstPoint()) return;
    CDBPoint p;
    CJobDB::SurveyInfoScan infos(job_);
    while (set.ToNextPoint(p)) {
        TSurveyInfo si;
        if (p.surveyinfo > 0 && !infos.Get(p.surveyinfo, si)) si = TSurveyInfo();
        CRTKBase base;
        TSurveyInfo baseInfo;
        bool haveBase = false;
        BaseEntry* entry = nullptr;
        if (qmt) {
            // In these jobs the base is found by the position held in the three sigma values, not
            // by an id, so the cache keyed by id cannot serve it and it is read for each point.
            haveBase = job_.GetRTKBase(p.sigmah, p.sigmav, p.sigma3, base);
            if (haveBase && base.point.surveyinfo > 0) baseInfo = ReadSurveyInfo(job_, base.point.surveyinfo);
        } else if (p.parentid > 0 || (p.parentid == 0 && singleBase && onlyBase)) {
            entry = &(p.parentid > 0 ? Base(p.parentid) : Base(onlyBase->id));
            if (!entry->found) entry = nullptr;
        }

        // line_ is a member so that its memory is reused from row to row. It must be cleared at
        // the start of each.
        line_.clear();
        AppendGuid(line_, p.objecttype, p.id);
        // Marks where the GUID text ends, so that the code row below can copy it instead of making
        // it again.
        const std::size_t guidEnd = line_.size();
        line_ += '\t';
        AppendField(line_, p.name);
        line_ += '\t';
        AppendField(line_, p.comment);
        line_ += "\t00\t";
        line_ += layer;
        line_ += "\t02\t";
        SurveyColumns(line_, Time(si), si, p.coord.n, p.coord.e, p.coord.h, CsGuid(p.coord.ids), '2');
        // A mobile-app job keeps its base's position in the sigma slots: no accuracies to hand on.
        EndColumns(line_, nullptr, qmt ? 0.0 : p.sigmah, qmt ? 0.0 : p.sigmav, si.PDOP);
        // The code goes into the Param Name column and Param Value stays empty.
        if (!p.code.empty()) {
            std::string t = line_.substr(0, guidEnd) + '\t';
            AppendField(t, p.code);
            t += "\t\n";
            text.Put(t);
        }
        if (entry) {
            // The base's line is made for the first point that uses it and copied for the others.
            if (entry->line.empty()) BaseLine(entry->line, entry->base, entry->info);
            line_ += entry->line;
        } else if (haveBase) {
            BaseLine(line_, base, baseInfo);
        }
        // Point line and base line go out in one piece, which keeps the base directly below its
        // point.
        map.Put(line_);
    }
}

// Writes one row per vertex, with the object's own columns filled in the first of them. A job
// without objects succeeds and gets no file.
bool ImportWriter::CreateParcelFile(const fs::path& path) {
    CComplexObjects& objects = job_.GetAllComplexObjects();
    if (objects.GetPointCount() <= 0) return true;
    TextFile out;
    if (!out.Open(path, true)) return false;
    out.Put("ID\tName\tType\tTime\tGeodeticType\tLayerNum\tLayerName\tPointNum\tPointID\n");
    // The objects are collected first, so the walk over them is finished before the walks over
    // their vertices begin.
    std::vector<CDBPoint> list;
    if (objects.ToFirstPoint()) {
        CDBPoint o;
        while (objects.ToNextPoint(o)) list.push_back(o);
    }
    for (const CDBPoint& o : list) {
        std::vector<CDBPoint> vertices;
        CComplexObject parts(o.id);
        // An object whose parts cannot be loaded is treated like one without vertices and keeps
        // its row.
        if (objects.GetComplexObject(o.id, parts) && parts.ToFirstPoint()) {
            CDBPoint v;
            while (parts.ToNextPoint(v)) vertices.push_back(v);
        }
        const TSurveyInfo si = ReadSurveyInfo(job_, o.surveyinfo);
        const int type = o.objecttype == OT_POLYLINE ? 5 : o.objecttype == OT_POLYGON ? 6 : 0;
        std::string line = FieldText(Guid(o.objecttype, o.id)) + '\t' + FieldText(o.name) + '\t' + Padded(type, 2) + '\t' +
                           TimeText(Time(si)) + "\t00000000-0000-0000-0000-000000000000\t0\tSurvey Points";
        if (vertices.empty()) {
            // No vertex: the object's line alone, with empty vertex columns.
            out.Put(line + "\t\t\n");
            continue;
        }
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            // Six tabs leave the seven object columns empty, and the tab added next leads to
            // PointNum. Vertices count from 0: an object with three vertices has rows 0, 1 and 2,
            // of which row 0 names the object.
            if (i > 0) line = "\t\t\t\t\t\t";
            line += '\t' + Int(static_cast<long long>(i)) + '\t' + FieldText(Guid(vertices[i].objecttype, vertices[i].id)) + '\n';
            out.Put(line);
        }
    }
    return out.Close();
}

// Other jobs, and jobs without trajectories, succeed here without a file.
bool ImportWriter::CreateTrajectoryFile(const fs::path& path) {
    if (!job_.IsQMTJob()) return true;
    std::vector<CDBPoint> trajectories;
    if (!job_.LoadSurveyTrajectoriesFromDataBase(trajectories)) return false;
    if (trajectories.empty()) return true;
    TextFile out;
    if (!out.Open(path, true)) return false;
    out.Put(
        "ID\tName\tGeodeticType\tLayerNum\tLayerName\tCoordsNum\tCoordsType\tTime\tSolutionType\tR1\tR2\tR3\t"
        "CoordSysID\tErrorType\tCxx\tCxy\tCxz\tCxt\tCyy\tCyz\tCyt\tCzz\tCzt\tCtt\tAntennaID\tAntennaHeight\t"
        "AntennaHeightMeasType\tGPS\tGLO\tHDOP\tVDOP\tTDOP\tEpochs\tHRMS\tVRMS\tPDOP\n");
    for (const CDBPoint& t : trajectories) {
        std::vector<CDBPoint> epochs;
        // A trajectory whose epochs cannot be read, or that has none, is left out and does not
        // fail the file.
        if (!job_.GetTrajectoryEpochs(t.id, epochs) || epochs.empty()) continue;
        for (std::size_t i = 0; i < epochs.size(); ++i) {
            const CDBPoint& e = epochs[i];
            // The first epoch's row carries the trajectory's id and name. Later rows leave five
            // cells empty and start at CoordsNum with the epoch's index, so the second epoch has 1
            // there.
            std::string line = i == 0 ? FieldText(Guid(19, t.id)) + '\t' + FieldText(t.name) + "\t\t00\tPage0\t00\t02\t"
                                      : "\t\t\t\t\t" + Int(static_cast<long long>(i)) + "\t2\t";
            line += TimeText(link_.NowUtc()) + "\t0\t" + Fixed(e.coord.n, 12) + '\t' + Fixed(e.coord.e, 12) + '\t' +
                    Fixed(e.coord.h, 4) + '\t' + kWgs84Guid + "\t1";
            // Ten zeros fill Cxx to Ctt, as no covariances are taken from the epochs.
            for (int k = 0; k < 10; ++k) line += '\t' + Lf(0.0);
            line += '\t' + FieldText(t.antenna.model) + '\t' + Lf(t.antenna.height) + '\t' +
                    (t.antenna.heighttype == 0 ? "2" : "1") + "\t0\t0";
            line += '\t' + Lf(0) + '\t' + Lf(0) + '\t' + Lf(0) + "\t0\t" + Lf(0) + '\t' + Lf(0) + '\t' + Lf(0) + "\t\n";
            out.Put(line);
        }
    }
    return out.Close();
}

bool ImportWriter::CreateCoordinateSystemFile(const fs::path& path) {
    TextFile out;
    if (!out.Open(path, true)) return false;
    out.Put("ID\tName\tSystemType\tSystem\tZone\tVertical System\tVertical Zone\tDatum\n");
    // The WGS 84 row is always present, since points may refer to its fixed GUID even when the job
    // stores no transformation.
    out.Put(std::string(kWgs84Guid) + "\tWGS 84\tGEODETIC\tCSG_WGS_84\t\t\t\t" + kWgs84Datum + '\n');
    CTransformations& list = job_.GetTransformations();
    if (list.ToFirstTransformation()) {
        TTransformation t;
        while (list.ToNextTransformation(t)) {
            // A row describes the side of the transformation that is not WGS 84: normally the
            // target, but the source when the target is WGS 84 or has no id. Both WGS 84 to
            // CSL_LOCAL and the reverse therefore describe CSL_LOCAL.
            const CS::CSVSIDs& described =
                (IsWgs84Pair(t.target) || CompositeIdBase(t.target.cs.Text()).empty()) ? t.source : t.target;
            const std::u16string system = CompositeIdBase(described.cs.Text());
            const std::u16string zone = CompositeIdZone(described.cs.Text());
            const std::u16string vertical = CompositeIdBase(described.vs.Text());
            CS::TCS cs;
            // If the job has no stored system under this id, the joined ids serve as the name.
            const std::u16string name = job_.GetCS(MakeCompositeId(system, zone), cs, false) ? cs.name : JoinCsPair(described);
            std::u16string datum = t.xml;
            CutTransformList(datum);
            CS::CSVSIDs pair{MakeCompositeId(system, zone), vertical};
            // The Vertical Zone cell is left empty by the double tab before the datum.
            out.Put(FieldText(link_.GetCoordSysGuid(pair)) + '\t' + FieldText(name) + '\t' + FieldText(CsTypeWord(system)) +
                    '\t' + FieldText(system) + '\t' + FieldText(zone) + '\t' + FieldText(vertical) + "\t\t" + FieldText(datum) +
                    '\n');
        }
    }
    return out.Close();
}

bool ImportWriter::CreateMapInfoFile(const fs::path& path) {
    TextFile out;
    if (!out.Open(path, true)) return false;
    const bool qmt = job_.IsQMTJob();
    auto setting = [&](const char16_t* key) {
        // A missing or empty setting is written as "...", so these cells are never blank.
        const std::u16string v = job_.GetSetting(key, u"");
        return v.empty() ? std::string("...") : FieldText(v);
    };
    std::u16string receiver = job_.GetSetting(u"EquipmentInfo_ControllerName", u"");
    // Without a stored controller name, the kind of job supplies the receiver name.
    if (receiver.empty()) receiver = qmt ? u"QMT" : u"Quillo";
    out.Put("Organization\tDivision\tOperator\tReceiver Name\tReceiver Code\tSystem ID\n");
    // The two kinds of job keep organization and operator under different keys; the other settings
    // share theirs.
    out.Put(setting(qmt ? u"JobOrganization" : u"Job_Agency") + '\t' + setting(u"Job_Description") + '\t' +
            setting(qmt ? u"JobSurveyor" : u"Job_Surveyer") + '\t' + FieldText(receiver) + '\t' +
            setting(u"EquipmentInfo_ReceiverSN") + '\t' + setting(u"EquipmentInfo_ControllerSN") + '\n');
    return out.Close();
}

// Lists the media of a job. In a QMT job the stored paths are made full with the job folder, and
// photo and sound files found in its subfolders are added by name. For other jobs the stored
// relative paths are kept as they are.
bool ImportWriter::CreateResourceFile(const fs::path& path, const std::u16string& jobFolder) {
    std::vector<TMedia> media;
    if (!job_.GetAllMedias(media)) return false;
    std::vector<TMedia> list;
    if (job_.IsQMTJob()) {
        for (TMedia m : media) {
            if (!IsSafeMediaPath(m.filename)) continue;
            m.filename = jobFolder + u"/" + Slashes(m.filename);
            list.push_back(std::move(m));
        }
        const fs::path folder = LocalPath(jobFolder);
        const auto photos = ListFolderFiles(folder / "photo", {u".png", u".jpg", u".jpeg"});
        const auto sounds = ListFolderFiles(folder / "audio", {u".3gp", u".caf"});
        CSurveyPoints& points = job_.GetSurveyPoints();
        if (points.ToFirstPoint()) {
            CDBPoint p;
            while (points.ToNextPoint(p)) {
                auto add = [&](const std::vector<std::u16string>& files, int type) {
                    for (const std::u16string& f : files) {
                        const auto cut = f.find_last_of(u"\\/");
                        const std::u16string name = cut == std::u16string::npos ? f : f.substr(cut + 1);
                        // A file belongs to a point if its name is the point's name followed by
                        // '_' or '.'. For the point "P1", "P1.jpg" and "P1_2.jpg" match and
                        // "P10.jpg" does not. The comparison is exact in case. The length test
                        // comes first so that the character after the point's name exists.
                        if (name.size() <= p.name.size() || name.compare(0, p.name.size(), p.name) != 0) continue;
                        const char16_t next = name[p.name.size()];
                        if (next != u'_' && next != u'.') continue;
                        TMedia m;
                        m.id = static_cast<int32_t>(list.size()) + 1;
                        m.pntid = p.id;
                        m.pnttype = p.objecttype;
                        m.filename = f;
                        m.filetype = type;
                        list.push_back(std::move(m));
                    }
                };
                add(photos, 1);
                add(sounds, 2);
            }
        }
    } else {
        for (TMedia& m : media)
            if (IsSafeMediaPath(m.filename)) list.push_back(std::move(m));
    }
    // No usable media is a success without a file.
    if (list.empty()) return true;
    TextFile out;
    if (!out.Open(path, true)) return false;
    out.Put("ObjectID\tObjectType\tResourceType\tPath\n");
    for (const TMedia& m : list)
        out.Put(FieldText(Guid(m.pnttype, m.pntid)) + "\t1\t" + Int(ResourceType(m.filename)) + '\t' + FieldText(m.filename) +
                '\n');
    return out.Close();
}

}  // namespace

int CQuilloImplementation::ParseDataBaseFile(const std::u16string& jobPath, const std::u16string& folder,
                                             const std::u16string& name) {
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: started");
    CJobDB job;
    // The job is opened before the old files are deleted, so a job that cannot be opened leaves
    // the results of an earlier import in place.
    if (!job.Open(jobPath)) {
        LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: jobdb.Open returns false");
        return 1;
    }
    std::error_code ec;
    // The error code form lets files that are not there pass without an exception.
    for (const char* f : kExchangeFiles) fs::remove(In(folder, f), ec);
    // The absolute path with "." and ".." resolved is the key for the GUID texts, so a job reached
    // by different relative paths is still given the same key.
    const fs::path absolute = fs::absolute(LocalPath(jobPath), ec);
    ImportWriter w(*this, job, text::Utf8ToUtf16(absolute.lexically_normal().string()));

    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: before CreatePointFiles");
    const bool resPP = w.CreatePointFiles(In(folder, "MapData.txt"), In(folder, "TextData.txt"));
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: resPP=%d", resPP ? 1 : 0);
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: before CreateParcelFile");
    // Each writer runs whatever the one before it returned, so one failure still leaves the other
    // files usable.
    const bool resPR = w.CreateParcelFile(In(folder, "Parcels.txt"));
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: resPR=%d", resPR ? 1 : 0);
    w.CreateTrajectoryFile(In(folder, "Trajectories.txt"));
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: before CreateCoordinateSystemFile");
    const bool resCS = w.CreateCoordinateSystemFile(In(folder, "CoordSystems.txt"));
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: resCS=%d", resCS ? 1 : 0);
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: before CreateMapInfoFile");
    const bool resMI = w.CreateMapInfoFile(In(folder, "MapInfo.txt"));
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: resMI=%d", resMI ? 1 : 0);
    const std::u16string jobFolder = text::Utf8ToUtf16(absolute.parent_path().string());
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: before CreateResourceFile");
    const bool resRES = w.CreateResourceFile(In(folder, "Resources.txt"), jobFolder);
    LOGMESSAGE(2, "CQuilloImplementation::ParseDataBaseFile: resRES=%d", resRES ? 1 : 0);
    job.Close();
    (void)name;
    // Returns 0 when the five results kept above are all true, otherwise 1. The trajectory file's
    // result is not among them.
    return resPP && resPR && resCS && resMI && resRES ? 0 : 1;
}

}  // namespace fieldlink
