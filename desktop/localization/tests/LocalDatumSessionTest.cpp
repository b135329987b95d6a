// The local datum job as the window works on it, over the coordinate library
// of the build: the seven-parameter fit against PROJ's exact Helmert (the
// pairs in testdata were made with cct), the datum row it keeps, residuals
// and totals, the user-datum document inside the local system, .qcs files,
// reference points and the Pondera text.
#include "CoordSysTestSupport.h"
#include "LocalDatumTriples.h"

#include "localization/LocalDatumSession.h"
#include "localization/LocalizationSession.h"

#include "coordsys/QcsFiles.h"
#include "coordsys/XmlScanner.h"
#include "core/ProgramDatabase.h"
#include "core/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace qvx {
namespace {

using test::ReadTriples;

class LocalDatumSession : public test::CoordSysFixture {
protected:
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        session_ = std::make_unique<TQVX_LocalDatumSession>();
        Wire(*session_);
    }
    void TearDown() override {
        session_.reset();
        test::CoordSysFixture::TearDown();
    }
    void Wire(TQVX_LocalDatumSession& s) {
        s.Ask = [this](const std::string& q, bool) {
            questions_.push_back(q);
            return answer_;
        };
        s.AskAll = [this](const std::string& q) {
            questions_.push_back(q);
            const int a = answers_.empty() ? laNo : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            return a;
        };
        s.Message = [this](const std::string& m) { messages_.push_back(m); };
    }

    // A reference on the international ellipsoid (id 4), shown as latitude and longitude.
    void UseInternationalReference(TQVX_LocalDatumSession& s) {
        s.ReferenceProjection.Input.EllipsoidID = 4;
        s.ReferenceProjection.Defined = true;
        s.ReferenceIsNone = false;
        s.ReferenceName = "Local INTL";
        s.SetReferenceType(dctBLH);
        ASSERT_NE(s.ReferenceSystem(), nullptr);
    }

    // The six cct pairs: network WGS 84 (lat, lon, h), reference on the local datum.
    void AddPairs(TQVX_LocalDatumSession& s, size_t count = 6) {
        const auto net = ReadTriples("network.txt"), ref = ReadTriples("reference.txt");
        ASSERT_EQ(net.size(), 6u);
        ASSERT_EQ(ref.size(), 6u);
        for (size_t i = 0; i < count; ++i) {
            s.tbNewClick();
            ASSERT_TRUE(s.SetFieldText("Name", "P" + std::to_string(i + 1)));
            ASSERT_TRUE(s.SetFieldText("EX", LocNumberText(net[i][1])));
            ASSERT_TRUE(s.SetFieldText("EY", LocNumberText(net[i][0])));
            ASSERT_TRUE(s.SetFieldText("EZ", LocNumberText(net[i][2])));
            ASSERT_TRUE(s.SetFieldText("N", LocNumberText(ref[i][1])));
            ASSERT_TRUE(s.SetFieldText("E", LocNumberText(ref[i][0])));
            ASSERT_TRUE(s.SetFieldText("U", LocNumberText(ref[i][2])));
        }
    }

    std::string DatumRow() {
        auto rs = param_->OpenRecordsetBound("SELECT * FROM Datum WHERE DatumID = ?", {kLocalDatumID});
        std::string out;
        if (rs->Eof()) return out;
        for (const char* f : {"DatumName", "RotateX", "RotateY", "RotateZ", "ShiftX", "ShiftY", "ShiftZ", "ScaleAdjust",
                              "EllipsoidID", "UserDefined"})
            out += rs->GetString(f) + "|";
        return out;
    }

    std::unique_ptr<TQVX_LocalDatumSession> session_;
    std::vector<std::string> questions_, messages_;
    std::vector<int> answers_;
    int answer_ = laYes;
};

