/*
 * Parses weather sentences into the database, reads the records back and feeds them to a
 * troposphere model. A TQVX_Meteo object gathers values and sensors, and SaveHeader stores what
 * belongs to the whole series. The second test finds the series first by file number and then,
 * through LoadTropoWeather, by marker name. From there the model picks a record for each time it
 * is set to.
 */
#include "gnss/Meteo.h"
#include "gnss/TropoCall.h"

#include "core/Format.h"

#include "GnssTestDb.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;

namespace {

struct Stored {
    int type;
    double value;
    std::string sensor;
};

// The left join keeps a value that has no sensor row, and the order by type lets the results be
// compared with the expected lists by position.
std::vector<Stored> StoredValues(TXNV_Database& db) {
    std::vector<Stored> out;
    auto rs = db.OpenRecordset(
        "SELECT MeteoData.Type, MeteoData.Data, MeteoSensors.SensorType FROM (MeteoData INNER JOIN MeteoObs ON "
        "MeteoData.ObsID = MeteoObs.ObsID) LEFT JOIN MeteoSensors ON (MeteoSensors.MeteoID = MeteoObs.MeteoID AND "
        "MeteoSensors.Type = MeteoData.Type) ORDER BY MeteoData.Type");
    for (; !rs->Eof(); rs->MoveNext())
        out.push_back({rs->GetInteger("Type"), rs->GetDouble("Data"), rs->GetString("SensorType")});
    return out;
}

TEST(Meteo, TheFourSentences) {
    struct Case {
        const char* sentence;
        std::vector<Stored> expected;
    } cases[] = {
        {"$WIXDR,P,1.0132,B,PTB,C,21.5,C,TMP,H,55,P,HUM", {{1, 1013.2, "PTB"}, {2, 21.5, "TMP"}, {3, 55, "HUM"}}},
        {"$WIXDR,C,21.5,C,T1,X,3,Q,Z1", {{2, 21.5, "T1"}}},
        {"$PASHS,XDR,P,1013.2,M,P1", {{1, 1013.2, "P1"}}},
        {"$WIXDR,C,21.5,C,T1,H,40,P,H1,P,1.0", {{2, 21.5, "T1"}, {3, 40, "H1"}}},
    };
    // The pressure 1.0132 in B is stored as 1013.2, while 1013.2 in M stays as it is. The unknown
    // group X,3,Q,Z1 is skipped, and so is the group P,1.0 that breaks off before its unit.
    for (const auto& c : cases) {
        GnssTestDb db;
        TQVX_Meteo m(db.project.get());
        m.ParseSentence(c.sentence, 1000 * gnss::models::kTicksPerSecond);
        m.SaveHeader();
        const auto got = StoredValues(*db.project);
        ASSERT_EQ(got.size(), c.expected.size()) << c.sentence;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.expected[i].type) << c.sentence;
            EXPECT_NEAR(got[i].value, c.expected[i].value, 1e-3) << c.sentence;
            EXPECT_EQ(got[i].sensor, c.expected[i].sensor) << c.sentence;
        }
    }
    GnssTestDb db;
    TQVX_Meteo m(db.project.get());
    m.ParseSentence("$GPXDR,P,1.0,B,PTB", 0);
    // A sentence with another start creates no record set, so MeteoID stays 0.
    EXPECT_EQ(m.MeteoID, 0);
    EXPECT_THROW(m.ParseSentence("$WIXDR,P,abc,B,PTB", 0), EConvertError);
    // -1 stands for a file without weather data.
    EXPECT_EQ(m.FindMeteoID(77), -1);
}

TEST(Meteo, HeaderAndNearestRecord) {
    GnssTestDb db;
    const gnss::models::GpsTime t0 = EncodeGpsTime(2010, 7, 1, 0, 0, 0), s = gnss::models::kTicksPerSecond;
    {
        TQVX_Meteo w(db.project.get());
        w.FileID = 12;
        w.MarkerName = "O'Hare";  // a quote in the name must not break the query
        // Three records 600 s apart, at 10, 11 and 12 degrees, so a temperature tells which record
        // was used.
        for (int i = 0; i < 3; ++i) {
            w.SetCurrentTime(t0 + i * 600 * s);
            w.Current[mtTD] = 10.0f + i;
            w.Current[mtPR] = 1000.0f + i;
            w.Current[mtHR] = 50.0f + i;
            w.Write();
        }
        w.Sensors[mtTD].Model = "PTU300";
        w.Sensors[mtTD].Accuracy = 0.1f;
        w.SaveHeader();
    }
    TQVX_Meteo r(db.project.get());
    const int id = r.FindMeteoID(12);
    ASSERT_GT(id, 0);
    r.LoadHeader(id);
    EXPECT_EQ(r.MarkerName, "O'Hare");
    EXPECT_EQ(r.Beg, t0);
    EXPECT_EQ(r.End, t0 + 1200 * s);
    // One bit for each type that was written: pressure 1, temperature 2, humidity 3.
    EXPECT_EQ(r.ObsTypes, (1 << 1) | (1 << 2) | (1 << 3));
    EXPECT_EQ(r.Sensors[mtTD].Model, "PTU300");
    // the troposphere model reads the record nearest each epoch
    auto m = gnss::models::CreateTropoModelByCode("SAAS");
    m->SetReceiverHeight(0);
    m->SetReceiverLatitude(45);
    LoadTropoWeather(*m, db.project.get(), "O'Hare", t0, t0 + 1200 * s);
    ASSERT_TRUE(m->Meteo);
    struct Step {
        gnss::models::GpsTime t;
        double tC;
    } steps[] = {{t0 - 100 * s, 10}, {t0 + 300 * s, 10}, {t0 + 301 * s, 11}, {t0 + 2000 * s, 12}};
    // Times outside the series take its first or last record. At 300 s the records at 0 and 600 s
    // are equally near and the earlier one wins; at 301 s the later is nearer, 299 s against 301
    // s.
    for (const auto& st : steps) {
        m->SetTime(st.t);
        EXPECT_NEAR(m->Temperature - 273.15, st.tC, 1e-4) << (st.t - t0) / s;
    }
    TQVX_Meteo gone(db.project.get());
    gone.MeteoID = 999;
    // A header cannot be saved under a MeteoID that has no row.
    EXPECT_THROW(gone.SaveHeader(), ExceptionQVX);
    // Blanks around the code are ignored, but case counts: "hr" gives 0, as an unknown type.
    EXPECT_EQ(TQVX_Meteo::MeteoTypeIndex(" HR "), 3);
    EXPECT_EQ(TQVX_Meteo::MeteoTypeIndex("hr"), 0);
}

}  // namespace
