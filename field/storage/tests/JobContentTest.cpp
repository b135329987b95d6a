// Coordinate systems, transformations, codes, styles, layers, localizations,
// survey records, RTK bases and media of a job.
#include "TestSupport.h"

#include <fstream>
#include <sqlite3.h>

using namespace storagetest;
namespace fs = std::filesystem;

namespace {

// Gives each test a freshly created, open job. File() is the same job as a path for the sqlite3
// shell; the job adds the extension to "content" itself. A fatal failure in SetUp keeps the test
// body from running on a job that was not created.
class ContentTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ASSERT_TRUE(job.New(JobPath("content")));
    }
    fs::path File() const { return dir / "content.quillojob"; }
};

}  // namespace

// An id is a system and a zone joined by '$'. An empty zone counts as no zone, so a trailing '$'
// makes no difference to a comparison, and a lone '$' is the empty id.
TEST(CoordSysIds, SystemAndZoneRules) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    };
    const Case cases[] = {
        {u"CSP_X$ZN_1", u"CSP_X$ZN_1", true},
        {u"CSG_WGS_84", u"CSG_WGS_84$", true},
        {u"CSP_X$ZN_1", u"CSP_X", false},
        {u"$", u"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(CS::CSID(c.a) == CS::CSID(c.b), c.equal) << storagetest::U8(c.a);
    EXPECT_TRUE(CS::CSID(u"$").IsEmpty());
    // Compose leaves the separator out when the zone is empty, otherwise the text would differ
    // from the plain system id.
    EXPECT_EQ(CS::CSID::Compose(u"CSP_X", u"").Text(), u"CSP_X");
    EXPECT_EQ(CS::CSID::Compose(u"CSP_X", u"ZN").Text(), u"CSP_X$ZN");
    // The first '$' separates; a later one belongs to the zone.
    EXPECT_EQ(CS::CSID(u"CSP_X$ZN$2").Zone(), u"ZN$2");
    // The plain WGS 84 id is not "based on" WGS 84, just an id that extends it.
    EXPECT_TRUE(CS::CSID(u"CSG_WGS_84_ITRF").IsBasedOnWGS84());
    EXPECT_FALSE(CS::CSID(u"CSG_WGS_84").IsBasedOnWGS84());
}

// Walks the working system through three states, the WGS 84 of a new job, a user-defined grid and
// the local system, then checks units, axis setting and the number of stored systems.
TEST_F(ContentTest, WorkingSystemsAndDefinitions) {
    EXPECT_EQ(job.GetCS_CWSIds().cs.Text(), u"CSG_WGS_84");
    CS::TCoordinateSystem cws;
    ASSERT_TRUE(job.GetCWS(cws, false));
    EXPECT_EQ(cws.horizontal.name, u"WGS 84");
    EXPECT_EQ(cws.vertical.type, 4);

    CS::TCS user;
    user.id = CS::kUserDefined;
    user.name = u"My grid";
    user.type = 2;
    // Twelve parameters go in with the values 0.5 to 11.5, two more than come back.
    for (int i = 0; i < 12; ++i) user.parameters.push_back({u"p", 0.5 + i});
    CS::TCoordinateSystem sys{user, CS::TCS()};
    ASSERT_TRUE(job.SetCWS(sys));
    std::u16string name;
    job.GetCS_UserCSName(name);
    EXPECT_EQ(name, u"My grid");
    CS::TCS back;
    ASSERT_TRUE(job.GetCS(CS::kUserDefined, back, true));
    // The first ten parameters are kept in their order, so index 9 holds 0.5 + 9 = 9.5, and the
    // surplus two are dropped without failing SetCWS.
    ASSERT_EQ(back.parameters.size(), 10u);
    EXPECT_EQ(back.parameters[9].value, 9.5);
    CS::TCS local;
    local.id = CS::kLocal;
    ASSERT_TRUE(job.SetCWS({local, CS::TCS()}));
    EXPECT_EQ(job.GetCS_CWSIds().cs.Text(), u"CSL_LOCAL");

    CS::TCoordinateFormat f{1, 2, 3};
    ASSERT_TRUE(job.SetCS_MeasureUnits(f));
    EXPECT_EQ(job.GetCS_MeasureUnits().latLonFormat, 3);
    ASSERT_TRUE(job.SetCS_InvertedLocalAxis(true));
    EXPECT_TRUE(job.GetCS_InvertedLocalAxis());
    EXPECT_FALSE(job.GetCS(u"CSX_NONE", back, false));
    // A new job starts with three system rows. The count is still three, so neither SetCWS above
    // added a row, nor did the failed lookup of CSX_NONE.
    EXPECT_EQ(Sqlite3(File(), "SELECT count(*) FROM tab_CoordinateSystems;\n"), "3\n");
}

// A job keeps one transformation for a pair of systems whichever way round it was added, but a
// lookup has to name the pair in the stored direction. The vertical system is part of the pair.
TEST_F(ContentTest, TransformationsBetweenSystemPairs) {
    const CS::CSVSIDs a{u"CSG_WGS_84", u""}, b{u"CSP_X$Z", u"VS_1"}, c{u"CSP_X$Z", u"VS_2"};
    // A new job already holds the transformation of localization 1, so the counts below are
    // relative to this one.
    const int before = job.GetTransformations().GetTransformationCount();
    ASSERT_TRUE(job.AddTransformation(b, a, u"<TRANSFORM_LIST>'ba'</TRANSFORM_LIST>"));
    ASSERT_TRUE(job.AddTransformation(a, c, u"<TRANSFORM_LIST>ac</TRANSFORM_LIST>"));
    // The text has a line break and an end tag without its '>'. It is read back with CR and LF as
    // two spaces and the tag closed.
    ASSERT_TRUE(job.AddTransformation(a, b, u"<TRANSFORM_LIST>\r\nab</TRANSFORM_LIST"));
    // (a, b) replaced (b, a); (a, c) with its other vertical system stays.
    EXPECT_EQ(job.GetTransformations().GetTransformationCount(), before + 2);
    std::u16string xml;
    ASSERT_TRUE(job.GetTransformation(a, b, xml));
    EXPECT_EQ(xml, u"<TRANSFORM_LIST>  ab</TRANSFORM_LIST>");
    // The pair was last stored as (a, b), so asking for (b, a) finds nothing.
    EXPECT_FALSE(job.GetTransformation(b, a, xml));
    ASSERT_TRUE(job.GetTransformation(a, c, xml));
    // The counter follows additions and not rows: the initial one and three added make 4, although
    // one of the three replaced another.
    EXPECT_EQ(job.GetTransformationCounter(), 4);  // localization 1 was the first

    // Adding the same pair in the same direction replaces it too; the row count below stays at
    // before + 2.
    ASSERT_TRUE(job.AddTransformation(a, b, u"<TRANSFORM_LIST NAME=\"it's\"></TRANSFORM_LIST>"));
    TTransformation t;
    ASSERT_TRUE(job.GetTransformations().GetTransformation(a, b, t));
    EXPECT_EQ(t.xml, u"<TRANSFORM_LIST NAME=\"it's\"></TRANSFORM_LIST>");  // apostrophes kept
    int rows = 0;
    // ToFirstTransformation sets the cursor and returns no row itself, so the loop sees the first
    // row as well.
    ASSERT_TRUE(job.GetTransformations().ToFirstTransformation());
    while (job.GetTransformations().ToNextTransformation(t)) ++rows;
    EXPECT_EQ(rows, before + 2);
    // A set that belongs to no job answers -1, which tells it apart from an empty set with 0.
    CTransformations detached;
    EXPECT_EQ(detached.GetTransformationCount(), -1);
}

// A code is spread over several tables: its attributes, a domain for an attribute and the values
// of a list. Saving has to fill them all, and deletion has to empty them for this code without
// touching those of another one.
TEST_F(ContentTest, CodeWithAListAttributeAndItsDeletion) {
    TCode other;
    // ROCK is the neighbour that must survive the deletion of TREE. Its attribute has a domain but
    // no list values.
    other.name = u"ROCK";
    TFeature f0;
    f0.name = u"size";
    f0.type = 2;
    other.features.push_back(f0);
    ASSERT_TRUE(job.SetCode(other));

    TCode code;
    code.name = u"TREE";
    code.description = u"Single tree";
    code.codenumber = 12;
    code.codegroup = u"VEG";
    TFeature f;
    f.name = u"species";
    f.type = 4;
    f.domain.values = {u"oak", u"beech", u"pine"};
    code.features.push_back(f);
    ASSERT_TRUE(job.SetCode(code));
    // The code came with no style; SetCode writes the id of the one it was given back into the
    // caller's object.
    EXPECT_GT(code.representation, 0);
    // Features are counted for TREE alone, domains and list values over the whole job. That makes
    // 1|2|3 after saving (one attribute, two domains, three values) and 0|1|0 after the deletion,
    // ROCK's domain being the one left.
    const std::string counts =
        "SELECT (SELECT count(*) FROM tab_Features WHERE code='TREE'), (SELECT count(*) FROM "
        "tab_Domains), (SELECT count(*) FROM tab_ValueLists);\n";

    TCode back;
    ASSERT_TRUE(job.GetCode(u"TREE", back));
    ASSERT_EQ(back.features.size(), 1u);
    EXPECT_EQ(back.features[0].domain.values, f.domain.values);
    EXPECT_EQ(back.representation, code.representation);
    std::vector<std::u16string> list;
    ASSERT_TRUE(job.GetCodeNamesWithDescriptionsAndNumbers(list, u" ORDER BY name", u""));
    // The number goes in front with a comma and the description behind in brackets. A code with
    // neither, such as ROCK, is listed by its bare name.
    EXPECT_EQ(list, (std::vector<std::u16string>{u"ROCK", u"12,TREE(Single tree)"}));
    ASSERT_TRUE(job.GetCodeNamesForGroup(list, u"VEG", u""));
    EXPECT_EQ(list, std::vector<std::u16string>{u"TREE"});
    // A clause is an ordering, never SQL of the caller's.
    list = {u"untouched"};
    // A refused clause must leave the list alone, so it is filled beforehand to show a clearing.
    EXPECT_FALSE(job.GetCodeNames(list, u" WHERE 1=1; DELETE FROM tab_Codes"));
    EXPECT_EQ(list, std::vector<std::u16string>{u"untouched"});

    job.Close();
    EXPECT_EQ(Sqlite3(File(), counts), "1|2|3\n");
    ASSERT_TRUE(job.Open(JobPath("content")));
    ASSERT_TRUE(job.DeleteCode(u"TREE"));
    EXPECT_FALSE(job.IsCodeExist(u"TREE"));
    EXPECT_TRUE(job.IsCodeExist(u"ROCK"));
    ASSERT_TRUE(job.SetUseCode(u"ROCK"));
    job.Close();
    EXPECT_EQ(Sqlite3(File(), counts), "0|1|0\n");
    EXPECT_EQ(Sqlite3(File(), "SELECT usecount FROM tab_Codes;\n"), "1\n");
    // The style made for TREE outlives its code: DeleteCode takes attributes, domains and list
    // values, not the representation row.
    EXPECT_EQ(Sqlite3(File(), "SELECT count(*) FROM tab_Representations WHERE id=" + std::to_string(code.representation) + ";\n"),
              "1\n");
}

// Values are saved for a point given by id and type, and come back only if a code of the job
// defines their attribute. Each save replaces the whole earlier set of that point.
TEST_F(ContentTest, FeatureValuesOfAPoint) {
    TCode code;
    code.name = u"TREE";
    TFeature f;
    f.name = u"height";
    f.type = 3;
    code.features.push_back(f);
    ASSERT_TRUE(job.SetCode(code));
    // No code X with an attribute y exists. Its value does not make the call fail, but it is
    // missing when the values are read.
    ASSERT_TRUE(job.AddFeatureValues(4, OT_SURVEY, {{u"TREE", u"height", 1, u"12.5"}, {u"X", u"y", 1, u"z"}}));
    std::vector<TFeatureValue> values;
    ASSERT_TRUE(job.GetFeatureValues(4, OT_SURVEY, values));
    ASSERT_EQ(values.size(), 1u);  // only values whose attribute the code defines
    EXPECT_EQ(values[0].value, u"12.5");
    EXPECT_EQ(values[0].type, 3);
    // Saving an empty list is the way to clear a point's values, and reading them afterwards
    // succeeds with an empty result.
    ASSERT_TRUE(job.AddFeatureValues(4, OT_SURVEY, {}));
    ASSERT_TRUE(job.GetFeatureValues(4, OT_SURVEY, values));
    EXPECT_TRUE(values.empty());
}

TEST_F(ContentTest, RepresentationsAndCodeLayers) {
    TMapLayerSettings s;
    ASSERT_TRUE(job.SetRepresentation(s));
    // The predefined styles of a new job use ids up to 17, so a style saved without an id is
    // numbered above them.
    EXPECT_GT(s.id, 17);
    TMapLayerSettings back;
    ASSERT_TRUE(job.GetRepresentation(s.id, back));
    EXPECT_EQ(back.sign.Get(), u"C");
    EXPECT_EQ(back.signcolor.Get(), 65280u);
    EXPECT_EQ(back.fontsize.Get(), 2);
    EXPECT_EQ(back.titletype2.Get(), 0);
    // A style that differs from the default shows that a failed lookup writes nothing into the
    // caller's settings.
    TMapLayerSettings untouched;
    untouched.sign = std::u16string(u"Z");
    EXPECT_FALSE(job.GetRepresentation(9999, untouched));
    EXPECT_EQ(untouched.sign.Get(), u"Z");

    std::vector<IMapLayer*> layers;
    // The mask 3 picks two sets, layers 1 and 2, and a layer for each code follows them. The first
    // call reports a replacement even without codes, because nothing had been handed out before.
    EXPECT_EQ(job.GetIMapLayerPrtVectorWithCodes(layers, 3), CJobDB::CodeLayersReplaced);  // no codes yet
    EXPECT_EQ(layers.size(), 2u);
    TCode code;
    code.name = u"TREE";
    ASSERT_TRUE(job.SetCode(code));
    EXPECT_EQ(job.GetIMapLayerPrtVectorWithCodes(layers, 3), CJobDB::CodeLayersReplaced);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_TRUE(job.IsCodeTabChanged());
    // Nothing changed since the last call, so the layers are kept, and the change flag that read
    // true above now reads false.
    EXPECT_EQ(job.GetIMapLayerPrtVectorWithCodes(layers, 3), CJobDB::CodeLayersKept);
    EXPECT_FALSE(job.IsCodeTabChanged());
    TMapLayerSettings codeStyle;
    // The code's layer comes behind the two sets. It carries the code's name and layer 0, whereas
    // a set's layer carries its own mask bit, 1 for the survey points.
    layers[2]->GetLayerSettings(codeStyle);
    EXPECT_EQ(codeStyle.name, u"TREE");
    EXPECT_EQ(codeStyle.titletype.Get(), 3);
    EXPECT_EQ(codeStyle.layer.Get(), 0);
    TMapLayerSettings survey;
    layers[0]->GetLayerSettings(survey);
    EXPECT_EQ(survey.layer.Get(), 1);
    EXPECT_EQ(survey.titletype2.Get(), 5);
}

// Background points belong to a layer through parentid, and GetBackgroundMapLayer gives a view on
// one layer or, with -1, on all of them. Counting and deleting both follow the view they are
// called on.
TEST_F(ContentTest, BackgroundLayers) {
    TMapLayerSettings s;
    const int layer = job.AddBackgroundMapLayer(u"Cadastre", s);
    ASSERT_GT(layer, 0);
    BackgroundLayerInfo info;
    ASSERT_EQ(job.GetBackgroundLayerInfo(u"Cadastre", info), 1);
    EXPECT_EQ(info.id, layer);
    EXPECT_EQ(info.representation, s.id);
    CDBPoint p;
    p.name = u"B1";
    p.parentid = layer;
    ASSERT_TRUE(job.AddBackgroundMapPoint(p, nullptr, CheckNone));
    CDBPoint q;
    q.name = u"B2";
    // No layer with this id was added. The point is stored all the same and appears in the view of
    // all layers, not in that of Cadastre.
    q.parentid = layer + 1;
    ASSERT_TRUE(job.AddBackgroundMapPoint(q, nullptr, CheckNone));
    EXPECT_EQ(job.GetBackgroundMapLayer(layer).GetPointCount(), 1);
    EXPECT_EQ(job.GetBackgroundMapLayer(-1).GetPointCount(), 2);
    // A line of a background map is taken and not stored.
    CDBPoint line;
    line.objecttype = OT_POLYGON;
    EXPECT_TRUE(job.AddBackgroundMapPoint(line, nullptr, CheckNone));
    // An id still 0 is the sign that no row was written, since the call itself reports success.
    EXPECT_EQ(line.id, 0);
    EXPECT_EQ(line.objecttype, OT_POLYGON);
    EXPECT_EQ(job.GetBackgroundMapLayer(-1).GetPointCount(), 2);
    // Deleting one layer's points leaves the other layers' points.
    ASSERT_TRUE(job.GetBackgroundMapLayer(layer).DeleteAllPoints());
    EXPECT_EQ(job.GetBackgroundMapLayer(-1).GetPointCount(), 1);
    EXPECT_FALSE(job.DeleteBackgroundMapLayer(u"Nothing"));
    EXPECT_TRUE(job.DeleteBackgroundMapLayer(u"Cadastre"));
}

// Saves a localization, reads it back by id and by its pair of systems, then has xmllint judge the
// XML made from it, once without and once with a transformation text of its own.
TEST_F(ContentTest, LocalizationTextIsWellFormedAndRoundTrips) {
    CDBPoint control;
    // The angle brackets must be escaped when this name reaches the XML, as the grid round checks
    // below.
    control.name = u"C<1>";
    ASSERT_TRUE(job.AddControlPoint(control, nullptr, CheckNone));
    CS::CLocalization loc(0, CS::kWGS84, CS::kLocal);
    loc.dn = 100.25;
    loc.angle = 0.5;
    loc.lat0 = 47.123456789;
    CS::CIdenticalPoint ip;
    ip.controlPoint = {control.id, OT_CONTROL};
    // 65535 is the largest id that sixteen bits hold. It has to come back unchanged and together
    // with its type; 65536, tried further down, would become 0 if it were cut to that width.
    ip.surveyPoint = {65535, OT_TSPOINT};
    ip.resx = 0.01;
    loc.points.push_back(ip);
    ASSERT_TRUE(job.SetLocalization(loc));
    // Id 0 asks for a new row, and a new job already uses 1 for its own localization.
    EXPECT_GT(loc.id, 1);

    CS::CLocalization back;
    ASSERT_TRUE(job.GetLocalization(loc.id, true, back));
    EXPECT_EQ(back.dn, 100.25);
    EXPECT_EQ(back.lat0, 47.123456789);
    ASSERT_EQ(back.points.size(), 1u);
    EXPECT_EQ(back.points[0].surveyPoint.id, 65535);
    EXPECT_EQ(back.points[0].surveyPoint.type, OT_TSPOINT);
    EXPECT_EQ(back.points[0].controlPoint.id, control.id);
    EXPECT_EQ(back.points[0].resx, 0.01);
    CS::CLocalization found;
    EXPECT_TRUE(job.FindLocalization({CS::kWGS84, u""}, {CS::kLocal, u""}, false, found));
    EXPECT_FALSE(job.FindLocalization({u"CSX", u""}, {CS::kLocal, u""}, false, found));

    // A reference the packed column cannot hold is refused, not wrapped.
    CS::CLocalization big(0, CS::kWGS84, u"CSL_OTHER");
    big.points.push_back(ip);
    big.points[0].surveyPoint.id = 65536;
    EXPECT_FALSE(job.SetLocalization(big));

    for (bool grid : {false, true}) {
        CS::CLocalization l = back;
        // Quotes, an ampersand and a letter outside ASCII are the characters that break XML if the
        // name is copied in unescaped or in the wrong encoding.
        l.name = u"Grid \"A\" & Ü";
        if (grid)
            l.loc_xml =
                u"<TRANSFORM_LIST><TRANSFORM NAME=\"x\" selected=\"true\"><MDL_X A=\"1\"/></TRANSFORM>"
                u"</TRANSFORM_LIST>";
        const std::u16string text = job.CreateLocalizationXML(l);
        const fs::path out = dir / (grid ? "form2.xml" : "form1.xml");
        // A document needs exactly one root element, so the text is put inside one. The stream is
        // a temporary and closes at the end of the statement, which completes the file before
        // xmllint reads it.
        std::ofstream(out) << "<root>" << U8(text) << "</root>";
        // xmllint --noout form1.xml
        const std::string cmd = "xmllint --noout '" + out.string() + "' 2>&1";
        // Zero means that xmllint ran and accepted the file, so the test needs that program on the
        // search path.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << U8(text);
        // Both model elements must be there with loc_xml and absent without it: the grid model and
        // the caller's own MDL_X.
        EXPECT_EQ(text.find(u"MDL_GRID_PLANE") != std::u16string::npos, grid);
        EXPECT_EQ(text.find(u"<MDL_X A=\"1\"/>") != std::u16string::npos, grid);
        if (grid) {
            EXPECT_NE(text.find(u"<name>C&lt;1&gt;</name>"), std::u16string::npos);
        }
    }
}

// SurveyInfoScan is checked against GetSurveyInfo, the plain lookup by id. Whatever order the ids
// are asked in, both must agree on whether a record exists and on its contents.
TEST_F(ContentTest, SurveyInfoScanGivesWhatTheLookupGivesInAnyOrder) {
    // 100 records, every third one deleted so that ids have gaps.
    std::vector<int> ids;
    for (int i = 0; i < 100; ++i) {
        TSurveyInfo info;
        info.PDOP = i;
        info.antenna.model = u"ANT " + std::u16string(1, char16_t(u'A' + i % 26));
        ASSERT_TRUE(job.AddSurveyInfo(info));
        ids.push_back(info.id);
    }
    {
        // The rows are deleted through a second connection while the job stays open, so the job is
        // not told of it.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &raw), SQLITE_OK);
        // Indexes 0, 3, 6 up to 99 go, 34 of the 100 records.
        for (std::size_t i = 0; i < ids.size(); i += 3)
            ASSERT_EQ(sqlite3_exec(raw, ("DELETE FROM tab_SurveyInfos WHERE id=" + std::to_string(ids[i])).c_str(), nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
        sqlite3_close(raw);
    }
    // Ascending, repeated, backwards, a jump far ahead, missing and unknown ids.
    std::vector<int> order;
    for (int id : ids) order.insert(order.end(), {id, id});
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) order.push_back(*it);
    // Indexes 1, 98, 2 and 4 still exist, so this jumps to the far end and back again. The two
    // unknown ids lie between found ones, which shows that a miss does not spoil the next lookup.
    order.insert(order.end(), {ids[1], ids[98], ids[2], 999999, -1, ids[4]});
    // One scan serves the whole order; a new one for each id would never have to move backwards.
    CJobDB::SurveyInfoScan scan(job);
    for (int id : order) {
        TSurveyInfo byScan, byLookup;
        const bool found = job.GetSurveyInfo(id, byLookup);
        ASSERT_EQ(scan.Get(id, byScan), found) << id;
        // An absent id has no contents to compare; the agreement on its absence was checked just
        // before.
        if (!found) continue;
        EXPECT_EQ(byScan.id, id);
        EXPECT_EQ(byScan.PDOP, byLookup.PDOP) << id;
        EXPECT_EQ(byScan.antenna.model, byLookup.antenna.model) << id;
    }
}

TEST_F(ContentTest, SurveyInfoStakeoutsMeasurementsAndRawData) {
    TSurveyInfo info;
    info.SolutionType = 4;
    info.HDOP = 0.9;
    info.antenna.model = u"ANT 1";
    info.antenna.offsetN = 0.002;
    ASSERT_TRUE(job.AddSurveyInfo(info));
    TSurveyInfo back;
    ASSERT_TRUE(job.GetSurveyInfo(info.id, back));
    EXPECT_EQ(back.HDOP, 0.9);
    EXPECT_EQ(back.antenna.model, u"ANT 1");
    EXPECT_EQ(back.antenna.offsetN, 0.002);
    info.VDOP = 1.5;
    ASSERT_TRUE(job.UpdateSurveyInfo(info));
    ASSERT_TRUE(job.GetSurveyInfo(info.id, back));
    EXPECT_EQ(back.VDOP, 1.5);
    // An unknown id is a plain false, not an empty record.
    EXPECT_FALSE(job.GetSurveyInfo(999, back));

    TStakeoutInfo so;
    so.designpointid = 3;
    so.designpointtype = OT_DESIGN;
    so.surveypointid = 9;
    so.rb = 0.25;
    ASSERT_TRUE(job.AddStakeoutInfo(so));
    TStakeoutInfo sb;
    // A stakeout can be found from either end, by the design point's id and type or by the survey
    // point's id.
    ASSERT_TRUE(job.GetStakeoutInfoByDesignId(3, OT_DESIGN, sb));
    EXPECT_EQ(sb.rb, 0.25);
    ASSERT_TRUE(job.GetStakeoutInfoBySurveyId(9, sb));

    TTSMeasurement m;
    m.ha = 123.4567;
    m.time = u"12:00";
    ASSERT_TRUE(job.AddTSMeasurement(m));
    TTSMeasurement mb;
    ASSERT_TRUE(job.GetTSMeasurementById(m.id, mb));
    EXPECT_EQ(mb.time, u"12:00");

    // The zero in the middle shows that the data is stored with its length and does not end at a
    // null byte.
    const std::vector<uint8_t> blob{1, 2, 3, 0, 255};
    ASSERT_TRUE(job.AddRawData(blob));
    // Empty data is a record too. It takes id 2 and is read back successfully as empty.
    ASSERT_TRUE(job.AddRawData({}));
    std::vector<uint8_t> out;
    ASSERT_TRUE(job.GetRawData(1, out));
    EXPECT_EQ(out, blob);
    ASSERT_TRUE(job.GetRawData(2, out));
    EXPECT_TRUE(out.empty());
    TAntennaInfo ant;
    EXPECT_FALSE(job.GetAntenna(1, ant));
}

// An RTK base can be saved as a record of its own or added through the point interface. Saving it
// may also store the coordinate system it refers to, and bases added as points can be searched by
// position.
TEST_F(ContentTest, RTKBasesAsRecordsAndAsPoints) {
    CRTKBase base;
    base.name = u"BASE";
    base.position.ids.cs = u"CSG_WGS_84_ITRF2014";
    base.position.n = 60.0;
    base.position.e = 10.0;
    ASSERT_TRUE(job.AddRTKBase(base));
    CRTKBase back;
    ASSERT_TRUE(job.GetRTKBase(base.id, back));
    EXPECT_EQ(back.name, u"BASE");
    EXPECT_EQ(back.baseid, -1);
    CS::TCS copy;
    // The job had no such system before. AddRTKBase stored one under this id, named by the id and
    // with the semi-major axis of WGS 84.
    ASSERT_TRUE(job.GetCS(u"CSG_WGS_84_ITRF2014", copy, false));
    EXPECT_EQ(copy.name, u"CSG_WGS_84_ITRF2014");
    EXPECT_EQ(copy.a, 6378137.0);
    EXPECT_FALSE(job.GetRTKBase(60.0, 10.0, 0.0, back));  // a regular job has no base positions

    // Adding a base as a point stores it, its point columns being 0.
    CDBPoint p;
    p.name = u"B2";
    p.coord = {60.0, 20.0, 100.0, {CS::kWGS84, u""}, 0};
    ASSERT_TRUE(job.GetRTKBases().AddNewPoint(p, nullptr, CheckNone));
    // The set stamps its own object type on the caller's point.
    EXPECT_EQ(p.objecttype, OT_RTKBASE);
    // At 60° the longitude window of 0.001° is 0.002° wide each side.
    CDBPoint found;
    // The cosine of 60° is 0.5, so 0.001 / 0.5 = 0.002: an offset of 0.0019 is inside the window
    // and 0.0021 outside.
    EXPECT_TRUE(job.GetRTKBases().FindRTKBase(60.0, 20.0019, 0.001, found));
    EXPECT_EQ(found.name, u"B2");
    EXPECT_FALSE(job.GetRTKBases().FindRTKBase(60.0, 20.0021, 0.001, found));
    // Reading the flag clears it, so a caller must act on the first true.
    EXPECT_TRUE(job.IsOneOfDataSetsChanged());
    EXPECT_FALSE(job.IsOneOfDataSetsChanged());
}

TEST_F(ContentTest, MediaFilesNamesAndDeletion) {
    const std::u16string folder = job.GetJobMediaFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::is_directory(U8(folder)));
    // Generating a name does not reserve it. It counts as taken once a file of that name exists,
    // which is why the file is written before the next call.
    const std::u16string first = job.GenerateMediaFileName(u"IMG", u".jpg");
    EXPECT_EQ(first, folder + u"/IMG.jpg");
    std::ofstream(U8(first)) << "x";
    EXPECT_EQ(job.GenerateMediaFileName(u"IMG", u".jpg"), folder + u"/IMG_2.jpg");
    // With IMG.jpg and the numbers 2 to 999 in use no name is left, and the empty text reports
    // that.
    for (int n = 2; n <= 999; ++n) std::ofstream(U8(folder) + "/IMG_" + std::to_string(n) + ".jpg") << "x";
    EXPECT_EQ(job.GenerateMediaFileName(u"IMG", u".jpg"), u"");

    // A point's media go with it, but only files inside the media folder.
    const fs::path outside = dir / "outside.jpg";
    std::ofstream(outside) << "keep";
    CDBPoint p;
    p.name = u"P";
    ASSERT_TRUE(job.AddSurveyPoint(p, nullptr, CheckNone));
    // Three media of one point: a file in the folder, an absolute path elsewhere and a relative
    // path that climbs out. All three rows go with the point, but only the first file may be
    // removed.
    ASSERT_GT(job.AddMedia({0, p.id, OT_SURVEY, u"IMG.jpg", 1, 0}), 0);
    ASSERT_GT(job.AddMedia({0, p.id, OT_SURVEY, U16(outside.string()), 1, 0}), 0);
    ASSERT_GT(job.AddMedia({0, p.id, OT_SURVEY, u"../../outside.jpg", 1, 0}), 0);
    std::vector<TMedia> list;
    ASSERT_TRUE(job.GetMediasForPoint(p.id, OT_SURVEY, list));
    EXPECT_EQ(list.size(), 3u);
    ASSERT_TRUE(job.GetSurveyPoints().DeletePoint(p));
    EXPECT_FALSE(fs::exists(U8(first)));
    EXPECT_TRUE(fs::exists(outside));
    ASSERT_TRUE(job.GetAllMedias(list));
    EXPECT_TRUE(list.empty());
    // Deleting or replacing a medium that does not exist counts as success.
    EXPECT_TRUE(job.DeleteMedia(12345, true));
    EXPECT_TRUE(job.ReplaceMedia(12345, TMedia()));
}

TEST_F(ContentTest, EquipmentAndLookups) {
    TEquipmentInfo e;
    e.ReceiverName = u"R1";
    job.SetEquipmentInfo(e);
    // Filled beforehand, so that a field without a value is seen to be overwritten with an empty
    // text.
    std::u16string a = u"x", b = u"x", c = u"x", d = u"x", f = u"x";
    ASSERT_TRUE(job.GetEquipmentInfo(a, b, c, d, f));
    EXPECT_EQ(a, u"R1");
    EXPECT_EQ(b, u"");
    CDBPoint p;
    // The current position is no stored set to search in, so no set is returned.
    EXPECT_EQ(job.FindPoint(1, OT_CURPOS, p), nullptr);
    // One epoch is put in first to show that the refused call leaves the vector as it was.
    std::vector<CDBPoint> epochs{CDBPoint()};
    EXPECT_FALSE(job.GetTrajectoryEpochs(0, epochs));
    EXPECT_EQ(epochs.size(), 1u);
    EXPECT_FALSE(job.LoadSurveyTrajectoriesFromDataBase(epochs));
}

// A layer list is built from a bit mask, and while it is built the sets receive their stored
// styles. The two list functions use different numberings.
TEST_F(ContentTest, LayerListsTakeTheirStoredStyles) {
    // Without row 2 the control points have no stored style to take, which leaves the style set by
    // hand below in place.
    ASSERT_TRUE(job.DeleteRepresentation(2));
    TMapLayerSettings own;
    own.sign = std::u16string(u"Q");
    job.GetControlPoints().SetLayerSettings(own);
    std::vector<IMapLayer*> layers;
    job.GetMapLayers(layers, 3 | 512);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], &job.GetSurveyPoints());
    TMapLayerSettings s;
    layers[1]->GetLayerSettings(s);
    EXPECT_EQ(s.sign.Get(), u"Q");  // no stored style: the set keeps its own
    // The layer number is filled in even when the style is the set's own.
    EXPECT_EQ(s.layer.Get(), 2);
    layers[2]->GetLayerSettings(s);
    EXPECT_EQ(s.layer.Get(), 512);
    // These bits belong to the extended mask. The layers report 65536 and 131072, four times 16384
    // and 32768, so mask and layer number must not be exchanged here. The vector is refilled, not
    // added to.
    job.GetMapLayersEx(layers, 32 | 16384 | 32768);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], &job.GetCurPosBaseDataSet());
    layers[1]->GetLayerSettings(s);
    EXPECT_EQ(s.layer.Get(), 65536);
    layers[2]->GetLayerSettings(s);
    EXPECT_EQ(s.layer.Get(), 131072);
    EXPECT_EQ(&job.GetSurveyPoints(), &job.GetSurveyPoints());
    // Polylines and the combined set of polylines and polygons are separate objects, compared as
    // plain addresses.
    EXPECT_NE(static_cast<void*>(&job.GetPolylines()), static_cast<void*>(&job.GetPolylinesPolygons()));
}
