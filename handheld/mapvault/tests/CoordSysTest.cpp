// The CoordSystems table, the seven predefined systems with their
// TRANSFORM_LIST texts, re-keying a system, and the CoordSys record.
#include "TestDatabase.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <boost/uuid/uuid_io.hpp>

#include <cmath>
#include <regex>

namespace mvtest {
namespace {

class CoordSystems : public CreatedDatabase {
protected:
    void TearDown() override { SetDBClock({}); }
    int Count(const std::string& where) {
        unsigned n = 0;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(db.PrepareQuery(("SELECT COUNT(*) FROM CoordSystems WHERE " + where).c_str(), &s), 0);
        if (sqlite3_step(s) == SQLITE_ROW) n = static_cast<unsigned>(sqlite3_column_int(s, 0));
        sqlite3_finalize(s);
        return static_cast<int>(n);
    }
    CoordSys Custom(const char16_t* sys) {
        CoordSys cs;
        cs.SetName(u"Local grid");
        cs.SetSys(sys);
        cs.SetZone(u"Z1");
        cs.SetSysType(3);
        cs.SetTransformation(u"<TRANSFORM_LIST/>");
        return cs;
    }
    FullMapInfo MapOn(const boost::uuids::uuid& cs, const char16_t* name) {
        FullMapInfo m;
        m.ID = Util::RandomUuid();
        m.Name = name;
        m.CoordSysID = cs;
        return m;
    }
};

std::string Attribute(const std::string& xml, const std::string& name) {
    std::smatch m;
    return std::regex_search(xml, m, std::regex("\\s" + name + "=\"([^\"]*)\"")) ? m[1].str() : "<missing>";
}

TEST_F(CoordSystems, PredefinedSystemsWrittenOnceWithWellFormedTexts) {
    ASSERT_EQ(db.GenerateDefaultCoordSysList(), 0);
    ASSERT_EQ(db.GenerateDefaultCoordSysList(), 0);
    EXPECT_EQ(Count("1"), 7);
    const char* const names[7] = {"WGS84(ITRF2008)", "ITRF2008",    "NAD83(2011)", "NAD83(CSRS)",
                                  "NAD83(MA11)",     "NAD83(PA11)", "ETRS89"};
    for (size_t i = 0; i < 7; ++i) {
        const auto& id = PredefinedCoordSysIds()[i];
        CoordSys cs;
        ASSERT_EQ(db.GetCoordSystem(cs, id), 0);
        EXPECT_EQ(Util::Utf16ToUtf8(cs.GetName()), names[i]);
        EXPECT_TRUE(cs.IsZone(u"") && cs.IsVSys(u"") && cs.IsVZone(u""));
        EXPECT_FALSE(cs.IsUnknown()) << names[i];
        // Reference: xmllint accepts every definition as well-formed XML.
        const std::string file = dir.file("t" + std::to_string(i) + ".xml");
        WriteBytes(file, Util::Utf16ToUtf8(cs.GetTransformation()));
        EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0) << names[i];
    }
    CoordSys wgs;
    ASSERT_EQ(db.GetCoordSystem(wgs, Util::ConvertValueType(dbschema::UUID_CSG_WGS_84)), 0);
    EXPECT_EQ(wgs.GetSysType(), 1);
    EXPECT_EQ(std::u16string(wgs.GetSys()), u"CSG_WGS_84");
    std::vector<MapObjectBase> list;
    EXPECT_EQ(db.GetCoordSystemList(list), 0);
    EXPECT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].GetObjectType(), 3);
    EXPECT_EQ(db.GetCoordSystemList(list, u"CSG_ETRS89"), 0);
    EXPECT_EQ(list.size(), 8u);  // appended
}

