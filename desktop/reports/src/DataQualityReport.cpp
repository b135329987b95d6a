// The data quality report of record sets: per record set the figures of
// gnss/DataQuality.h (completeness, multipath, SNR, slips, clock jumps,
// gaps) as text, as HTML tables with a chart of the multipath against
// elevation (or time) and the slips on the time axis, and as JSON beside.
#include "reports/ReportManager.h"

#include "ReportSupport.h"

#include "calculator/DopReport.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Params.h"
#include "gnss/quality/DataQualityText.h"
#include "gnss/FileHeader.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "gnss/quality/QualityOfFiles.h"
#include "rawfiles/FileQuality.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace qvx {

using namespace gnss::quality;

namespace {

std::string Num(double v, int decimals) { return QualityNumber(v, decimals); }

// An SVG picture of the result: MP1 (arc mean removed) of every satellite-
// epoch against elevation, or against time when the elevations are unknown,
// and below it one tick a slip on the time axis, a row a satellite.
std::string QualityChartSvg(const QualityResult& r) {
    // The picture is 720 by 220 + 140 = 360 units: the MP1 plot takes the upper kH, the slip strip
    // the kSlipH below it. With the margins taken off, the plot frame is 660 wide and 170 high.
    constexpr int kW = 720, kH = 220, kSlipH = 140, kLeft = 50, kRight = 10, kTop = 20;
    const bool byElevation = r.ElevationsKnown;
    // t1 is kept at least one above t0, so the divisions by t1 - t0 below hold when the first and
    // last time are the same.
    const double t0 = static_cast<double>(r.First), t1 = std::max(static_cast<double>(r.Last), t0 + 1);
    // Half the height of the MP1 scale in metres. It grows from 0.5 with the largest absolute
    // value and stops at 5: a largest value of 0.8 gives an axis from -0.8 to 0.8, one of 12 gives
    // 5 and the point is drawn on the frame. A NaN must be left out, since std::min(5.0, NaN)
    // yields 5.0 and would stretch the scale.
    double limit = 0.5;
    for (const auto& s : r.Samples)
        if (!std::isnan(s.Mp[0])) limit = std::max(limit, std::min(5.0, std::fabs(static_cast<double>(s.Mp[0]))));
    const double plotW = kW - kLeft - kRight, plotH = kH - kTop - 30;
    // Maps a sample to its horizontal place: elevation 45 gives 50 + 660 * 0.5 = 380. std::clamp
    // lets a NaN through, so the drawing loop has to drop samples without an elevation before it
    // calls this.
    auto x = [&](const QualitySample& s) {
        return kLeft + plotW * (byElevation ? std::clamp(static_cast<double>(s.Elevation), 0.0, 90.0) / 90.0
                                            : (static_cast<double>(s.Time) - t0) / (t1 - t0));
    };
    // SVG counts y downwards, hence the subtraction: 0 lands at 105, +limit at 20 and -limit at
    // 190. Values beyond the limit are held on the frame.
    auto y = [&](double mp) { return kTop + plotH / 2 - plotH / 2 * std::clamp(mp / limit, -1.0, 1.0); };
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kW) + "\" height=\"" +
                      std::to_string(kH + kSlipH) + "\" style=\"background:#fff;border:1px solid #999\">";
    svg += "<text x=\"" + std::to_string(kLeft) +
           "\" y=\"14\" font-size=\"12\" font-family=\"Arial\">MP1 (m, arc mean removed) against " +
           std::string(byElevation ? "elevation (deg)" : "time (no orbits: elevations unknown)") + "</text>";
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" + Num(plotW, 0) +
           "\" height=\"" + Num(plotH, 0) + "\" fill=\"none\" stroke=\"#444\"/>";
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + Num(kLeft + plotW, 0) + "\" y1=\"" + Num(y(0), 1) + "\" y2=\"" +
           Num(y(0), 1) + "\" stroke=\"#aaa\"/>";
    for (double v : {limit, -limit})
        svg += "<text x=\"2\" y=\"" + Num(y(v) + 4, 1) + "\" font-size=\"10\" font-family=\"Arial\">" + Num(v, 2) + "</text>";
    if (byElevation)
        for (int e = 0; e <= 90; e += 15)
            svg += "<text x=\"" + Num(kLeft + plotW * e / 90.0 - 6, 1) + "\" y=\"" + Num(kTop + plotH + 14, 1) +
                   "\" font-size=\"10\" font-family=\"Arial\">" + std::to_string(e) + "</text>";
    // at most some 20000 points: every n-th sample
    const size_t step = std::max<size_t>(1, r.Samples.size() / 20000);
    svg += "<g fill=\"#1f5fbf\" fill-opacity=\"0.35\">";
    for (size_t i = 0; i < r.Samples.size(); i += step) {
        const QualitySample& s = r.Samples[i];
        if (std::isnan(s.Mp[0]) || (byElevation && std::isnan(s.Elevation))) continue;
        svg += "<rect x=\"" + Num(x(s), 1) + "\" y=\"" + Num(y(s.Mp[0]), 1) + "\" width=\"1.5\" height=\"1.5\"/>";
    }
    svg += "</g>";
    // slips on the time axis
    std::map<gnss::models::SatNumber, int> rows;
    // emplace leaves an existing key alone, so each satellite gets one entry however many slips it
    // has. The second pass then numbers the rows in the sorted order of the map.
    for (const auto& s : r.Slips) rows.emplace(s.Sat, 0);
    int n = 0;
    for (auto& [sat, row] : rows) row = n++;
    const int top = kH + 10;
    svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(top) +
           "\" font-size=\"12\" font-family=\"Arial\">Cycle slips against time (" + std::to_string(r.Slips.size()) + ")</text>";
    // The rows share 110 units, at most 12 each: 5 satellites get 12, 20 get 5.5. Without slips
    // the height is 0, which avoids a division by zero.
    const double rowH = rows.empty() ? 0 : std::min(12.0, (kSlipH - 30.0) / static_cast<double>(rows.size()));
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(top + 6) + "\" width=\"" + Num(plotW, 0) +
           "\" height=\"" + std::to_string(kSlipH - 24) + "\" fill=\"none\" stroke=\"#444\"/>";
    // Names are written while a row is at least 8 high, which holds up to 13 satellites (110 / 13
    // = 8.5); from 14 on they would run into each other.
    for (const auto& [sat, row] : rows)
        if (rowH >= 8)
            svg += "<text x=\"4\" y=\"" + Num(top + 14 + rowH * row, 1) + "\" font-size=\"9\" font-family=\"Arial\">" +
                   gnss::models::SatNumberToText(sat) + "</text>";
    svg += "<g stroke=\"#c0392b\" stroke-width=\"1.5\">";
    // Slips are placed by time even when the plot above runs over elevation. The lookup in rows
    // finds its key, as the map was filled from this same list. A tick is at least 2 high, so it
    // stays visible in narrow rows.
    for (const auto& s : r.Slips) {
        const double sx = kLeft + plotW * (static_cast<double>(s.Time) - t0) / (t1 - t0);
        const double sy = top + 8 + rowH * rows[s.Sat];
        svg += "<line x1=\"" + Num(sx, 1) + "\" x2=\"" + Num(sx, 1) + "\" y1=\"" + Num(sy, 1) + "\" y2=\"" +
               Num(sy + std::max(rowH - 1, 2.0), 1) + "\"/>";
    }
    svg += "</g></svg>";
    return svg;
}

}  // namespace

