// The epoch view: single and double differences of the 0759-3040 vector of
// 2005 day 92 and of synthetic records (median centring, reference changes,
// a GLONASS ionosphere-free value), user formulas, statistics, CSV lines in
// a ',' locale, formula templates, and the window in both modes offscreen.
#include "GnssTestDb.h"
#include "SingleDiffForm.h"
#include "TwoStations.h"
#include "ViewsTestSupport.h"
#include "gnss/SatelliteSlots.h"
#include "mztest/RecordedMessages.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "views/ObsCharts.h"
#include "gnss/models/Constants.h"

#include <QChart>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace qvx;
using viewstest::App;
using viewstest::Shot;

namespace {

constexpr double kC = gnss::kSpeedOfLight;
// Satellite numbers are made at run time: the numbering tables are not
// there yet while namespace-scope constants are initialised.
int G(int n) { return gnss::models::MakeSatNumber(n, 1); }
int R(int n) { return gnss::models::MakeSatNumber(n, 2); }

// The upper median of the values, computed apart from the code under test.
double UpperMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TQVX_Vector* TheVector(managertest::TwoStations& p) {
    return p.manager->Vectors().Count() > 0 ? static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0)) : nullptr;
}

// An access object filled by hand: satellites, one session of epochs and
// the satellite positions that choose the double-difference reference.
struct Synthetic {
    Synthetic(std::vector<int> sats) : vector(db.project.get()) {
        d = TQVX_SE_Data::CreateForVector(db.project.get(), db.param.get(), nullptr, &vector);
        d->SatCount = static_cast<int32_t>(sats.size());
        d->SatNumbers = sats;
        for (int n : sats) {
            const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(n));
            d->SatCodes.push_back(static_cast<uint8_t>(system));
            d->ChartSystems.push_back(static_cast<uint8_t>(ChartSystemOf(system)));
            ++d->SatsPerSystem[static_cast<size_t>(ChartSystemOf(system))];
            std::array<double, 10> w{};
            const double f1 = gnss::models::CarrierFrequency(system, 1,
                                                             gnss::SatSystemOf(system) == gnss::SatSystem::Glonass ? 1 : 0),
                         f2 = gnss::models::CarrierFrequency(system, 7,
                                                             gnss::SatSystemOf(system) == gnss::SatSystem::Glonass ? 1 : 0);
            w[1] = kC / f1, w[2] = kC / f2, w[5] = kC / (f1 - f2), w[6] = kC / (f1 + f2);
            w[3] = 17 * kC / (77 * f1 - 60 * f2);
            d->Wavelengths.push_back(w);
        }
        d->CommonPosition = {6378137.0, 0, 0};
        d->Sessions.assign(1, {});
    }
    // One epoch: per satellite index its L1 value and its elevation in degrees (as a position).
    void AddEpoch(gnss::models::GpsTime t, const std::vector<std::pair<double, double>>& values) {
        std::vector<QVX_SE_SD_Epoch> sds;
        std::vector<SatVector3D> positions;
        for (size_t i = 0; i < values.size(); ++i) {
            if (std::isnan(values[i].first)) continue;
            QVX_SE_SD_Epoch sd;
            sd.SatIndex = static_cast<uint8_t>(i);
            sd.Phase1Status = sd.Phase2Status = 0;
            sd.Phi1 = sd.P1 = values[i].first;
            sd.Phi2 = sd.P2 = values[i].first;
            sd.Iono = values[i].first;
            sds.push_back(sd);
            const double el = values[i].second * M_PI / 180, r = 2.0e7;
            positions.push_back({6378137.0 + r * std::sin(el), r * std::cos(el), 0});
        }
        d->Sessions[0].push_back(sds);
        d->SatPositions.push_back(positions);
        d->Times.push_back(t);
        d->EpochCount = static_cast<int32_t>(d->Times.size());
    }
    GnssTestDb db;
    TQVX_Vector vector;
    std::unique_ptr<TQVX_SE_Data> d;
};