TEST_F(CoordSystems, Nad83CsrsParametersAtTheEpoch) {
    CoordSys cs;
    const auto id = Util::ConvertValueType(dbschema::UUID_CSG_NAD83_CSRS);
    ASSERT_EQ(SetDefinedCoordSys(cs, id, 2010.0), 0);
    const std::string xml = Util::Utf16ToUtf8(cs.GetTransformation());
    // Values at 1997.0 plus thirteen years of their rates.
    struct Case {
        const char* name;
        double value;
    };
    for (const Case& c :
         {Case{"PAR_X_AXIS_TRANSLATION", 0.99343 + 0.00079 * 13}, Case{"PAR_Y_AXIS_TRANSLATION", -1.90331 - 0.0006 * 13},
          Case{"PAR_Z_AXIS_TRANSLATION", -0.52655 - 0.00134 * 13}, Case{"PAR_X_AXIS_ROTATION", 1.25638e-7 + 3.23225e-10 * 13},
          Case{"PAR_Y_AXIS_ROTATION", 4.57007e-8 - 3.67217e-9 * 13}, Case{"PAR_Z_AXIS_ROTATION", 5.62352e-8 - 2.48855e-10 * 13},
          Case{"PAR_SCALE_DIFFERENCE", 1.71504e-9 - 1.0201e-10 * 13}, Case{"PAR_X_AXIS_TRANSLATION_RATE", 0.00079}}) {
        const double v = std::stod(Attribute(xml, c.name));
        EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-13) << c.name;
    }
    std::regex epoch("_EPOCH=\"([^\"]*)\"");
    int epochs = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), epoch); it != std::sregex_iterator(); ++it, ++epochs)
        EXPECT_EQ((*it)[1].str(), "2010");
    EXPECT_EQ(epochs, 7);
    EXPECT_EQ(Attribute(xml, "EPOCH"), "2010");
    ASSERT_EQ(SetDefinedCoordSys(cs, id, 0.0), 0);
    const std::string at1997 = Util::Utf16ToUtf8(cs.GetTransformation());
    EXPECT_EQ(Attribute(at1997, "EPOCH"), "1997");
    EXPECT_EQ(Attribute(at1997, "PAR_X_AXIS_TRANSLATION"), "0.99343");
    EXPECT_EQ(Attribute(at1997, "PAR_SCALE_DIFFERENCE"), "1.71504e-09");
    EXPECT_EQ(SetDefinedCoordSys(cs, Util::RandomUuid(), 0.0), 19);
}

TEST_F(CoordSystems, DefaultEpochFollowsTheClockYear) {
    using namespace std::chrono;
    SetDBClock([] { return sys_days{year{2016} / October / 3} + hours{5}; });
    struct Case {
        const GUID* id;
        const char* epoch;
    };
    for (const Case& c : {Case{&dbschema::UUID_CSG_WGS_84, "2016.5"}, Case{&dbschema::UUID_CSE_WGS_84, "2016.5"},
                          Case{&dbschema::UUID_CSG_NAD83_2011, "2010"}, Case{&dbschema::UUID_CSG_ETRS89, "2014"}}) {
        CoordSys cs;
        ASSERT_EQ(SetDefinedCoordSys(cs, Util::ConvertValueType(*c.id), 0.0), 0);
        EXPECT_EQ(Attribute(Util::Utf16ToUtf8(cs.GetTransformation()), "EPOCH"), c.epoch);
    }
    // The exported WGS 84 templates are the stored texts with the epoch left open.
    for (const auto& [guid, format] : {std::pair{&dbschema::UUID_CSG_WGS_84, &fmt_CSG_WGS_84_DATUM},
                                       std::pair{&dbschema::UUID_CSE_WGS_84, &fmt_CSE_WGS_84_DATUM}}) {
        CoordSys cs;
        ASSERT_EQ(SetDefinedCoordSys(cs, Util::ConvertValueType(*guid), 0.0), 0);
        std::u16string expected = *format;
        const size_t at = expected.find(u"%1$.15lg");
        ASSERT_NE(at, std::u16string::npos);
        expected.replace(at, 8, u"2016.5");
        EXPECT_EQ(std::u16string(cs.GetTransformation()), expected);
    }
    EXPECT_EQ(std::u16string(str_CSE_WGS_84), u"CSE_WGS_84");
}

