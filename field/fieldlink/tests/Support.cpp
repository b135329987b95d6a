/*
 * Builds the surroundings the link tests run in: throwaway folders, a controller emulated in a
 * folder, and a job file filled through the job database. A static object points the documents
 * folder at a private place at program start and removes it at exit. LinkTest::SetUp then makes a
 * work folder and a link on the controller's device, and TearDown drops the link before that
 * folder goes. MakeJob chains its records by the ids the database hands back, so its steps can't
 * be reordered freely.
 */
#include "Support.h"
#include "utils/Text.h"

#include "microutil/Utf8.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace fieldlinktest {

namespace {
// The field folders of the process point into a private folder before the
// utility library derives them.
struct FolderEnvironment {
    FolderEnvironment() {
        // root is declared below but already set here, as member initialisers run before the
        // constructor body.
        fs::create_directories(root);
        ::setenv("MZ_DOCUMENTS_DIR", root.c_str(), 1);
    }
    // The error_code form keeps a failed removal from throwing out of a destructor.
    ~FolderEnvironment() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The process id keeps test programs that run side by side apart.
    fs::path root = fs::temp_directory_path() / ("fieldlink-docs-" + std::to_string(::getpid()));
} g_folders;
}  // namespace

fs::path MakeTempDir(const std::string& tag) {
    std::random_device rd;
    fs::path p = fs::temp_directory_path() / ("fieldlink-" + tag + "-" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
}

std::u16string U16(const std::string& s) { return text::Utf8ToUtf16(s); }
std::string U8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// A file that can't be opened gives empty text, the same as an empty file. Binary mode keeps CR LF
// as written.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// If the command can't be started, status is left as it was, so preset it to -1; a command ended
// by a signal also gives -1.
std::string Shell(const std::string& command, int* status) {
    std::string out;
    FILE* f = ::popen(command.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const int rc = ::pclose(f);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // A final line end adds no empty line, but blank lines in between are kept.
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Gives one field more than there are TABs, so a TAB at the end yields an empty last field and
    // an empty line yields one empty field.
    for (;;) {
        auto tab = line.find('\t', pos);
        out.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
        if (tab == std::string::npos) break;
        pos = tab + 1;
    }
    return out;
}

JobFixture MakeJob(const fs::path& file, const std::u16string& receiver) {
    JobFixture f;
    CJobDB job;
    EXPECT_TRUE(job.New(U16(file.string())));
    job.SetSetting(u"Job_Agency", u"Survey & Co");
    job.SetSetting(u"EquipmentInfo_ReceiverName", receiver);
    job.SetSetting(u"EquipmentInfo_ReceiverSN", u"SN<1>");

    // Two bases, each with its survey record.
    int baseIds[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        TSurveyInfo si;
        si.gpsweek = 52;  // stored 10-bit week of GPS week 2100
        // Milliseconds, despite the name: 14 s into the week less 18 leap seconds is 23:59:56 on
        // the day before.
        si.gpsseconds = 14999;
        si.antenna.model = u"BASEANT";
        si.antenna.heighttype = i;
        EXPECT_TRUE(job.AddSurveyInfo(si));
        CRTKBase b;
        b.name = i == 0 ? u"BASE1" : u"BASE2";
        // Latitudes 50 and 51 let a check tell which base a point was given.
        b.position.n = 50.0 + i;
        b.position.e = 10.0;
        b.position.h = 100.0;
        b.point.surveyinfo = si.id;
        b.antenna.model = u"BASEANT";
        EXPECT_TRUE(job.AddRTKBase(b));
        baseIds[i] = b.id;
    }
    TSurveyInfo si;
    si.gpsweek = 52;
    si.gpsseconds = 3600000;
    si.SolutionType = 4;
    si.ngps = 9;
    si.C_XX = 0.0001;
    // A TAB would split the exported row; the import is expected to write a space in its place.
    si.antenna.model = u"ROVER\tANT";
    si.antenna.height = 1.8;
    EXPECT_TRUE(job.AddSurveyInfo(si));

    std::vector<int> surveyIds;
    for (int i = 0; i < 3; ++i) {
        CDBPoint p;
        p.name = u"S" + U16(std::to_string(i + 1));
        p.coord.n = 50.1 + i * 0.001;
        p.coord.e = 10.2;
        p.coord.h = 120.5;
        p.coord.ids.cs = u"CSG_WGS_84";
        // S1 hangs on the first base, S2 on the second, and S3 names none.
        p.parentid = i == 0 ? baseIds[0] : i == 1 ? baseIds[1] : -1;
        p.surveyinfo = si.id;
        p.sigmah = 0.012;
        p.sigmav = 0.02;
        p.comment = u"line\nbreak";
        EXPECT_TRUE(job.GetSurveyPoints().AddNewPoint(p, nullptr, CheckNone));
        surveyIds.push_back(p.id);
    }
    f.basePointId = surveyIds[0];

    CDBPoint d;
    d.name = u"TREE1";
    d.code = u"TREE";
    d.coord.n = 5500000.0;
    d.coord.e = 500000.0;
    d.coord.ids.cs = u"CSP_UTM$32N";
    EXPECT_TRUE(job.GetDesignPoints().AddNewPoint(d, nullptr, CheckNone));
    f.codedPointId = d.id;

    CDBPoint poly;
    poly.name = u"Field";
    poly.objecttype = OT_POLYGON;
    // The polygon has to be stored first: its id fetches the part list that takes the three survey
    // points.
    EXPECT_TRUE(job.GetPolylinesPolygons().AddNewPoint(poly, nullptr, CheckNone));
    CComplexObject parts(OT_POLYGON);
    EXPECT_TRUE(job.GetPolylinesPolygons().GetComplexObject(poly.id, parts));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(parts.AddNewPoint(surveyIds[static_cast<std::size_t>(i)], OT_SURVEY, i));
    f.polygonId = poly.id;

    TMedia m;
    m.pntid = surveyIds[1];
    m.pnttype = OT_SURVEY;
    m.filename = u"S2_1.jpg";
    EXPECT_GT(job.AddMedia(m), 0);
    TMedia bad = m;
    // Leads out of the job folder, so the import must drop this row and list S2_1.jpg alone.
    bad.filename = u"../../etc/passwd";
    EXPECT_GT(job.AddMedia(bad), 0);

    EXPECT_TRUE(job.AddTransformation(
        {u"CSG_WGS_84", u""}, {u"CSP_UTM$32N", u""},
        u"<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" TARGET_COORDINATE_SYSTEM_ID=\"CSP_UTM\">\t"
        u"<TRANSFORM NAME=\"UTM\" selected=\"true\"><MDL_NONE /></TRANSFORM></TRANSFORM_LIST>"));
    CS::TCS cs;
    // The same id as in the design point and the transformation's target; the import test expects
    // one GUID for the system and the point.
    cs.id = u"CSP_UTM$32N";
    cs.name = u"UTM 32N & more";
    cs.type = 2;
    EXPECT_TRUE(job.AddCS(cs));

    TCode code;
    code.name = u"TREE";
    code.description = u"Tree <deciduous>";
    code.codenumber = 7;
    TFeature kind;
    kind.name = u"Species";
    kind.type = 4;
    kind.domain.values = {u"Oak", u"Beech"};
    code.features.push_back(kind);
    EXPECT_TRUE(job.SetCode(code));
    // Closed here because callers go on to open the same file through the link or sqlite3.
    job.Close();
    return f;
}

Controller::Controller() {
    root = MakeTempDir("device");
    fs::create_directories(root / "fs");
    device = std::make_shared<platform::rapi::FolderDevice>(root);
    // Writes through device, so it has to follow the line that creates it.
    SetRtkValue(u"\\Storage\\Quillo\\Quillo.exe");
}

Controller::~Controller() {
    device.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
}

fs::path Controller::Host(const std::string& devicePath) const {
    std::string p = devicePath;
    for (char& c : p)
        if (c == '\\') c = '/';
    // Leading slashes are cut because joining an absolute path would discard root:
    // \Storage\Quillo\Quillo.exe becomes root/fs/Storage/Quillo/Quillo.exe. The path must hold
    // something besides slashes, or substr throws.
    return root / "fs" / p.substr(p.find_first_not_of('/'));
}

void Controller::Put(const std::string& devicePath, const std::string& bytes) { WriteFile(Host(devicePath), bytes); }

void Controller::SetRtkValue(const std::u16string& value) {
    device->RegSetString(platform::rapi::RootKey::LocalMachine, u"SOFTWARE\\Apps\\CORVANE\\Quillo", u"RTK", value);
}

// controller is a member, so its device already exists here. A fixture that overrides SetUp must
// call this one first, as link and work are unset until then.
void LinkTest::SetUp() {
    work = MakeTempDir("work");
    link = std::make_unique<fieldlink::CQuilloImplementation>(controller.device);
    link->SetLocalDir(U16(work.string()).c_str());
}

void LinkTest::TearDown() {
    link.reset();
    std::error_code ec;
    fs::remove_all(work, ec);
}

}  // namespace fieldlinktest
