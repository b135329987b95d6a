// Edge cases of the objects' texts, labels, lists and GIS copies.
#include "project/Feature.h"
#include "project/Line.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include "GnssTestDb.h"
#include "ProjectTestHelpers.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

#include <algorithm>
#include <QFontMetrics>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <string>

using namespace qvx;
using testsupport::App;
using testsupport::Count;

// The label table by position: the offset counts from the edges of the
// site's symbol (drawn from 8 pixels left of and above the point), so a
// label stands beside, above or below it, never under it.
TEST(Point, LabelRectangleByPosition) {
    // Font metrics need a running QGuiApplication, so it has to exist before the font objects
    // below.
    App();
    QFont f("Sans");
    f.setPointSize(8);
    const QFontMetrics fm(f);
    TQVX_Site s(nullptr);
    s.LabelText = "ABC";
    s.ScreenX = 100, s.ScreenY = 50;
    TXNV_LayerProps style;
    style.LabelOffset = 3;
    const QImage pic = s.GetImage();
    ASSERT_FALSE(pic.isNull());
    const QRect symbol(100 - 8, 50 - 8, pic.width(), pic.height());
    // The label is one pixel higher than the font. Both halves of a centred label come from an
    // integer division, so an odd width loses a pixel there: w = 25 would span 100 - 12 to 100 +
    // 12, 24 pixels.
    const int w = fm.horizontalAdvance("ABC"), h = fm.height() + 1, x = 100, y = 50;
    // Distances from the point to the label's near edge on the left, right, above and below. The
    // symbol reaches 8 pixels left and up, so l = a = 11. Right and down it reaches the picture's
    // size less 8: a picture 16 pixels wide would give r = 3 + 16 - 8 = 11.
    const int l = 3 + 8, r = 3 + pic.width() - 8, a = 3 + 8, b = 3 + pic.height() - 8;
    // (left, top, right, bottom); right and bottom are exclusive
    const std::array<std::array<int, 4>, 9> expected = {{{x - w / 2, y - h / 2, x + w / 2, y + h / 2},
                                                         {x - l - w, y - h - a, x - l, y - a},
                                                         {x - w / 2, y - h - a, x + w / 2, y - a},
                                                         {x + r, y - h - a, x + r + w, y - a},
                                                         {x - l - w, y - h / 2, x - l, y + h / 2},
                                                         {x + r, y - h / 2, x + r + w, y + h / 2},
                                                         {x - l - w, y + b, x - l, y + b + h},
                                                         {x - w / 2, y + b, x + w / 2, y + b + h},
                                                         {x + r, y + b, x + r + w, y + b + h}}};
    // Position 0 is centred on the point, 1 to 3 run from left to right above it, 4 and 5 stand
    // left and right of it, 6 to 8 run from left to right below it.
    for (int pos = 0; pos < 9; ++pos) {
        style.LabelPosition = pos;
        const QRect q = s.LabelRect(fm, style);
        EXPECT_EQ(q.left(), expected[pos][0]) << pos;
        EXPECT_EQ(q.top(), expected[pos][1]) << pos;
        // QRect::right() and bottom() name the last pixel inside the rectangle, one short of the
        // exclusive edge in the table.
        EXPECT_EQ(q.right() + 1, expected[pos][2]) << pos;
        EXPECT_EQ(q.bottom() + 1, expected[pos][3]) << pos;
        // The centred label lies over the symbol, so the overlap and gap checks hold from position
        // 1 on.
        if (pos == 0) continue;
        EXPECT_FALSE(q.intersects(symbol)) << pos;
        // A side on which the two rectangles overlap gives a negative distance, so the largest of
        // the four is the free gap. It must come out as LabelOffset for side and corner positions
        // alike.
        const int gap = std::max({symbol.left() - q.right() - 1, q.left() - symbol.right() - 1, symbol.top() - q.bottom() - 1,
                                  q.top() - symbol.bottom() - 1});
        EXPECT_EQ(gap, 3) << pos;
    }
}

