// The network report: the adjustment's settings, the project's sites, and
// per sub-network its statistics with the chi-square test, the adjusted
// coordinates and vectors, then the loop closures; as text, HTML and JSON.
// It prints what the adjustment stored in tables Net, Node and Project.
#include "reports/ReportManager.h"
#include "utils/Text.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qvx {

namespace {

std::string T(int id) { return GetStr(id); }
std::string Tt(int id) { return text::Trim(GetStr(id)); }

std::string LabelLine(const std::string& label, const std::string& value) { return WPadRight(label + ": ", 30) + value; }

// A caption framed by dash lines as long as it, then a blank line.
void Framed(std::vector<std::string>& lines, const std::string& caption, size_t extra = 0) {
    const std::string dashes(caption.size() + extra, '-');
    lines.push_back(dashes);
    lines.push_back(caption);
    lines.push_back(dashes);
    lines.emplace_back();
}

}  // namespace

// The adjustment's settings at the head of the report.
void TQVX_ReportManager::NetworkSettingsBlock(const TQVX_ProjectProperties& settings, std::vector<std::string>& lines) {
    std::vector<std::string> captions, values;
    auto pair = [&](const std::string& caption, const std::string& value) {
        captions.push_back(caption);
        values.push_back(value);
    };
    if (Html) Html->BeginSection(T(345));
    pair(T(345), "");
    std::string word;
    auto header = [&](int label, const std::string& value, const std::string& htmlValue) {
        lines.push_back(LabelLine(Tt(label), value));
        if (Html) Html->WriteRow2(Tt(label) + ": ", htmlValue);
        pair(Tt(label) + ": ", htmlValue);
    };
    switch (settings.AdjustmentMethod) {
        case 0:
            word = T(503);
            break;
        case 1:
            word = T(504);
            break;
        default:
            word.clear();
            break;
    }
    header(501, word, word);
    switch (settings.AdjustmentMode) {
        case 0:
            word = T(607);
            break;
        case 1:
            word = T(608);
            break;
        case 2:
            word = T(463);
            break;
        default:
            break;  // keeps the word before
    }
    header(609, word, word);
    switch (settings.AdjustmentStiffMode) {
        case 0:
            word = T(580);
            break;
        case 1:
            word = T(577);
            break;
        case 2:
            word = T(578);
            break;
        case 3:
            word = T(587);
            break;
        default:
            break;
    }
    header(599, word, word);
    const std::string mode = settings.BlundersInXYZ ? T(273) : T(464) + (settings.Mode2D ? "/2D" : "/3D");
    // The HTML and JSON value: the mode after one blank, whatever the label's length.
    header(334, mode, " " + mode);
    header(598, std::to_string(settings.Alpha) + "%", std::to_string(settings.Alpha) + "%");
    header(502, std::to_string(settings.AlphaTau) + "%", std::to_string(settings.AlphaTau) + "%");
    if (Html) Html->EndSection();
    lines.emplace_back();
    if (Json) JsonAddTitleSub(*Json, captions, values);
}

// The sites' table.
void TQVX_ReportManager::NetworkSitesBlock(const TReportItems& sites, std::vector<std::string>& lines) {
    TQVX_MemTable siteTable;
    DefineTableColumns(8, siteTable, true, false);
    FillTableRows(0, 8, &sites, siteTable);
    if (!siteTable.IsEmpty()) {
        Framed(lines, T(397));
        WriteTable(siteTable, lines, false);
        if (Html) {
            // Wider than a page: the accuracies go on in a table of their own.
            Html->BeginDataTable(T(397));
            Html->WriteDataSetFitted(siteTable, CoordSys && CoordSys->IsGeodetic(), {"X", "Status", "cXY", "Comment"});
            Html->EndSection();
        }
        lines.emplace_back();
        if (Json) JsonAddDataSet("Main", *Json, siteTable);
    }
}