TEST_F(LocalDatumSession, FitRecoversTheHelmertParametersIntoRow5004) {
    UseInternationalReference(*session_);
    AddPairs(*session_);
    ASSERT_TRUE(session_->Process()) << (messages_.empty() ? "" : messages_.back());
    EXPECT_EQ(session_->PairCount, 6);
    auto rs = param_->OpenRecordsetBound("SELECT * FROM Datum WHERE DatumID = ?", {kLocalDatumID});
    ASSERT_FALSE(rs->Eof());
    EXPECT_NEAR(rs->GetDouble("ShiftX"), 23.5, 1e-3);
    EXPECT_NEAR(rs->GetDouble("ShiftY"), -41.2, 1e-3);
    EXPECT_NEAR(rs->GetDouble("ShiftZ"), 67.8, 1e-3);
    EXPECT_NEAR(rs->GetDouble("RotateX"), 1.5, 1e-4);
    EXPECT_NEAR(rs->GetDouble("RotateY"), -2.25, 1e-4);
    EXPECT_NEAR(rs->GetDouble("RotateZ"), 3.1, 1e-4);
    EXPECT_NEAR(rs->GetDouble("ScaleAdjust"), 5, 1e-3);
    EXPECT_EQ(rs->GetInteger("EllipsoidID"), 4);
    EXPECT_TRUE(rs->GetBoolean("UserDefined"));
    // Only the one row: no second id was added.
    dao::Variant count;
    param_->QueryValueBound("SELECT Count(*) FROM Datum WHERE DatumID >= 10000", {}, 0, count);
    EXPECT_EQ(count.AsInt32(), 0);

    // Residuals through the built local system, and the totals.
    const TControlPointTable& t = session_->Table;
    double sum = 0;
    for (int r = 0; r < 6; ++r) {
        ASSERT_FALSE(t.IsNull(r, lcV));
        EXPECT_LT(t.Double(r, lcV), 1e-4) << r;
        sum += t.Double(r, lcV) * t.Double(r, lcV);
    }
    EXPECT_EQ(session_->EnabledCount, 6);
    EXPECT_NEAR(session_->RMS, std::sqrt(sum / 5), 1e-12);
    EXPECT_NEAR(session_->V2, std::sqrt(sum), 1e-12);
    EXPECT_TRUE(session_->Modified);
    // The chart's distance differences: a fitted local system keeps every distance.
    const auto diffs = session_->DistanceDifferences();
    ASSERT_EQ(diffs.size(), 6u);
    EXPECT_EQ(diffs[0].first, "P1");
    for (const auto& d : diffs) EXPECT_LT(std::fabs(d.second), 1e-4) << d.first;

    // The local system: well-formed, built by the library, carrying the job.
    ASSERT_NE(session_->LocalSystem(), nullptr);
    const std::string def = session_->LocalSystem()->Definition;
    EXPECT_EQ(IsWellFormedXml(def), 0u);
    const std::string path = (dir_ / "local.xml").string();
    std::ofstream(path, std::ios::binary) << def;
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout " + path).c_str()), 0);
    EXPECT_NE(def.find("TARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS84_to_Local_INTL\""), std::string::npos);
    EXPECT_NE(def.find("<UserDatum version=\"1.0\">"), std::string::npos);
    // Converting a network point through it lands on its reference coordinates (cct).
    const auto ref = ReadTriples("reference.txt");
    const auto xyz = ReadTriples("network_xyz.txt");
    double lat, lon, h;
    session_->LocalSystem()->FromXYZ(xyz[2][0], xyz[2][1], xyz[2][2], lat, lon, h);
    EXPECT_NEAR(lat * 57.29577951308232, ref[2][1], 1e-9);
    EXPECT_NEAR(lon * 57.29577951308232, ref[2][0], 1e-9);
    EXPECT_NEAR(h, ref[2][2], 1e-4);
}

TEST_F(LocalDatumSession, RepeatedNameUpdatesTheFirstPointOnYesOnly) {
    session_->tbNewClick();
    ASSERT_TRUE(session_->SetFieldText("Name", "A"));
    ASSERT_TRUE(session_->SetFieldText("N", "100"));
    session_->tbNewClick();
    ASSERT_TRUE(session_->SetFieldText("E", "200"));
    answer_ = laNo;
    EXPECT_FALSE(session_->SetFieldText("Name", "A"));
    EXPECT_EQ(session_->Table.RecordCount(), 2u);
    answer_ = laYes;
    EXPECT_TRUE(session_->SetFieldText("Name", "A"));
    ASSERT_EQ(session_->Table.RecordCount(), 1u);
    EXPECT_EQ(questions_.back(), "Point \"A\" found. Update?");
    EXPECT_DOUBLE_EQ(session_->Table.Double(0, lcN), 100);
    EXPECT_DOUBLE_EQ(session_->Table.Double(0, lcE), 200);
    EXPECT_EQ(session_->Table.RecNo(), 0);
}

