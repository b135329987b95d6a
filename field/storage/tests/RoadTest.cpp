// Road records with their curve geometry, and whole roads stored across the
// road tables.
#include "TestSupport.h"

#include <cmath>

using namespace storagetest;

// Kind 1 is the chord definition and kind 2 the arc definition, and GetRadius answers in metres.
// For 1 degree by chord, 50 / sin(0.5°) is 5729.65 ft, or 1746.40 m; by arc, 5729.578 ft gives
// 1746.38 m.
TEST(RoadGeometry, RadiusFromDegreeOfCurve) {
    // Degree of curve with the 100 ft chord and arc definitions in US survey
    // feet: R = 50 / sin(D/2), R = 5729.578 / D (values of the road format).
    struct Case {
        int kind;
        double degree;
        double radius;
    };
    const Case cases[] = {{1, 1.0, 1746.4010}, {2, 1.0, 1746.3789}, {1, 10.0, 174.8597}, {2, 10.0, 174.6379}};
    for (const Case& c : cases) {
        TRoadHAlignArc arc;
        arc.radius.kind = c.kind;
        arc.radius.Set(c.degree);
        EXPECT_NEAR(arc.radius.GetRadius(), c.radius, 5e-5) << c.kind << " " << c.degree;
    }
    TRoadHAlignArc arc;
    arc.radius.kind = 1;
    // A chord degree of 90 is already refused, while 89.9 is still accepted.
    arc.radius.Set(90.0);
    EXPECT_FALSE(arc.radius.IsValid());
    arc.radius.Set(89.9);
    EXPECT_TRUE(arc.radius.IsValid());
}

TEST(RoadGeometry, ArcsAndSpirals) {
    TRoadHAlignArc arc;
    arc.radius.Set(100.0);
    arc.arcLength.kind = AL_DELTA;
    arc.arcLength.Set(359.9);
    arc.azimuth = 10.0;
    EXPECT_TRUE(arc.IsGeometryValid());
    // 10 + 359.9 = 369.9, which is brought back to 9.9.
    EXPECT_NEAR(arc.GetEndAzimuth(), 9.9, 1e-9);  // wraps through 360
    // A full circle is refused as a delta. So is the chord of 200 below, which equals the diameter
    // for a radius of 100.
    arc.arcLength.Set(360.0);
    EXPECT_FALSE(arc.IsGeometryValid());
    arc.arcLength.kind = AL_CHORD;
    arc.arcLength.Set(200.0);
    EXPECT_FALSE(arc.IsGeometryValid());
    arc.arcLength.kind = AL_LENGTH;
    arc.arcLength.Set(50.0);
    arc.turn = 1;
    // With turn set to 1 the angle is subtracted. 50 / 100 rad is about 28.65°, so 10 - 28.65
    // falls below zero and 360 is added, giving about 341.35.
    EXPECT_NEAR(arc.GetEndAzimuth(), 360.0 + 10.0 - 50.0 / 100.0 * 180.0 / M_PI, 1e-9);
    // A radius of zero makes the arc behave as a straight: the length stays 50 and the azimuth
    // doesn't change, with no division by zero.
    arc.radius.Set(0.0);
    EXPECT_EQ(arc.GetLength(), 50.0);
    EXPECT_NEAR(arc.GetEndAzimuth(), 10.0, 1e-12);

    // len(R, θ) of r = bθ: R = 100 m gives 100.0051 m at 1° and 194.4848 m at π.
    EXPECT_NEAR(TRoadHAlignSpiral::SpiralLength(100.0, M_PI / 180.0), 100.0051, 5e-5);
    EXPECT_NEAR(TRoadHAlignSpiral::SpiralLength(100.0, M_PI), 194.4848, 5e-5);
    struct Case {
        double length;
        double angle;
    };
    // Lengths close to an end of the range give exactly that end: 100.03 is 0.025 above the length
    // at 1° and 194.45 is 0.035 below the one at π. 94.0 and 194.6 can't be reached with this
    // radius, so the angle is 0, which also marks the geometry as invalid.
    const Case cases[] = {{100.03, M_PI / 180.0}, {194.45, M_PI}, {94.0, 0.0}, {194.6, 0.0}};
    for (const Case& c : cases) {
        TRoadHAlignSpiral s;
        s.radius.Set(100.0);
        s.spiralLength.Set(c.length);
        EXPECT_EQ(s.GetEndAngle(), c.angle) << c.length;
        EXPECT_EQ(s.IsGeometryValid(), c.angle != 0.0);
    }
    TRoadHAlignSpiral s;
    s.radius.Set(100.0);
    s.spiralLength.Set(150.0);
    const double theta = s.GetEndAngle();
    // The angle is found only to within 0.05 m of spiral length, so a tighter tolerance would not
    // hold.
    EXPECT_NEAR(TRoadHAlignSpiral::SpiralLength(100.0, theta), 150.0, 0.05);
    EXPECT_NEAR(s.GetAzimuthAt(0.0), 0.0, 1e-12);
    // Copied after s has worked out its end angle. The copy starts at 0 again, so fields changed
    // on it can't be combined with an angle computed for the original.
    TRoadHAlignSpiral leaving = s;
    leaving.direction = 1;
    EXPECT_EQ(leaving.endAngle, 0.0);  // a copy computes its own
    // Entering and leaving spirals of one geometry turn by the same angle.
    const double turnIn = s.GetEndAzimuth() - s.azimuth;
    const double turnOut = leaving.GetEndAzimuth() - leaving.azimuth;
    // Either difference may have wrapped through 360, so both are brought into one positive turn
    // before they are compared.
    EXPECT_NEAR(std::fmod(turnIn + 720.0, 360.0), std::fmod(turnOut + 720.0, 360.0), 1e-9);
}