const RObsSeries* Titled(const RObsSeriesList& list, const std::string& title) {
    for (const RObsSeries& s : list)
        if (s.Title == title) return &s;
    return nullptr;
}

}  // namespace

TEST(ObsCharts, SingleDifferencesOfTheVectorAreCentredOnTheUpperMedian) {
    managertest::TwoStations p;
    TQVX_Vector* v = TheVector(p);
    ASSERT_TRUE(v);
    RSEChartSettings settings;
    auto d = TQVX_SE_Data::CreateForVector(p.db.project.get(), p.db.param.get(), &settings, v);
    d->LoadVectors({v});
    ASSERT_GT(d->SatCount, 5);
    ASSERT_EQ(d->Sessions.size(), 1u);
    ASSERT_GT(d->Times.size(), 100u);
    const auto series = SingleDifferenceSeries(*d, 7);  // "P2"
    ASSERT_EQ(series.size(), static_cast<size_t>(d->SatCount));
    // Epoch by epoch: the P2 difference minus the upper median of the group.
    std::map<std::pair<int, int64_t>, double> expected;
    for (size_t e = 0; e < d->Sessions[0].size(); ++e) {
        std::vector<double> values;
        for (const auto& sd : d->Sessions[0][e])
            if (!std::isnan(sd.P2)) values.push_back(sd.P2);
        if (values.empty()) continue;
        const double m = UpperMedian(values);
        for (const auto& sd : d->Sessions[0][e])
            if (!std::isnan(sd.P2) && std::fabs(sd.P2 - m) > 1e-7)
                expected[{d->SatNumbers[sd.SatIndex], d->Times[e]}] = sd.P2 - m;
    }
    size_t plotted = 0;
    for (const RObsSeries& s : series) {
        EXPECT_EQ(s.Title, ObsSatTitle(s.SatNumber));
        for (const RObsPoint& pt : s.Points) {
            const auto it = expected.find({s.SatNumber, std::llround(pt.X * gnss::models::kTicksPerSecond)});
            ASSERT_NE(it, expected.end()) << s.Title << " " << pt.X;
            EXPECT_NEAR(pt.Y, it->second, 1e-3);
            ++plotted;
        }
    }
    EXPECT_EQ(plotted, expected.size());
    // Each epoch's median satellite has no point: fewer points than differences.
    size_t differences = 0;
    for (const auto& e : d->Sessions[0])
        for (const auto& sd : e) differences += !std::isnan(sd.P2);
    EXPECT_LT(plotted, differences);

    // Double differences of L1: never the reference itself, titled "other to reference".
    const auto dd = DoubleDifferenceSeries(*d, 0);
    ASSERT_FALSE(dd.empty());
    for (const RObsSeries& s : dd) {
        EXPECT_NE(s.SatNumber, s.RefNumber);
        EXPECT_EQ(s.Title, ObsSatTitle(s.SatNumber) + " to " + ObsSatTitle(s.RefNumber));
        EXPECT_FALSE(s.Points.empty());
    }
}

