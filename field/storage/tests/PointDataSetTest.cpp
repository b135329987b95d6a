// Point insertion with its name checks, finds, cursors, deletion cascades,
// complex objects and the position layers.
#include "TestSupport.h"
#include "Sql.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace storagetest;

namespace {

// Each test gets its own new job named points, since SetUp runs before every test body. If New
// fails, the fatal assertion in SetUp keeps the body from running against a job that isn't open.
class PointsTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ASSERT_TRUE(job.New(JobPath("points")));
    }
    // Stores one control point and returns the record as the job left it, so tests can use the id
    // it was given. CheckNone lets duplicate names through. EXPECT is used because the fatal
    // ASSERT macros need a function that returns void.
    CDBPoint Add(const std::u16string& name, double n = 0, double e = 0, double h = 0) {
        CDBPoint p;
        p.name = name;
        p.coord = {n, e, h, {u"CSP_X", u"VS"}, 0};
        EXPECT_TRUE(job.AddControlPoint(p, nullptr, CheckNone));
        return p;
    }
};

// Stands in for the user: Show gives the same scripted answer on every call and records the text
// and style, so a test can check both how often it was asked and with what words.
class ScriptedMsgBox : public IMsgBox {
public:
    explicit ScriptedMsgBox(int a) : answer(a) {}
    int Show(intptr_t, const std::u16string& text, const std::u16string&, unsigned style, int) override {
        texts.push_back(text);
        styles.push_back(style);
        return answer;
    }
    int answer;
    std::vector<std::u16string> texts;
    std::vector<unsigned> styles;
};

}  // namespace

// Covers what an insertion does when its name is already taken, for each check mode and each
// scripted answer. storedName is the name left in the caller's record, and count is the number of
// points afterwards.
TEST_F(PointsTest, NameChecksOfInsertion) {
    Add(u"P1", 1);
    Add(u"P1_2", 2);
    struct Case {
        EAddPointCheckPointExistance check;
        int answer;
        bool result;
        const char16_t* storedName;
        int count;
    };
    // The rows share one job and must stay in this order, because each count builds on the rows
    // before it. P1 and P1_2 exist at first, so the first rename yields P1_3 and the next one
    // P1_4. Answer 7 renames, 6 rewrites without changing the count, and 2 refuses the insertion.
    // CheckNone adds a second P1, which makes five.
    const Case cases[] = {
        {CheckSkip, 0, false, u"P1", 2}, {CheckRename, 0, true, u"P1_3", 3}, {CheckAsk, 7, true, u"P1_4", 4},
        {CheckAsk, 2, false, u"P1", 4},  {CheckAsk, 6, true, u"P1", 4},      {CheckRewrite, 0, true, u"P1", 4},
        {CheckNone, 0, true, u"P1", 5},
    };
    for (const Case& c : cases) {
        // Labels a failure with both mode and answer; the answers are single digits, so the last
        // digit is the answer.
        SCOPED_TRACE(int(c.check) * 10 + c.answer);
        CDBPoint p;
        p.name = u"P1";
        p.coord.n = 42;
        ScriptedMsgBox msg(c.answer);
        EXPECT_EQ(job.GetControlPoints().AddNewPoint(p, &msg, c.check), c.result);
        EXPECT_EQ(p.name, c.storedName);
        EXPECT_EQ(job.GetControlPoints().GetPointCount(), c.count);
        if (c.check == CheckAsk) {
            // Fatal, because the next lines index the first recorded text and style. It also
            // proves that the question is put just once.
            ASSERT_EQ(msg.texts.size(), 1u);
            EXPECT_EQ(msg.texts[0],
                      u"Point with name 'P1' already exists!\r\nPress \"Yes\" to rewrite it or \"No\" "
                      u"to rename");
            EXPECT_EQ(msg.styles[0], 35u);
        }
    }
    CDBPoint rewritten;
    // Two points are named P1 by now, the rewritten one and the duplicate from CheckNone. Both
    // carry 42, so the check holds whichever of them is found; a first P1 that was never rewritten
    // would still have 1.
    ASSERT_TRUE(job.GetControlPoints().FindPoint(u"P1", rewritten));
    EXPECT_EQ(rewritten.coord.n, 42);
}

