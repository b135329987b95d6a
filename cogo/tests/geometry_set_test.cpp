// Owning sets: distances, bounding rectangles, projections, moves and sorts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "C2DBaseSet.h"
#include "C2DCircle.h"
#include "C2DRect.h"
#include "GeometryFixtures.h"

namespace {

using std::numbers::pi;

// The set's distance is the smallest signed distance among its members. At (3, 1) the square gives
// 1 and the circle about 137.6, so the result is 1. An empty set answers 0, which a caller cannot
// tell from a member that is touched.
TEST(GeometrySet, DistanceTakesSignedMembersAsTheyAre) {
    C2DBaseSet set;
    set.Add(new C2DCircle(C2DPoint(100, 100), 1));
    // release() hands the polygon to the set, which deletes its members. A unique_ptr that kept it
    // would free it a second time.
    set.Add(MakePolygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}).release());
    // Inside the square its negative distance wins over the far circle's.
    EXPECT_DOUBLE_EQ(set.Distance(C2DPoint(1, 1)), -1);
    EXPECT_DOUBLE_EQ(set.Distance(C2DPoint(3, 1)), 1);
    EXPECT_EQ(C2DBaseSet().Distance(C2DPoint(1, 1)), 0);

    C2DPointSet points;
    points.AddCopy(C2DPoint(5, 0));
    points.AddCopy(C2DPoint(1, 1));
    EXPECT_EQ(points.Distance(C2DPoint(1, 1)), 0);  // a zero ends the search
}

TEST(GeometrySet, ProjectionAndBoundingRect) {
    C2DPointSet points;
    points.AddCopy(C2DPoint(1, 0));
    points.AddCopy(C2DPoint(3, 0));
    CProjectionRange range;
    // The start range is wider than the points on purpose: a union with it would stay at -100 to
    // 100 and hide a missing overwrite.
    range.Min = -100, range.Max = 100;
    points.ProjectOnVector(C2DVector(1, 0), range);  // set, not widened, by the first member
    EXPECT_EQ(range.Min, 1);
    EXPECT_EQ(range.Max, 3);

    // An empty set leaves the range as it was, so a caller has to initialise it.
    CProjectionRange untouched;
    untouched.Min = -5, untouched.Max = 7;
    C2DPointSet().ProjectOnVector(C2DVector(1, 0), untouched);
    EXPECT_EQ(untouched.Min, -5);
    EXPECT_EQ(untouched.Max, 7);

    // Unlike the projection, the rectangle of an empty set is overwritten. The four non-zero start
    // values make each written zero visible.
    C2DRect out(1, 2, 3, 4);
    C2DBaseSet().BoundingRect(out);
    EXPECT_EQ(out.Left(), 0);
    EXPECT_EQ(out.Top(), 0);
    EXPECT_EQ(out.Right(), 0);
    EXPECT_EQ(out.Bottom(), 0);

    // Y grows upwards, so Top is the larger value. The circle gives Left -1 and Top 1, the point
    // gives Right 5 and Bottom -3.
    C2DBaseSet mixed;
    mixed.Add(new C2DCircle(C2DPoint(0, 0), 1));
    mixed.Add(new C2DPoint(5, -3));
    mixed.BoundingRect(out);
    EXPECT_EQ(out.Left(), -1);
    EXPECT_EQ(out.Top(), 1);
    EXPECT_EQ(out.Right(), 5);
    EXPECT_EQ(out.Bottom(), -3);
}

