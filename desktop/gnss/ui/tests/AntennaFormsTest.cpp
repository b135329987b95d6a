/*
 * Runs the antenna window and the antenna frame against a test database and checks both what the
 * widgets show and what is stored. The fixture starts the Qt application and captures message
 * boxes, and the tests replace the file chooser and the model prompt with lambdas, so nothing
 * waits for a user. Antennas are added through AddAntenna, a window is opened on them and its
 * actions are triggered, then the rows are read back from the database. The export test also takes
 * a calibration from a data file and compares the written file with it line by line.
 */
#include "AntennaForms.h"

#include "core/ResStrings.h"

#include "GnssTestDb.h"
#include "GnssTestRows.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>

using namespace qvx;

namespace {

// Opened in binary with a trailing carriage return removed, so files with either line ending
// compare equal on any platform.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

// Removes the blanks that pad fixed-width lines; other white space is kept.
std::string RTrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// One entry of an ANTINFO file: the id line and its six value lines.
struct Entry {
    std::string id, comment;
    std::vector<std::string> lines;
};

// The search starts after the eleven header lines and needs six more lines behind a match. The id
// fills the first 20 columns and the comment must start at index 21. An empty comment never
// matches, because find returns 0 for it. A miss gives an entry without lines, which the caller
// has to check.
Entry FindEntry(const std::vector<std::string>& file, const std::string& id, const std::string& comment) {
    for (size_t i = 11; i + 6 < file.size(); ++i) {
        if (RTrim(file[i].substr(0, 20)) == id && file[i].find(comment) == 21)
            return {id, comment, {file.begin() + static_cast<long>(i) + 1, file.begin() + static_cast<long>(i) + 7}};
    }
    return {};
}

// Cuts the line by column width, as neighbouring numbers need not have a blank between them: 60
// characters at width 6 give ten values. A shorter last field is still read, but one of blanks
// only makes stod throw.
std::vector<double> Numbers(const std::string& line, size_t width) {
    std::vector<double> v;
    for (size_t p = 0; p + width <= line.size() || p < line.size(); p += width) v.push_back(std::stod(line.substr(p, width)));
    return v;
}

class AntennaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before a test creates its first widget.
        uitest::App();
        messages = uitest::InstallMessages();
    }
    // Takes the capturing service out again, so that it does not stay installed beyond the test.
    void TearDown() override { SetMessageDialogService(nullptr); }
    // Counts in the database rather than in the grid, which proves that a menu command was stored.
    int VisibleCount() {
        dao::Variant v;
        db.param->QueryValueBound("SELECT Count(*) FROM Antenna WHERE Visible = TRUE", {}, 0, v);
        return v.AsInt32();
    }
    // A user-defined antenna with L1 and L2 of the absolute set (mm values).
    void AddAntenna(const std::string& id, const std::string& comment, const std::vector<std::vector<double>>& mm,
                    size_t variations) {
        TQVX_Antenna a(db.param.get());
        a.ID = id;
        a.Comment = comment;
        a.UserDefined = true;
        a.Visible = true;
        for (int f = 0; f < 2; ++f) {
            TAntennaCalibration& c = a.Calibration(1, f);
            // mm holds three rows per frequency: the offsets, then two rows of variations. L1 uses
            // rows 0 to 2 and L2 rows 3 to 5. Division by 1000 turns millimetres into metres.
            c.north = mm[f * 3][0] / 1000, c.east = mm[f * 3][1] / 1000, c.up = mm[f * 3][2] / 1000;
            std::vector<double> v = mm[f * 3 + 1];
            v.insert(v.end(), mm[f * 3 + 2].begin(), mm[f * 3 + 2].end());
            // Cuts or zero-fills the joined rows to the wanted count: ten and nine values make 19,
            // which 5 cuts to the first five and 0 leaves empty.
            v.resize(variations);
            for (double& x : v) x /= 1000;
            c.noazi = v;
            c.nzen = static_cast<int32_t>(variations);
            // From 0 to 90 in steps of 5 there are 19 angles, the length of a full set of
            // variations.
            c.zen1 = 0, c.zen2 = 90, c.dzen = 5;
        }
        a.Save();
    }

    GnssTestDb db;
    std::shared_ptr<uitest::Messages> messages;
};

}  // namespace