// Renaming tries suffixes up to _999. Q and Q_2 to Q_999 make 1 + 998 = 999 points, so no free
// name is left and the insertion must fail without adding a row. The null message box shows that
// CheckRename asks nobody.
TEST_F(PointsTest, RenameGivesUpWhenEveryNameIsTaken) {
    Add(u"Q");
    for (int n = 2; n <= 999; ++n) Add(u"Q_" + U16(std::to_string(n)));
    CDBPoint p;
    p.name = u"Q";
    EXPECT_FALSE(job.GetControlPoints().AddNewPoint(p, nullptr, CheckRename));
    EXPECT_EQ(job.GetControlPoints().GetPointCount(), 999);
}

TEST_F(PointsTest, FindsCursorAndExtents) {
    CPointDataSet& set = job.GetControlPoints();
    double a = 0, b = 0, c = 0, d = 0;
    // An empty set has no extents and reports that by returning false.
    EXPECT_FALSE(set.GetMapExtents(a, b, c, d));
    Add(u"A", 10.0, 20.0, 10.0);
    Add(u"B", -5.0, 25.0, 10.0000001);
    ASSERT_TRUE(set.GetMapExtents(a, b, c, d));
    // The order is lowest n, lowest e, highest n, highest e. The corners mix both points: -5 and
    // 25 come from B, 20 and 10 from A.
    EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({-5.0, 20.0, 10.0, 25.0}));

    CDBPoint p;
    CS::TCoordinate q{10.0, 20.0, 10.0000001, {u"CSP_X", u"VS"}, 0};
    ASSERT_TRUE(set.FindPoint(q, p));  // the asked height is compared with six decimals
    EXPECT_EQ(p.name, u"A");
    EXPECT_TRUE(set.IsPointLikeExist(u"B"));
    // A lone percent sign would match every name if it reached an SQL LIKE as a pattern. With A
    // and B stored, false shows that it is taken literally.
    EXPECT_FALSE(set.IsPointLikeExist(u"%"));

    std::vector<std::u16string> names;
    // ToFirstPoint must rewind a cursor that has already run to its end. Names pile up over both
    // passes, so the expected list holds A and B twice.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(set.ToFirstPoint());
        while (set.ToNextPoint(p)) names.push_back(p.name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B", u"A", u"B"}));
    // The ToNextPoint call that found no further row reset p to its defaults, so B's values don't
    // linger in the record after the loop.
    EXPECT_EQ(p.id, 0);
    EXPECT_EQ(p.ordernumber, -1);
    EXPECT_EQ(p.antenna.model, u"UNKNOWN");
}

// With the job closed, its sets still exist but refuse finds, cursors and insertions. The count is
// -1 rather than 0, which tells "no job" apart from "no points". The reference question is
// answered with true, so a caller that spares referenced points would spare this one.
TEST_F(PointsTest, DetachedSetsAnswerNothing) {
    job.Close();
    CPointDataSet& set = job.GetSurveyPoints();
    CDBPoint p;
    EXPECT_FALSE(set.ToFirstPoint());
    EXPECT_EQ(set.GetPointCount(), -1);
    EXPECT_FALSE(set.FindPoint(1, p));
    EXPECT_FALSE(job.AddSurveyPoint(p, nullptr, CheckNone));
    EXPECT_TRUE(job.IsPointRefToComplexObject(p));
}

