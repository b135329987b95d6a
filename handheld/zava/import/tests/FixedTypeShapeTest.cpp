// The point shape whose object type stays 1 whatever is loaded into it.
#include "MapTestSupport.h"

#include "FixedTypeShape.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using q7kdatabase::FixedTypeShapeT;
using Point = FixedTypeShapeT<1>;

TEST(FixedTypeShape, TypeStaysOneThroughResetAndChanges) {
    Point p;
    EXPECT_EQ(static_cast<int>(p.GetObjectType()), 1);
    for (int type : {1, 15, 23, 40, -1}) {
        EXPECT_EQ(p.SetObjectType(static_cast<dbschema::EMapObjectType>(type)), 39) << type;
        EXPECT_EQ(static_cast<int>(p.GetObjectType()), 1);
    }
    p.SetName(u"P");
    p.Reset();
    EXPECT_EQ(static_cast<int>(p.GetObjectType()), 1);
    EXPECT_TRUE(p.GetNameString().empty());
    // Destroyed through the base's virtual destructor, also in vectors.
    std::vector<Point> points(3);
    std::unique_ptr<q7kdatabase::Shape> owned = std::make_unique<Point>();
    EXPECT_EQ(owned->SetObjectType(static_cast<dbschema::EMapObjectType>(23)), 39);
}

class FixedTypeShapeInMap : public mvtest::NewMap {};

TEST_F(FixedTypeShapeInMap, ReadingAnotherTypeKeepsThePointType) {
    q7kdatabase::Shape line(15);
    line.SetName(u"Kerb");
    line.SetLayer(layer[0]);
    ASSERT_EQ(map.AddShape(line, true), 0);
    Point p;
    ASSERT_EQ(map.GetShape(p, line.GetID(), true, false, false, false), 0);
    EXPECT_EQ(static_cast<int>(p.GetObjectType()), 1);
    EXPECT_EQ(p.GetNameString(), u"Kerb");
    EXPECT_EQ(p.GetID(), line.GetID());
}

}  // namespace