// The placement gives the label's centre and angle, with x = -1 when the segment is too short. A
// label needs 1.2 times its width: 84 asks for 100.8 of the 100 available, 83 for 99.6.
TEST(Line, SegmentLabelNeedsRoomAndTurnsUpright) {
    TQVX_Vector v(nullptr);
    TXNV_LayerProps style;
    style.TextHeight = 10;
    style.LabelOffset = 2;
    v.X1 = 0, v.Y1 = 0, v.X2 = 100, v.Y2 = 0;
    for (int pos : {0, 2, 7}) {
        style.LabelPosition = pos;
        EXPECT_EQ(v.SegmentLabelPlacement(84, style).x, -1) << pos;  // 1.2 × 84 > 100
        EXPECT_GE(v.SegmentLabelPlacement(83, style).x, 0) << pos;
    }
    style.LabelPosition = 2;
    // drawn right to left, the label still reads left to right
    v.X1 = 100, v.X2 = 0;
    // The segment now runs at 180°, which would put the text upside down, so the angle has to come
    // back as 0. The centre stays at the middle of the segment, x = 50, and y is negative because
    // screen rows count downwards: -(10 / 2 + 2) = -7.
    const TRectAngle r = v.SegmentLabelPlacement(20, style);
    EXPECT_NEAR(r.angle, 0, 1e-9);
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.y, -7);       // above: h/2 + d
    style.LabelPosition = 5;  // right of the second point
    // The second point is now at x = 0, and the centre lies half the label's width plus the offset
    // beyond it: 20 / 2 + 2 = 12.
    EXPECT_EQ(v.SegmentLabelPlacement(20, style).x, 0 + 12);
}

// The value is worked out in the test itself, so what is checked here is RainbowColor at the two
// ends of its scale.
TEST(Line, TrackColourByPrecision) {
    // value = -log10(3-D precision) / 3: 1 mm gives 1 (red), 1 m gives 0 (purple)
    struct Case {
        double sigma3d;
        QColor colour;
    } cases[] = {{0.001, QColor(255, 0, 0)}, {1.0, QColor(128, 0, 128)}};
    for (const Case& c : cases) {
        // Three equal axis deviations of sigma / √3 combine to sigma again, so the case's
        // precision is the one that reaches the logarithm.
        const double s = c.sigma3d / std::sqrt(3.0);
        // For 0.001 the logarithm is -3 and the value 3 / 3 = 1; for 1.0 it is 0. The cap keeps
        // precisions finer than 1 mm at the red end.
        const double value = std::min(1.0, -std::log10(std::sqrt(3 * s * s)) / 3);
        EXPECT_EQ(RainbowColor(value), c.colour) << c.sigma3d;
    }
}

// The 27 record sets all name site 1, and their start times fall as the row number rises: r0
// begins at 30 000 000, r26 at 4 000 000. Just r26 is kinematic (RecType 1). Row order and time
// order are thus opposite, which the last part relies on.
TEST(Recordset, SitesLettersAndRows) {
    GnssTestDb db;
    for (int i = 0; i < 27; ++i)
        db.project->ExecuteBound(
            "INSERT INTO Recordset (FileID, SiteID, Name, RecType, GPSTimeBeg) VALUES (99, 1, ?, ?, ?)",
            {"r" + std::to_string(i), i == 26 ? 1 : 0, dao::Currency{gnss::models::GpsTime{1000000} * (30 - i)}});
    auto list = TQVX_ObjectList::CreateForKind(okSite, nullptr);
    auto recs = TQVX_ObjectList::CreateForKind(okRecordset, nullptr);
    // The context takes a plain pointer while the unique_ptr keeps the list, so the entry must be
    // cleared before the list goes.
    ProjectContext().Layers[okSite] = list.get();
    std::vector<TQVX_Recordset*> all;
    auto rs = db.project->OpenRecordset("SELECT * FROM Recordset ORDER BY RecID");
    while (!rs->Eof()) {
        // The loop has no MoveNext of its own: ReadFields moves the recordset on to the next row,
        // and without that the loop would not end.
        auto r = std::make_unique<TQVX_Recordset>(db.project.get(), nullptr);
        r->ReadFields(*rs);  // a file that is not in the project leaves the header empty
        // The plain pointer is taken before the object is moved into recs, which owns it from then
        // on and must outlive the vector.
        all.push_back(r.get());
        recs->AddFeature(std::move(r));
    }
    // The record sets were stored first with SiteID 1, so this row has to get that number for them
    // to belong to it.
    db.project->Execute("INSERT INTO Site (SiteName) VALUES ('S')");
    auto srs = db.project->OpenRecordset("SELECT * FROM Site");
    auto site = std::make_unique<TQVX_Site>(db.project.get());
    site->LoadFromRecordset(*srs, &all);
    list->AddFeature(std::move(site));
    EXPECT_EQ(all[0]->SiteLetter(), "a");
    EXPECT_EQ(all[1]->SiteLetter(), "b");
    EXPECT_EQ(all[26]->GetSite(), nullptr);  // kinematic: no site whatever SiteID says
    // As a static record set it counts for its site again, through the SiteID it has carried all
    // along.
    all[26]->RecType = 0;
    // There are 26 letters for 27 record sets, so the last one stays at z and does not run on into
    // the characters after it.
    EXPECT_EQ(all[26]->SiteLetter(), "z");  // the 27th
    TQVX_Recordsets rows(db.project.get(), nullptr);
    rows.Init();
    ASSERT_EQ(rows.Rows.size(), 27u);
    EXPECT_EQ(rows.Rows.front().Name, "r26");  // the earliest GPSTimeBeg first
    // The list is destroyed at the end of the test; a pointer left here would dangle for the tests
    // that follow.
    ProjectContext().Layers[okSite] = nullptr;
}