TEST_F(LocalDatumSession, ShiftOnlyGivesTheMeanVector) {
    UseInternationalReference(*session_);
    AddPairs(*session_);
    session_->FitGroups = dfgShift;
    ASSERT_TRUE(session_->Process());
    const TQVX_Datum* d = session_->Datum();
    ASSERT_NE(d, nullptr);
    const auto net = ReadTriples("network_xyz.txt"), ref = ReadTriples("reference_xyz.txt");
    for (int k = 0; k < 3; ++k) {
        double mean = 0;
        for (size_t i = 0; i < 6; ++i) mean += (net[i][static_cast<size_t>(k)] - ref[i][static_cast<size_t>(k)]) / 6;
        EXPECT_NEAR(d->Shift[static_cast<size_t>(k)], mean, 1e-4) << k;
        EXPECT_EQ(d->RotationRad[static_cast<size_t>(k)], 0);
    }
    EXPECT_EQ(static_cast<double>(d->Scale), 1.0);
}

TEST_F(LocalDatumSession, FailedFitKeepsTheDatumRowAndTable) {
    UseInternationalReference(*session_);
    AddPairs(*session_);
    ASSERT_TRUE(session_->Process());
    const std::string row = DatumRow();
    const TQVX_Datum* before = session_->Datum();
    ASSERT_NE(before, nullptr);
    const double shift = before->Shift[0];

    // Too few pairs: only one row stays enabled.
    TControlPointTable& t = session_->Table;
    for (int r = 1; r < 6; ++r) t.Set(r, lcEnable, false);
    messages_.clear();
    EXPECT_FALSE(session_->Process());
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), "Bad conditioned matrix");
    EXPECT_EQ(DatumRow(), row);
    ASSERT_NE(session_->Datum(), nullptr);
    EXPECT_EQ(session_->Datum()->Shift[0], shift);
    EXPECT_EQ(t.RecordCount(), 6u);

    // Past 200 pairs.
    TQVX_LocalDatumSession many;
    Wire(many);
    UseInternationalReference(many);
    for (int i = 0; i < 201; ++i) {
        many.tbNewClick();
        many.SetFieldText("EX", LocNumberText(50 + i * 1e-4));
        many.SetFieldText("EY", "10");
        many.SetFieldText("EZ", "100");
        many.SetFieldText("N", LocNumberText(50 + i * 1e-4));
        many.SetFieldText("E", "10");
        many.SetFieldText("U", "50");
    }
    messages_.clear();
    EXPECT_FALSE(many.Process());
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), "Number of points exeeds maximum: 201 200");
    EXPECT_EQ(DatumRow(), row);
}

TEST_F(LocalDatumSession, ProcessChecksItsSystemsFirst) {
    // Legacy reference mode without a chosen system.
    TQVX_LocalDatumSession legacy(true);
    Wire(legacy);
    AddPairs(legacy);
    EXPECT_FALSE(legacy.Process());
    EXPECT_EQ(messages_.back(), "No reference coordinate system params");
    EXPECT_TRUE(legacy.Table.IsNull(0, lcV));
    // A grid network without its projection parameters.
    session_->SetNetworkType(dctGRID);
    EXPECT_FALSE(session_->Process());
    EXPECT_EQ(messages_.back(), "No network projection params");
    dao::Variant rows;
    param_->QueryValueBound("SELECT Count(*) FROM Datum WHERE DatumID = 5004 AND ShiftX = 23.57", {}, 0, rows);
    EXPECT_EQ(rows.AsInt32(), 1);  // the template's row is untouched
}

TEST_F(LocalDatumSession, RowWithoutHeightIsLeftOutOfTheFitButGetsResiduals) {
    UseInternationalReference(*session_);
    AddPairs(*session_);
    TControlPointTable& t = session_->Table;
    t.SetNull(5, lcU);
    // A disabled row still gets residuals and enters the sums, not the count.
    t.Set(4, lcEnable, false);
    ASSERT_TRUE(session_->Process());
    EXPECT_EQ(session_->PairCount, 4);
    EXPECT_EQ(session_->EnabledCount, 5);
    EXPECT_FALSE(t.IsNull(4, lcV));
    EXPECT_LT(t.Double(4, lcV), 1e-4);
    // The row without U is checked at reference height 0: its residual is about its height.
    ASSERT_FALSE(t.IsNull(5, lcV));
    EXPECT_GT(t.Double(5, lcV), 100);
}