TEST_F(AntennaTest, GridShowsTheFiveColumnsAndInvertFlipsEveryRow) {
    for (const char* id : {"TEST_A", "TEST_B", "TEST_C", "TEST_D"}) AddAntenna(id, "", {{0, 0, 1}, {}, {}, {0, 0, 2}, {}, {}}, 0);
    TQVX_AntennaPropsForm f(db.param.get(), {}, false);
    QStringList titles;
    for (int c = 0; c < f.AntennaQuery->columnCount(); ++c) titles << f.AntennaQuery->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Model", "Alias", "User defined", "Visible", "Manufacturer"}));
    EXPECT_EQ(f.windowTitle(), "Antenna properties");
    std::vector<std::pair<std::string, bool>> before;
    // Ordered by AntennaID so that the same index means the same antenna in the lists taken before
    // and after.
    auto rows = [&] {
        std::vector<std::pair<std::string, bool>> out;
        auto rs = db.param->OpenRecordset("SELECT ID, Visible FROM Antenna ORDER BY AntennaID");
        for (; !rs->Eof(); rs->MoveNext()) out.emplace_back(rs->GetString("ID"), rs->GetBoolean("Visible"));
        return out;
    };
    gnssrows::HideEvenAntennas(*db.param);
    before = rows();
    // Keeps the comparison below from passing on an empty or single-row table.
    ASSERT_GT(before.size(), 1u);
    f.miInvertSelection->trigger();
    const auto after = rows();
    // An assertion that ends the test, since the loop indexes both lists by the same i.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_NE(after[i].second, before[i].second) << after[i].first;
    f.miDeselectAll->trigger();
    EXPECT_EQ(VisibleCount(), 0);
    f.miSelectAll->trigger();
    EXPECT_EQ(VisibleCount(), static_cast<int>(after.size()));
    EXPECT_FALSE(f.miImport->isEnabled());
    EXPECT_FALSE(f.btnPhaseCenterVariations->isEnabled());
    uitest::Shot(f, "antenna_window.png", QSize(900, 520));
}

TEST_F(AntennaTest, ExportMatchesTheAntinfoLayout) {
    const std::string source = std::string(MZ_TESTDATA_DIR) + "/antenna/ngs_abs.pcv";
    const auto file = Lines(source);
    const Entry e = FindEntry(file, "AERAT2775_159", "AeroAnt AT2775-159W no radome");
    // Stops here if the entry was not found, because the code below reads six lines.
    ASSERT_EQ(e.lines.size(), 6u);
    std::vector<std::vector<double>> mm;
    for (size_t i = 0; i < 6; ++i) mm.push_back(Numbers(e.lines[i], i % 3 == 0 ? 10 : 6));
    AddAntenna(e.id, e.comment, mm, 19);
    AddAntenna("FIVE_ONLY", "", mm, 5);

    TQVX_AntennaPropsForm f(db.param.get(), e.id, true);
    ASSERT_EQ(f.CurrentID(), e.id);
    const std::string out = db.File("out.pcv");
    // Stands in for the save dialog and also checks the filter and extension that the window asks
    // for.
    f.SelectSaveFileName = [&](const std::string& filter, const std::string& ext) {
        EXPECT_EQ(filter, "ANTINFO files (*.pcv)|*.pcv");
        EXPECT_EQ(ext, ".pcv");
        return out;
    };
    f.miExport->trigger();
    const auto written = Lines(out);
    // Eleven header lines and one entry of seven: of the two antennas added, only the current one
    // is exported.
    ASSERT_EQ(written.size(), 11u + 7u);
    // Tested untrimmed, as the header line must be padded to its full 80 columns.
    EXPECT_EQ(written[0].size(), 80u);
    EXPECT_EQ(RTrim(written[0]), "FILE=QSIM_ANT.001 VERSION=00000 LAST_UPDATE=00/00/00");
    // Starts at 1 because the first header line names the file and differs from the source; the
    // rest must match it apart from trailing blanks.
    for (size_t i = 1; i < 11; ++i) EXPECT_EQ(RTrim(written[i]), RTrim(file[i])) << "header line " << i + 1;
    EXPECT_EQ(written[11].substr(0, 21), "AERAT2775_159        ");
    EXPECT_EQ(RTrim(written[11]), "AERAT2775_159        " + e.comment);
    // Only the source is trimmed, so the written lines must carry no trailing blanks. Equality
    // also shows that the values survive the way from millimetres to metres and back.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(written[12 + i], RTrim(e.lines[i])) << "entry line " << i + 1;

    // Makes the five-value antenna current and exports it straight to the same path, replacing the
    // first result.
    f.RefreshGrid("FIVE_ONLY");
    f.ExportCalibration(out);
    const auto five = Lines(out);
    // 5 stored values, then "   0.0" fill to ten and nine values
    EXPECT_EQ(five[13].substr(30), "   0.0   0.0   0.0   0.0   0.0");
    EXPECT_EQ(five[14], "   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0");
}

TEST_F(AntennaTest, AddingAnExistingModelWarnsAndChangesNothing) {
    AddAntenna("TEST_B", "kept", {{1, 2, 3}, {}, {}, {4, 5, 6}, {}, {}}, 0);
    TQVX_AntennaPropsForm f(db.param.get(), "TEST_B", true);
    // The surrounding blanks must be ignored when the name is looked up, and the message shows the
    // trimmed name.
    f.edModel->setText("  TEST_B ");
    f.meComment->setPlainText("changed");
    f.btnNewClick();
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts[0], "Antenna \"TEST_B\" already exists");
    // A fresh object loaded from the database, so the edited text in the window cannot hide an
    // overwrite.
    TQVX_Antenna a(db.param.get());
    a.LoadByID("TEST_B");
    EXPECT_EQ(a.Comment, "kept");

    // The same button with a free name does create an antenna, and it takes the comment still
    // standing in the window.
    f.edModel->setText("TEST_C");
    f.btnNewClick();
    a.LoadByID("TEST_C");
    EXPECT_TRUE(a.UserDefined);
    EXPECT_EQ(a.Comment, "changed");
    EXPECT_EQ(f.CurrentID(), "TEST_C");
}

