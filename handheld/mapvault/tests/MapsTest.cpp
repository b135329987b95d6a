// The Maps and Symbols tables and the ORDER BY text of object lists.
#include "TestDatabase.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

namespace mvtest {
namespace {

class Maps : public CreatedDatabase {
protected:
    void SetUp() override {
        CreatedDatabase::SetUp();
        ASSERT_EQ(db.GenerateDefaultCoordSysList(), 0);
    }
    FullMapInfo Map(const char16_t* name, int type = 1) {
        FullMapInfo m;
        m.ID = Util::RandomUuid();
        m.Name = name;
        m.CTime = 60000.25;
        m.ATime = 60001.5;
        m.BriefName = u"brief";
        m.MapType = type;
        m.CoordSysID = Util::ConvertValueType(dbschema::UUID_CSG_WGS_84);
        m.Scale = 500;
        m.CentreR1 = 0.8;
        m.CentreR2 = 0.2;
        m.Background = u"bg.png";
        return m;
    }
};

TEST_F(Maps, RowsRoundTripAndNamesAreUnique) {
    FullMapInfo a = Map(u"Site A");
    ASSERT_EQ(db.AddMap(a), 0);
    FullMapInfo same = Map(u"Site A");
    EXPECT_EQ(db.AddMap(same), 1);
    FullMapInfo back;
    ASSERT_EQ(db.GetMap(back, a.ID), 0);
    EXPECT_EQ(back.Name, a.Name);
    EXPECT_EQ(back.CTime, a.CTime);
    EXPECT_EQ(back.ATime, a.ATime);
    EXPECT_EQ(back.BriefName, a.BriefName);
    EXPECT_EQ(back.MapType, 1);
    EXPECT_EQ(back.CoordSysID, a.CoordSysID);
    EXPECT_EQ(back.Scale, 500);
    EXPECT_EQ(back.CentreR1, 0.8);
    EXPECT_EQ(back.Background, u"bg.png");
    ASSERT_EQ(db.GetMap(back, u"Site A"), 0);
    EXPECT_EQ(back.ID, a.ID);
    EXPECT_EQ(db.GetMap(back, u"Nowhere"), 19);
    EXPECT_EQ(db.GetMap(back, boost::uuids::uuid()), 13);
    EXPECT_EQ(db.GetMap(back, u""), 13);
    a.Current = true;
    a.Background = u"";
    ASSERT_EQ(db.UpdateMap(a), 0);
    ASSERT_EQ(db.GetMap(back, a.ID), 0);
    EXPECT_FALSE(back.Current);  // never written by an update
    EXPECT_EQ(back.Background, u"");
}

TEST_F(Maps, CurrentMapListsAndCursor) {
    FullMapInfo m;
    EXPECT_EQ(db.GetCurrentMap(m), 19);
    std::vector<FullMapInfo> all;
    EXPECT_EQ(db.GetMapsList(all, 0), 19);
    std::vector<std::string> names;
    EXPECT_EQ(db.GetMapsList(names, 0), 0);
    EXPECT_TRUE(names.empty());
    FullMapInfo a = Map(u"b-site", 1), b = Map(u"a-site", 2), c = Map(u"c-site", 1);
    for (auto* x : {&a, &b, &c}) ASSERT_EQ(db.AddMap(*x), 0);
    ASSERT_EQ(db.SetCurrentMap(a.ID), 0);
    ASSERT_EQ(db.SetCurrentMap(b.ID), 0);
    ASSERT_EQ(db.GetCurrentMap(m), 0);
    EXPECT_EQ(m.ID, b.ID);
    EXPECT_TRUE(m.Current);
    ASSERT_EQ(db.GetMap(m, a.ID), 0);
    EXPECT_FALSE(m.Current);
    // The null id matches no row: nothing changes.
    ASSERT_EQ(db.SetCurrentMap(boost::uuids::uuid()), 0);
    ASSERT_EQ(db.GetCurrentMap(m), 0);
    EXPECT_EQ(m.ID, b.ID);
    names.clear();
    ASSERT_EQ(db.GetMapsList(names, 0), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"a-site", "b-site", "c-site"}));
    ASSERT_EQ(db.GetMapsList(names, 1), 0);
    EXPECT_EQ(names.size(), 5u);  // appended
    ASSERT_EQ(db.GetMapsList(all, 1), 0);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Name, u"b-site");
    QueryObject cursor;
    ASSERT_EQ(db.GetFirstMap(cursor, m, 0), 0);
    EXPECT_EQ(m.Name, u"a-site");
    EXPECT_EQ(db.GetNextMap(cursor, m), 0);
    EXPECT_EQ(db.GetNextMap(cursor, m), 0);
    EXPECT_EQ(db.GetNextMap(cursor, m), 19);
    EXPECT_FALSE(m.ID != boost::uuids::uuid() || !m.Name.empty());
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(db.GetFirstMap(&s, m, 7), 19);
    EXPECT_EQ(s, nullptr);
}

