// Reference points: their rows in both stores, the position at the project's
// reference epoch and the coordinate systems of their CoordSys texts.
#include "adjustment/ReferencePointFiles.h"

#include "CoordSysTestSupport.h"

#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/Wgs84Definitions.h"
#include "processing/ProcessObjects.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"
#include "mztest/RecordedMessages.h"

#include <cstring>

namespace qvx {
namespace {

using RecordingMessages = mztest::RecordedMessages;

// Each test runs with dialog messages recorded instead of shown. The message service, the
// coordinate system builder and the project context are shared by the whole process, so whatever
// SetUp or OpenProjectAt sets there must be undone in TearDown or it would leak into the next
// test.
class ReferencePoints : public test::CoordSysFixture {
protected:
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        messages_ = std::make_shared<RecordingMessages>();
        // The service that was active before is kept, so that TearDown can put back that very one.
        saved_ = SetMessageDialogService(messages_);
        SetFiducialCoordSysBuilder(MakeReferencePointSystem);
    }
    void TearDown() override {
        SetFiducialCoordSysBuilder({});
        SetMessageDialogService(saved_);
        // The context holds a plain pointer to the settings that properties_ owns. It is cleared
        // here, before the fixture and its settings are destroyed.
        ProjectContext().ProjectOpen = false;
        ProjectContext().Properties = nullptr;
        test::CoordSysFixture::TearDown();
    }
    // The project open with a reference epoch (0: none).
    void OpenProjectAt(double epoch) {
        // A second call replaces the settings of the first, so the context has to be pointed at
        // the new object each time.
        properties_ = std::make_unique<TQVX_ProjectProperties>(project_.get(), param_.get());
        properties_->ReferenceEpoch = epoch;
        ProjectContext().Properties = properties_.get();
        ProjectContext().ProjectOpen = true;
    }
    std::shared_ptr<RecordingMessages> messages_;
    std::shared_ptr<MessageDialogService> saved_;
    std::unique_ptr<TQVX_ProjectProperties> properties_;
};

TEST_F(ReferencePoints, PositionMovesByTheVelocityToTheProjectEpoch) {
    struct Case {
        // Both epochs are decimal years. Zero counts as unset, and so does a negative point epoch.
        double pointEpoch, projectEpoch;
        double v[3];
        double expected[3];
    } cases[] = {
        // The worked example: 10 years at 1 cm a year.
        {2010.0, 2020.0, {0.01, 0, 0}, {4027894.106, 307045.600, 4919474.910}},
        // echo "4027894.006 307045.600 4919474.910 2023.5" | cct -d 6 +proj=helmert +dx=-0.0141 +dy=0.0175
        //   +dz=0.0095 +t_epoch=2010.0 +convention=position_vector
        // (a translation-rate Helmert moves a point by its velocity over t - t_epoch)
        {2010.0, 2023.5, {-0.0141, 0.0175, 0.0095}, {4027893.815650, 307045.836250, 4919475.038250}},
        // Backwards in time as well.
        {2023.5, 2010.0, {-0.0141, 0.0175, 0.0095}, {4027894.196350, 307045.363750, 4919474.781750}},
        // Either epoch unset: the stored position.
        {0.0, 2020.0, {0.01, 0.01, 0.01}, {4027894.006, 307045.600, 4919474.910}},
        {2010.0, 0.0, {0.01, 0.01, 0.01}, {4027894.006, 307045.600, 4919474.910}},
        {-1.0, 2020.0, {0.01, 0.01, 0.01}, {4027894.006, 307045.600, 4919474.910}},
    };
    for (const Case& c : cases) {
        OpenProjectAt(c.projectEpoch);
        TQVX_Fiducial p(param_.get());
        p.X = 4027894.006, p.Y = 307045.600, p.Z = 4919474.910;
        p.Epoch = c.pointEpoch;
        std::memcpy(p.V, c.v, sizeof p.V);
        // Doubles near 4 million are about 5e-10 apart, so a micrometre leaves room for rounding
        // but not for a wrong epoch difference.
        EXPECT_NEAR(p.GetX(), c.expected[0], 1e-6) << c.pointEpoch << " -> " << c.projectEpoch;
        EXPECT_NEAR(p.GetY(), c.expected[1], 1e-6) << c.pointEpoch << " -> " << c.projectEpoch;
        EXPECT_NEAR(p.GetZ(), c.expected[2], 1e-6) << c.pointEpoch << " -> " << c.projectEpoch;
        // the stored values stay
        EXPECT_EQ(p.X, 4027894.006);
    }
    // Without an open project nothing moves.
    ProjectContext().ProjectOpen = false;
    // The settings of the last case, with epoch 2020, are still in the context. Only the
    // ProjectOpen flag holds the point back: with it set, X would become 1 + 10 * 1 = 11.
    TQVX_Fiducial p(param_.get());
    p.X = 1, p.Epoch = 2010, p.V[0] = 1;
    EXPECT_EQ(p.GetX(), 1);
}

TEST_F(ReferencePoints, RowsRoundTripInBothStoresWithEveryColumn) {
    // The same class has to work on the parameter store and on the project store, so one set of
    // checks runs against both.
    for (TXNV_Database* db : {param_.get(), project_.get()}) {
        TQVX_Fiducial p(db);
        // Cyrillic letters and embedded double quotes must come back unchanged. Quotes would end a
        // text literal early if the name were pasted into the SQL.
        p.Name = "Точка \"1\"";
        p.GroupID = TQVX_Fiducial::GetGroupID(db, "Control");
        p.X = 4027894.006, p.Y = 307045.6, p.Z = 4919474.91;
        // Nearly all the numbers differ from one another, so two columns swapped in writing or
        // reading would show up below.
        p.SX = 0.001, p.SY = 0.002, p.SZ = 0.003, p.SXY = 1e-7, p.SXZ = 2e-7, p.SYZ = 3e-7;
        p.EX = 1.1, p.EY = 2.2, p.EZ = 3.3;
        p.CoordSysID = 7, p.DatumID = 8;
        p.GeoidName = "EGM96";
        p.PointType = 2;
        p.V[0] = 0.01, p.V[1] = -0.02, p.V[2] = 0.03;
        p.Epoch = 2015.5;
        p.SetCoordSysText("<CoordSys/>");
        // A point with ID -1 is written as a new row, and Write has to put the row's positive key
        // into ID. The query below depends on it.
        p.ID = -1;
        p.Write();
        ASSERT_GT(p.ID, 0);

        // GroupName is not a column of ReferencePoint but comes from the join. The left join
        // returns the point even when its GroupID matches no group.
        auto rs = db->OpenRecordsetBound(
            "SELECT ReferencePoint.*, ReferenceGroup.GroupName FROM ReferencePoint LEFT JOIN ReferenceGroup ON "
            "ReferencePoint.GroupID = ReferenceGroup.GroupID WHERE PointID = ?",
            {p.ID});
        TQVX_Fiducial q(db);
        q.LoadFromRecordset(*rs);
        // LoadFromRecordset is expected to step past the row it has read, so one call on a
        // single-row result ends at Eof.
        EXPECT_TRUE(rs->Eof());
        EXPECT_EQ(q.ID, p.ID);
        EXPECT_EQ(q.Name, p.Name);
        EXPECT_EQ(q.GroupName, "Control");
        EXPECT_EQ(q.GroupID, p.GroupID);
        // Exact comparison is intended, as a double must survive the store bit for bit. Only the
        // first pair names its type; the list takes its element type from it and the braced pairs
        // convert to that.
        for (auto [a, b] : {std::pair{q.X, p.X},
                            {q.Y, p.Y},
                            {q.Z, p.Z},
                            {q.SX, p.SX},
                            {q.SY, p.SY},
                            {q.SZ, p.SZ},
                            {q.SXY, p.SXY},
                            {q.SXZ, p.SXZ},
                            {q.SYZ, p.SYZ},
                            {q.EX, p.EX},
                            {q.EY, p.EY},
                            {q.EZ, p.EZ},
                            {q.V[0], p.V[0]},
                            {q.V[1], p.V[1]},
                            {q.V[2], p.V[2]},
                            {q.Epoch, p.Epoch}})
            EXPECT_EQ(a, b);
        EXPECT_EQ(q.CoordSysID, 7);
        EXPECT_EQ(q.DatumID, 8);
        EXPECT_EQ(q.GeoidName, "EGM96");
        EXPECT_EQ(q.PointType, 2);
        EXPECT_EQ(q.CoordSysText(), "<CoordSys/>");

        // Assign has to carry over the ID, the joined group name and the CoordSys text as well as
        // the numbers.
        TQVX_Fiducial copy(db);
        copy.Assign(q);
        EXPECT_EQ(copy.ID, q.ID);
        EXPECT_EQ(copy.GroupName, "Control");
        EXPECT_EQ(copy.V[2], 0.03);
        EXPECT_EQ(copy.SYZ, 3e-7);
        EXPECT_EQ(copy.CoordSysText(), "<CoordSys/>");
    }
}

TEST_F(ReferencePoints, VelocityValueOfAnotherLengthKeepsTheVelocity) {
    // A store whose rows carry the velocity as one 24-byte value.
    param_->Execute(
        "CREATE TABLE RPV (PointID LONG, Name TEXT(50), GroupID LONG, X DOUBLE, Y DOUBLE, Z DOUBLE, "
        "SX DOUBLE, SY DOUBLE, SZ DOUBLE, DatumID LONG, CoordSysID LONG, Type LONG, V LONGBINARY)");
    // Three doubles of 8 bytes make up the 24 bytes that count as a velocity.
    const double ones[3] = {1, 1, 1};
    struct Case {
        const char* what;
        int length;  // -1: Null
        double expected;
    } cases[] = {{"24 bytes", 24, 1.0}, {"10 bytes", 10, 5.0}, {"empty", 0, 5.0}, {"null", -1, 5.0}, {"32 bytes", 32, 5.0}};
    int id = 0;
    for (const Case& c : cases) {
        {
            auto rs = param_->OpenRecordset("SELECT * FROM RPV");
            rs->AddNew();
            rs->SetValue("PointID", ++id);
            rs->SetValue("Name", "A");
            // With -1 the field is never set and stays Null, while 0 stores an empty value. The
            // loader has to cope with both.
            if (c.length >= 0) {
                std::string bytes(static_cast<size_t>(c.length), '\0');
                // The 32-byte value begins with the same three ones and ends in eight zero bytes.
                // A loader that merely took the first 24 bytes would read 1.0 and fail the case.
                std::memcpy(bytes.data(), ones, std::min<size_t>(bytes.size(), sizeof ones));
                rs->SetBlob("V", bytes.data(), c.length);
            }
            rs->Update();
        }
        auto rs = param_->OpenRecordsetBound("SELECT * FROM RPV WHERE PointID = ?", {id});
        TQVX_Fiducial p(param_.get());
        // The preset 5.0 shows whether loading touched the velocity: it must survive each length
        // except 24.
        p.V[0] = p.V[1] = p.V[2] = 5.0;
        p.LoadFromRecordset(*rs);
        EXPECT_EQ(p.V[0], c.expected) << c.what;
        EXPECT_EQ(p.V[2], c.expected) << c.what;
    }
}

TEST_F(ReferencePoints, GroupIdIsMadeOnceForANameAndNamesAreBound) {
    const auto count = [&] {
        auto rs = param_->OpenRecordset("SELECT Count(*) FROM ReferenceGroup");
        dao::Variant v;
        rs->GetVal(0, v);
        return v.AsInt32();
    };
    // Only the growth is checked, so groups already in the store do not matter.
    const int before = count();
    // Pasted between double quotes, this name would close the literal and add a statement of its
    // own. As a bound value it is just an odd group name, found again by the second call.
    const std::string hostile = "x\" OR 1=1; DROP TABLE ReferencePoint; --";
    const int32_t a = TQVX_Fiducial::GetGroupID(param_.get(), hostile);
    EXPECT_EQ(count(), before + 1);
    EXPECT_EQ(TQVX_Fiducial::GetGroupID(param_.get(), hostile), a);
    EXPECT_EQ(count(), before + 1);
    EXPECT_NE(TQVX_Fiducial::GetGroupID(param_.get(), "Other"), a);
    EXPECT_TRUE(param_->TableExists("ReferencePoint"));
    // Without a database there is no group to find or make, and the answer is -1.
    EXPECT_EQ(TQVX_Fiducial::GetGroupID(nullptr, "Other"), -1);
}

TEST_F(ReferencePoints, TypesGiveTheirTextsAndImages) {
    struct Case {
        int type;
        const char* text;
        // Type 5 stands for unknown types, which get the text and image of type 0.
        int image;
    } cases[] = {{0, "Plane and vertical", 9}, {1, "Plane", 108}, {2, "Vertical", 107}, {5, "Plane and vertical", 9}};
    for (const Case& c : cases) {
        EXPECT_EQ(TQVX_Fiducial::TypeText(c.type), c.text);
        EXPECT_EQ(TQVX_Fiducial::ImageIndexOfType(c.type), c.image);
    }
}

TEST_F(ReferencePoints, CoordinateSystemComesFromTheTextOrIsWgs84WithAMessage) {
    TQVX_Fiducial p(param_.get());
    p.Name = "P1";
    // No CoordSys text has been set, so the point falls back to WGS 84 and reports that once, with
    // its name.
    TQVX_YQVCoordSys* cs = p.GetCoordSys();
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->Name, "WGS 84");
    EXPECT_TRUE(cs->IsGeodetic());
    ASSERT_EQ(messages_->texts.size(), 1u);
    EXPECT_EQ(messages_->texts[0], "Reference point \"P1\" don't have coordinate system");
    // cached: no second message
    EXPECT_EQ(p.GetCoordSys(), cs);
    EXPECT_EQ(messages_->texts.size(), 1u);