TEST(RoadRecords, DeepCopyAndClear) {
    TRoadHAlign chain;
    chain.items.push_back(std::make_unique<TRoadHAlignSpiral>());
    chain.items.push_back(std::make_unique<TRoadHAlignArc>());
    auto header = std::make_unique<TRoadHAlignLine>();
    // Gives the third item a type that is no horizontal element. The copy goes by the type field
    // and not by the C++ class, so it drops this item.
    header->type = OT_ROADVALIGN;
    chain.items.push_back(std::move(header));
    TRoadHAlign copy;
    copy = chain;
    ASSERT_EQ(copy.items.size(), 2u);  // the element of no road type is skipped
    // The copy owns its elements; sharing them would be wrong for items held by unique_ptr.
    EXPECT_NE(copy.items[0].get(), chain.items[0].get());
    EXPECT_EQ(copy.items[1]->type, OT_ROADHALIGNARC);
    TRoadXSectionTemplate tpl;
    EXPECT_EQ(tpl.GetLength(), 0.0);
    TRoadHAlignLine line;
    line.id = 1;
    line.type = OT_ROADHALIGNARC;
    // A record is valid only if its type fits its class: a line marked as an arc is refused
    // although it has an id.
    EXPECT_FALSE(line.IsValid());
}

namespace {

// Builds an unsaved road with id 0 and parts in every road table. The tests below rely on its
// numbers: three horizontal elements of different kinds, one grade, one cross section and one
// template with two segments. Change the counts there if parts are added here.
TRoad MakeRoad() {
    TRoad road;
    road.name = u"Main street";
    road.startPoint.name = u"Start";
    road.startPoint.coordinate = {5000.0, 3000.0, 120.0, {u"CSP_X", u""}, 0};
    auto spiral = std::make_unique<TRoadHAlignSpiral>();
    spiral->radius.Set(300.0);
    spiral->spiralLength.Set(60.0);
    auto arc = std::make_unique<TRoadHAlignArc>();
    arc->radius.Set(300.0);
    arc->arcLength.Set(80.0);
    auto line = std::make_unique<TRoadHAlignLine>();
    line->length = 120.0;
    line->azimuth = 45.0;
    road.hAlign.items.push_back(std::move(spiral));
    road.hAlign.items.push_back(std::move(arc));
    road.hAlign.items.push_back(std::move(line));
    auto grade = std::make_unique<TRoadVAlignGrade>();
    // Has more decimals than are stored, so it reads back as 2.346.
    grade->grade = 2.34567;
    grade->length = 100.0;
    road.vAlign.items.push_back(std::move(grade));
    auto xs = std::make_unique<TRoadXSection>();
    xs->length = 25.0;
    road.xSections.items.push_back(std::move(xs));
    auto tpl = std::make_unique<TRoadXSectionTemplate>();
    tpl->name = u"T1";
    for (double w : {3.5, 1.5}) {
        auto seg = std::make_unique<TRoadXSectionTemplateSegment>();
        seg->horizontal = w;
        seg->vertical = -0.02;
        tpl->segments.items.push_back(std::move(seg));
    }
    road.xSectionTemplates.items.push_back(std::move(tpl));
    return road;
}

}  // namespace

