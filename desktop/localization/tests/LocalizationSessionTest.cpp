// The localization as the window works on it, over the coordinate library of
// the build: typed cells, runs with their residuals and totals, the LOCAL
// system built from the fit, the document inside it, favourites, .qcs files,
// the report and the Pondera text.
#include "CoordSysTestSupport.h"

#include "localization/LocalizationSession.h"

#include "coordsys/QcsFiles.h"
#include "coordsys/XmlScanner.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

namespace qvx {
namespace {

// Radians per degree. The fitted rotation, the inclinations and the geodetic cells are held in
// radians, so the expected values are multiplied by this: 130 deg becomes about 2.2689.
constexpr double kDeg = std::numbers::pi / 180;

// Gives each test a fresh session whose questions and messages land in vectors instead of dialogs.
// A test can therefore check the exact texts and choose the answer in advance. Table rows, fit
// type and parameters all live in the session, so nothing carries over from one test to the next.
class LocalizationSession : public test::CoordSysFixture {
protected:
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        session_ = std::make_unique<TQVX_LocalizationSession>();
        // The callback captures the fixture, not a copy of the answer. A test can change answer_
        // between two inputs and the next question sees the new value.
        session_->Ask = [this](const std::string& q, bool) {
            questions_.push_back(q);
            return answer_;
        };
        session_->Message = [this](const std::string& m) { messages_.push_back(m); };
    }
    void TearDown() override {
        // The session goes first, while everything the base fixture set up still exists. This is
        // the reverse of the order in SetUp.
        session_.reset();
        test::CoordSysFixture::TearDown();
    }

    // Builds a new system on each call. A test can hand one to the session, which takes it over,
    // and keep another to compute earth-centred coordinates.
    std::unique_ptr<TQVX_YQVCoordSys> Utm32() {
        auto cs = std::make_unique<TQVX_YQVCoordSys>();
        cs->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
        return cs;
    }

    // Points whose UTM 32N coordinates are (n, e, h), typed as ECEF texts,
    // with the local values of rotation 130 deg, 12 ppm, offsets (1234.5,
    // -567.8) and the height plane (2.5e-5, -1.5e-5, 47.25), plus noise.
    void AddSite(int count, double noise) {
        // The points are made backwards: plane coordinates are chosen, turned into ECEF for the
        // network side, and transformed by known parameters for the local side. A fit in the same
        // UTM zone must then find those parameters again. The ASSERT macros here leave only this
        // helper, not the calling test.
        auto utm = Utm32();
        const double th = 130 * kDeg, k = 1 + 12e-6;
        for (int i = 0; i < count; ++i) {
            // The remainders scatter the points over about 1.4 by 1.8 km, so that they do not fall
            // on one line. Row 0 gets n = 5499400, e = 499100; row 1 gets 7 and 5 steps, so n =
            // 5500359, e = 499855.
            const double n = 5500000 + 137.0 * ((i * 7) % 11) - 600, e = 500000 + 151.0 * ((i * 5) % 13) - 900;
            const double h = 100 + 13.0 * i;
            double x, y, z;
            utm->ToXYZ(n, e, h, x, y, z);
            session_->tbNewClick();
            // Names run from P1 within one call. A second call on the same session would meet its
            // own names again and raise the duplicate question.
            ASSERT_TRUE(session_->SetFieldText("Name", "P" + std::to_string(i + 1)));
            ASSERT_TRUE(session_->SetFieldText("EX", LocNumberText(x)));
            ASSERT_TRUE(session_->SetFieldText("EY", LocNumberText(y)));
            ASSERT_TRUE(session_->SetFieldText("EZ", LocNumberText(z)));
            // Cycles through -noise, 0, +noise by row. E takes it with the opposite sign to N and
            // U, and a noise of 0 gives an exact site.
            const double wobble = noise * ((i % 3) - 1);
            ASSERT_TRUE(session_->SetFieldText("N", LocNumberText(1234.5 + k * (std::cos(th) * n - std::sin(th) * e) + wobble)));
            ASSERT_TRUE(session_->SetFieldText("E", LocNumberText(-567.8 + k * (std::sin(th) * n + std::cos(th) * e) - wobble)));
            // Traced for row 0 without noise: 100 + 137.485 - 7.4865 + 47.25 = 277.2485. The
            // slopes act on the full UTM coordinates, not on distances from the site.
            ASSERT_TRUE(session_->SetFieldText("U", LocNumberText(h + 2.5e-5 * n - 1.5e-5 * e + 47.25 + wobble)));
        }
    }