// Follows a survey point through its dependent records. The order of insertion matters: the info's
// id goes into the point, and the point's id goes into the stakeout record, so each must be stored
// before the next refers to it.
TEST_F(PointsTest, SurveyPointsWithInfoAndDeletionCascade) {
    TSurveyInfo info;
    info.SolutionType = 4;
    info.antenna.model = u"ANT";
    ASSERT_TRUE(job.AddSurveyInfo(info));
    CDBPoint p;
    p.name = u"S1";
    p.surveyinfo = info.id;
    p.coord = {47.5, 19.1, 120.0, {CS::kWGS84, u""}, 0};
    ASSERT_TRUE(job.AddSurveyPoint(p, nullptr, CheckNone));
    TStakeoutInfo so;
    so.surveypointid = p.id;
    ASSERT_TRUE(job.AddStakeoutInfo(so));

    CDBPoint joined;
    // The joined set fills the point from two records: antenna model and subtype come from the
    // survey info (SolutionType 4 becomes subtype 4), while the coordinate is the point's own.
    ASSERT_TRUE(job.GetSurveyPointsWithSurveyInfo().FindPoint(p.id, joined));
    EXPECT_EQ(joined.antenna.model, u"ANT");
    EXPECT_EQ(joined.subtype, 4);
    EXPECT_EQ(joined.coord.n, 47.5);

    // The joined set finds by name and by coordinate too, so its name
    // checks rewrite instead of duplicating.
    ASSERT_TRUE(job.GetSurveyPointsWithSurveyInfo().FindPoint(u"S1", joined));
    ASSERT_TRUE(job.GetSurveyPointsWithSurveyInfo().FindPoint(p.coord, joined));
    CDBPoint again = p;
    ASSERT_TRUE(job.GetSurveyPointsWithSurveyInfo().AddNewPoint(again, nullptr, CheckRewrite));
    // Counted through the plain survey set, to show that the rewrite made through the joined set
    // reached the same stored point and added no second one.
    EXPECT_EQ(job.GetSurveyPoints().GetPointCount(), 1);

    // Deleting the point must also take its survey info and its stakeout record with it; otherwise
    // they would remain with no point to belong to.
    ASSERT_TRUE(job.DeletePoint(p.id, OT_SURVEY));
    TSurveyInfo gone;
    EXPECT_FALSE(job.GetSurveyInfo(info.id, gone));
    TStakeoutInfo sgone;
    EXPECT_FALSE(job.GetStakeoutInfoBySurveyId(p.id, sgone));
    TMapLayerSettings predefined;
    EXPECT_TRUE(job.GetRepresentation(1, predefined));  // shared styles stay
}

TEST_F(PointsTest, ComplexObjectsAndTheirParts) {
    CDBPoint a = Add(u"A", 1), b = Add(u"B", 2), c = Add(u"C", 3);
    CDBPoint line;
    line.name = u"L1";
    line.objecttype = OT_POLYLINE;
    ASSERT_TRUE(job.AddComplexObject(line, nullptr, CheckNone));
    CDBPoint other;
    other.name = u"L2";
    other.objecttype = OT_POLYGON;
    ASSERT_TRUE(job.AddComplexObject(other, nullptr, CheckNone));

    CComplexObject obj;
    ASSERT_TRUE(job.GetAllComplexObjects().GetComplexObject(line.id, obj));
    // The parts are added as C, A, B, but the third argument gives each its place, so the walk
    // below returns A, B, C. Reading in insertion order would fail here.
    ASSERT_TRUE(obj.AddNewPoint(c.id, OT_CONTROL, 2));
    ASSERT_TRUE(obj.AddNewPoint(a.id, OT_CONTROL, 0));
    ASSERT_TRUE(obj.AddNewPoint(b.id, OT_CONTROL, 1));
    CComplexObject obj2;
    ASSERT_TRUE(job.GetPolygons().GetComplexObject(other.id, obj2));
    // B becomes a vertex of both objects, which the reference texts, the counts and the deletion
    // below depend on.
    ASSERT_TRUE(obj2.AddNewPoint(b.id, OT_CONTROL, 0));

    std::vector<std::u16string> names;
    ASSERT_TRUE(obj.ToFirstPoint());
    for (CDBPoint p; obj.ToNextRealPoint(p);) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B", u"C"}));
    CDBPoint last;
    ASSERT_TRUE(obj.GetLastPoint(last));
    EXPECT_EQ(last.id, c.id);
    // Each entry is an object's name with the place of B in it: second in L1, hence 1, and first
    // in L2, hence 0.
    EXPECT_EQ(job.GetComplexObjectsForPoint(b, true), u"L1(1),L2(0)");
    EXPECT_EQ(job.GetCountOfComplexObjectsForPoint(b), 2);
    EXPECT_EQ(job.GetPolylinesPolygons().GetPointCount(), 2);
    EXPECT_EQ(job.GetPolylines().GetPointCount(), 1);
    EXPECT_EQ(job.GetPolylines().GetDataSetName(), u"Polylines");
    EXPECT_EQ(job.GetPolylinesPolygons().GetDataSetName(), u"Polylines/Polygons");
    CComplexObject none;
    EXPECT_FALSE(job.GetAllComplexObjects().GetComplexObject(0, none));

    // The shared vertex B stays; A and C go with the object's parts.
    ASSERT_TRUE(obj.DeleteAllPointsItself());
    EXPECT_EQ(job.GetControlPoints().GetPointCount(), 1);
    EXPECT_EQ(obj.GetPointCount(), 0);
    EXPECT_EQ(obj2.GetPointCount(), 1);
    // Deleting all polylines leaves the polygon with its part.
    ASSERT_TRUE(job.GetPolylines().DeleteAllPoints());
    EXPECT_EQ(job.GetAllComplexObjects().GetPointCount(), 1);
    EXPECT_EQ(obj2.GetPointCount(), 1);
}