TEST(ObsCharts, MedianReferenceAndIonosphereCasesOfSyntheticRecords) {
    Synthetic t({G(5), G(7), G(12), R(3)});
    const gnss::models::GpsTime t0 = 1000 * gnss::models::kTicksPerSecond;
    // GPS: 1.0 and 3.0 (G12 missing): the upper median is 3.0, only G5 is plotted;
    // GLONASS alone in its group: nothing.
    t.AddEpoch(t0, {{1.0, 80}, {3.0, 20}, {NAN, 40}, {5.0, 50}});
    // G5 highest, then G12 highest: new pairs start at the change.
    t.AddEpoch(t0 + gnss::models::kTicksPerSecond, {{1.0, 80}, {1.5, 20}, {2.25, 40}, {5.0, 50}});
    t.AddEpoch(t0 + 2 * gnss::models::kTicksPerSecond, {{1.0, 30}, {1.5, 20}, {2.25, 85}, {5.0, 50}});

    auto single = SingleDifferenceSeries(*t.d, 0);
    ASSERT_EQ(single.size(), 4u);
    ASSERT_EQ(single[0].Points.size(), 3u);
    EXPECT_DOUBLE_EQ(single[0].Points[0].Y, -2.0);
    EXPECT_DOUBLE_EQ(single[0].Points[0].X, 1000.0);
    EXPECT_TRUE(single[3].Points.empty());  // GLONASS alone
    // G7 is the median of every epoch (3.0 of two, then 1.5 of 1.0, 1.5, 2.25): no point.
    EXPECT_TRUE(single[1].Points.empty());
    ASSERT_EQ(single[2].Points.size(), 2u);
    EXPECT_DOUBLE_EQ(single[2].Points[0].Y, 0.75);
    // "Iono" is not centred: every value as it is, the single GLONASS one too.
    auto iono = SingleDifferenceSeries(*t.d, 9);
    EXPECT_EQ(iono[3].Points.size(), 3u);
    EXPECT_DOUBLE_EQ(iono[1].Points[0].Y, 3.0);

    auto dd = DoubleDifferenceSeries(*t.d, 0);
    std::set<std::string> titles;
    for (const RObsSeries& s : dd) {
        titles.insert(s.Title);
        EXPECT_NE(s.SatNumber, s.RefNumber);
    }
    EXPECT_EQ(titles, (std::set<std::string>{"GPS7 to GPS5", "GPS12 to GPS5", "GPS5 to GPS12", "GPS7 to GPS12"}));
    const RObsSeries* g7g5 = Titled(dd, "GPS7 to GPS5");
    ASSERT_TRUE(g7g5);
    ASSERT_EQ(g7g5->Points.size(), 2u);
    EXPECT_DOUBLE_EQ(g7g5->Points[0].Y, 1.0 - 3.0);  // reference minus other
    const RObsSeries* g7g12 = Titled(dd, "GPS7 to GPS12");
    ASSERT_TRUE(g7g12);
    ASSERT_EQ(g7g12->Points.size(), 1u);
    EXPECT_DOUBLE_EQ(g7g12->Points[0].Y, 2.25 - 1.5);
    // The pairs come in the order they first occur.
    EXPECT_EQ(dd.front().Title, "GPS7 to GPS5");
}

TEST(ObsCharts, IonosphereFreeKeepsAGlonassRangeUnderAnIonosphericAdvance) {
    Synthetic t({R(3), G(5)});
    const double f1 = gnss::models::CarrierFrequency(2, 1, 1), f2 = gnss::models::CarrierFrequency(2, 7, 1);
    ASSERT_GT(f1 - f2, 1e8);
    const double rho = 12.345, tec = 50e16;
    for (int i : {0, 1}) {
        const double F1 = i == 0 ? f1 : gnss::models::CarrierFrequency(1, 1, 0),
                     F2 = i == 0 ? f2 : gnss::models::CarrierFrequency(1, 7, 0);
        QVX_SE_SD_Epoch sd;
        sd.SatIndex = static_cast<uint8_t>(i);
        sd.Phase1Status = sd.Phase2Status = 0;
        sd.Phi1 = rho - 40.3 * tec / (F1 * F1);
        sd.Phi2 = rho - 40.3 * tec / (F2 * F2);
        sd.P1 = sd.P2 = rho;
        EXPECT_NEAR(t.d->ObsCombination(sd, 3), rho, 1e-3) << i;
        // The record-set entry "Iono free" alike.
        QVX_SE_SatObs o;
        std::fill(std::begin(o.Obs), std::end(o.Obs), NAN);
        o.Obs[kSlotL1] = sd.Phi1;
        o.Obs[kSlotL2] = sd.Phi2;
        EXPECT_NEAR(RawEntryValue(15, o, t.d->Wavelengths[static_cast<size_t>(i)]), rho, 1e-3) << i;
    }
}