TEST_F(LocalDatumSession, CellEntryRules) {
    params_->UnitLength = ucFoot;
    session_->tbNewClick();
    ASSERT_TRUE(session_->SetFieldText("U", "100"));
    EXPECT_NEAR(session_->Table.Double(0, lcU), 30.48, 1e-12);
    // BLH latitude as degrees, minutes and seconds; a comma separator for numbers.
    ASSERT_TRUE(session_->SetFieldText("EX", "50 30 00"));
    EXPECT_NEAR(session_->Table.Double(0, lcEX), 50.5, 1e-12);
    ASSERT_TRUE(session_->SetFieldText("EZ", "12,5"));
    EXPECT_NEAR(session_->Table.Double(0, lcEZ), 12.5 * 0.3048, 1e-12);
    EXPECT_FALSE(session_->SetFieldText("E", "abc"));
    EXPECT_EQ(messages_.back(), "Incorrect value");
    EXPECT_TRUE(session_->Table.IsNull(0, lcE));

    // A duplicate name answered Yes merges the rows.
    params_->UnitLength = ucMeter;
    session_->SetFieldText("Name", "A");
    session_->tbNewClick();
    session_->SetFieldText("N", "51");
    answer_ = laYes;
    ASSERT_TRUE(session_->SetFieldText("Name", "A"));
    ASSERT_EQ(session_->Table.RecordCount(), 1u);
    EXPECT_NEAR(session_->Table.Double(0, lcN), 51, 1e-12);
    EXPECT_NEAR(session_->Table.Double(0, lcEX), 50.5, 1e-12);
}

TEST_F(LocalDatumSession, DocumentRoundTripsInsideTheLocalSystem) {
    UseInternationalReference(*session_);
    AddPairs(*session_, 3);
    ASSERT_TRUE(session_->Process());
    session_->Table.SetRecNo(0);
    ASSERT_TRUE(session_->SetFieldText("Name", "J\xC3\xBCrgen<&>\""));
    session_->Table.Set(1, lcType, 1);
    session_->Table.Set(2, lcEnable, false);
    session_->Table.Set(2, lcRefSigmaX, 0.25);
    session_->RefSigma = true;
    session_->ReferenceProjection.LonFix = true;
    session_->SetLocalSystemName("Site <A>");
    const std::string def = session_->GetDefinitionText();
    ASSERT_NE(session_->LocalSystem(), nullptr);
    EXPECT_EQ(IsWellFormedXml(def), 0u);
    EXPECT_NE(def.find("<RefSigma>1</RefSigma>"), std::string::npos);
    EXPECT_NE(def.find("<LonFix>1</LonFix>"), std::string::npos);

    TQVX_LocalDatumSession back;
    Wire(back);
    std::string error;
    ASSERT_TRUE(back.ReadUserDatumXml(def, error)) << error;
    ASSERT_EQ(back.Table.RecordCount(), 3u);
    EXPECT_EQ(back.Table.Text(0, lcName), "J\xC3\xBCrgen<&>\"");
    for (int r = 0; r < 3; ++r)
        for (int c : {lcEX, lcEY, lcEZ, lcN, lcE, lcU})
            EXPECT_NEAR(back.Table.Double(r, c), session_->Table.Double(r, c), 1e-11) << r << " " << c;
    EXPECT_EQ(back.Table.Int(1, lcType), 1);
    EXPECT_FALSE(back.Table.Bool(2, lcEnable));
    EXPECT_NEAR(back.Table.Double(2, lcRefSigmaX), 0.25, 1e-12);
    EXPECT_EQ(back.ReferenceType(), dctBLH);
    EXPECT_FALSE(back.ReferenceIsNone);
    EXPECT_EQ(back.ReferenceProjection.Input.EllipsoidID, 4);
    EXPECT_NE(def.find("TARGET_COORDINATE_SYSTEM_ID=\"CSG_Site__A_\""), std::string::npos);
    // Not restored by an open.
    EXPECT_FALSE(back.RefSigma);
    EXPECT_FALSE(back.ReferenceProjection.LonFix);
    ASSERT_NE(back.LocalSystem(), nullptr);

    // A damaged document opens nothing.
    TQVX_LocalDatumSession broken;
    std::string cut = def.substr(0, def.size() / 2);
    EXPECT_FALSE(broken.ReadUserDatumXml(cut, error));
    EXPECT_TRUE(broken.Table.IsEmpty());
}