// These layers need no job, so the test uses no fixture. The current position is a single point
// that GetFirstPoint makes available again; once it has been delivered, GetNextPoint returns false
// until the next rewind.
TEST(PositionLayers, CurrentPositionAndTrail) {
    CCurPosDataSet cur;
    TMapPointInfo info;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(cur.GetFirstPoint());
        ASSERT_TRUE(cur.GetNextPoint(info));
        EXPECT_EQ(info.name, u"Current position");
        // A drawing that stops after the point still gets it next time.
    }
    EXPECT_FALSE(cur.GetNextPoint(info));
    cur.SetVisible(0);
    // Hiding has no effect on this layer: it stays visible after SetVisible(0).
    EXPECT_TRUE(cur.IsLayerVisible());

    CCurPosPathDataSet trail;
    // The trail keeps the latest 30 positions. The 31st pushes out the oldest, i = 0, so the walk
    // starts at n = 1.
    for (int i = 0; i < 31; ++i) trail.SetCoords(i, 0, 0);
    EXPECT_EQ(trail.GetPointCount(), 30);
    // The trail can't be read before GetFirstPoint has started a walk.
    EXPECT_FALSE(trail.GetNextPoint(info));
    ASSERT_TRUE(trail.GetFirstPoint());
    ASSERT_TRUE(trail.GetNextPoint(info));
    EXPECT_EQ(info.coord.n, 1.0);
    trail.SetCoords(99, 0, 0);
    // A new position ends the walk in progress even though points were left to read; the reader
    // has to start again with GetFirstPoint.
    EXPECT_FALSE(trail.GetNextPoint(info));
}

TEST_F(PointsTest, RoverPointsFollowTheirBase) {
    CDBPoint p;
    p.name = u"R";
    p.parentid = 3;
    p.coord = {47.0, 19.0, 100.0, {u"CSP_X", u"VS"}, 0};
    ASSERT_TRUE(job.AddSurveyPoint(p, nullptr, CheckNone));
    // Copied after p was stored, so it starts with p's id. The insertion gives it one of its own,
    // as the last find shows by returning 47.0 and not the shifted 46.5.
    CDBPoint other = p;
    other.name = u"Other";
    other.parentid = 4;
    ASSERT_TRUE(job.AddSurveyPoint(other, nullptr, CheckNone));
    // Only points whose parentid is 3 are shifted, here by -0.5, 0 and 1.25: 47.0 becomes 46.5 and
    // 100.0 becomes 101.25. The shifted point is also relabelled from CSP_X to the WGS 84 system.
    ASSERT_TRUE(job.GetSurveyPoints().ModifyRoverPoints(3, -0.5, 0.0, 1.25));
    CDBPoint back;
    ASSERT_TRUE(job.GetSurveyPoints().FindPoint(p.id, back));
    EXPECT_DOUBLE_EQ(back.coord.n, 46.5);
    EXPECT_DOUBLE_EQ(back.coord.h, 101.25);
    EXPECT_EQ(back.coord.ids.cs.Text(), u"CSG_WGS_84$");
    ASSERT_TRUE(job.GetSurveyPoints().FindPoint(other.id, back));
    EXPECT_DOUBLE_EQ(back.coord.n, 47.0);
}

// Close reports false because a statement is still open, yet the job counts as closed and the call
// returns within a second instead of waiting for the cursor. The steady clock keeps changes of
// system time out of the measurement.
TEST_F(PointsTest, ClosingWithACursorLeftOpenDoesNotWait) {
    CDBPoint a = Add(u"A", 1);
    CDBPoint line;
    line.name = u"L";
    line.objecttype = OT_POLYLINE;
    ASSERT_TRUE(job.AddComplexObject(line, nullptr, CheckNone));
    CComplexObject obj;
    ASSERT_TRUE(job.GetAllComplexObjects().GetComplexObject(line.id, obj));
    ASSERT_TRUE(obj.AddNewPoint(a.id, OT_CONTROL, 0));
    ASSERT_TRUE(obj.ToFirstPoint());  // the caller's cursor stays open
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(job.Close());
    EXPECT_FALSE(job.IsOpen());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    obj.ResetTransaction();  // its last statement releases the connection
}