TEST(ObsCharts, FormulasSubstituteInParenthesesAndFailToZero) {
    QVX_SE_SatObs o;
    std::fill(std::begin(o.Obs), std::end(o.Obs), NAN);
    o.Obs[kSlotL1] = -3;
    o.Obs[kSlotC1] = 2.5;
    o.Obs[kSlotL5] = 4;
    std::array<double, 10> w{};
    w[1] = 0.19029367279836487;
    w[2] = 0.24421021342456825;
    struct Case {
        const char* formula;
        double value;
    } cases[] = {
        {"L1^2", 9.0},
        {"L1 - C1", -5.5},
        {"Lambda[1] * 2", 2 * w[1]},
        {"SpeedOfLight / 1e8", 2.99792458},
        {"L5 + 1", 5.0},           // L5 is substituted too
        {"Foo + L1", 0.0},         // unknown name
        {"(L1 + C1", 0.0},         // unbalanced
        {"P2 + 1", 0.0},           // no P2: the name stays and does not evaluate
        {"L1 / (C1 - 2.5)", 0.0},  // division by zero
    };
    for (const Case& c : cases) EXPECT_NEAR(EvaluateObsFormula(c.formula, o, w), c.value, 1e-12) << c.formula;
    EXPECT_EQ(SubstituteObsFormula("L1*L1", o, w), "(-3)*(-3)");
    EXPECT_EQ(SubstituteObsFormula("P2", o, w), "P2");
}

