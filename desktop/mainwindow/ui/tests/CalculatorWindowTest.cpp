// Tools > Raw data center on a project of the GSI stations 0759 and 3040
// (2005 day 92, testdata/rinex with their navigation files) imported
// through the main window: record sets, satellites, charts, the history,
// the exports and the statistics.
#include "CalcForms.h"
#include "MainFormTestSupport.h"
#include "ProjectLists.h"

#include "core/Format.h"
#include "core/RegistryValues.h"
#include "gnss/TimeScales.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace qvx::test {
namespace {

namespace fs = std::filesystem;

// Opened as binary so that line ends arrive as written. A file that cannot be opened gives an
// empty string, which the callers notice as a wrong number of rows.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Accepts both kinds of line end and keeps blank lines, but a final line end adds no extra entry:
// "a\r\nb\n" gives "a" and "b". The row counts compared below depend on that.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Starts with one empty field, so n separators always give n + 1 fields: "1,2," gives "1", "2" and
// "". The merged export is checked through such an empty last field.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Project Survey with the logs of 0759 and 3040 imported.
class Calculator : public ProgramFixture {
protected:
    // The base fixture comes first because the import works on what it sets up. A failed assertion
    // here keeps the test body from running on a project without its two logs.
    void SetUp() override {
        ProgramFixture::SetUp();
        logs = PairLogs();
        survey = OpenAndImport("Survey", logs);
        ASSERT_EQ(form->Lists().List(3)->Count(), 2);
    }
    // A test may leave the window open, so it is deleted while the main form and the project still
    // exist. Once a test has closed it, CalculatorForm() gives null and nothing is deleted twice.
    void TearDown() override {
        if (TCLC_Form* c = CalculatorForm()) delete c;
        ProgramFixture::TearDown();
    }
    // Goes through the menu action as a user would, and not through OpenCalculator. The check is
    // an EXPECT because ASSERT macros cannot be used in a function that returns a value.
    TCLC_Form& Open() {
        form->Action("miRawDataCenter")->trigger();
        Events();
        TCLC_Form* c = CalculatorForm();
        EXPECT_TRUE(c);
        return *c;
    }
    // Chooses both record sets in the pane and loads them.
    void LoadBoth(TCLC_Form& c) {
        // The order of choosing matters: expressions name a record set by its position, so the 0
        // in "ELEVATION(0,5)" is the one chosen first.
        for (int i = 0; i < 2; ++i) c.RecTree->Choose(i);
        ASSERT_EQ(c.RecTree->tvSelected->topLevelItemCount(), 2);
        c.RecTree->btnLoad->click();
        Events();
        ASSERT_EQ(c.Engine->RecordsetCount(), 2);
    }
    // The engine's own text output of an expression: value by time (seconds, time format 4).
    std::map<double, double> RunFile(TCLC_Form& c, const std::string& expression) {
        // This replaces the engine's current expression, so a caller that relies on the earlier
        // one has to set it again. Each output line is a time, a tab and a value; a line without a
        // tab makes at(1) throw and fails the test. The map orders the rows by time.
        c.Engine->SetExpression(expression);
        std::ostringstream out;
        RunToFile(*c.Engine, out, 4);
        std::map<double, double> values;
        for (const std::string& line : Lines(out.str())) {
            const auto f = Split(line, '\t');
            values[std::stod(f.at(0))] = std::stod(f.at(1));
        }
        return values;
    }
    std::vector<std::string> logs;
    std::string survey;
};

// Uses the base fixture, since Calculator would already open a project. Triggering a disabled
// QAction does nothing, so OpenCalculator is also called directly with a null project to check its
// own refusal.
TEST_F(ProgramFixture, RawDataCenterWaitsForAProject) {
    Form();
    QAction* a = form->Action("miRawDataCenter");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(a->isEnabled());
    a->trigger();
    Events();
    EXPECT_FALSE(CalculatorForm());
    EXPECT_FALSE(OpenCalculator(nullptr, data->ParamDatabase.get(), form.get()));
}

TEST_F(Calculator, OpensOnceAndNumbersChartsAfreshWhenReopened) {
    QAction* a = form->Action("miRawDataCenter");
    EXPECT_TRUE(a->isVisible() && a->isEnabled());
    TCLC_Form& c = Open();
    EXPECT_TRUE(c.isVisible());
    ASSERT_EQ(c.pcCharts->count(), 1);
    EXPECT_EQ(c.pcCharts->tabText(0).toStdString(), "Chart1");
    c.actNewChart->trigger();
    EXPECT_EQ(c.pcCharts->tabText(1).toStdString(), "Chart2");
    // Triggering the action a second time must bring back the same window. The address and the two
    // charts together show that it was neither replaced nor reset.
    a->trigger();
    Events();
    EXPECT_EQ(CalculatorForm(), &c);
    EXPECT_EQ(c.pcCharts->count(), 2);

    // "Chart close" leaves the last docked chart; undocking it makes a new page.
    c.Charts.back()->actChartClose->trigger();
    Events();
    ASSERT_EQ(c.Charts.size(), 1u);
    TClcChartFrm* only = c.Charts.front();
    // With a single docked chart left, closing it is refused and the count stays at 1.
    only->actChartClose->trigger();
    Events();
    EXPECT_EQ(c.Charts.size(), 1u);
    only->actChartDock->trigger();
    Events();
    EXPECT_FALSE(only->IsDocked());
    EXPECT_TRUE(only->isWindow());
    // The undocked chart still counts, so there are now two: the floating one and the new docked
    // page. The floating one also gets the only entry in the Windows menu.
    ASSERT_EQ(c.Charts.size(), 2u);
    EXPECT_EQ(only->VisibleTabCount(), 1);
    EXPECT_EQ(c.miWindows->actions().size(), 1);
    only->actChartDock->trigger();
    EXPECT_TRUE(only->IsDocked());
    EXPECT_EQ(c.CurrentChart(), only);

    // Closing destroys the window once the events have run, so the next Open() builds a new one
    // whose chart numbers start at 1 and whose engine holds no record sets.
    c.close();
    Events();
    EXPECT_FALSE(CalculatorForm());
    TCLC_Form& again = Open();
    ASSERT_EQ(again.pcCharts->count(), 1);
    EXPECT_EQ(again.pcCharts->tabText(0).toStdString(), "Chart1");
    EXPECT_EQ(again.Engine->RecordsetCount(), 0);
}

TEST_F(Calculator, RecordSetsShareTheirSpanAndKeepEditedCoordinatesUntilTheNextLoad) {
    TCLC_Form& c = Open();
    TRecTree_Form& rec = *c.RecTree;
    EXPECT_EQ(rec.tvAll->topLevelItemCount(), 1);  // one day
    ASSERT_EQ(rec.tvAll->topLevelItem(0)->childCount(), 2);

    // Nothing chosen: a warning, and nothing loaded.
    rec.btnLoad->click();
    Events();
    ASSERT_FALSE(dialogs->texts.empty());
    EXPECT_EQ(dialogs->texts.back(), "Nothing to do - no recordsets selected.");
    EXPECT_EQ(c.Engine->RecordsetCount(), 0);

    rec.Choose(0);
    // The repeated choice must be ignored, which the count of 2 after choosing entry 1 proves.
    rec.Choose(0);  // once only
    rec.Choose(1);
    ASSERT_EQ(rec.tvSelected->topLevelItemCount(), 2);
    // Both files run from 00:00:00 to their last epochs 00:59:30.005 and
    // 00:59:29.996 (their epoch lines), both the nominal 00:59:30.
    EXPECT_EQ(rec.edFrom->text().toStdString(), GpsTimeToStr(1, EncodeGpsTime(2005, 4, 2, 0, 0, 0)));
    EXPECT_EQ(rec.edTo->text().toStdString(), GpsTimeToStr(1, EncodeGpsTime(2005, 4, 2, 0, 59, 30)));

    // Reordering by dragging: not onto itself or the entry after it.
    auto names = [&] {
        std::string out;
        for (int i = 0; i < rec.tvSelected->topLevelItemCount(); ++i)
            out += rec.tvSelected->topLevelItem(i)->text(0).toStdString() + " ";
        return out;
    };
    const std::string order = names();
    // The second argument is the entry to insert before, and -1 means the end. With the entries A
    // B, moving A before itself, A before B, or B to the end changes nothing and returns false.
    // Moving 1 before 0 gives B A, and then moving 0 to the end gives A B again.
    EXPECT_FALSE(rec.MoveSelected(0, 0));
    EXPECT_FALSE(rec.MoveSelected(0, 1));
    EXPECT_FALSE(rec.MoveSelected(1, -1));
    EXPECT_TRUE(rec.MoveSelected(1, 0));
    EXPECT_NE(names(), order);
    EXPECT_TRUE(rec.MoveSelected(0, -1));
    EXPECT_EQ(names(), order);

    rec.btnLoad->click();
    Events();
    ASSERT_EQ(c.Engine->RecordsetCount(), 2);
    EXPECT_TRUE(rec.gbCoordinates->isVisible());
    EXPECT_FALSE(rec.MoveSelected(1, 0));  // loaded entries stay
    // The coordinates follow the entry selected in "Selected".
    rec.tvSelected->setCurrentItem(rec.tvSelected->topLevelItem(0));
    EXPECT_GT(c.SatTree->tvAll->count(), 4);
    // Kept before the edit, because the second load below must bring back exactly this value.
    const double x = c.Engine->Recordsets[0].X;
    // The space is a thousands separator as the box itself shows it, so the text must be read as
    // 1000.5. The button changes only the engine's copy, which the next load replaces.
    rec.edX->setText("1 000.5000");
    rec.btnSet->click();
    EXPECT_DOUBLE_EQ(c.Engine->Recordsets[0].X, 1000.5);
    rec.btnLoad->click();
    Events();
    EXPECT_DOUBLE_EQ(c.Engine->Recordsets[0].X, x);

    // The site's row as sqlite3 reads it from the project file.
    const int site = c.Engine->Recordsets[0].SiteID;
    // Needs the sqlite3 command line tool. Reading the row outside the program gives expected
    // values that do not depend on its own database code. The space as separator lets fscanf split
    // the three numbers.
    const std::string cmd =
        "sqlite3 -separator ' ' '" + survey + "' 'SELECT X, Y, Z FROM Site WHERE SiteID = " + std::to_string(site) + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    double sx = 0, sy = 0, sz = 0;
    ASSERT_EQ(std::fscanf(p, "%lf %lf %lf", &sx, &sy, &sz), 3) << cmd;
    pclose(p);
    // Cleared first, so that the comparison of X can succeed only if the action really writes it.
    c.Engine->Recordsets[0].X = 0;
    rec.actSetFromSite->trigger();
    EXPECT_NEAR(c.Engine->Recordsets[0].X, sx, 1e-6);
    EXPECT_NEAR(c.Engine->Recordsets[0].Y, sy, 1e-6);
    EXPECT_NEAR(c.Engine->Recordsets[0].Z, sz, 1e-6);
    // The box shows four decimals with grouping spaces, so the spaces are removed and the site's
    // value is rounded alike: 1234567.89126 is compared as 1234567.8913.
    EXPECT_EQ(rec.edZ->text().remove(' ').toDouble(), std::round(sz * 10000) / 10000);

    // Loaded entries stay; "Clear selected" empties the choice and the engine.
    rec.tvSelected->setCurrentItem(rec.tvSelected->topLevelItem(0));
    rec.actDelete->trigger();
    EXPECT_EQ(rec.tvSelected->topLevelItemCount(), 2);
    rec.btnClear->click();
    EXPECT_EQ(rec.tvSelected->topLevelItemCount(), 0);
    EXPECT_EQ(c.Engine->EpochCount, 0);
    EXPECT_EQ(c.SatTree->tvAll->count(), 0);
}

TEST_F(Calculator, DrawAllAddsOneSeriesPerSatelliteEqualToTheFileRun) {
    TCLC_Form& c = Open();
    LoadBoth(c);
    TSatTree_Form& sats = *c.SatTree;
    // Chosen in reverse list order, so that Sort has something to put right.
    for (int i : {1, 0}) sats.LeftDoubleClicked(sats.tvAll->item(i));
    sats.LeftDoubleClicked(sats.tvAll->item(0));  // already chosen
    ASSERT_EQ(sats.tvChosen->count(), 2);
    sats.Sort();
    const std::vector<int> chosen = sats.Chosen();
    ASSERT_LT(chosen[0], chosen[1]);

    // Three chosen moved by dragging and sorted again; the engine takes the order.
    sats.AddAll();
    // Deleting a QListWidgetItem also takes it out of its list, which is how the choice is cut to
    // three. The positions used in the moves below rely on exactly three entries.
    ASSERT_GE(sats.tvChosen->count(), 3);
    while (sats.tvChosen->count() > 3) delete sats.tvChosen->item(3);
    const std::vector<int> three = sats.Chosen();
    EXPECT_TRUE(sats.MoveChosen(2, 0));
    EXPECT_EQ(sats.Chosen(), (std::vector<int>{three[2], three[0], three[1]}));
    sats.ApplySelection();
    EXPECT_EQ(c.Engine->SelectedSats, sats.Chosen());
    // As in the record set list, moving an entry before the one that already follows it is no
    // move.
    EXPECT_FALSE(sats.MoveChosen(0, 1));
    sats.Sort();
    EXPECT_EQ(sats.Chosen(), three);
    // Without "insert on double click" a double click on the right does nothing.
    TClcChartFrm& chart = *c.GetCurrentChart();
    chart.memExpression->setPlainText("ELEVATION(0,<sat>)");
    sats.RightDoubleClicked(sats.tvChosen->item(0));
    EXPECT_EQ(chart.GetExpression(), "ELEVATION(0,<sat>)");
    c.actInsertOnDoubleClick->trigger();
    // The placeholder has to be selected first, because the insertion replaces the selection. The
    // inserted SAT(1) names the position in the chosen list and not a satellite number.
    chart.SelectPlaceholder("sat");
    sats.RightDoubleClicked(sats.tvChosen->item(1));
    EXPECT_EQ(chart.GetExpression(), "ELEVATION(0,SAT(1))");
    c.actInsertOnDoubleClick->trigger();
    while (sats.tvChosen->count() > 2) delete sats.tvChosen->item(2);
    // Hands the shortened choice to the engine. The drawing below must then add two series, in the
    // order kept in chosen.
    sats.ApplySelection();

    chart.memExpression->setPlainText("ELEVATION(0,<sat>)");
    sats.actDrawAll->trigger();
    Events();
    ASSERT_EQ(chart.History->Count(), 2);
    ASSERT_EQ(chart.Series.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const std::string expression = "ELEVATION(0," + std::to_string(chosen[k]) + ")";
        EXPECT_EQ(chart.History->At(static_cast<int>(k)).Text.substr(0, expression.size() + 3), expression + " | ");
        // Evaluates the same expression a second time through the text output, so the drawn series
        // is checked against another path out of the engine. RunFile also changes the engine's
        // expression, but the drawn series already has its points.
        const std::map<double, double> file = RunFile(c, expression);
        const SeriesPoints points = chart.Series[k]->Points();
        std::map<double, double> drawn;
        for (size_t i = 0; i < points.Size(); ++i)
            if (!points.IsGap(i)) drawn[points.X[i]] = points.Y[i];
        // Has to be an ASSERT: the loop below walks both maps in step, and a shorter file map
        // would be read past its end. Gaps are left out of drawn, as the text output is expected
        // to have no rows for them.
        ASSERT_EQ(drawn.size(), file.size()) << expression;
        auto f = file.begin();
        for (const auto& [x, y] : drawn) {
            // The time has passed through text with limited decimals, hence the fixed tolerance.
            // The value's tolerance is relative but not below 1e-12: for an elevation of 50 it is
            // 5e-11.
            EXPECT_NEAR(x, f->first, 0.005);
            EXPECT_NEAR(y, f->second, 1e-12 * std::max(1.0, std::fabs(y)));
            ++f;
        }
        EXPECT_GT(drawn.size(), 20u);
    }
    // A failed satellite is skipped, but an expression without "<sat>" is refused.
    chart.memExpression->setPlainText("ELEVATION(0,5)");
    // Called directly, DrawAll throws; through the action the same refusal arrives as a message
    // box. In both cases the history keeps its two entries.
    EXPECT_THROW(sats.DrawAll(), ExceptionWide);
    sats.actDrawAll->trigger();
    Events();
    EXPECT_EQ(dialogs->texts.back(), "No <sat> parameter in expression");
    EXPECT_EQ(chart.History->Count(), 2);

    // A syntax error adds nothing.
    EXPECT_ANY_THROW(chart.AddSeries("ELEVATION(0,"));
    EXPECT_EQ(chart.History->Count(), 2);
    chart.AddSeries("   ");
    EXPECT_EQ(chart.History->Count(), 2);
}

TEST_F(Calculator, ParameterMenuAndPlaceholderNavigation) {
    TCLC_Form& c = Open();
    LoadBoth(c);
    TClcChartFrm& chart = *c.GetCurrentChart();
    chart.memExpression->setPlainText("ELEVATION(0,<sat>)");
    auto caret = [&](int at) {
        QTextCursor t = chart.memExpression->textCursor();
        t.setPosition(at);
        chart.memExpression->setTextCursor(t);
    };
    // In "ELEVATION(0,<sat>)" the placeholder starts at position 12, so 14 lies inside it, after
    // the "s". Position 12, tried further down, lies just before the "<" and does not count as
    // inside.
    caret(14);
    ASSERT_TRUE(chart.PrepareParameterMenu());
    EXPECT_TRUE(chart.miParameter->menuAction()->isVisible());
    EXPECT_EQ(chart.miParameter->title().toStdString(), "Parameter <sat>");
    EXPECT_EQ(chart.miParameter->actions().size(), static_cast<qsizetype>(c.Engine->SatNumbers.size()));
    EXPECT_EQ(chart.memExpression->textCursor().selectedText().toStdString(), "<sat>");
    const int first = c.Engine->SatNumbers.front();
    // Preparing the menu has selected the whole placeholder, so the chosen number replaces "<sat>"
    // with its brackets.
    chart.miParameter->actions().front()->trigger();
    EXPECT_EQ(chart.GetExpression(), "ELEVATION(0," + std::to_string(first) + ")");

    chart.memExpression->setPlainText("ELEVATION(0,<sat>)");
    caret(12);
    EXPECT_FALSE(chart.PrepareParameterMenu());
    EXPECT_FALSE(chart.miParameter->menuAction()->isVisible());

    // The text is never evaluated here, so A need not be a function. Two placeholders are enough
    // to step forward twice and back once from the start of the text.
    chart.memExpression->setPlainText("A(<rec>,<sat>)");
    caret(0);
    auto* next = chart.findChild<QToolButton*>("udNext");
    auto* previous = chart.findChild<QToolButton*>("udPrevious");
    ASSERT_TRUE(next && previous);
    next->click();
    EXPECT_EQ(chart.memExpression->textCursor().selectedText().toStdString(), "<rec>");
    next->click();
    EXPECT_EQ(chart.memExpression->textCursor().selectedText().toStdString(), "<sat>");
    previous->click();
    EXPECT_EQ(chart.memExpression->textCursor().selectedText().toStdString(), "<rec>");
    // A double click on a chosen record set fills "<rec>" with its position and goes on to the next.
    emit c.RecTree->tvSelected->itemDoubleClicked(c.RecTree->tvSelected->topLevelItem(1), 0);
    EXPECT_EQ(chart.GetExpression(), "A(1,<sat>)");
}

TEST_F(Calculator, TimeAxisLabelsFollowTheVisibleRange) {
    TCLC_Form& c = Open();
    LoadBoth(c);
    TClcChartFrm& chart = *c.GetCurrentChart();
    chart.AddSeries("NUMSATS");
    ASSERT_EQ(chart.Series.size(), 1u);
    // The ranges below start at the first epoch. They may reach beyond the data, as the three days
    // of the last case do.
    const double t0 = chart.Series[0]->Points().X.front();
    const struct {
        double range;
        double step;
    } cases[] = {{170, 10}, {4000, 1800}, {259200, 86400}};
    for (const auto& k : cases) {
        chart.SetVisibleRange(t0, t0 + k.range);
        const QStringList labels = chart.BottomAxis->categoriesLabels();
        ASSERT_GE(labels.size(), 2) << k.range;
        // The step grows with the range, from 10 seconds for 170 to a whole day for three days.
        // The labels must also lie on multiples of the step and not count from the left edge,
        // which the remainder of 0 checks.
        EXPECT_EQ(chart.BottomAxis->endValue(labels[1]) - chart.BottomAxis->endValue(labels[0]), k.step) << k.range;
        EXPECT_EQ(std::fmod(chart.BottomAxis->endValue(labels[0]), k.step), 0) << k.range;
        // UTC: the first label carries the date.
        EXPECT_TRUE(labels[0].contains('/')) << labels[0].toStdString();
    }
    // 00:00:00 GPS is 23:59:47 UTC of the day before (13 leap seconds).
    chart.SetVisibleRange(t0, t0 + 170);
    // The second label lies 10 seconds after the start: 23:59:47 plus 10 is 23:59:57. As seconds
    // of the day the same label reads 10.00 below.
    EXPECT_EQ(chart.BottomAxis->categoriesLabels()[1].toStdString(), "23:59:57.00");
    // Seconds of day: plain numbers.
    c.TimeFormatItems[1]->trigger();
    // The choice is stored at once, and the existing axis is relabelled without the visible range
    // being set again.
    EXPECT_EQ(RegReadInt("Calculator", "TimeFormat"), 1);
    EXPECT_EQ(chart.BottomAxis->categoriesLabels()[1].toStdString(), "10.00");

    // The mark: a left press sets it while "Mark" is on; off, it is gone.
    c.actMark->trigger();
    // Gives the plot area a definite size before its centre is turned into view coordinates. The
    // visible range is still 170 seconds, so the centre stands for t0 + 85, with 5 seconds
    // allowed.
    chart.resize(800, 500);
    Events();
    const QRectF plot = chart.Chart->plotArea();
    chart.MarkAt(chart.View->mapFromScene(chart.Chart->mapToScene(plot.center())));
    EXPECT_NEAR(c.MarkTime, t0 + 85, 5);
    EXPECT_FALSE(std::isnan(chart.MarkPosition()));
    c.actMark->trigger();
    // NaN stands for "no mark", in the window as well as in the chart.
    EXPECT_TRUE(std::isnan(c.MarkTime));
    EXPECT_TRUE(std::isnan(chart.MarkPosition()));
}

TEST_F(Calculator, MergedExportAndStatisticsOfTheVisibleRange) {
    TCLC_Form& c = Open();
    LoadBoth(c);
    TClcChartFrm& chart = *c.GetCurrentChart();
    chart.AddSeries("NUMSATS");
    // The second series ends ten minutes early (time filter).
    chart.cbAllowFiltering->setChecked(true);
    // The filter ends 2400 seconds, which is 40 minutes, after the first epoch, so the second
    // series stops before the first. It takes effect when a series is added: unchecking it
    // afterwards leaves the short series short.
    const gnss::models::GpsTime from = c.Engine->BeginTime, to = c.Engine->BeginTime + 2400 * gnss::models::kTicksPerSecond;
    chart.edFrom->setText(QString::fromStdString(GpsTimeToStr(1, from)));
    chart.edTo->setText(QString::fromStdString(GpsTimeToStr(1, to)));
    chart.AddSeries("NUMSATS*2");
    chart.cbAllowFiltering->setChecked(false);
    ASSERT_EQ(chart.Series.size(), 2u);
    // A gap in the shorter series, as the engine marks one.
    QList<QPointF>& line = chart.Series[1]->Line;
    ASSERT_GT(line.size(), 12);
    // A gap keeps its time and has NaN as its value. The points are copied only after this edit,
    // so that shorter contains the gap.
    line[5].setY(std::nan(""));
    line[6].setY(std::nan(""));
    const SeriesPoints shorter = chart.Series[1]->Points();
    const double gapStart = shorter.X[5], gapEnd = shorter.X[6];
    // Drawn as one line that breaks at the gap.
    chart.Series[1]->Publish();
    ASSERT_EQ(chart.Series[1]->Pieces.size(), 1u);
    const QList<QPointF> drawn = chart.Series[1]->Pieces.front()->points();
    // The gap's points stay in the drawn line, so its indexes match those of the series, and point
    // 7 can be compared directly.
    ASSERT_EQ(drawn.size(), static_cast<qsizetype>(shorter.Size()));
    EXPECT_TRUE(std::isnan(drawn[5].y()) && std::isnan(drawn[6].y()));
    EXPECT_EQ(drawn[7].y(), shorter.Y[7]);
    const SeriesPoints longer = chart.Series[0]->Points();

    std::string path;
    // Stands in for the file dialog and returns a name without an extension, so that the export
    // has to add ".txt" itself.
    chart.History->SelectSaveFileName = [&](const std::string&, const std::string& proposed, const std::string& ext) {
        EXPECT_EQ(proposed, "Results1");
        EXPECT_EQ(ext, "txt");
        path = (root / "docs" / proposed).string();
        return path;
    };
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // German numbers use a decimal comma, which would clash with the comma between the fields, so
    // the export must write dots whatever the locale. Where this locale is not installed,
    // setlocale changes nothing and the export runs under the earlier one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    c.actExportAll->trigger();
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The default extension is added.
    ASSERT_EQ(path, (root / "docs" / "Results1").string());
    path += ".txt";
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(RegReadStr("Calculator\\HstTree_Form", "ExportDlg"), (root / "docs").string());
    const std::vector<std::string> rows = Lines(ReadAll(path));
    // The longer series sets the rows; the shorter one only fills the third field where it has a
    // value.
    ASSERT_EQ(rows.size(), longer.Size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto f = Split(rows[i], ',');
        ASSERT_EQ(f.size(), 3u) << rows[i];
        EXPECT_EQ(f[0], WideFormatDot("%19.4f", longer.X[i]));
        EXPECT_EQ(f[1], WideFormatDot("%.6f", longer.Y[i]));
        const bool inGap = longer.X[i] > gapStart - 1e-3 && longer.X[i] < gapEnd + 1e-3;
        // The third field is empty in the gap and after the shorter series has ended, with a
        // millisecond allowed for comparing times. Elsewhere it is twice the second field: 8
        // satellites give 8.000000 and 16.000000.
        if (inGap || longer.X[i] > shorter.X.back() + 1e-3) {
            EXPECT_EQ(f[2], "") << rows[i];
        } else {
            EXPECT_EQ(f[2], WideFormatDot("%.6f", 2 * longer.Y[i])) << rows[i];
        }
    }
    EXPECT_EQ(rows.back().substr(0, 19), WideFormatDot("%19.4f", longer.X.back()));

    // Statistics of 1, 2, 3, then only of what is visible.
    auto* s = new TClcSeries(*chart.Chart, *chart.BottomAxis, *chart.LeftAxis, Qt::red);
    // Filled by hand and not by the engine, so that the statistics can be worked out on paper. The
    // times are real epochs, because the visible range below selects by them.
    for (int i = 0; i < 3; ++i) s->AddPoint(longer.X[static_cast<size_t>(i)], i + 1);
    s->Publish();
    chart.Series.push_back(s);
    std::map<std::string, std::string> shown;
    // The hook receives the dialog in place of a user and collects its boxes by object name. It
    // writes into the local map shown, so it has to be removed before the test ends.
    SetStatisticsDialogHook([&](TdlgClcStat& d) {
        for (QLineEdit* e : d.findChildren<QLineEdit*>()) shown[e->objectName().toStdString()] = e->text().toStdString();
        EXPECT_EQ(d.windowTitle().toStdString(), "Dialog");
        const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
        d.show();
        Events();
        d.grab().save(QString::fromStdString((shots / "calculator-statistics.png").string()));
    });
    chart.SetVisibleRange(longer.X[0], longer.X[2]);
    ShowSeriesStatistics(chart, *s);
    // For 1, 2 and 3 the mean is 2 and the squared deviations add up to 2. Divided by n - 1 = 2
    // this gives a variance of 1, and 1 / sqrt(3) = 0.57735 for the average. Both ends of the
    // range count, as the 3 points show.
    EXPECT_EQ(shown["edAverage"], "2");
    EXPECT_EQ(shown["edVariance"], "1");
    EXPECT_EQ(shown["edStdDev"], "1");
    EXPECT_EQ(shown["edStdDevAverage"].substr(0, 7), "0.57735");
    EXPECT_EQ(shown["edCount"], "3");
    // Leaves only the values 2 and 3 visible, hence a count of 2 and an average of 2.5.
    chart.SetVisibleRange(longer.X[1], longer.X[2]);
    ShowSeriesStatistics(chart, *s);
    EXPECT_EQ(shown["edCount"], "2");
    EXPECT_EQ(shown["edAverage"], "2.5");
    SetStatisticsDialogHook(nullptr);
}

TEST_F(Calculator, HistoryFreesAndReevaluatesItsSeries) {
    TCLC_Form& c = Open();
    LoadBoth(c);
    TClcChartFrm& chart = *c.GetCurrentChart();
    chart.memExpression->setPlainText("numsats * 2");
    chart.actAddSeries->trigger();
    ASSERT_EQ(chart.History->Count(), 1);
    const std::string text = chart.History->At(0).Text;
    // A history entry holds the typed text, " | " and the function form. The first part is shown
    // to the user, the second is what gets evaluated again.
    const std::string functionForm = THstTree_Form::FunctionForm(text);
    EXPECT_EQ(text.substr(0, 14), "numsats * 2 | ");
    EXPECT_FALSE(functionForm.empty());
    const size_t points = chart.Series[0]->Points().Size();

    QListWidgetItem* item = chart.History->lbHistory->item(0);
    // Unchecking frees the series but keeps the entry, whose pointer becomes null. Any pointer to
    // the series taken earlier must not be used after this.
    item->setCheckState(Qt::Unchecked);
    EXPECT_EQ(chart.History->At(0).Series, nullptr);
    EXPECT_TRUE(chart.Series.empty());
    EXPECT_TRUE(chart.Chart->series().isEmpty());
    // Emptied so that the check below can pass only if checking the entry evaluates it anew, from
    // its function form and not from the typed text.
    c.Engine->ExpressionText.clear();
    item->setCheckState(Qt::Checked);
    ASSERT_NE(chart.History->At(0).Series, nullptr);
    EXPECT_EQ(c.Engine->ExpressionText, functionForm);
    EXPECT_EQ(chart.Series[0]->Points().Size(), points);
    EXPECT_EQ(chart.History->Highlighted(), chart.Series[0]);
    EXPECT_EQ(chart.Series[0]->LineWidth(), 4);

    chart.memExpression->clear();
    // Editing brings back the text as typed, without the separator or the function form.
    chart.History->Edit(0);
    EXPECT_EQ(chart.memExpression->toPlainText().toStdString(), "numsats * 2");

    // The one-entry export writes the engine's file run of the function form.
    std::string path;
    chart.History->SelectSaveFileName = [&](const std::string&, const std::string& proposed, const std::string&) {
        // The proposed name is the part before the "|", including the space that precedes it.
        EXPECT_EQ(proposed, "numsats * 2 ");
        path = (root / "docs" / "one.txt").string();
        return path;
    };
    chart.History->Export(0);
    const std::vector<std::string> rows = Lines(ReadAll(path));
    EXPECT_EQ(rows.size(), points);

    // Clears and sets the check marks together, with the same effect as on a single entry: the
    // series are freed, then evaluated again.
    chart.History->SelectAll(false);
    EXPECT_TRUE(chart.Series.empty());
    chart.History->SelectAll(true);
    EXPECT_EQ(chart.Series.size(), 1u);
    chart.History->lbHistory->setCurrentRow(0);
    chart.History->Delete(0);
    EXPECT_EQ(chart.History->Count(), 0);
    EXPECT_TRUE(chart.Series.empty());
}

TEST_F(Calculator, PaneWidthsAndTimeFormatComeFromTheRegistry) {
    const std::string key = "Calculator\\TRecTree_Form_RecTree_Form\\fixed";
    // Both values are stored before the window opens, because it reads them then. A width of 0
    // must be raised to kMinPaneWidth, and the unusable time format 7 must fall back to 0.
    RegWriteInt(key, "Width", 0);
    RegWriteInt("Calculator", "TimeFormat", 7);
    TCLC_Form& c = Open();
    Events(100);
    EXPECT_EQ(c.pnRec->width(), kMinPaneWidth);
    EXPECT_TRUE(c.TimeFormatItems[0]->isChecked());
    EXPECT_EQ(c.TimeFormat, 0);
    QList<int> sizes = c.spMain->sizes();
    sizes[0] = 180;
    // Moving the splitter must store the new width at once, without the window being closed.
    c.spMain->setSizes(sizes);
    Events();
    EXPECT_EQ(RegReadInt(key, "Width"), c.pnRec->width());
    EXPECT_GT(c.pnRec->width(), 100);

    // A floating pane comes back at its stored place; the view toggles follow.
    c.actDockSat->trigger();
    Events();
    // A floating pane hides the panel it was docked in, unchecks its toggle and gets an entry in
    // the Windows menu. Docking it again shows the panel once more.
    EXPECT_FALSE(c.SatTree->IsDocked());
    EXPECT_FALSE(c.pnSat->isVisible());
    EXPECT_FALSE(c.actDockSat->isChecked());
    EXPECT_EQ(c.miWindows->actions().size(), 1);
    c.actDockSat->trigger();
    Events();
    EXPECT_TRUE(c.SatTree->IsDocked());
    EXPECT_TRUE(c.pnSat->isVisible());
    c.actFncBox->trigger();
    EXPECT_FALSE(c.FncTree->IsShown());
    EXPECT_FALSE(c.actFncBox->isChecked());
    c.actFncBox->trigger();
    EXPECT_TRUE(c.FncTree->IsShown());
}

TEST_F(Calculator, FunctionPaneInsertsTemplatesIntoTheCurrentChart) {
    TCLC_Form& c = Open();
    TFncTree_Form& f = *c.FncTree;
    ASSERT_GT(f.tvFunctions->topLevelItemCount(), 2);
    QTreeWidgetItem* category = f.tvFunctions->topLevelItem(0);
    f.tvFunctions->setCurrentItem(category);
    // The commands depend on the selected item, so PreparePopup has to run after each change of
    // selection. A category has no description to view.
    f.PreparePopup();
    EXPECT_FALSE(f.actViewDescription->isEnabled());
    EXPECT_EQ(f.actDeleteMacro->text().toStdString(), "Delete macro");
    QTreeWidgetItem* elevation = nullptr;
    for (QTreeWidgetItemIterator it(f.tvFunctions); *it; ++it)
        if ((*it)->text(0).startsWith("ELEVATION(")) elevation = *it;
    ASSERT_TRUE(elevation);
    f.tvFunctions->setCurrentItem(elevation);
    f.PreparePopup();
    EXPECT_TRUE(f.actViewDescription->isEnabled());
    // A built-in function can be opened through the edit command, which carries its name, but
    // cannot be deleted.
    EXPECT_FALSE(f.actDeleteMacro->isEnabled());
    EXPECT_EQ(f.actEditMacro->text().toStdString(), "Edit ELEVATION");
    f.Choose(elevation);
    const std::string inserted = c.GetCurrentChart()->GetExpression();
    EXPECT_EQ(inserted.substr(0, 10), "ELEVATION(");
    // What is inserted is a template: it still holds "<" placeholders to be filled in.
    EXPECT_NE(inserted.find('<'), std::string::npos);
}

TEST_F(Calculator, ScreenshotsOfChartsDockedFloatingAndMarked) {
    TCLC_Form& c = Open();
    c.resize(1400, 860);
    LoadBoth(c);
    c.SatTree->AddAll();
    TClcChartFrm& first = *c.GetCurrentChart();
    first.memExpression->setPlainText("ELEVATION(0,<sat>)");
    c.SatTree->actDrawAll->trigger();
    c.actMark->trigger();
    Events();
    const SeriesPoints shown = first.Series.front()->Points();
    // Puts the mark on an epoch in the middle of the drawn series, so that it shows in the
    // picture.
    c.SetMark(shown.X[shown.Size() / 2]);
    c.actNewChart->trigger();
    TClcChartFrm& second = *c.Charts.back();
    second.memExpression->setPlainText("NUMSATS");
    second.actAddSeries->trigger();
    // Undocks the second chart, so that it is captured as a window of its own, and not as a page
    // of the calculator.
    second.actChartDock->trigger();
    second.resize(700, 420);
    c.pcCharts->setCurrentIndex(0);
    Events(300);
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(c.grab().save(QString::fromStdString((shots / "calculator-window.png").string())));
    EXPECT_TRUE(second.grab().save(QString::fromStdString((shots / "calculator-floating-chart.png").string())));
    std::string image;
    // Stands in for the file dialog and also keeps the path for the size check, which only asks
    // that a picture of more than 1000 bytes was written.
    first.SelectImageFileName = [&] { return image = (root / "docs" / "chart.png").string(); };
    first.actSaveImage->trigger();
    EXPECT_GT(fs::file_size(image), 1000u);
}

}  // namespace
}  // namespace qvx::test