    // Each enabled row through the saved LOCAL system lands on its local
    // values less the residuals shown.
    void ExpectLocalSystemMatchesResiduals() {
        // Ties two results of one run together: the residuals in the table and the system written
        // from the parameters. A residual is local less computed, so the computed value must equal
        // local less residual. Call it only after a run that used all rows, because the loop does
        // not look at lcEnable.
        const TQVX_YQVCoordSys* local = session_->LocalSystem();
        ASSERT_NE(local, nullptr);
        const TControlPointTable& t = session_->Table;
        const int type = session_->FitType();
        for (int r = 0; r < static_cast<int>(t.RecordCount()); ++r) {
            double n, e, u;
            local->FromXYZ(t.Double(r, lcX), t.Double(r, lcY), t.Double(r, lcZ), n, e, u);
            // Only the components the fit type covers are compared: a height fit says nothing
            // about n and e, and a plane or shifts-only fit says nothing about u.
            if (type != lftHeight) {
                EXPECT_NEAR(n, t.Double(r, lcN) - t.Double(r, lcSX), 1e-6) << r;
                EXPECT_NEAR(e, t.Double(r, lcE) - t.Double(r, lcSY), 1e-6) << r;
            }
            if (type == lftHeight || type == lftGridHeight) EXPECT_NEAR(u, t.Double(r, lcU) - t.Double(r, lcSZ), 1e-6) << r;
        }
    }

    std::unique_ptr<TQVX_LocalizationSession> session_;
    std::vector<std::string> questions_, messages_;
    int answer_ = laYes;
};

TEST_F(LocalizationSession, GridHeightRunRecoversTheSiteAndItsLocalSystemAgrees) {
    AddSite(12, 0);
    session_->SetReferenceSystem(Utm32());
    session_->ReferenceIsNone = false;
    session_->SetFitType(lftGridHeight);
    session_->Run();
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty vector.
    ASSERT_TRUE(messages_.empty()) << messages_.front();
    // ECEF typed to 0.1 mm: the parameters come back to that order.
    EXPECT_NEAR(session_->Params[kLocRotation], 130 * kDeg, 1e-8);
    // The scale parameter is the excess over 1, so 12 ppm is 12e-6 and not 1.000012. The
    // inclinations below are angles, and their tangents are the slopes that AddSite used.
    EXPECT_NEAR(session_->Params[kLocScale], 12e-6, 1e-8);
    EXPECT_NEAR(std::tan(session_->Params[kLocInclinationN]), 2.5e-5, 1e-9);
    EXPECT_NEAR(std::tan(session_->Params[kLocInclinationE]), -1.5e-5, 1e-9);
    EXPECT_LT(session_->RMS, 1e-3);
    ExpectLocalSystemMatchesResiduals();
}

// Recomputes the figures shown from the residual columns: V is the length of a row's residual
// vector, PV the sum of the squared lengths. Three of the four rows carry 1 cm in each component,
// about 9e-4 square metres before the fit takes up its share, so the lower bound of 1e-6 leaves
// ample room.
TEST_F(LocalizationSession, ResidualsAndRmsFromTheFittedParameters) {
    AddSite(4, 0.01);
    session_->SetReferenceSystem(Utm32());
    session_->ReferenceIsNone = false;
    session_->SetFitType(lftGridHeight);
    session_->Run();
    const TControlPointTable& t = session_->Table;
    double pv = 0;
    for (int r = 0; r < 4; ++r) {
        ASSERT_FALSE(t.IsNull(r, lcSX));
        const double s =
            t.Double(r, lcSX) * t.Double(r, lcSX) + t.Double(r, lcSY) * t.Double(r, lcSY) + t.Double(r, lcSZ) * t.Double(r, lcSZ);
        EXPECT_NEAR(t.Double(r, lcV), std::sqrt(s), 1e-12);
        pv += s;
    }
    // Noise of 1 cm leaves residuals that are not zero: never a perfect fit shown.
    EXPECT_GT(pv, 1e-6);
    EXPECT_NEAR(session_->PV, pv, 1e-12);
    // The divisor is 3 for these four points, although twelve residual components go into PV.
    EXPECT_NEAR(session_->RMS, std::sqrt(pv / 3), 1e-12);
    ExpectLocalSystemMatchesResiduals();
}

TEST_F(LocalizationSession, ShiftsOnlyStoreLocalLessComputed) {
    AddSite(5, 0.004);
    session_->SetReferenceSystem(Utm32());
    session_->ReferenceIsNone = false;
    session_->SetFitType(lftGrid);
    session_->Run();
    // Makes sure the plane run really left a rotation behind. Without it the zero checks after the
    // second run could pass on parameters that had never been set.
    ASSERT_NE(session_->Params[kLocRotation], 0);
    session_->SetFitType(lftShiftsOnly);
    session_->Run();
    // A shifts-only run after a plane run writes no rotation and no scale.
    EXPECT_EQ(session_->Params[kLocRotation], 0);
    EXPECT_EQ(session_->Params[kLocScale], 0);
    const std::string def = session_->LocalSystem()->Definition;
    // The closing quote is part of the searched text, so the attribute must be exactly 0; a value
    // such as 0.5 would not match.
    EXPECT_NE(def.find("PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES=\"0\""), std::string::npos);
    // Shifts alone cannot take up the 130 deg rotation, so the residuals here are hundreds of
    // metres long whatever the shifts are. The 4 mm of noise plays no part in the result.
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(session_->Table.Int(r, lcBlunderX), 3);
        EXPECT_EQ(session_->Table.Int(r, lcBlunderY), 3);
    }
    ExpectLocalSystemMatchesResiduals();
}