// One sub-network: its test, adjusted coordinates and edges.
void TQVX_ReportManager::NetworkSubnetBlock(int32_t n, const TQVX_ProjectProperties& settings, const TReportItems& sites,
                                            const TReportItems& subEdges, TQVX_MemTable& coordTable, TQVX_MemTable& edgeTable,
                                            std::vector<std::string>& lines) {
    TQVX_ProjectProperties subnet(Database, manager_ ? manager_->ParamDatabase() : nullptr);
    subnet.ProjectName = settings.ProjectName;
    subnet.Load(n, false);
    const std::string title = T(606) + " " + std::to_string(n);
    lines.emplace_back();
    const std::string dashes(T(606).size() + 2, '-');
    lines.push_back(dashes);
    lines.push_back(title);
    lines.push_back(dashes);
    lines.emplace_back();
    // A sub-network without redundancy has no interval (the adjustment
    // stores 0 to 0): its test was not made, so it is not called passed.
    const bool tested = subnet.ChiSquareHigh > 0;
    const bool passed = subnet.ChiSquareLow <= subnet.Mu && subnet.Mu <= subnet.ChiSquareHigh;
    const std::string test = !tested ? std::string("Not tested (no redundancy)") : passed ? T(594) : T(595);
    const auto number = [](double v) { return FormatPicture("0.000", v); };
    lines.push_back(LabelLine(T(596), number(subnet.Tau)));
    lines.push_back(LabelLine(Tt(592), number(subnet.Mu)));
    lines.push_back(LabelLine(Tt(593), test));
    lines.push_back(LabelLine(Tt(600), number(subnet.ChiSquareHigh)));
    lines.push_back(LabelLine(Tt(601), number(subnet.ChiSquareLow)));
    lines.emplace_back();
    Framed(lines, T(590));
    if (Html) {
        Html->BeginSection(title);
        Html->WriteRow2(T(596) + ": ", number(subnet.Tau));
        Html->WriteRow2(Tt(592) + ": ", number(subnet.Mu));
        Html->WriteRow2(Tt(593) + ": ", test);
        Html->WriteRow2(Tt(600) + ": ", number(subnet.ChiSquareHigh));
        Html->WriteRow2(Tt(601) + ": ", number(subnet.ChiSquareLow));
        Html->EndSection();
        Html->BeginDataTable(T(590));
    }
    FillTableRows(n, 9, &sites, coordTable);
    if (!coordTable.IsEmpty()) DataSetToTextTable(coordTable, lines, Separator(), true, true);
    if (Json) JsonAddDataSet("SubMain", *Json, coordTable);
    if (Html) {
        if (!coordTable.IsEmpty())
            Html->WriteDataSetFitted(coordTable, CoordSys && CoordSys->IsGeodetic(), {"X", "rms", "cXY", "Comment"});
        Html->EndSection();
    }

    lines.emplace_back();
    Framed(lines, T(591));
    FillTableRows(0, 1, &subEdges, edgeTable);
    if (!edgeTable.IsEmpty()) DataSetToTextTable(edgeTable, lines, Separator(), true, true);
    if (Json) JsonAddDataSet("SubMainEdge", *Json, edgeTable);
    if (Html) {
        Html->BeginDataTable(T(591));
        if (!edgeTable.IsEmpty()) Html->WriteDataSetFitted(edgeTable, false, {"dY", "rY", "sY", "cXY", "Redundancy"});
        Html->EndSection();
    }
    lines.emplace_back();
}

// The loops (not in the JSON report).
void TQVX_ReportManager::NetworkLoopsBlock(std::vector<std::string>& lines) {
    TQVX_MemTable loopTable;
    DefineTableColumns(11, loopTable, true, false);
    FillTableRows(0, 11, &Items(11), loopTable);
    if (!loopTable.IsEmpty()) {
        Framed(lines, T(435));
        if (Html) Html->BeginDataTable(T(435));
        DataSetToTextTable(loopTable, lines, Separator(), true, true);
        if (Html) {
            Html->WriteDataSet(loopTable, true, false);
            Html->EndSection();
        }
    }
}

void TQVX_ReportManager::WriteNetworkReport(const TReportItems& sites, const TReportItems& edges, std::string& fileName,
                                            std::vector<std::string>& lines) {
    fileName = FileNamePrefix() + "NetReport.txt";
    TQVX_ProjectProperties* project = Properties();
    TQVX_ProjectProperties settings(Database, manager_ ? manager_->ParamDatabase() : nullptr);
    settings.ProjectName = project ? project->ProjectName : std::string("Network");
    if (!settings.Load(1, false)) settings.Load(0, false);

    NetworkSettingsBlock(settings, lines);

    NetworkSitesBlock(sites, lines);

    // The adjusted coordinates reuse the sites' columns.
    TQVX_MemTable coordTable;
    DefineTableColumns(8, coordTable, true, false);
    coordTable.FieldByName("Status").Visible = false;
    coordTable.FieldByName("Site").DisplayLabel = T(586);
    TQVX_MemTable edgeTable;
    // Earth-centred vectors where the test was made in X, Y, Z or the
    // display is earth-centred (its coordinates are X, Y, Z); north, east,
    // up at the base site otherwise.
    DefineTableColumns(1, edgeTable, true, settings.BlundersInXYZ || CoordKind == 0 || CaptionKind() == 0);

    std::vector<int32_t> done;
    for (;;) {
        size_t first = edges.size();
        int32_t n = 0;
        for (size_t i = 0; i < edges.size(); ++i) {
            auto* e = dynamic_cast<TQVX_Edge*>(edges[i]);
            if (e && std::find(done.begin(), done.end(), e->SubNetID) == done.end()) {
                first = i;
                n = e->SubNetID;
                break;
            }
        }
        if (first == edges.size()) break;
        done.push_back(n);
        TReportItems subEdges;
        for (size_t i = first; i < edges.size(); ++i)
            if (auto* e = dynamic_cast<TQVX_Edge*>(edges[i]); e && e->SubNetID == n) subEdges.push_back(e);

        NetworkSubnetBlock(n, settings, sites, subEdges, coordTable, edgeTable, lines);
    }

    NetworkLoopsBlock(lines);
}

}  // namespace qvx