TEST_F(Maps, ChangeMapIDNameMovesLayersInOneStep) {
    FullMapInfo a = Map(u"Site");
    ASSERT_EQ(db.AddMap(a), 0);
    ASSERT_EQ(db.RunScript("INSERT INTO Layers (ID, MapID, Name) VALUES (randomblob(16), (SELECT ID FROM Maps), 'Page0')"), 0);
    const auto newId = Util::RandomUuid();
    ASSERT_EQ(db.ChangeMapIDName(a.ID, newId, u"Site"), 0);
    FullMapInfo m;
    EXPECT_EQ(db.GetMap(m, a.ID), 19);
    ASSERT_EQ(db.GetMap(m, newId), 0);
    EXPECT_EQ(m.Name, u"Site");
    unsigned count = 0;
    ASSERT_EQ(db.QueryRowCount("Maps", &count), 0);
    EXPECT_EQ(count, 1u);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(db.PrepareQuery("SELECT COUNT(*) FROM Layers WHERE MapID=?1", &s), 0);
    sqlite3_bind_blob(s, 1, newId.data, 16, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    sqlite3_finalize(s);
    // A failure part-way leaves the map as it was: here the new name is taken.
    FullMapInfo b = Map(u"Other");
    ASSERT_EQ(db.AddMap(b), 0);
    EXPECT_EQ(db.ChangeMapIDName(newId, Util::RandomUuid(), u"Other"), 1);
    ASSERT_EQ(db.GetMap(m, newId), 0);
    EXPECT_EQ(m.Name, u"Site");
    ASSERT_EQ(db.QueryRowCount("Maps", &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(db.ChangeMapIDName(Util::RandomUuid(), Util::RandomUuid(), u"X"), 19);
}

TEST_F(Maps, Symbols) {
    ShapeSymbol empty;
    EXPECT_EQ(db.AddShapeSymbol(empty), 18);
    EXPECT_EQ(db.CheckShapeSymbol(boost::uuids::uuid()), 13);
    ShapeSymbol s;
    s.SetName(u"Hydrant");
    s.SetCode(7);
    const uint8_t icon[] = {0x89, 'P', 'N', 'G'};
    s.SetIcon(icon, 4);
    s.SetMapSize(2.5);
    const std::u16string link = dir.wide() + u"/symbols/set.bin:2";
    s.SetZava(link);
    ASSERT_EQ(db.AddShapeSymbol(s), 0);
    EXPECT_FALSE(s.GetID().is_nil());
    ASSERT_EQ(db.UpdateShapeSymbol(s), 0);
    unsigned count = 0;
    ASSERT_EQ(db.QueryRowCount("Symbols", &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(db.CheckShapeSymbol(s.GetID()), 0);
    EXPECT_EQ(db.CheckShapeSymbol(Util::RandomUuid()), 19);
    // Stored relative to the database folder, read back whole.
    EXPECT_EQ(Sqlite3(dir.file("test.db3"), "select Zava from Symbols"), "symbols/set.bin:2\n");
    ShapeSymbol back;
    ASSERT_EQ(db.GetShapeSymbol(back, s.GetID()), 0);
    EXPECT_EQ(back.GetZavaStr(), link);
    EXPECT_EQ(std::u16string(back.GetName()), u"Hydrant");
    EXPECT_EQ(back.GetCode(), 7);
    EXPECT_EQ(back.GetIconSize(), 4u);
    EXPECT_EQ(back.GetMapSize(), 2.5);
    EXPECT_EQ(db.GetShapeSymbol(back, Util::RandomUuid()), 19);
    ShapeSymbol noIcon;
    noIcon.SetIcon(nullptr, 10);
    size_t size = 99;
    EXPECT_EQ(noIcon.GetIcon(&size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(SortOrder, OrderByTexts) {
    struct Level {
        unsigned level;
        int field, direction;
    };
    struct Case {
        std::vector<Level> levels;
        const char* text;
    };
    for (const Case& c : {Case{{{0, 2, -1}, {1, 1, 1}}, "CTime DESC,Name"}, Case{{{0, 1, 1}}, "Name"}, Case{{}, ""},
                          Case{{{0, 3, -1}, {1, 0, 1}, {2, 1, 1}}, "OType DESC"}}) {
        DBListSortOrder order;
        for (const Level& l : c.levels) ASSERT_EQ(order.Set(l.level, l.field, l.direction), 0);
        char text[64];
        ASSERT_EQ(order.GetString(text, sizeof text), 0);
        EXPECT_STREQ(text, c.text);
    }
    DBListSortOrder order;
    EXPECT_EQ(order.Set(4, 1, 1), 13);
    EXPECT_EQ(order.Set(0, 1, 2), 13);
    EXPECT_EQ(order.Set(0, 4, 1), 13);
    int field = 9, direction = 9;
    EXPECT_EQ(order.Get(0, field, direction), 0);
    EXPECT_EQ(field, 0);
    EXPECT_EQ(direction, -1);
    ASSERT_EQ(order.Set(0, 2, -1), 0);
    EXPECT_EQ(order.Get(0, field, direction), 0);
    EXPECT_EQ(field, 2);
    EXPECT_EQ(direction, -1);
    DBListSortOrder other = order;
    EXPECT_TRUE(other == order);
    other.Reset();
    EXPECT_TRUE(other != order);
    char small[4];
    EXPECT_EQ(order.GetString(small, sizeof small), 14);
}

}  // namespace
}  // namespace mvtest