TEST_F(LocalDatumSession, EmptyTableDocumentHoldsOnlyItsSettings) {
    TQVX_LocalDatumSession bare;
    // No reference parameters: no system elements either.
    bare.ReferenceProjection.Defined = false;
    bare.BuildReferenceSystem();
    const std::string doc = bare.WriteUserDatumXml("");
    EXPECT_EQ(doc, "<UserDatum version=\"1.0\">\r\n\t<CoordSysShow>1</CoordSysShow>\r\n\t<RefSigma>0</RefSigma>\r\n</UserDatum>");
    EXPECT_EQ(bare.GetDefinitionText(), doc);
}

TEST_F(LocalDatumSession, QcsExportAndImport) {
    EXPECT_THROW(session_->ExportQcs((dir_ / "none.qcs").string()), std::exception);
    UseInternationalReference(*session_);
    AddPairs(*session_);
    ASSERT_TRUE(session_->Process());
    session_->SetLocalSystemName("Datum Site");
    const std::string qcs = (dir_ / "site.qcs").string();
    session_->ExportQcs(qcs);
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + qcs + "'").c_str()), 0);
    std::ifstream in(qcs, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto found = TQVX_LocalDatumSession::LocalDatumsOfQcs(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, "Datum Site");
    TQVX_LocalDatumSession back;
    std::string error;
    ASSERT_TRUE(back.ReadUserDatumXml(found[0].second, error)) << error;
    EXPECT_EQ(back.Table.RecordCount(), 6u);
    ASSERT_NE(back.Datum(), nullptr);
    EXPECT_NEAR(back.Datum()->Shift[0], session_->Datum()->Shift[0], 1e-6);
    EXPECT_NEAR(back.Datum()->RotationRad[2], session_->Datum()->RotationRad[2], 1e-12);
    // A file without a user datum offers nothing.
    EXPECT_TRUE(TQVX_LocalDatumSession::LocalDatumsOfQcs(QcsDocumentHeader() + QcsDocumentFooter()).empty());
}

TEST_F(LocalDatumSession, ReferencePointsAnswers) {
    EXPECT_THROW(session_->CreateReferencePoints(*param_, "Site"), std::exception);
    UseInternationalReference(*session_);
    AddPairs(*session_);
    ASSERT_TRUE(session_->Process());
    session_->Table.SetNull(0, lcU);
    EXPECT_EQ(session_->CreateReferencePoints(*param_, "Site"), 6);
    auto rs = param_->OpenRecordsetBound("SELECT * FROM ReferencePoint WHERE Name = ?", {std::string("P1")});
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetInteger("Type"), 1);  // plane: no height
    EXPECT_EQ(rs->GetDouble("EZ"), 0);
    const double x1 = rs->GetDouble("X");
    rs = param_->OpenRecordsetBound("SELECT * FROM ReferencePoint WHERE Name = ?", {std::string("P2")});
    const auto xyz = ReadTriples("network_xyz.txt");
    EXPECT_NEAR(rs->GetDouble("X"), xyz[1][0], 1e-3);
    EXPECT_NE(rs->GetString("CoordSysDatum").find("<UserDatum"), std::string::npos);
    EXPECT_NE(x1, 0);

    // Again: No skips P1, No to all the rest.
    param_->ExecuteBound("UPDATE ReferencePoint SET X = 1", {});
    questions_.clear();
    answers_ = {laNo, laNoToAll};
    EXPECT_EQ(session_->CreateReferencePoints(*param_, "Site"), 0);
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_EQ(questions_[0], "Point 'P1' already exists");
    // Yes to all on the first overwrites every point without asking again.
    questions_.clear();
    answers_ = {laYesToAll};
    EXPECT_EQ(session_->CreateReferencePoints(*param_, "Site"), 6);
    EXPECT_EQ(questions_.size(), 1u);
    dao::Variant ones;
    param_->QueryValueBound("SELECT Count(*) FROM ReferencePoint WHERE X = 1", {}, 0, ones);
    EXPECT_EQ(ones.AsInt32(), 0);
}

