// Styles: shared rows of the project database, LabelValues and Separator
// storage, damaged pictures, ".zql" files against python3's configparser and
// pngcheck, and the group comparisons.
#include "maps/Styles.h"

#include "core/Exceptions.h"

#include "MapsTestHelpers.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// Fixture for the tests that need a project database. Tests compare Rows() with a count taken at
// their own start, so rows already in the project do not disturb the result.
class StyleDb : public ProjectFileTest {
protected:
    int Rows() { return Count("SELECT COUNT(*) FROM LayerProps"); }
};

// Builds a new picture at each call, so two samples are equal by content and not because they are
// one object. The label kinds are deliberately unsorted, which lets tests notice a lost order.
TXNV_LayerProps SampleStyle() {
    TXNV_LayerProps s;
    s.LineColor = 0x123456;
    s.LineWidth = 3;
    s.LabelColor = 0x00FF00;
    s.FillColor = 0xABCDEF;
    s.LabelKinds = {3, 5, 1};
    s.Separator = ";";
    s.Symbol = QImage(5, 4, QImage::Format_ARGB32);
    s.Symbol.fill(0xFF3366CC);
    return s;
}

}  // namespace

// The expected row count climbs from before + 1 to before + 3: one row for the two equal samples,
// one for the changed pixel and one for the style without a picture.
TEST_F(StyleDb, EqualStylesShareOneRowAndAPixelAddsOne) {
    const int before = Rows();
    TXNV_LayerProps a = SampleStyle(), b = SampleStyle();
    const int32_t id = FindOrAddStyle(*db_, a);
    EXPECT_GT(id, 0);
    EXPECT_EQ(FindOrAddStyle(*db_, b), id);
    EXPECT_EQ(Rows(), before + 1);

    TXNV_LayerProps c = SampleStyle();
    // Only the lowest byte moves, CC to CD, so the picture comparison has to be exact: a tolerance
    // or a check of the size alone would return the old row.
    c.Symbol.setPixel(2, 1, 0xFF3366CD);  // one pixel differs
    const int32_t other = FindOrAddStyle(*db_, c);
    EXPECT_NE(other, id);
    EXPECT_EQ(Rows(), before + 2);

    // Without a picture: the second call finds the first row.
    TXNV_LayerProps d = SampleStyle(), e = SampleStyle();
    d.Symbol = QImage();
    e.Symbol = QImage();
    const int32_t plain = FindOrAddStyle(*db_, d);
    EXPECT_EQ(FindOrAddStyle(*db_, e), plain);
    EXPECT_EQ(Rows(), before + 3);

    // A different column value adds a row too.
    TXNV_LayerProps f = SampleStyle();
    // The picture and all other fields equal the first sample here, so a new ID can come only from
    // the rotation column.
    f.TextFontRotation = 30;
    EXPECT_NE(FindOrAddStyle(*db_, f), id);
}

// Follows one style row through a save and a load, then damages that row from outside with SQL to
// see how the load fails.
TEST_F(StyleDb, StoredLabelValuesSeparatorAndDamagedPicture) {
    TXNV_LayerProps s = SampleStyle();
    // An empty separator does not come back empty: the load below yields "/".
    s.Separator = "";
    // The save puts the row's ID into s.StyleID, so the ID may be read only after this call.
    s.SaveByStyleID(*db_);
    const std::string id = std::to_string(s.StyleID);
    // sqlite3 sees the memo text itself: "3\r\n5\r\n1\r\n".
    EXPECT_EQ(Sqlite("SELECT hex(LabelValues) FROM LayerProps WHERE StyleID=" + id), "330D0A350D0A310D0A\n");
    TXNV_LayerProps r;
    ASSERT_TRUE(r.LoadByStyleID(*db_, s.StyleID));
    EXPECT_EQ(r.LabelKinds, (std::vector<int>{3, 5, 1}));
    EXPECT_EQ(r.Separator, "/");
    EXPECT_TRUE(SamePicture(r.Symbol, s.Symbol));

    // A PointImage that is no PNG raises naming the style, which stays as it was.
    Sqlite("UPDATE LayerProps SET PointImage=X'00112233' WHERE StyleID=" + id);
    TXNV_LayerProps kept = SampleStyle();
    // Width 9 and separator ";" both differ from what the row would load (3 and "/"), so a load
    // that wrote some fields before raising would show in the two checks after the catch.
    kept.LineWidth = 9;
    try {
        kept.LoadByStyleID(*db_, s.StyleID);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionQVX& e) {
        EXPECT_NE(std::string(e.what()).find("style " + id), std::string::npos) << e.what();
    }
    EXPECT_EQ(kept.LineWidth, 9);
    EXPECT_EQ(kept.Separator, ";");
    // A LabelValues line that is no integer fails the read the same way.
    Sqlite("UPDATE LayerProps SET PointImage=NULL, LabelValues='3' || char(13,10) || 'x' WHERE StyleID=" + id);
    // The picture was set to NULL in the same UPDATE, so the "x" line alone can cause this
    // exception.
    EXPECT_THROW(kept.LoadByStyleID(*db_, s.StyleID), ExceptionQVX);
    // A style ID without a row is an ordinary false, not an exception; only damaged content
    // raises.
    EXPECT_FALSE(kept.LoadByStyleID(*db_, 999999));
}