TEST_F(JobTest, RoadStoredTwiceKeepsOneSetOfParts) {
    ASSERT_TRUE(job.New(JobPath("roads")));
    TRoad road = MakeRoad();
    ASSERT_TRUE(job.GetRoadsEx().SetRoad(road, nullptr, CheckNone));
    ASSERT_GT(road.id, 0);

    TRoad back;
    ASSERT_TRUE(job.GetRoadsEx().GetRoad(road.id, back));
    ASSERT_EQ(back.hAlign.items.size(), 3u);
    // The three kinds lie in three tables, so the order of the chain survives only through
    // ordernum, which must read back as 0, 1, 2.
    const EObjectType order[] = {OT_ROADHALIGNSPIRAL, OT_ROADHALIGNARC, OT_ROADHALIGNLINE};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.hAlign.items[i]->type, order[i]);
        EXPECT_EQ(dynamic_cast<TRoadAlignCommon&>(*back.hAlign.items[i]).ordernum, i);
    }
    EXPECT_EQ(back.startPoint.name, u"Start");
    EXPECT_EQ(back.startPoint.coordinate.n, 5000.0);
    EXPECT_EQ(dynamic_cast<TRoadVAlignGrade&>(*back.vAlign.items[0]).grade, 2.346);
    ASSERT_EQ(back.xSectionTemplates.items.size(), 1u);
    auto& tpl = dynamic_cast<TRoadXSectionTemplate&>(*back.xSectionTemplates.items[0]);
    EXPECT_EQ(tpl.segments.items.size(), 2u);
    // The template's length is the sum of its segments' widths, 3.5 + 1.5.
    EXPECT_EQ(tpl.GetLength(), 5.0);

    // Storing what was read back replaces every part row.
    ASSERT_TRUE(job.GetRoadsEx().SetRoad(back, nullptr, CheckNone));
    ASSERT_TRUE(job.GetRoadsEx().SetRoad(back, nullptr, CheckNone));
    // The job is closed before its file is queried from outside, and opened again for the
    // deletion.
    job.Close();
    const auto file = dir / "roads.quillojob";
    const std::string counts =
        "SELECT (SELECT count(*) FROM tab_RoadsEx), (SELECT count(*) FROM tab_RoadStartPointsEx), "
        "(SELECT count(*) FROM tab_RoadHAlignLinesEx) + (SELECT count(*) FROM tab_RoadHAlignArcsEx) + "
        "(SELECT count(*) FROM tab_RoadHAlignSpiralsEx), (SELECT count(*) FROM tab_RoadVAlignGradesEx), "
        "(SELECT count(*) FROM tab_RoadXSections), (SELECT count(*) FROM tab_RoadXSectionTemplates), "
        "(SELECT count(*) FROM tab_RoadXSectionSegments);\n";
    // One road, one start point, three horizontal elements summed over their tables, one grade,
    // one section, one template and two segments. Rows left over from an earlier store would raise
    // these figures.
    EXPECT_EQ(Sqlite3(file, counts), "1|1|3|1|1|1|2\n");
    // Both segments must refer to the template row that exists now, not to the id of one that was
    // replaced.
    EXPECT_EQ(Sqlite3(file,
                      "SELECT count(*) FROM tab_RoadXSectionSegments WHERE xsectiontemplateid = (SELECT id "
                      "FROM tab_RoadXSectionTemplates);\n"),
              "2\n");

    ASSERT_TRUE(job.Open(U16(file.string())));
    TRoad del;
    // Only the id is set, so DeleteRoad has to find the parts in the tables and not in the record
    // it is given.
    del.id = road.id;
    ASSERT_TRUE(job.GetRoadsEx().DeleteRoad(del));
    job.Close();
    EXPECT_EQ(Sqlite3(file, counts), "0|0|0|0|0|0|0\n");
}

TEST_F(JobTest, RoadWithABadElementIsNotStoredAtAll) {
    ASSERT_TRUE(job.New(JobPath("roads")));
    TRoad road = MakeRoad();
    // A vertical element in the horizontal chain cannot be stored there.
    road.hAlign.items.push_back(std::make_unique<TRoadVAlignGrade>());
    EXPECT_FALSE(job.GetRoadsEx().SetRoad(road, nullptr, CheckNone));
    EXPECT_EQ(road.id, 0);
    EXPECT_EQ(job.GetRoadsEx().GetPointCount(), 0);
    EXPECT_EQ(job.GetRoadHAlignSpiralsEx().GetPointCount(), 0);
    EXPECT_EQ(job.GetRoadStartPointsEx().GetPointCount(), 0);
    TRoad none;
    EXPECT_FALSE(job.GetRoadsEx().GetRoad(0, none));
}