TEST(ObsCharts, StatisticsAndCsvLinesInACommaLocale) {
    const RSeriesStatistics one = SeriesStatistics({{0, 4.0}});
    EXPECT_EQ(one.Count, 1);
    EXPECT_EQ(one.RMS, 0.0);
    EXPECT_EQ(one.PeakToPeak, 0.0);
    const RSeriesStatistics three = SeriesStatistics({{0, 1.0}, {1, 2.0}, {2, 3.0}});
    EXPECT_DOUBLE_EQ(three.Mean, 2.0);
    EXPECT_DOUBLE_EQ(three.Variance, 2.0);
    EXPECT_DOUBLE_EQ(three.RMS, 1.0);
    const RSeriesStatistics none = SeriesStatistics({});
    EXPECT_EQ(none.Mean, 0.0);

    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    QLocale::setDefault(QLocale(QLocale::German));
    const std::string block = StatisticsBlock("GPS5", three);
    EXPECT_NE(block.find("PRN:            \tGPS5\r\n"), std::string::npos) << block;
    EXPECT_NE(block.find("RMS, m:         \t1.000\r\n"), std::string::npos) << block;
    RObsSeries a, b;
    a.Title = "GPS5";
    b.Title = "GPS12";
    const gnss::models::GpsTime t0 = 700000000LL * gnss::models::kTicksPerSecond;
    a.Points = {{700000000.0, 1.25}, {700000002.0, -0.5}};
    b.Points = {{700000001.00001, 2.5}};
    const auto lines = ObsCsvLines({t0, t0 + gnss::models::kTicksPerSecond, t0 + 2 * gnss::models::kTicksPerSecond}, 0, {&a, &b});
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Time;GPS5;GPS12;");
    EXPECT_NE(lines[1].find(";1.25;0;"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(";0;2.5;"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(";-0.5;0;"), std::string::npos) << lines[3];
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
}

TEST(ObsCharts, FormulaTemplatesReadNullAsZero) {
    GnssTestDb db;
    const int32_t id = AddFormulaTemplate(*db.param, "sq", "L1^2");
    EXPECT_GT(id, 0);
    EXPECT_EQ(TemplateFormula(*db.param, id), "L1^2");
    UpdateFormulaTemplate(*db.param, id, "sq", "L1*L1");
    EXPECT_EQ(TemplateFormula(*db.param, id), "L1*L1");
    db.param->Execute("INSERT INTO FormulaTemplate (Name) VALUES ('empty')");
    const auto list = LoadFormulaTemplates(*db.param);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(TemplateFormula(*db.param, list[1].TFID), "0");
    // A quote in the name is data, not SQL.
    AddFormulaTemplate(*db.param, "it's", "1");
    EXPECT_EQ(LoadFormulaTemplates(*db.param).back().Name, "it's");
    DeleteFormulaTemplate(*db.param, id);
    EXPECT_EQ(LoadFormulaTemplates(*db.param).size(), 2u);
}

TEST(SingleDiffForm, VectorModeSingleDoubleAndBackToL1) {
    App();
    managertest::TwoStations p;
    TQVX_Vector* v = TheVector(p);
    ASSERT_TRUE(v);
    auto form = TQVX_SingleDiffForm::CreateOnVector(*p.manager, *v, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith("Differences: "));
    ASSERT_EQ(form->lbParameters->count(), 10);
    EXPECT_EQ(form->lbParameters->item(9)->text(), "Iono");
    ASSERT_FALSE(form->Series().empty());
    size_t points = 0;
    for (const auto& s : form->Series()) points += s.Points.size();
    EXPECT_GT(points, 100u);
    EXPECT_EQ(form->clbSatellites->count(), static_cast<int>(form->Series().size()));
    Shot(*form, "epoch_view_single.png", 1000, 620);
    form->lbParametersClick(7);
    const auto expected = SingleDifferenceSeries(*form->Access(), 7);
    ASSERT_EQ(form->Series().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(form->Series()[i].Points.size(), expected[i].Points.size());
    form->rbSingleClick(false);
    EXPECT_EQ(form->lbParameters->currentRow(), 0);
    ASSERT_FALSE(form->Series().empty());
    EXPECT_NE(form->Series()[0].Title.find(" to "), std::string::npos);
    Shot(*form, "epoch_view_double.png", 1000, 620);
    // Unchecking an entry hides its series.
    form->SetSatelliteChecked(0, false);
    EXPECT_FALSE(form->SeriesVisible(0));
    form->rbSingleClick(true);
    EXPECT_TRUE(form->rbSingle->isChecked());
    EXPECT_EQ(form->Series().size(), static_cast<size_t>(form->Access()->SatCount));
}

TEST(SingleDiffForm, RecordsetModeRawDataFormulasTemplatesAndExport) {
    App();
    auto messages = std::make_shared<mztest::RecordedMessages>();
    auto previous = SetMessageDialogService(messages);
    managertest::TwoStations p;
    TQVX_Recordset* r = p.Rec(p.Recordsets()[0]->Name);
    ASSERT_TRUE(r);
    p.db.param->Execute("INSERT INTO FormulaTemplate (Name) VALUES ('empty one')");
    TQVX_SingleDiffForm* form = TQVX_SingleDiffForm::CreateOnRecordset(*p.manager, *r, nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "Data: " + r->Name);
    ASSERT_EQ(form->lbParameters->count(), 20);
    EXPECT_EQ(form->lbParameters->currentRow(), kRawEntryC1);
    EXPECT_EQ(form->edFormula->text(), "C1");
    ASSERT_TRUE(form->Access());
    ASSERT_GT(form->Access()->SatCount, 5);
    // The file holds C1: every satellite has points, none beyond the bound.
    size_t points = 0;
    for (const auto& s : form->Series()) {
        points += s.Points.size();
        for (const auto& pt : s.Points) EXPECT_LE(std::fabs(pt.Y), form->Bound());
    }
    EXPECT_GT(points, 500u);
    Shot(*form, "epoch_view_raw.png", 1000, 620);

    // A template whose formula is Null shows "0" and draws nothing.
    form->lbParametersClick(19);
    EXPECT_EQ(form->edFormula->text(), "0");
    for (const auto& s : form->Series()) EXPECT_TRUE(s.Points.empty());

    // Names: blank, built-in, new, then replace.
    form->edFormulaTemplateName->setText("");
    form->sbSaveClick();
    EXPECT_TRUE(messages->Saw("Blank template name"));
    form->edFormulaTemplateName->setText("P2 : code");
    form->sbSaveClick();
    EXPECT_TRUE(messages->Saw("Name exist standard template"));
    form->edFormulaTemplateName->setText("C1 half");
    form->edFormula->setText("C1 / 2");
    form->sbSaveClick();
    ASSERT_EQ(form->lbParameters->count(), 21);
    EXPECT_EQ(form->lbParameters->currentRow(), 20);
    // The formula's points are half those of C1, satellite by satellite.
    const auto halves = form->Series();
    form->lbParametersClick(kRawEntryC1);
    const auto c1 = form->Series();
    ASSERT_EQ(halves.size(), c1.size());
    for (size_t i = 0; i < c1.size(); ++i)
        for (size_t k = 0, j = 0; k < c1[i].Points.size() && j < halves[i].Points.size(); ++k) {
            if (std::fabs(c1[i].Points[k].Y / 2) < 1e-4) continue;
            EXPECT_NEAR(halves[i].Points[j++].Y, c1[i].Points[k].Y / 2, 1e-9);
        }
    messages->answer = mrYes;
    form->lbParametersClick(20);
    form->edFormula->setText("C1 / 3");
    form->sbSaveClick();
    EXPECT_TRUE(messages->Saw("Point name \"C1 half\" already exists. Replace it?"));
    EXPECT_EQ(TemplateFormula(*p.db.param, LoadFormulaTemplates(*p.db.param).back().TFID), "C1 / 3");
    // Built-in entries cannot be removed; a template can.
    form->lbParametersClick(3);
    form->miDeleteClick();
    EXPECT_TRUE(messages->Saw("You can not remove the default template"));
    form->lbParametersClick(20);
    form->miDeleteClick();
    EXPECT_EQ(form->lbParameters->count(), 20);

    // A bound that is no number is refused; a number redraws.
    form->lbParametersClick(kRawEntryC1);
    form->SetBound("abc");
    EXPECT_TRUE(messages->Saw("No correct value"));
    form->SetBound("0.5");
    EXPECT_EQ(form->Bound(), 0.5);
    for (const auto& s : form->Series())
        for (const auto& pt : s.Points) EXPECT_LE(std::fabs(pt.Y), 0.5);

    // Export under a ',' locale: '.' and ';'.
    form->SetBound("10000");
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    const std::string csv = p.db.File("raw.csv");
    ASSERT_TRUE(form->ExportTo(csv));
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    std::ifstream in(csv);
    std::string header, line;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("Time;GPS", 0), 0u) << header;
    int decimals = 0;
    while (std::getline(in, line)) decimals += line.find('.') != std::string::npos;
    EXPECT_GT(decimals, 10);

    // Interferometry: pairs against the highest satellite, never itself.
    // The file's L1 is the C/A phase: "L1 : P1 phase" has nothing to draw, "CP : C1 phase " has.
    form->rbRawDataClick(false);
    EXPECT_TRUE(form->lbParameters->isHidden());
    size_t ipoints = 0;
    for (const auto& s : form->Series()) ipoints += s.Points.size();
    EXPECT_EQ(ipoints, 0u);
    form->cbParametersClick(0);
    for (const auto& s : form->Series()) ipoints += s.Points.size();
    EXPECT_GT(ipoints, 100u);
    // A chosen reference has no series points of its own.
    form->cbReference->setCurrentIndex(1);
    form->cbReferenceClick();
    ASSERT_FALSE(form->Series().empty());
    EXPECT_TRUE(form->Series()[0].Points.empty());
    size_t others = 0;
    for (const auto& s : form->Series()) others += s.Points.size();
    EXPECT_GT(others, 0u);
    Shot(*form, "epoch_view_interferometry.png", 1000, 620);
    form->close();
    SetMessageDialogService(previous);
}