// Writes a style, has outside tools read the file, then loads it back. Agreement of the save and
// load code with each other would not prove that the format is right.
TEST(StyleFiles, ZqlOpensInConfigparserAndItsPictureIsAPng) {
    MapsTestApp();
    // The process ID in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("maps_zql_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TXNV_LayerProps s = SampleStyle();
    // The blanks and the percent sign are there to test that special characters in a value survive
    // the round trip.
    s.BitmapName = "pin 100% red.png";
    s.SymbolFontSize = 10.5;
    s.TextFontRotation = -45;
    const fs::path zql = dir / "style.zql";
    SaveToIniFile(s, zql.string());

    // RawConfigParser leaves "%" in values alone, where the default interpolation would reject a
    // lone one, and optionxform=str keeps the case of the keys. The last line turns the hex text
    // of PointImage back into bytes for pngcheck.
    const std::string script =
        "import configparser,binascii,sys\n"
        "c=configparser.RawConfigParser(); c.optionxform=str; c.read(sys.argv[1])\n"
        "print(','.join(c.sections()))\n"
        "print(c['Symbol']['FontSize'], c['Text']['TextFontRotation'], c['Label']['LabelValues'])\n"
        "open(sys.argv[2],'wb').write(binascii.unhexlify(c['Extra']['PointImage']))\n";
    std::ofstream(dir / "read.py") << script;
    const fs::path png = dir / "point.png";
    std::string out;
    // With 2>&1 a Python traceback lands in the same text, so a failing script shows its reason in
    // the comparison below.
    if (FILE* p = ::popen(
            ("/usr/bin/python3 " + (dir / "read.py").string() + " " + zql.string() + " " + png.string() + " 2>&1").c_str(),
            "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    // Checks the order of the sections as well as the numbers: 10.5 needs a decimal point and -45
    // its sign.
    EXPECT_EQ(out, "Symbol,Line,Text,Region,Label,Extra\n10.5 -45 3,5,1\n");
    EXPECT_EQ(std::system(("pngcheck -q " + png.string() + " >/dev/null").c_str()), 0);

    TXNV_LayerProps back;
    ASSERT_TRUE(LoadFromIniFile(back, zql.string()));
    EXPECT_TRUE(SameStyle(back, s));
    EXPECT_TRUE(SameSymbol(back, s));
    EXPECT_EQ(back.BitmapName, s.BitmapName);
    EXPECT_FALSE(LoadFromIniFile(back, (dir / "missing.zql").string()));
    fs::remove_all(dir);
}

TEST(StyleFiles, BadKeysReadAsDefaults) {
    MapsTestApp();
    // Starts from filled fields, so a 0 or "/" below shows that the bad key replaced the old value
    // (LineWidth was 3, Separator ";") and was not merely skipped.
    TXNV_LayerProps s = SampleStyle();
    const QImage before = s.Symbol;
    // The lower-case [line] section must still be found, or LineColor would keep 0x123456. 1e999
    // is too large for a double, and 12x has a valid number only at its start.
    LoadFromIniText(s,
                    "[line]\nLineWidth=abc\nLineColor=$FF\n[Text]\nTextFontSize=1e999\nTextFontRotation=12x\n"
                    "[Label]\nLabelValues=4, x, 6\n[Extra]\nSeparator=\nPointImage=89504E47ZZ\nIsSymbol=1\n");
    EXPECT_EQ(s.LineWidth, 0);
    EXPECT_EQ(s.LineColor, 0xFFu);  // INI integers take Delphi's $ hex form
    EXPECT_EQ(s.LabelFontSize, 0);
    EXPECT_EQ(s.TextFontRotation, 0);
    // The "x" item is dropped and the blanks are ignored, giving 4 and 6. The database load is
    // stricter and raises on such an item.
    EXPECT_EQ(s.LabelKinds, (std::vector<int>{4, 6}));
    EXPECT_EQ(s.Separator, "/");
    EXPECT_TRUE(s.CharSymbol);
    EXPECT_TRUE(SamePicture(s.Symbol, before));  // undecodable picture: unchanged
    // This value is valid hex but no PNG, whereas the earlier one already failed as hex; both
    // leave the picture as it was.
    LoadFromIniText(s, "[Extra]\nPointImage=00112233\n");
    EXPECT_TRUE(SamePicture(s.Symbol, before));
}

TEST(StyleGroups, ComparisonsAndCopies) {
    const TXNV_LayerProps a = SampleStyle();
    TXNV_LayerProps b = SampleStyle();
    EXPECT_TRUE(GetDifferences(a, b).empty());
    // An empty set of groups yields false even for equal styles, so callers cannot use it to mean
    // "nothing to compare, so equal".
    EXPECT_FALSE(SameStyleIn(a, b, {}));
    EXPECT_TRUE(SameStyleIn(a, b, {EEqualType::eetLabel, EEqualType::eetImage}));
    // The five changes touch one group each: picture, text, polygon, polyline, label. The label
    // kinds keep their members and change only their order, which counts as a difference.
    b.Symbol.setPixel(0, 0, 0);
    b.TextFontBold = true;
    b.RegionBorderWidth = 4;
    b.LineColor = 1;
    b.LabelKinds = {3, 1, 5};
    EXPECT_EQ(GetDifferences(a, b), (AEEqualType{EEqualType::eetPolyline, EEqualType::eetText, EEqualType::eetPolygon,
                                                 EEqualType::eetLabel, EEqualType::eetImage}));
    EXPECT_FALSE(SameStyleIn(a, b, {EEqualType::eetLabel}));
    TXNV_LayerProps c = a;
    // Only the text and image groups are copied from b, so c must still match a in the other
    // three.
    AssignTypes(c, b, {EEqualType::eetText, EEqualType::eetImage});
    EXPECT_EQ(GetDifferences(a, c), (AEEqualType{EEqualType::eetText, EEqualType::eetImage}));
    // With IsSymbol the image group compares the symbol font, not the picture.
    TXNV_LayerProps x = SampleStyle(), y = SampleStyle();
    x.CharSymbol = y.CharSymbol = true;
    y.Symbol = QImage();
    EXPECT_TRUE(SameImage(x, y));
    y.FontShadow = true;
    EXPECT_FALSE(SameImage(x, y));
}

TEST(SymbolCatalogue, StoreFindsEqualRowsAndLoadReadsThemBack) {
    const fs::path dir = fs::temp_directory_path() / ("maps_symbols_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    mztest::CopyParams(dir / "Param.zqd");
    {
        auto db = TXNV_Database::Create((dir / "Param.zqd").string(), "");
        TXNV_LayerProps s;
        s.SymbolFontName = "DejaVu Sans";
        s.SymbolFontSize = 12.5;
        // A code above 255 shows that the symbol character is not cut to one byte.
        s.SymbolChar = 0x25B2;
        s.SymbolColor = 0x0000FF;
        s.Halo = true;
        const int32_t id = StoreSymbolProps(*db, s);
        EXPECT_GT(id, 0);
        EXPECT_EQ(StoreSymbolProps(*db, s), id);
        // Only the shadow flag changes, which must give a second row and leave the first alone:
        // loading id below still reads FontShadow as false.
        s.FontShadow = true;
        const int32_t other = StoreSymbolProps(*db, s);
        EXPECT_NE(other, id);
        TXNV_LayerProps r;
        ASSERT_TRUE(LoadSymbolProps(*db, r, id));
        EXPECT_EQ(r.SymbolFontName, "DejaVu Sans");
        EXPECT_EQ(r.SymbolFontSize, 12.5);
        EXPECT_EQ(r.SymbolChar, 0x25B2);
        EXPECT_TRUE(r.Halo);
        EXPECT_FALSE(r.FontShadow);
        EXPECT_FALSE(LoadSymbolProps(*db, r, 999999));
    }
    fs::remove_all(dir);
}

TEST(SymbolCatalogue, SymbolPictureIsOpaqueWherePainted) {
    MapsTestApp();
    TXNV_LayerProps s;
    s.SymbolFontSize = 20;
    s.SymbolChar = 'X';
    s.SymbolColor = 0x0000FF;  // red
    const QImage png = SymbolToPng(s);
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
    // Counts pixels that are exactly opaque red, so blended edge pixels are left out. The low
    // limit of 10 keeps the test independent of the precise glyph shape.
    int red = 0;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) red += png.pixel(x, y) == 0xFFFF0000u;
    EXPECT_GT(red, 10);
}

TEST_F(StyleDb, LabelFontsEngineModeRowsAndPolygonHooks) {
    MapsTestApp();
    TXNV_LayerProps s;
    s.LabelFontName = "DejaVu Sans";
    // Rounding straight to whole points would give 9, so the test fails if the step through 4
    // decimals is dropped.
    s.LabelFontSize = 9.49996;  // 9.5 at 4 decimals, then 10 points
    s.TextFontBold = true;
    s.LabelColor = 0x0080FF;  // Windows 0x00BBGGRR: orange
    QFont font;
    QColor colour;
    GetLabelFont(s, font, colour);
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(font.italic());
    EXPECT_EQ(colour, QColor(255, 128, 0));
    TXNV_LayerProps t;
    font.setItalic(true);
    SetLabelFont(t, font, QColor(1, 2, 3));
    EXPECT_EQ(t.LabelFontSize, 10);
    EXPECT_TRUE(t.TextFontItalic);
    // Red 1 goes to the lowest byte and blue 3 to the third, hence 0x030201.
    EXPECT_EQ(t.LabelColor, 0x030201u);

    // One row an engine mode, updated in place, never with a picture.
    const int before = Rows();
    TXNV_LayerProps e = SampleStyle();
    e.EngineMode = 77;
    SaveByEngineMode(*db_, e);
    ASSERT_GT(e.StyleID, 0);
    // The second save carries a changed width, so the checks can tell an updated row from one that
    // was merely found again.
    e.LineWidth = 5;
    const int32_t first = e.StyleID;
    SaveByEngineMode(*db_, e);
    EXPECT_EQ(e.StyleID, first);
    EXPECT_EQ(Rows(), before + 1);
    EXPECT_EQ(Sqlite("SELECT LineWidth, PointImage IS NULL FROM LayerProps WHERE EngineMode=77"), "5|1\n");
    TXNV_LayerProps read;
    ASSERT_TRUE(read.LoadByEngineMode(*db_, 77));
    EXPECT_EQ(read.LineWidth, 5);

    // Polygon styles: the border picker sets both border colours, the
    // selected picker the region colour; a plain style's hooks do nothing.
    struct Dialog : TStyleDialog {
        bool hidden = false;
        std::vector<std::string> captions;
        void HideLayerPage() override { hidden = true; }
        int AddColorPicker(const std::string& c, uint32_t) override {
            captions.push_back(c);
            return static_cast<int>(captions.size()) - 1;
        }
        uint32_t PickedColor(int i) const override { return i == 0 ? 0x111111u : 0x222222u; }
    } dialog;
    TXNV_LayerProps poly;
    TPolygonStyleHooks hooks;
    hooks.AdjustStyleDialog(dialog, poly);
    EXPECT_TRUE(dialog.hidden);
    EXPECT_EQ(dialog.captions, (std::vector<std::string>{"Border color", "Selected color"}));
    hooks.ApplyStyleDialog(dialog, poly);
    EXPECT_EQ(poly.LineColor, 0x111111u);
    EXPECT_EQ(poly.RegionBorderColor, 0x111111u);
    EXPECT_EQ(poly.FillColor, 0x222222u);
    TXNV_LayerProps plain;
    TStyleDialogHooks none;
    Dialog untouched;
    none.AdjustStyleDialog(untouched, plain);
    EXPECT_FALSE(untouched.hidden);
}

TEST(StyleSamples, LineRegionAndPicture) {
    MapsTestApp();
    // A 40 x 40 blue canvas (what the samples must not touch outside their
    // rectangle) with a white brush, and one sample drawn on it.
    using Sampler = void (*)(QPainter&, const QRect&, const TXNV_LayerProps&);
    const auto sample = [](Sampler draw, const QRect& rect, const TXNV_LayerProps& style) {
        QImage img(40, 40, QImage::Format_ARGB32);
        img.fill(0xFF0000FFu);
        QPainter p(&img);
        p.setBrush(Qt::white);
        // The painter has to end before the image is returned, since it must not outlive the image
        // it draws on.
        draw(p, rect, style);
        p.end();
        return img;
    };
    const QRect r(4, 4, 20, 20);
    const auto countOf = [](const QImage& img, QRgb c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == c;
        return n;
    };
    TXNV_LayerProps s;
    s.LineColor = 0x0000FF;  // red
    s.LineWidth = 3;
    const QImage line = sample(DrawLineSample, r, s);
    EXPECT_EQ(line.pixel(0, 0), 0xFF0000FFu);           // outside the rectangle
    // The diagonal runs from the lower left to the upper right, so the upper left corner shows
    // only the white brush.
    EXPECT_EQ(line.pixel(5, 5), 0xFFFFFFFFu);           // the cleared corner
    EXPECT_EQ(line.pixel(4 + 10, 4 + 9), 0xFFFF0000u);  // the middle of the 3-pixel diagonal
    s.DrawArrow = true;
    EXPECT_LT(countOf(sample(DrawLineSample, r, s), 0xFFFFFFFFu), countOf(line, 0xFFFFFFFFu));  // the head adds pixels
    s.LineVisible = false;
    // 400 is the whole 20 x 20 rectangle: with the line invisible neither the line nor the arrow
    // is drawn, although DrawArrow is still set.
    EXPECT_EQ(countOf(sample(DrawLineSample, r, s), 0xFFFFFFFFu), 400);

    TXNV_LayerProps region;
    region.FillTransparent = false;
    region.FillColor = 0x00FF00;
    region.RegionBorderColor = 0x000000;
    region.RegionBorderWidth = 3;
    const QImage area = sample(DrawRegionSample, r, region);
    EXPECT_EQ(area.pixel(4 + 10, 4 + 10), 0xFF00FF00u);  // fill
    EXPECT_EQ(area.pixel(4 + 10, 4 + 2), 0xFF000000u);   // the border band about the inset of 2
    EXPECT_EQ(area.pixel(3, 3), 0xFF0000FFu);            // outside the rectangle

    TXNV_LayerProps pic;
    pic.Symbol = QImage(4, 4, QImage::Format_ARGB32);
    pic.Symbol.fill(0xFFFF0000u);
    const QImage six = sample(DrawPictureSample, QRect(0, 0, 24, 24), pic);
    // One probe inside each of the six copies, so a misplaced copy is named by its coordinates.
    for (const auto& [x, y] : {std::pair{4, 4}, {8, 4}, {12, 6}, {14, 10}, {14, 14}, {12, 18}})
        EXPECT_EQ(six.pixel(x, y), 0xFFFF0000u) << x << "," << y;
    EXPECT_EQ(six.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(countOf(six, 0xFFFF0000u), 6 * 16);  // the six copies do not overlap
    pic.Symbol = QImage(12, 2, QImage::Format_ARGB32);
    pic.Symbol.fill(0xFFFF0000u);
    const QImage wide = sample(DrawPictureSample, QRect(0, 0, 24, 24), pic);
    EXPECT_EQ(wide.pixel(2, 0), 0xFFFF0000u);
    // 24 is 12 x 2, the area of a single copy: the wide picture is not repeated six times as the
    // small one is.
    EXPECT_EQ(countOf(wide, 0xFFFF0000u), 24);
}