TEST_F(CoordSystems, AddMergesOnTheFourKeysAndUpdateKeepsThem) {
    CoordSys a = Custom(u"CSL_SITE");
    ASSERT_EQ(db.AddCoordSystem(a), 0);
    EXPECT_TRUE(a.GetID().IsSet());
    EXPECT_GT(a.GetTime(), 50000.0);
    CoordSys b = Custom(u"CSL_SITE");
    b.SetName(u"Renamed");
    ASSERT_EQ(db.AddCoordSystem(b), 0);
    EXPECT_EQ(b.GetID(), a.GetID());
    EXPECT_EQ(b.GetTime(), a.GetTime());
    EXPECT_EQ(Count("Sys='CSL_SITE'"), 1);
    CoordSys stored;
    ASSERT_EQ(db.GetCoordSystem(stored, a.GetID()), 0);
    EXPECT_EQ(std::u16string(stored.GetName()), u"Renamed");
    b.SetZone(u"Z2");
    EXPECT_EQ(db.UpdateCoordSystem(b), 1);
    EXPECT_EQ(db.GetCoordSystem(stored, Util::RandomUuid()), 19);
    // A system a map refers to cannot be deleted.
    ASSERT_EQ(db.SetForeignKeysSwitchON(), 0);
    ASSERT_EQ(db.AddMap(MapOn(a.GetID(), u"Site")), 0);
    EXPECT_EQ(db.DeleteCoordSystem(a.GetID()), 36);
    EXPECT_EQ(db.DeleteCoordSystem(Util::RandomUuid()), 0);
}

TEST_F(CoordSystems, ChangeCoordSystemID) {
    ASSERT_EQ(db.GenerateDefaultCoordSysList(), 0);
    CoordSys local = Custom(u"CSL_SITE");
    ASSERT_EQ(db.AddCoordSystem(local), 0);
    const auto wgs = Util::ConvertValueType(dbschema::UUID_CSG_WGS_84);
    const auto etrs = Util::ConvertValueType(dbschema::UUID_CSG_ETRS89);
    const auto fresh = Util::RandomUuid();
    struct Case {
        boost::uuids::uuid from, to;
        DBRes result;
    };
    for (const Case& c : {Case{wgs, fresh, 40}, Case{local.GetID(), etrs, 40}, Case{fresh, Util::RandomUuid(), 19},
                          Case{local.GetID(), local.GetID(), 0}, Case{boost::uuids::uuid(), fresh, 13}})
        EXPECT_EQ(db.ChangeCoordSystemID(c.from, c.to, true), c.result);
    ASSERT_EQ(db.AddMap(MapOn(local.GetID(), u"A")), 0);
    ASSERT_EQ(db.AddMap(MapOn(local.GetID(), u"B")), 0);
    ASSERT_EQ(db.ChangeCoordSystemID(local.GetID(), fresh, true), 0);
    EXPECT_EQ(Count("ID=x'" + boost::uuids::to_string(local.GetID()).erase(8, 1).erase(12, 1).erase(16, 1).erase(20, 1) + "'"),
              0);
    CoordSys moved;
    ASSERT_EQ(db.GetCoordSystem(moved, fresh), 0);
    EXPECT_TRUE(moved.SameKeys(local));
    EXPECT_EQ(std::u16string(moved.GetName()), u"Local grid");
    std::vector<FullMapInfo> maps;
    ASSERT_EQ(db.GetMapsList(maps, 0), 0);
    ASSERT_EQ(maps.size(), 2u);
    for (const auto& m : maps) EXPECT_EQ(m.CoordSysID, fresh);
    EXPECT_EQ(Count("1"), 8);
}

TEST_F(CoordSystems, SystemMayTakeThePredefinedIdOnlyWhenItIsThatSystem) {
    CoordSys wgs;
    ASSERT_EQ(SetDefinedCoordSys(wgs, Util::ConvertValueType(dbschema::UUID_CSG_WGS_84), 0.0), 0);
    const auto other = Util::RandomUuid();
    wgs.SetID(other);
    ASSERT_EQ(db.AddCoordSystem(wgs), 0);
    EXPECT_EQ(db.ChangeCoordSystemID(other, Util::ConvertValueType(dbschema::UUID_CSG_WGS_84), true), 0);
    CoordSys back;
    EXPECT_EQ(db.GetCoordSystem(back, Util::ConvertValueType(dbschema::UUID_CSG_WGS_84)), 0);
    EXPECT_EQ(db.GetCoordSystem(back, other), 19);
}