TEST(ObjectList, NamedLayerAndGISCopies) {
    GnssTestDb db;
    auto layer = TQVX_ObjectList::CreateNamed("Survey 1", *db.project, nullptr);
    EXPECT_EQ(layer->Kind, 9);
    EXPECT_GT(layer->Style->StyleID, 0);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Layers WHERE LayerName = 'Survey 1' AND Type = 2"), 1);
    // A second call with a known name must take up the stored style instead of adding another one.
    auto again = TQVX_ObjectList::CreateNamed("Survey 1", *db.project, nullptr);
    EXPECT_EQ(again->Style->StyleID, layer->Style->StyleID);

    auto stops = TQVX_ObjectList::CreateForKind(okStop, nullptr);
    // The copies are looked up in this database further down, so the list has to be pointed at it
    // before copying.
    stops->ObjectsDatabase = db.project.get();
    auto s = std::make_unique<TQVX_Stop>(db.project.get(), nullptr);
    s->StopName = "ST1";
    s->X = 1, s->Y = 2, s->Z = 3;
    s->Write();
    s->Selected = true;
    stops->AddFeature(std::move(s));
    // This stop is in the list but not selected; if the copy ignored the selection, the callback
    // would count 2.
    auto unselected = std::make_unique<TQVX_Stop>(db.project.get(), nullptr);
    unselected->Write();
    stops->AddFeature(std::move(unselected));
    int linked = 0;
    // The callback runs once for each object copied, which gives the test its count; 5 is the
    // layer the copies go to.
    stops->CopySelectedToGISLayer(5, [&](int32_t, const TGUID&) { ++linked; });
    EXPECT_EQ(linked, 1);
    auto o = db.project->OpenRecordset("SELECT * FROM Objects");
    ASSERT_FALSE(o->Eof());
    EXPECT_EQ(o->GetString("ObjectName"), "ST1");
    EXPECT_EQ(o->GetInteger("LayerID"), 5);
    EXPECT_EQ(o->GetInteger("ActiveC"), 4);
    // The coordinates lie in a row of their own, tied to the object by ObjectID.
    auto c = db.project->OpenRecordsetFmt("SELECT * FROM Coords WHERE ObjectID = %d", o->GetInteger("ObjectID"));
    EXPECT_EQ(c->GetDouble("Z"), 3);
    EXPECT_EQ(c->GetInteger("CoordType"), 4);
}

TEST(ObjectList, SelectionListHoldsEachObjectOnce) {
    auto sites = TQVX_ObjectList::CreateForKind(okSite, nullptr);
    TQVX_GeographicView map(QRect(0, 0, 100, 100), 0, 0, 1, 1);
    ProjectContext().MainMap = &map;
    auto s = std::make_unique<TQVX_Site>(nullptr);
    s->ScreenX = 5, s->ScreenY = 5;
    sites->AddFeature(std::move(s));
    // The point (5, 5) lies inside the rectangle both times. The second pass meets a site that is
    // already selected and must not enter it in the map's list again.
    sites->SelectInRect(QRect(0, 0, 10, 10), false, false);
    sites->SelectInRect(QRect(0, 0, 10, 10), false, false);
    EXPECT_EQ(map.Selection(okSite).size(), 1u);
    EXPECT_TRUE(sites->DeselectAll(nullptr));
    EXPECT_TRUE(map.Selection(okSite).empty());
    // The map is a local object, so the context must let go of it before the test returns.
    ProjectContext().MainMap = nullptr;
}