// Builds the text, HTML and JSON forms in one pass over the record sets, from the same
// QualityResult. Returns the name of the file it opened, or an empty string for an empty list, no
// database or a failed save.
std::string TQVX_ReportManager::DataQualityReport(const std::vector<TQVX_Recordset*>& list) {
    if (list.empty() || !Database) return {};
    if (!CoordSys && ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    TXNV_Database* param = manager_ ? manager_->ParamDatabase() : nullptr;
    // Thrown before a file name is chosen and outside the try block below, so it reaches the
    // caller and is not shown here.
    if (!param) throw ExceptionQVX("The data quality report needs the parameter database");
    const std::string textName = UniqueFileName(FileNamePrefix() + "DataQualityReport.txt");
    const std::string htmlName = UniqueFileName(FileNamePrefix() + "DataQualityReport.html");
    reportsupport::HtmlScope htmlScope(*this);
    Html = std::make_unique<THTMLFile>(htmlName, false);
    Json = std::make_unique<TJsonDocument>();
    std::vector<std::string> lines = {"GNSS Data Quality Report", ""};
    WriteHeader(lines);
    if (Params().FTReport != 1) Html->WriteReportHeader(HeaderCaptionLines(), HeaderValueLines());
    lines.emplace_back();
    for (TQVX_Recordset* r : list) {
        QualitySource source;
        source.RecID = r->ID;
        source.Name = SessionName(*r);
        if (source.Name.empty() && r->FileHeader)
            source.Name = std::filesystem::path(r->FileHeader->FileName).filename().string();
        QualityResult q = ComputeQuality(*Database, *param, source);
        // a record set whose epochs the project does not hold: its file, when it is still there
        if (q.Epochs == 0 && r->FileHeader && std::filesystem::is_regular_file(r->FileHeader->FileName)) {
            std::vector<QualityResult> fromFile = gnss::quality::QualityOfFiles({r->FileHeader->FileName});
            if (!fromFile.empty()) {
                // The move replaces the whole result, its name included, so the session name is
                // put back. When the file yields no result, the one from the database stays, with
                // its zero epochs.
                q = std::move(fromFile.front());
                q.Name = source.Name;
            }
        }
        for (const auto& l : QualityTextLines(q)) lines.push_back(l);
        lines.push_back(std::string(110, '='));
        lines.emplace_back();

        // True for the first table of a record set, which is the one the chart follows.
        bool first = true;
        for (const QualityTable& t : QualityTables(q)) {
            Html->BeginDataTable(t.Caption);
            Html->BeginRow(0);
            for (const auto& h : t.Heads) Html->WriteCell(h, haLeft);
            Html->EndRow();
            for (const auto& row : t.Rows) {
                Html->BeginRow(0);
                for (const auto& c : row) Html->WriteCell(c, haLeft);
                Html->EndRow();
            }
            Html->EndTable();
            // the chart under the summary
            if (first && q.Error.empty() && q.Epochs > 0) Html->Write("<P>" + QualityChartSvg(q) + "</P>\r\n");
            first = false;
            // The key is the caption up to its first colon, so a caption "Slips: A" gives
            // "DataQuality Slips"; without a colon the whole caption is used. Record sets with the
            // same caption start share a key, and the "Session" member tells their rows apart.
            TJsonArray& array = Json->FindOrAdd("DataQuality " + t.Caption.substr(0, t.Caption.find(':')));
            for (const auto& row : t.Rows) {
                TJsonObject o;
                o.emplace_back("Session", source.Name);
                // Stops at the shorter of row and headings, so a row of uneven length can't index
                // past either.
                for (size_t i = 0; i < row.size() && i < t.Heads.size(); ++i) o.emplace_back(t.Heads[i], row[i]);
                array.push_back(std::move(o));
            }
        }
    }
    try {
        SaveUtf16Lines(textName, lines);
        Html->Finish();
        Html.reset();
        SaveJsonBeside("JSONReport", textName, *Json);
        Json.reset();
    } catch (const std::exception& e) {
        reportsupport::ShowReportError(ExceptionWide::GetMessage(e));
        return {};
    }
    // Both files exist by now; the setting decides which one is opened and returned. A failure to
    // open it is reported, but the name is still returned because the report has been saved.
    const std::string opened = Params().FTReport == 1 ? htmlName : textName;
    if (!OpenReportFile(opened)) reportsupport::ShowReportError(opened);
    return opened;
}

}  // namespace qvx