    // A CoordSys element: the reference-point system of its definition.
    p.SetCoordSysText("<CoordSys guid=\"{1}\"><name>Geo</name><type>GEODETIC</type><datum>" + wgs84::GeographicDefinition() +
                      "</datum></CoordSys>");
    // The WGS 84 system was cached by the calls above. Setting a text has to discard it, or the
    // old name would come back here.
    cs = p.GetCoordSys();
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->DisplayName(), "Geo (Reference)");
    double lat, lon, h;
    // echo "4027894.006 307045.600 4919474.910" | cct -d 9 -I +proj=cart +ellps=WGS84
    //   → 4.359215727 50.797815157 149.666387192 (lon lat h)
    cs->FromXYZ(4027894.006, 307045.600, 4919474.910, lat, lon, h);
    // FromXYZ returns radians with latitude first, whereas cct prints degrees with longitude
    // first. 1e-8 degrees is about a millimetre on the ground.
    EXPECT_NEAR(lon * 180 / M_PI, 4.359215727, 1e-8);
    EXPECT_NEAR(lat * 180 / M_PI, 50.797815157, 1e-8);
    EXPECT_NEAR(h, 149.666387, 1e-5);
    EXPECT_EQ(messages_->texts.size(), 1u);
}

}  // namespace
}  // namespace qvx