TEST(Recordset, SatellitesInViewOfTheSpan) {
    GnssTestDb db;
    // Times count 10 000 units to the second, so the record set below spans 36 000 000 units, one
    // hour.
    const gnss::models::GpsTime t0 = gnss::models::GpsTime{20000000000000};
    db.project->ExecuteBound("INSERT INTO Recordset (FileID, Name, GPSTimeBeg, GPSTimeEnd) VALUES (3, 'r', ?, ?)",
                             {dao::Currency{t0}, dao::Currency{t0 + 36000000}});
    // G05 above the horizon inside the span, R01 (number 38) below it, G07 after the span
    const struct {
        // G05 begins a second before the span and still counts, because overlapping is enough.
        // Elevation 0 does not count as above the horizon. G07 begins at 40 000 000, 400 seconds
        // after the span's end.
        int sat, el;
        gnss::models::GpsTime beg, end;
    } arcs[] = {{5, 30, t0 - 10000, t0 + 10000}, {38, 0, t0, t0 + 10000}, {7, 40, t0 + 40000000, t0 + 50000000}};
    for (const auto& a : arcs)
        db.project->ExecuteBound("INSERT INTO SatArray (FileId, SatNum, GpsTimeBeg, GpsTimeEnd, El) VALUES (3, ?, ?, ?, ?)",
                                 {a.sat, dao::Currency{a.beg}, dao::Currency{a.end}, a.el});
    struct NoNavigation : TQVX_SatNavigation {
        void Load(gnss::models::GpsTime, gnss::models::GpsTime) override {}
        void SelectTime(gnss::models::GpsTime) override {}
        // The assignment also supplies the return value: no ephemeris is found and the satellite
        // is not marked unhealthy.
        bool EphemerisAt(gnss::models::SatNumber, bool& unhealthy) override { return unhealthy = false; }
        uint8_t StatusByte(gnss::models::SatNumber sat) override { return sat == 5 ? 0x08 : 0; }
    } nav;
    TQVX_Recordset r(db.project.get(), nullptr);
    r.LoadByID(1);
    const auto v = r.LoadSatellitesInView(&nav);
    EXPECT_EQ(v.Numbers.count(), 1u);
    EXPECT_TRUE(v.Numbers.test(5));
    // The navigation supplies 0x08 for this satellite; the remaining 0x02 is added by
    // LoadSatellitesInView itself.
    EXPECT_EQ(v.Flags[5], 0x0A);
    // Bit 1 comes from satellite 5 alone; the two satellites left out must not set the bit of
    // their system.
    EXPECT_EQ(v.Systems, 1u << 1);
}

TEST(Solution, LabelTexts) {
    TQVX_Solution s(nullptr, nullptr);
    // Kind 4 shows the length of the vector: √(1234.5678² + 3² + 4²) = 1234.5779, printed as 1
    // 234.578. Whole values such as -3 lose their decimals, and the ratio 0.456 is rounded to 46%.
    s.dX = 1234.5678, s.dY = -3, s.dZ = 4;
    s.ContrastRatio = 0.456f;
    s.GPSTimeBeg = gnss::models::GpsTime{20000000000000};  // 2043-05-23 (`date -u -d '1980-01-06 + 2000000000 sec'`)
    struct Case {
        int kind;
        const char* text;
    } cases[] = {{1, "1 234.568"}, {2, "-3"}, {4, "1 234.578"}, {7, "46%"}, {10, "2043-05-23"}, {11, ""}};
    for (const Case& c : cases) EXPECT_EQ(s.GetVertexText(-1, c.kind), c.text) << c.kind;
}