TEST_F(CoordSystems, ListReadFailingPartWayIsReported) {
    ASSERT_EQ(db.GenerateDefaultCoordSysList(), 0);
    // Interrupt the read after n virtual-machine steps; some n stops it between rows.
    bool seen = false;
    for (int n = 1; n < 400 && !seen; ++n) {
        static int left;
        left = n;
        sqlite3_progress_handler(
            db.GetDB(), 1, [](void*) { return --left < 0 ? 1 : 0; }, nullptr);
        std::vector<MapObjectBase> list;
        const DBRes r = db.GetCoordSystemList(list);
        sqlite3_progress_handler(db.GetDB(), 0, nullptr, nullptr);
        if (r == 0) {
            EXPECT_EQ(list.size(), 7u);
        } else if (!list.empty()) {
            EXPECT_EQ(r, 1);
            EXPECT_LT(list.size(), 7u);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

TEST(CoordSysRecord, KindsTextsAndUnknownSystems) {
    struct Case {
        const char* text;
        int type;
    };
    for (const Case& c : {Case{"LOCAL", 4}, Case{"Local", 0}, Case{"GRID ", 0}, Case{"ECEF", 2}, Case{nullptr, 0}}) {
        CoordSys cs;
        cs.SetSysType(c.text);
        EXPECT_EQ(cs.GetSysType(), c.type) << (c.text ? c.text : "null");
    }
    CoordSys cs;
    cs.SetSysType(7);
    EXPECT_EQ(cs.GetSysType(), 0);
    EXPECT_TRUE(cs.IsZone(u""));
    EXPECT_FALSE(cs.IsUnknown());  // null id
    ASSERT_EQ(cs.SetSys(u"CSG_X"), 0);
    EXPECT_EQ(cs.SetSys(u""), 13);
    EXPECT_EQ(std::u16string(cs.GetSys()), u"CSG_X");
    EXPECT_EQ(cs.SetSys(""), 0);
    EXPECT_EQ(std::u16string(cs.GetSys()), u"");
    EXPECT_EQ(cs.SetCoordSys(nullptr, nullptr, nullptr, nullptr, nullptr, dbschema::CoordSysGrid), 13);

    CoordSys a, b;
    ASSERT_EQ(a.SetUnknown(), 0);
    ASSERT_EQ(b.SetUnknown(), 0);
    const std::u16string sys = a.GetSys(), name = a.GetName();
    ASSERT_EQ(sys.size(), 17u);
    EXPECT_EQ(sys.substr(0, 9), u"CSL_NONE_");
    EXPECT_EQ(name.substr(0, 8), u"Unknown_");
    EXPECT_EQ(sys.substr(9), name.substr(8));
    EXPECT_NE(std::u16string(b.GetSys()), sys);  // made back to back, still distinct
    EXPECT_EQ(std::u16string(a.GetSysTypeWChar()), u"LOCAL");
    EXPECT_TRUE(a.IsUnknown());
    CoordSys copy(a);
    EXPECT_EQ(copy.GetObjectType(), 3);
    EXPECT_TRUE(copy.SameKeys(a));
}

TEST(CoordSysRecord, ScriptThatFailsToParseDefinesNothing) {
    CoordSys cs;
    ASSERT_EQ(SetDefinedCoordSys(cs, Util::ConvertValueType(dbschema::UUID_CSG_NAD83_2011), 0.0), 0);
    EXPECT_FALSE(cs.IsUnknown());
    // Cut after the selected TRANSFORM is complete but before the root closes.
    std::u16string text = cs.GetTransformation();
    text = text.substr(0, text.find(u"</TRANSFORM_LIST>")) + u"<broken";
    cs.SetTransformation(text);
    EXPECT_TRUE(cs.IsUnknown());
}

}  // namespace
}  // namespace mvtest