TEST(GeometrySet, MoveAllFromKeepsOrderAndOwnership) {
    C2DPointSet source, target;
    // The raw pointers serve only to compare identity. The sets own the objects, so nothing here
    // may delete them, and a dangles after DeleteAt(1) below.
    C2DPoint* a = new C2DPoint(1, 0);
    C2DPoint* b = new C2DPoint(2, 0);
    C2DPoint* c = new C2DPoint(3, 0);
    C2DPoint* x = new C2DPoint(9, 9);
    source.Add(a);
    source.Add(b);
    source.Add(c);
    target.Add(x);
    target.MoveAllFrom(source);
    ASSERT_EQ(target.Count(), 4u);
    EXPECT_EQ(source.Count(), 0u);
    // The same objects, not copies, in the order X, A, B, C.
    EXPECT_EQ(target.GetAt(0), x);
    EXPECT_EQ(target.GetAt(1), a);
    EXPECT_EQ(target.GetAt(2), b);
    EXPECT_EQ(target.GetAt(3), c);

    // ExtractLast passes ownership back to the caller, hence the unique_ptr.
    std::unique_ptr<C2DBase> last(target.ExtractLast());
    EXPECT_EQ(last.get(), c);
    // Index 1 holds a. Deleting it closes the gap and leaves x, b, which the reversal turns into
    // b, x.
    target.DeleteAt(1);
    ASSERT_EQ(target.Count(), 2u);
    EXPECT_EQ(target.GetAt(1), b);
    target.ReverseOrder();
    EXPECT_EQ(target.GetAt(0), b);
    EXPECT_EQ(target.Last(), x);
}

// The point lying on the reference direction gets key 0 clockwise but 2π anticlockwise, so it
// comes first in one order and last in the other.
TEST(GeometrySet, AngleSortKeys) {
    // Expected orders: the clockwise keys 0, π/2, 3π/2 and the anticlockwise
    // keys π/2, 3π/2, 2π from direction (0, 1).
    const struct {
        bool clockwise;
        C2DPoint order[3];
    } cases[] = {
        {true, {{0, 1}, {1, 0}, {-1, 0}}},
        {false, {{-1, 0}, {1, 0}, {0, 1}}},
    };
    for (const auto& c : cases) {
        C2DPointSet points;
        // This insertion order matches neither expected order, so a sort that does nothing fails
        // both cases.
        points.AddCopy(C2DPoint(1, 0));
        points.AddCopy(C2DPoint(0, 1));
        points.AddCopy(C2DPoint(-1, 0));
        if (c.clockwise)
            points.SortByAngleClockwise(C2DPoint(0, 0), C2DVector(0, 1));
        else
            points.SortByAngleAnticlockwise(C2DPoint(0, 0), C2DVector(0, 1));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(points.GetPointAt(k)->x, c.order[k].x) << c.clockwise << k;
            EXPECT_EQ(points.GetPointAt(k)->y, c.order[k].y) << c.clockwise << k;
        }
    }
}

// NaN compares false with everything, so a plain less-than on distances is no valid ordering for a
// sort. The finite points must still come out ascending, with both NaN points behind them.
TEST(GeometrySet, SortByDistanceCopesWithNaN) {
    C2DPointSet points;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {5.0, nan, 1.0, 3.0, nan, 2.0, 4.0}) points.AddCopy(C2DPoint(x, 0));
    points.SortByDistanceFrom(C2DPoint(0, 0));
    ASSERT_EQ(points.Count(), 7u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(points.GetPointAt(k)->x, k + 1);
    EXPECT_TRUE(std::isnan(points.GetPointAt(5)->x));
    EXPECT_TRUE(std::isnan(points.GetPointAt(6)->x));
}

TEST(GeometrySet, IndexOutsideTheSet) {
    C2DPointSet points;
    points.AddCopy(C2DPoint(1, 1));
#ifdef NDEBUG
    // Release builds stay defined: null, and nothing deleted.
    EXPECT_EQ(points.GetAt(1), nullptr);
    points.DeleteAt(5);
    EXPECT_EQ(points.Count(), 1u);
    C2DPointSet empty;
    EXPECT_EQ(empty.ExtractLast(), nullptr);
#else
    // Each death statement runs in a child process, so points is unchanged for the next check. The
    // empty pattern accepts any message.
    EXPECT_DEATH(points.GetAt(1), "");
    EXPECT_DEATH(points.DeleteAt(5), "");
    EXPECT_DEATH(C2DPointSet().ExtractLast(), "");
#endif
}

}  // namespace