TEST_F(PointsTest, AnInsertThatInsertsNothingFails) {
    Add(u"A");
    // The connection's last row id is A's; a statement that adds no row must
    // not report it as its own.
    SqlCommand none{"INSERT INTO tab_ControlPoints (name) SELECT 'x' WHERE 0;", {}};
    EXPECT_EQ(storage::ExecInsert(job.Connection(), none), 0);
    // Reading a code stores nothing, not even a style for it.
    const int before = job.GetControlPoints().GetPointCount();
    TCode code;
    ASSERT_TRUE(job.GetCode(u"NOSUCH", code));
    TMapLayerSettings style;
    ASSERT_TRUE(job.GetRepresentationForCode(u"NOSUCH", style));
    // An unknown code still yields a usable default style. The table must hold twelve rows
    // afterwards; a style saved during the lookup would make thirteen.
    EXPECT_EQ(style.titletype.Get(), 3);
    EXPECT_EQ(style.layer.Get(), 0);
    EXPECT_EQ(job.GetControlPoints().GetPointCount(), before);
    storage::Stmt count(job.Connection(), "SELECT count(*) FROM tab_Representations");
    ASSERT_TRUE(count.Row());
    EXPECT_EQ(storage::ColInt(count.Get(), 0), 12);
}

// Stored numbers keep the precision the file format writes: the value must be
// exactly what printing it with that many places and reading it back gives
// (the C library's printf and strtod are the reference), also next to a half.
TEST(StoredPrecision, RoundsAsPrintingAndReadingBack) {
    auto reference = [](double v, int decimals) {
        // Large enough for any finite double at the places used here: up to 309 digits before the
        // point, 22 after it, a sign, the point and the terminator.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        return std::strtod(buf, nullptr);
    };
    // 2.675 and 1.005 have no exact binary form and lie just below the half, so they go down.
    // 0.125, 0.375, 2.5 and 3.5 are exact halves, which go to the even digit in the usual rounding
    // mode: 0.12, 0.38, 2 and 4.
    const struct {
        double v;
        int decimals;
    } cases[] = {{2.675, 2},
                 {1.005, 2},
                 {0.0005, 3},
                 {-0.0005, 3},
                 {0.125, 2},
                 {-0.125, 2},
                 {0.375, 2},
                 {2.5, 0},
                 {3.5, 0},
                 {-2.5, 0},
                 {-0.0004, 3},
                 {0.0, 6},
                 {-0.0, 6},
                 {47.1234567895, 10},
                 {19.00000000005, 10},
                 {120.0000005, 6},
                 {1234567.1234565, 6},
                 {6378137.00000049, 6},
                 {1e-300, 10},
                 {4.5e15, 2},
                 {-123456789.123456789, 10},
                 {0.1 + 0.2, 1},
                 {1e22, 0},
                 {123.456, 22}};
    for (const auto& c : cases) {
        const double want = reference(c.v, c.decimals);
        const double got = RoundDecimals(c.v, c.decimals);
        // Compares the bytes, because == treats 0.0 and -0.0 as equal. -0.0004 at three places
        // prints as -0.000 and reads back as negative zero, so the sign must survive.
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << c.v << " to " << c.decimals << ": " << got << " vs " << want;
    }
    // a sweep across halves at the places the point tables keep
    for (int decimals : {6, 10})
        for (int i = 0; i < 200000; ++i) {
            // Runs from 47.0 to about 47.2. The last term moves in halves of the tenth decimal,
            // and the factor drifts by 1e-13 per step, so the values fall at changing distances
            // from a tie at ten places.
            const double v = 47.0 + i * 1.0000001e-6 + (i % 7) * 5e-11;
            const double want = reference(v, decimals);
            const double got = RoundDecimals(v, decimals);
            // Fatal, so that a wrong rounding stops at the first value instead of printing up to
            // 400000 failures.
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << v << " to " << decimals;
        }
}