// Walks along the limits of each fit type. One point is enough for shifts; a plane fit needs two;
// the inclined height plane has three unknowns and needs three. The whole message list is
// compared, so a second or repeated message fails the case as well.
TEST_F(LocalizationSession, TooFewPointsAreReported) {
    struct Case {
        int points, type;
        std::vector<std::string> expected;
    } cases[] = {
        {1, lftGrid, {"Insufficient data to calculate plane and vertical parameters"}},
        {1, lftShiftsOnly, {}},
        {2, lftGridHeight, {"Insufficient data to calculate vertical parameters"}},
        {3, lftGridHeight, {}},
    };
    for (const auto& c : cases) {
        // Each case needs an empty table and untouched parameters, so the session from SetUp is
        // replaced. The new one has no callbacks, hence Message is connected again before any
        // input.
        session_ = std::make_unique<TQVX_LocalizationSession>();
        session_->Message = [this](const std::string& m) { messages_.push_back(m); };
        messages_.clear();
        AddSite(c.points, 0);
        session_->SetReferenceSystem(Utm32());
        session_->ReferenceIsNone = false;
        session_->SetFitType(c.type);
        session_->Run();
        EXPECT_EQ(messages_, c.expected) << c.points << " points, type " << c.type;
        if (c.points < 3) {
            // No vertical fit ran: nothing of one is kept.
            EXPECT_EQ(session_->Params[kLocVerticalOffset], 0) << c.points << " points, type " << c.type;
            EXPECT_EQ(session_->Params[kLocInclinationN], 0) << c.points << " points, type " << c.type;
            EXPECT_EQ(session_->Params[kLocInclinationE], 0) << c.points << " points, type " << c.type;
        }
    }
}