TEST(Solution, KinematicTrackFollowsFixedOnly) {
    GnssTestDb db;
    TQVX_ProjectProperties props(db.project.get(), db.param.get());
    // Refresh is not handed the properties but uses the current ones, so this object must be
    // current for the change of FixedOnly in the loop to take effect.
    props.MakeCurrent();
    auto sites = TQVX_ObjectList::CreateForKind(okSite, nullptr);
    ProjectContext().Layers[okSite] = sites.get();
    auto site = std::make_unique<TQVX_Site>(nullptr);
    // The base record set finds this position through its SiteID and the site layer; the stored
    // dX, dY and dZ are differences from it.
    site->ID = 1, site->X = 4e6, site->Y = 1e6, site->Z = 4.8e6;
    TQVX_Recordset base(nullptr, nullptr), rover(nullptr, nullptr);
    base.RecType = 0, base.SiteID = 1, rover.RecType = 2;
    sites->AddFeature(std::move(site));
    TQVX_Vector v(nullptr);
    v.Rec1 = &base, v.Rec2 = &rover;
    TQVX_Solution s(db.project.get(), &v);
    // Writing gives the solution its ID, which the result rows below need as their key.
    s.Write();
    for (int fix : {1, 0, 1})
        db.project->ExecuteBound(
            "INSERT INTO RTK_Results (SolutionID, GPSTime, fix, dX, dY, dZ, sXX, sYY, sZZ, Enabled) "
            "VALUES (?, 0, ?, 1, 2, 3, 0.0001, 0.0001, 0.0001, True)",
            {s.ID, fix});
    for (const auto& [fixedOnly, points] : std::vector<std::pair<bool, size_t>>{{true, 2}, {false, 3}}) {
        props.FixedOnly = fixedOnly;
        // Each refresh builds the points anew: the second pass gives 3 points, not the 2 of the
        // first plus 3.
        s.Refresh(false, *sites->Style);
        EXPECT_EQ(s.Points.size(), points) << fixedOnly;
    }
    // The last pass took in all rows, so the unfixed one stands in the middle.
    EXPECT_EQ(s.Points[1].Fixed, 0);
    // The table holds variances and the point holds deviations: √0.0001 = 0.01.
    EXPECT_NEAR(s.Points[0].SX, 0.01, 1e-6);
    ProjectContext().Layers[okSite] = nullptr;
}

// Grouped numbers: the digits of printf's "%.*f", trailing zeros cut down
// to the fewest decimals, the whole part grouped by threes with spaces.
TEST(GroupedNumber, DigitsAsPrintfGroupedByThrees) {
    struct Case {
        double value;
        int minDecimals, maxDecimals;
        const char* expected;
    };
    // The digits from coreutils printf: printf '%.3f' 1393668018.0 and so
    // on (values exact in binary, so its long double reads them the same).
    const Case cases[] = {
        {1393668018.0, 3, 3, "1 393 668 018.000"},
        {2.5, 0, 0, "2"},  // a tie goes to the even digit
        {3.5, 0, 0, "4"},
        {1234567.125, 0, 2, "1 234 567.12"},
        {-1234567.125, 0, 2, "-1 234 567.12"},
        {-0.0004, 3, 3, "0.000"},  // rounds to zero: no sign
        {1e20, 0, 3, "100 000 000 000 000 000 000"},
        {12.1, 0, 3, "12.1"},
        {100.0, 0, 3, "100"},
        {999.0, 4, 4, "999.0000"},
        {1e300, 0, 0, nullptr},  // checked below: 301 digits, no truncation
    };
    for (const Case& c : cases) {
        const std::string got = FormatGroupedNumber(c.value, c.minDecimals, c.maxDecimals);
        // The expected text is null for 1e300 alone, whose digits are counted instead: a 1
        // followed by 300 places.
        if (c.expected)
            EXPECT_EQ(got, c.expected) << c.value;
        else
            EXPECT_EQ(std::count_if(got.begin(), got.end(), [](char ch) { return ch >= '0' && ch <= '9'; }), 301) << got;
    }
    EXPECT_EQ(FormatGroupedNumber(NAN, 0, 3), "NAN");
    // Across magnitudes the digits are those of the C library's printf.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        // A linear congruential step with a fixed start repeats the same values on each run. The
        // unsigned product wraps modulo 2^64, which is well defined.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping 11 bits leaves 53, as many as a double holds exactly, and ldexp scales them
        // into 0 to just under 1. The power then spreads the values over magnitudes up to 10^12,
        // with alternating sign.
        const double v = std::ldexp(static_cast<double>(state >> 11), -53) * std::pow(10.0, i % 13) * (i % 2 ? -1 : 1);
        const int decimals = i % 5;
        char printed[64];
        // The sign is left out of the comparison because printf writes "-0" for a negative value
        // that rounds to zero, while the grouped form has no sign there. At most 13 digits, a
        // point and 4 decimals fit the buffer easily.
        std::snprintf(printed, sizeof printed, "%.*f", decimals, std::fabs(v));
        std::string digits = FormatGroupedNumber(v, decimals, decimals);
        std::erase(digits, ' ');
        if (!digits.empty() && digits[0] == '-') digits.erase(0, 1);
        ASSERT_EQ(digits, printed) << v << " " << decimals;
    }
}