TEST_F(LocalDatumSession, SitesGiveLatitudeAndLongitudeUnderAGridNetwork) {
    session_->SetNetworkType(dctGRID);
    const auto xyz = ReadTriples("network_xyz.txt");
    const auto geo = ReadTriples("network.txt");
    project_->ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (7, 'S7', ?, ?, ?)",
                           {xyz[0][0], xyz[0][1], xyz[0][2]});
    project_->ExecuteBound("INSERT INTO Node (NodeID, IsStop, X, Y, Z, SX, SY, SZ) VALUES (7, FALSE, ?, ?, ?, 0.01, 0.02, 0.03)",
                           {xyz[0][0], xyz[0][1], xyz[0][2]});
    EXPECT_EQ(session_->AddSites(*project_, {7, 8}), 1);
    const TControlPointTable& t = session_->Table;
    ASSERT_EQ(t.RecordCount(), 1u);
    EXPECT_EQ(t.Text(0, lcName), "S7");
    EXPECT_NEAR(t.Double(0, lcEX), geo[0][1], 1e-8);
    EXPECT_NEAR(t.Double(0, lcEY), geo[0][0], 1e-8);
    EXPECT_NEAR(t.Double(0, lcEZ), geo[0][2], 1e-4);
    EXPECT_FALSE(t.IsNull(0, lcSigmaX));
}

TEST_F(LocalDatumSession, TemplateLinesSkipRowsWithoutNetworkHeight) {
    session_->SetNetworkType(dctXYZ);
    session_->SetReferenceType(dctGRID);
    const auto xyz = ReadTriples("network_xyz.txt");
    for (int i = 0; i < 3; ++i) {
        session_->tbNewClick();
        session_->SetFieldText("Name", "T" + std::to_string(i + 1));
        session_->SetFieldText("EX", LocNumberText(xyz[static_cast<size_t>(i)][0]));
        session_->SetFieldText("EY", LocNumberText(xyz[static_cast<size_t>(i)][1]));
        if (i != 1) session_->SetFieldText("EZ", LocNumberText(xyz[static_cast<size_t>(i)][2]));
        session_->SetFieldText("N", "1000.5");
        session_->SetFieldText("E", "2000.25");
    }
    const auto lines = session_->TemplateLines({1, 2, 3, 4, 5, 6, 7, 9}, ";", 0, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "T1;4045532.3680;713336.5078;4862880.9630;1000.5000;2000.2500;;;");
    EXPECT_EQ(lines[1].substr(0, 3), "T3;");
}

TEST_F(LocalDatumSession, PonderaLines) {
    session_->SetReferenceType(dctGRID);
    session_->tbNewClick();
    session_->SetFieldText("Name", "A1");
    session_->SetFieldText("EX", "50.5");
    session_->SetFieldText("EY", "-10.25");
    session_->SetFieldText("EZ", "123.4567");
    session_->SetFieldText("N", "5600000.1234");
    session_->SetFieldText("E", "300000.5");
    session_->SetFieldText("U", "50");
    session_->tbNewClick();
    session_->SetFieldText("Name", "LongName7");
    session_->SetFieldText("EX", "-33.75");
    session_->SetFieldText("EY", "151.125");
    session_->SetFieldText("N", "1");
    session_->SetFieldText("E", "2");
    session_->SetFieldText("U", "3");
    session_->SetLocalSystemName("Site");
    const std::vector<std::string> expected = {" Table calculator",
                                               "",
                                               " Left pane :",
                                               " Geodetic : WGS84",
                                               " Unit name : Meters",
                                               " Name Latitude       Longitude       Height,m",
                                               " A1   50\xC2\xB0"
                                               "30'00.00000 -10\xC2\xB0"
                                               "15'00.00000 123.457",
                                               "-----------",
                                               " Right pane :",
                                               " Local : Site",
                                               " Unit name : Meters",
                                               " Name Northing,m Easting,m Height,m",
                                               " A1   5600000.1234   300000.5000     50.0000         ",
                                               " LongName7 1.0000         2.0000          3.0000          ",
                                               "-----------"};
    EXPECT_EQ(session_->PonderaLines(), expected);
}

}  // namespace
}  // namespace qvx