// Four height points alternately 0.2 m off a straight 3.6 km line carry no
// inclined plane: the run says why instead of tilting the plane metres off
// a kilometre from the line.
TEST_F(LocalizationSession, NearlyCollinearHeightPointsAreRefusedWithTheReason) {
    // Why such a geometry must be refused: the height differences carry errors of 0, 4, 8 and 0
    // mm, while the points leave the line by only 0.2 m. A least-squares plane would turn that
    // into a cross slope of 7.5 mm per metre, which is 7.5 m at a distance of one kilometre.
    auto utm = Utm32();
    for (int i = 0; i < 4; ++i) {
        const double n = 5500000 + 1200.0 * i, e = 500000 + (i % 2 ? -0.2 : 0.2), h = 100 + 13.0 * i;
        double x, y, z;
        utm->ToXYZ(n, e, h, x, y, z);
        session_->tbNewClick();
        ASSERT_TRUE(session_->SetFieldText("Name", "L" + std::to_string(i + 1)));
        ASSERT_TRUE(session_->SetFieldText("EX", LocNumberText(x)));
        ASSERT_TRUE(session_->SetFieldText("EY", LocNumberText(y)));
        ASSERT_TRUE(session_->SetFieldText("EZ", LocNumberText(z)));
        ASSERT_TRUE(session_->SetFieldText("N", LocNumberText(n)));
        ASSERT_TRUE(session_->SetFieldText("E", LocNumberText(e)));
        ASSERT_TRUE(session_->SetFieldText("U", LocNumberText(h + 47.25 + 0.004 * (i % 3))));
    }
    session_->SetReferenceSystem(Utm32());
    session_->ReferenceIsNone = false;
    session_->SetFitType(lftGridHeight);
    messages_.clear();
    session_->Run();
    ASSERT_EQ(messages_.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(messages_[0].rfind("Insufficient data to calculate vertical parameters: the height points lie nearly on one "
                                 "line",
                                 0),
              0u)
        << messages_[0];
    EXPECT_EQ(session_->Params[kLocInclinationN], 0);
    EXPECT_EQ(session_->Params[kLocInclinationE], 0);
}

// Follows one row through the rules for typed text: accepted spellings, refusal, clearing, and the
// link between a network cell and the coordinates derived from it. The steps build on each other,
// since the refused input must leave the 12.5 of the step before.
TEST_F(LocalizationSession, CellInputRules) {
    session_->tbNewClick();
    // Either decimal separator.
    for (const char* text : {"12,5", "12.5", " 12.5 "}) {
        ASSERT_TRUE(session_->SetFieldText("N", text)) << text;
        EXPECT_DOUBLE_EQ(session_->Table.Double(0, lcN), 12.5) << text;
    }
    // An unreadable value is refused with the message and the cell keeps its value.
    EXPECT_FALSE(session_->SetFieldText("N", "12a"));
    EXPECT_EQ(messages_.back(), "Incorrect value");
    EXPECT_DOUBLE_EQ(session_->Table.Double(0, lcN), 12.5);
    // Empty text is valid input that makes the cell null. It is not refused like 12a, and it does
    // not become 0.
    ASSERT_TRUE(session_->SetFieldText("N", ""));
    EXPECT_TRUE(session_->Table.IsNull(0, lcN));
    // Clearing EX removes its twin and the earth-centred coordinates.
    ASSERT_TRUE(session_->SetFieldText("EX", "4223076.6225"));
    ASSERT_TRUE(session_->SetFieldText("EY", "668869.6273"));
    ASSERT_TRUE(session_->SetFieldText("EZ", "4716876.3301"));
    EXPECT_NEAR(session_->Table.Double(0, lcX), 4223076.6225, 1e-6);
    ASSERT_TRUE(session_->SetFieldText("EX", ""));
    EXPECT_TRUE(session_->Table.IsNull(0, lcVX));
    EXPECT_TRUE(session_->Table.IsNull(0, lcX));
    // Geodetic network values are angles; VX holds radians.
    session_->SetNetworkType(lntBLH);
    // The network type must be set before the text, because it decides how the same field is read.
    // Here 48 30 00 is 48 + 30/60 = 48.5 deg, stored in radians.
    ASSERT_TRUE(session_->SetFieldText("EX", "48 30 00"));
    EXPECT_NEAR(session_->Table.Double(0, lcVX), 48.5 * kDeg, 1e-12);
}

TEST_F(LocalizationSession, DuplicateNamesMergeOnYesAndStayApartOnNo) {
    session_->tbNewClick();
    ASSERT_TRUE(session_->SetFieldText("Name", "A"));
    ASSERT_TRUE(session_->SetFieldText("N", "100"));
    session_->tbNewClick();
    // The second row holds only E and the first only N, so the merged row shows that values from
    // both survive.
    ASSERT_TRUE(session_->SetFieldText("E", "200"));
    answer_ = laNo;
    // On No the name is refused as a whole: the call returns false, both rows stay and the new row
    // remains without a name.
    EXPECT_FALSE(session_->SetFieldText("Name", "A"));
    EXPECT_EQ(session_->Table.RecordCount(), 2u);
    EXPECT_EQ(session_->Table.Text(1, lcName), "");
    answer_ = laYes;
    EXPECT_TRUE(session_->SetFieldText("Name", "A"));
    ASSERT_EQ(session_->Table.RecordCount(), 1u);
    EXPECT_EQ(questions_.back(), "Point \"A\" found. Update?");
    EXPECT_DOUBLE_EQ(session_->Table.Double(0, lcN), 100);
    EXPECT_DOUBLE_EQ(session_->Table.Double(0, lcE), 200);
    // The row being edited disappears in the merge, so the current record must move to the row
    // that absorbed it.
    EXPECT_EQ(session_->Table.RecNo(), 0);
}

TEST_F(LocalizationSession, DocumentRoundTripKeepsEveryRowAndSetting) {
    AddSite(4, 0.003);
    // SetFieldText works on the current record, so row 1 is selected first. The name then mixes
    // UTF-8 with characters that XML must escape, and the cleared height, the disabled row and the
    // changed type are values a careless reader would replace by defaults.
    session_->Table.SetRecNo(1);
    ASSERT_TRUE(session_->SetFieldText("Name", "J\xC3\xBCrgen <&> O'Hare"));
    ASSERT_TRUE(session_->SetFieldText("RefSigmaX", "0.012"));
    ASSERT_TRUE(session_->SetFieldText("U", ""));
    session_->Table.Set(2, lcEnable, false);
    session_->Table.Set(3, lcType, 1);
    session_->SetReferenceSystem(Utm32());
    session_->ReferenceIsNone = false;
    session_->SetFitType(lftGridHeight);
    session_->Confidence = 95;
    session_->RefSigma = true;
    session_->SetLocalizationName("My Site");
    session_->Run();
    ASSERT_NE(session_->LocalSystem(), nullptr);
    const std::string def = session_->LocalSystem()->Definition;
    // The blank in the name becomes an underscore in the system name and in its ID.
    EXPECT_NE(def.find("TARGET_COORDINATE_SYSTEM_NAME=\"My_Site\""), std::string::npos);
    EXPECT_NE(def.find("TARGET_COORDINATE_SYSTEM_ID=\"CSL_My_Site\""), std::string::npos);
    // The checker returns 0 for well-formed text, so success is compared with 0 and not tested as
    // true.
    EXPECT_EQ(IsWellFormedXml(def), 0u);
    const std::string path = (dir_ / "local.xml").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint reads it.
    std::ofstream(path, std::ios::binary) << def;
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout " + path).c_str()), 0);

    TQVX_LocalizationSession back;
    std::string error;
    ASSERT_TRUE(back.LoadDocument(def, error)) << error;
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_EQ(back.Table.RecordCount(), 4u);
    EXPECT_EQ(back.FitType(), lftGridHeight);
    EXPECT_EQ(back.Confidence, 95);
    EXPECT_TRUE(back.RefSigma);
    EXPECT_EQ(back.Table.Text(1, lcName), "J\xC3\xBCrgen <&> O'Hare");
    EXPECT_DOUBLE_EQ(back.Table.Double(1, lcRefSigmaX), 0.012);
    EXPECT_TRUE(back.Table.IsNull(1, lcU));
    EXPECT_FALSE(back.Table.Bool(2, lcEnable));
    EXPECT_EQ(back.Table.Int(3, lcType), 1);
    for (int r = 0; r < 4; ++r) {
        // U is not in this list because row 1 has none; its null state is checked above.
        for (int c : {lcN, lcE, lcX, lcY, lcZ})
            EXPECT_NEAR(back.Table.Double(r, c), session_->Table.Double(r, c), 1e-4) << r << " " << c;
        // Sigmas are results of the fit: never read back.
        EXPECT_TRUE(back.Table.IsNull(r, lcSigmaX));
    }
    // Written with 15 significant digits.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(back.Params[i], session_->Params[i], 1e-14 * std::max(1.0, std::fabs(session_->Params[i]))) << i;
    ASSERT_NE(back.LocalSystem(), nullptr);
    // The number is 9 deg in radians, the central meridian of zone 32. Finding it shows that the
    // reference system travels inside the document with the fit.
    EXPECT_NE(back.ReferenceSystem()->Definition.find("PAR_LONGITUDE_OF_NATURAL_ORIGIN=\"0.15707963267948966\""),
              std::string::npos);
}

TEST_F(LocalizationSession, APointEnteredInALocalSystemKeepsTheOuterDocumentWhole) {
    AddSite(3, 0);
    session_->SetReferenceSystem(Utm32());
    session_->ReferenceIsNone = false;
    session_->Run();
    const std::string inner = session_->LocalSystem()->Definition;
    // A fourth point typed in the localization's own LOCAL system.
    TQVX_YQVCoordSys local;
    // The localization becomes the system of one of its own points, so the outer document contains
    // a complete inner one with three points of its own. The parser must return four points and
    // not seven, and the inner text must come back unchanged as the Datum of P4.
    local.LoadFromXml("LOCAL", "inner", inner);
    session_->ShowSystem(local);
    session_->tbNewClick();
    ASSERT_TRUE(session_->SetFieldText("Name", "P4"));
    ASSERT_TRUE(session_->SetFieldText("EX", "1000"));
    ASSERT_TRUE(session_->SetFieldText("EY", "2000"));
    ASSERT_TRUE(session_->SetFieldText("EZ", "30"));
    session_->SetNetworkType(lntXYZ);
    const std::string doc = session_->BuildDocument("");
    TLocDocument parsed;
    std::string error;
    ASSERT_TRUE(ParseLocalizationDocument(doc, parsed, error)) << error;
    ASSERT_EQ(parsed.Points.size(), 4u);
    EXPECT_EQ(parsed.Points[3].Name, "P4");
    EXPECT_EQ(parsed.Points[3].Datum, inner);
    EXPECT_EQ(parsed.RefSigma, 0);
}

TEST_F(LocalizationSession, ADamagedDocumentOpensNothing) {
    AddSite(2, 0);
    TLocDocument doc;
    std::string error;
    // The elements are never closed. The load must fail before it touches the table, so the two
    // rows already entered are still there.
    const std::string damaged = "<Localization version=\"1.0\"><LocalPoint><name>A</name>";
    EXPECT_FALSE(session_->LoadDocument(damaged, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(session_->Table.RecordCount(), 2u);
    // Mixed-case names and unknown elements.
    ASSERT_TRUE(ParseLocalizationDocument(
        "<x><LOCALIZATION><Unknown><LocalPoint/></Unknown><localpoint><NAME>B</NAME><NEU>1;2;</NEU><type>2</type>"
        "</localpoint></LOCALIZATION></x>",
        doc, error));
    // Names match in any case, and the LocalPoint inside Unknown does not count, which leaves one
    // point. The NEU text 1;2; splits into 1, 2 and an empty third part.
    ASSERT_EQ(doc.Points.size(), 1u);
    EXPECT_EQ(doc.Points[0].Name, "B");
    EXPECT_EQ(doc.Points[0].NEU[1], "2");
    EXPECT_EQ(doc.Points[0].NEU[2], "");
    EXPECT_EQ(doc.Points[0].Type, 2);
}

TEST_F(LocalizationSession, FavouritesSaveEditsOneRowAndOpenRestores) {
    AddSite(3, 0);
    session_->SetReferenceSystem(Utm32());
    session_->ReferenceIsNone = false;
    session_->SetLocalizationName("Site A");
    session_->Run();
    session_->SaveToFavorites(0);
    // The second save must find the row by its name and update it. The query below then yields one
    // record, and MoveNext reaches the end.
    session_->SaveToFavorites(0);
    auto rs = param_->OpenRecordsetBound("SELECT * FROM FavoritesCoordSys WHERE Name = ?", {std::string("Site A")});
    ASSERT_FALSE(rs->Eof());
    const std::string stored = rs->GetString("Datum");
    EXPECT_EQ(rs->GetString("Type"), "LOCAL");
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_FALSE(session_->Modified);
    TQVX_LocalizationSession opened;
    std::string error;
    ASSERT_TRUE(opened.LoadDocument(stored, error)) << error;
    EXPECT_EQ(opened.Table.RecordCount(), 3u);
    // The exported file is a user coordinate-system file that holds it.
    const std::string qcs = (dir_ / "site.qcs").string();
    session_->ExportQcs(qcs);
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + qcs + "'").c_str()), 0);
    std::ifstream in(qcs, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto found = TQVX_LocalizationSession::LocalizationsOfQcs(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, "Site A");
    // A session that has run no fit has no local system to write, so the export throws instead of
    // producing a file without content.
    TQVX_LocalizationSession none;
    EXPECT_THROW(none.ExportQcs(qcs), ExceptionWide);
}

TEST_F(LocalizationSession, CentralMeridianSearchRefusesAStepOfZero) {
    AddSite(3, 0);
    // A step of zero would keep the search at the same meridian, and a negative one would lead it
    // away from its end. Both are refused with an exception before any result is given.
    session_->IntervalL = 0;
    double best = 0;
    EXPECT_THROW(session_->SearchCentralMeridian(best), ExceptionWide);
    session_->IntervalL = -1;
    EXPECT_THROW(session_->SearchCentralMeridian(best), ExceptionWide);
}

TEST_F(LocalizationSession, CentralMeridianSearchFindsTheMeridianOfTheLocalGrid) {
    // Local values that are UTM 32N (central meridian 9 deg) themselves: the
    // search over a transverse Mercator with scale 0.9996 finds 9.
    auto utm = Utm32();
    for (int i = 0; i < 5; ++i) {
        // 120 km across, so that the meridian shows in the residuals.
        const double n = 5500000 + 3000.0 * (i % 2), e = 440000 + 30000.0 * i, h = 100;
        double x, y, z;
        utm->ToXYZ(n, e, h, x, y, z);
        session_->tbNewClick();
        session_->SetFieldText("EX", LocNumberText(x));
        session_->SetFieldText("EY", LocNumberText(y));
        session_->SetFieldText("EZ", LocNumberText(z));
        session_->SetFieldText("N", LocNumberText(n));
        session_->SetFieldText("E", LocNumberText(e));
    }
    // These are the constants of UTM, so the central meridian is the one thing left for the search
    // to find.
    session_->ReferenceInput.ScaleFactor = 0.9996;
    session_->ReferenceInput.Lat0 = 0;
    session_->ReferenceInput.FalseEasting = 500000;
    session_->SetFitType(lftGrid);
    session_->IntervalL = 600.0 / 3600;  // 10 minutes
    double best = 0;
    ASSERT_TRUE(session_->SearchCentralMeridian(best));
    // The nearest step of the search grid to 9 deg.
    EXPECT_NEAR(best, 9, 5.0 / 60);
}

TEST_F(LocalizationSession, PonderaLinesAndReportName) {
    TQVX_LocalizationSession& s = *session_;
    s.SetLocalizationName("Site");
    s.tbNewClick();
    // The cells are set directly in the table, past the input rules of SetFieldText, so the
    // earth-centred coordinates are given without network texts. The lines must come from X, Y and
    // Z alone.
    s.Table.Set(0, lcName, std::string("Kirchturm"));
    // 48.5 N, 9.25 E, 350.125 m (CartConvert -p 6 of GeographicLib 2.1).
    s.Table.Set(0, lcX, 4179407.431898);
    s.Table.Set(0, lcY, 680659.722840);
    s.Table.Set(0, lcZ, 4754159.854912);
    s.Table.Set(0, lcN, 5372000.5);
    s.Table.Set(0, lcE, 518000.25);
    s.Table.Set(0, lcU, 350.125);
    const auto lines = s.PonderaLines();
    // Stops here on a wrong count, since the checks below index into the list.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[5], " Name Latitude       Longitude       Height,m");
    // A name longer than its column keeps one blank before the next value.
    EXPECT_EQ(lines[6].substr(0, 11), " Kirchturm ");
    // The literal is split after each degree sign because a hex escape takes in all hex digits
    // that follow; joined, the 30 would become part of the escape.
    EXPECT_EQ(lines[6],
              " Kirchturm 48\xC2\xB0"
              "30'00.00000 9\xC2\xB0"
              "15'00.00000   350.125");
    EXPECT_EQ(lines[9], " Local : Site");
    EXPECT_EQ(lines[12], " Kirchturm 5372000.5  518000.25  350.125");
    EXPECT_EQ(lines[13], "-----------");
    std::tm t{};
    // tm counts years from 1900 and months from 0, so 126 and 11 appear as 26 and 12 in the name.
    // Hour and minute are padded to 0905.
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 27, t.tm_hour = 9, t.tm_min = 5;
    EXPECT_EQ(TQVX_LocalizationSession::ReportFileName("/p", "Job", t), "/p/Job_26.12.27_0905_LocalizationReport.txt");
}

// Fixes the number format used in documents and for the typed cells above. Rounding to 15
// significant digits turns 0.1 + 0.2 into 0.3, and trailing zeros are dropped. Between 0.00001 and
// 1.5e-6 the format changes from plain decimals to an exponent without padding.
TEST(LocalizationTexts, DocumentNumbers) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{0, "0"},
                 {1.5e-6, "1.5E-6"},
                 {-2.25e-7, "-2.25E-7"},
                 {0.00001, "0.00001"},
                 {12.5, "12.5"},
                 {5500631.005229502, "5500631.0052295"},
                 {0.1 + 0.2, "0.3"}};
    for (const auto& c : cases) EXPECT_EQ(LocNumberText(c.v), c.text) << c.v;
}

}  // namespace
}  // namespace qvx