TEST_F(AntennaTest, AddIsOfferedAtOnceAndAsksForTheNewModel) {
    AddAntenna("TEST_B", "kept", {{1, 2, 3}, {}, {}, {4, 5, 6}, {}, {}}, 0);
    TQVX_AntennaPropsForm f(db.param.get(), "TEST_B", true);
    EXPECT_TRUE(f.btnNew->isEnabled());
    // Nothing typed over the shown model: Add asks; cancelling adds nothing.
    int asked = 0;
    // Empty stands for a cancelled prompt. The lambda captures it by reference, so giving it a
    // value later changes the next reply.
    std::optional<std::string> answer;
    f.AskModel = [&] {
        ++asked;
        return answer;
    };
    f.btnNewClick();
    EXPECT_EQ(asked, 1);
    TQVX_Antenna a(db.param.get());
    a.LoadByID("TEST_D");
    // Shows that cancelling stored nothing; the same test turns false after the second click.
    EXPECT_TRUE(a.TypeNotFound);
    // A name given: the new type starts from the values shown.
    answer = "TEST_D";
    f.btnNewClick();
    EXPECT_EQ(asked, 2);
    a.LoadByID("TEST_D");
    EXPECT_FALSE(a.TypeNotFound);
    EXPECT_TRUE(a.UserDefined);
    EXPECT_EQ(a.Comment, "kept");
    EXPECT_EQ(a.ShortName, "TEST_D");
    EXPECT_EQ(f.CurrentID(), "TEST_D");
    EXPECT_TRUE(f.btnNew->isEnabled());
    EXPECT_TRUE(f.btnUpdate->isEnabled());
    EXPECT_TRUE(messages->texts.empty());
}

TEST_F(AntennaTest, FrameBlanksHeightsDifferingByHalfAMillimetreOrMore) {
    TQVX_Antenna a(db.param.get());
    a.SerialNumber = "S1";
    a.Height = 1.2;
    a.DeltaH = 0.1;
    TQVX_AntennaForm f(&a, db.param.get());
    // The arguments repeat the antenna's own values except the last, a height of 1.2004 against
    // 1.2, so nothing may be blanked.
    f.BlankDiffering("S1", a.ID, a.ToARP, a.Slant, 0, 0, 0.1, 1.2004);
    EXPECT_EQ(f.edHeight->text(), "1.2000");  // 0.4 mm: equal
    EXPECT_EQ(f.edAntennaSerialNumber->text(), "S1");
    // Works on the state the first call left, where the height still reads 1.2000; now the serial
    // number and the height both differ.
    f.BlankDiffering("S2", a.ID, a.ToARP, a.Slant, 0, 0, 0.1, 1.2006);
    EXPECT_EQ(f.edHeight->text(), "");  // 0.6 mm: blanked, "*Variant*" shown
    EXPECT_EQ(f.edHeight->placeholderText(), "*Variant*");
    EXPECT_EQ(f.edAntennaSerialNumber->text(), "*Variant*");
    // The vertical offset was equal in both calls and keeps its text, so blanking goes field by
    // field.
    EXPECT_EQ(f.edMOVertical->text(), "0.1000");
}

TEST_F(AntennaTest, FrameAppliesOnlyMarkedFieldsToOtherObjects) {
    TQVX_Antenna a(db.param.get());
    a.Height = 1.5;
    a.Slant = true;
    TQVX_AntennaForm f(&a, db.param.get());
    EXPECT_EQ(f.cbTypeHeight->currentIndex(), 0);
    f.edMONorth->setText("0.2500");
    // The mark that ApplyTo looks for is set by hand here, since setText does not count as typing
    // by a user.
    f.edMONorth->setProperty("tag", 1);
    // Index 0 was shown for a slant height; moving to index 1 must clear Slant and set ToARP in
    // the target, although the list was not marked.
    f.cbTypeHeight->setCurrentIndex(1);
    TQVX_Antenna other(db.param.get());
    // Differs from the 1.5 shown in the frame, so an unwanted copy of the unmarked height would be
    // noticed.
    other.Height = 2;
    other.Slant = true;
    f.ApplyTo(other);
    EXPECT_DOUBLE_EQ(other.DeltaN, 0.25);
    EXPECT_DOUBLE_EQ(other.Height, 2);  // not marked
    EXPECT_FALSE(other.Slant);          // the height kind always
    EXPECT_TRUE(other.ToARP);
    EXPECT_EQ(f.cbAntennaType->itemText(0).toStdString(), "(" + GetStr(396) + ")");
}
