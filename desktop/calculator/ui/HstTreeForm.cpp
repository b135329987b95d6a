// The history of a chart's series, their exports and the statistics dialog.
#include "CalcForms.h"

#include "core/ExceptionHandler.h"
#include "core/Format.h"
#include "core/RegistryValues.h"

#include <QAction>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qvx {

namespace {

QIcon Dot(const QColor& c) {
    // A small filled circle in the series' colour, 2 pixels from the left.
    QPixmap p(10, 10);
    // A new QPixmap holds undefined pixels, so without this fill the area around the dot could
    // show garbage.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(c);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2, 3, 4, 4));
    return QIcon(p);
}

// Runs a menu command and hands whatever it throws to the application's handler, because Qt does
// not support exceptions that leave a slot. Export and ExportAll rely on this when the menu starts
// them: a file that cannot be created or written ends up here as an ExceptionQVX.
void Guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

char FieldSeparator() {
    // The merged table's separator is a setting; "," when none is stored.
    const std::string s = RegReadStr("Calculator", "ListSeparator");
    // One character is used even if more are stored: a setting of "; " gives ';'.
    return s.empty() ? ',' : s.front();
}

// Keeps the hook in a function-local static, so it is built on first use, and
// SetStatisticsDialogHook and ShowSeriesStatistics reach the same object through the returned
// reference.
std::function<void(TdlgClcStat&)>& StatisticsHook() {
    static std::function<void(TdlgClcStat&)> hook;
    return hook;
}

}  // namespace

THstTree_Form::THstTree_Form(TClcChartFrm* c, QSplitter* Splitter, QWidget* Panel)
    : TCLC_TreeForm(c, Splitter, Panel, "HstTree_Form"), Chart(c) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto* caption = new QLabel("History", this);
    caption->setObjectName("lbCaption");
    caption->setFixedHeight(14);
    l->addWidget(caption);
    lbHistory = new QListWidget(this);
    lbHistory->setObjectName("lbHistory");
    l->addWidget(lbHistory, 1);
    setWindowTitle("History");

    // itemChanged fires for text, icon and tick alike, and also when the code itself changes an
    // item. updating_ filters the code's own changes; the comparison with the entry's Series
    // filters events where the tick already agrees with the state. Toggle therefore runs only when
    // the user has really changed the tick.
    connect(lbHistory, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (updating_) return;
        const int row = lbHistory->row(item);
        const bool wanted = item->checkState() == Qt::Checked;
        if (row >= 0 && wanted != (entries_[static_cast<size_t>(row)].Series != nullptr)) Toggle(row);
    });
    connect(lbHistory, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = lbHistory->row(item);
        if (row >= 0) Highlight(entries_[static_cast<size_t>(row)].Series);
    });

    pmHistory = new QMenu(this);
    pmHistory->setObjectName("pmHistory");
    pmHistory->addAction(actDockable);
    auto add = [this](const char* name, const char* caption, std::function<void()> f) {
        QAction* a = pmHistory->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [f] { Guarded(f); });
        return a;
    };
    add("actEdit", "Edit", [this] { Edit(SelectedIndex()); });
    add("actExport", "Export...", [this] { Export(SelectedIndex()); });
    add("actExportAll", "Export all...", [this] { ExportAll(); });
    add("actSelectAll", "Select all...", [this] { SelectAll(true); });
    add("actDeselectAll", "Deselect all...", [this] { SelectAll(false); });
    add("actDelete", "Delete", [this] { Delete(SelectedIndex()); });
    lbHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbHistory, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmHistory->popup(lbHistory->mapToGlobal(p)); });
    FormCreated();
    DockAtCreation();
}

// An entry's text can hold two forms split by " | "; this returns the right-hand one, which Toggle
// evaluates and Export writes. For "a | b" the separator is found at 1, the result starts at 1 + 3
// = 4 and is "b". Without a separator the whole text is returned.
std::string THstTree_Form::FunctionForm(const std::string& Text) {
    const size_t bar = Text.find(" | ");
    return bar == std::string::npos ? Text : Text.substr(bar + 3);
}

int THstTree_Form::SelectedIndex() const { return lbHistory->currentRow(); }

// Brings a list row in line with its entry: a set Series means ticked with a coloured dot, a null
// one means unticked without an icon. updating_ is raised because these setters can emit
// itemChanged, whose handler could otherwise call Toggle again from inside Toggle.
void THstTree_Form::Refresh(int Row) {
    const Entry& e = entries_.at(static_cast<size_t>(Row));
    QListWidgetItem* item = lbHistory->item(Row);
    updating_ = true;
    item->setText(QString::fromStdString(e.Text));
    item->setCheckState(e.Series ? Qt::Checked : Qt::Unchecked);
    item->setIcon(e.Series ? Dot(e.Series->Colour) : QIcon());
    updating_ = false;
}

// entries_ and the rows of lbHistory run in parallel, index for index. The entry is pushed first
// because Refresh reads it to fill the new last row. A null Series gives an unticked entry.
void THstTree_Form::AddEntry(const std::string& Text, TClcSeries* Series) {
    entries_.push_back({Text, Series});
    updating_ = true;
    auto* item = new QListWidgetItem(lbHistory);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    updating_ = false;
    Refresh(Count() - 1);
}

// Drops the entries and their Series pointers without calling FreeSeries. highlighted_ is reset
// directly instead of through Highlight, so no series object is touched here.
void THstTree_Form::Clear() {
    highlighted_ = nullptr;
    entries_.clear();
    updating_ = true;
    lbHistory->clear();
    updating_ = false;
}

// Removes the entry's curve when it has one and evaluates its function to a new curve when it has
// none. An index outside the list, such as the -1 of an empty selection, is ignored.
void THstTree_Form::Toggle(int Index) {
    if (Index < 0 || Index >= Count()) return;
    Entry& e = entries_[static_cast<size_t>(Index)];
    if (e.Series) {
        // The highlight has to go before FreeSeries: highlighted_ may point to this very series,
        // and the next Highlight call would then set the line width of a series already given up.
        Highlight(nullptr);
        TClcSeries* s = e.Series;
        e.Series = nullptr;
        Chart->FreeSeries(s);
        Refresh(Index);
        return;
    }
    try {
        e.Series = Chart->EvaluateToSeries(FunctionForm(e.Text), Index);
    } catch (...) {
        // The entry stays without a series and unticked.
        Refresh(Index);
        HandleApplicationException(std::current_exception());
        return;
    }
    Refresh(Index);
    Highlight(e.Series);
}

// Marks one series at a time: the previous one goes back to width 0, the new one gets width 4 and
// the list's current row follows. The row is found by comparing pointers in entries_; a null or
// unknown series ends with no row and no highlight.
void THstTree_Form::Highlight(TClcSeries* Series) {
    if (highlighted_) highlighted_->SetLineWidth(0);
    highlighted_ = nullptr;
    int row = -1;
    if (Series)
        for (int i = 0; i < Count(); ++i)
            if (entries_[static_cast<size_t>(i)].Series == Series) row = i;
    if (row < 0) {
        lbHistory->clearSelection();
        lbHistory->setCurrentRow(-1);
        return;
    }
    lbHistory->setCurrentRow(row);
    Series->SetLineWidth(4);
    highlighted_ = Series;
}

void THstTree_Form::Edit(int Index) {
    if (Index < 0 || Index >= Count()) return;
    const std::string& t = entries_[static_cast<size_t>(Index)].Text;
    Chart->memExpression->clear();
    // When there is no " |", find returns npos and substr yields the whole text.
    Chart->memExpression->setPlainText(QString::fromStdString(t.substr(0, t.find(" |"))));
}

// A drawn entry is toggled off first, so its series is unhighlighted and freed while the index
// still fits. Entry and row are then removed together to keep both lists parallel. takeItem passes
// ownership of the item to the caller, hence the delete.
void THstTree_Form::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    if (entries_[static_cast<size_t>(Index)].Series) Toggle(Index);
    entries_.erase(entries_.begin() + Index);
    updating_ = true;
    delete lbHistory->takeItem(Index);
    updating_ = false;
}

// Toggles just the entries whose state differs from the wanted one. An entry that fails to
// evaluate reports its error inside Toggle and stays unticked, and the loop goes on with the next.
void THstTree_Form::SelectAll(bool Ticked) {
    for (int i = 0; i < Count(); ++i)
        if ((entries_[static_cast<size_t>(i)].Series != nullptr) != Ticked) Toggle(i);
}

// Returns the chosen path, or an empty string when the user cancels. SelectSaveFileName, when set,
// takes the place of the dialog. The folder of the chosen file is stored and proposed the next
// time. A name without extension gets one: "Results1" becomes "Results1.txt", while "a.dat" stays
// as it is.
std::string THstTree_Form::ChooseFile(const std::string& Proposed) {
    const std::string section = "Calculator\\" + objectName().toStdString();
    const std::string folder = RegReadStr(section, "ExportDlg");
    std::string path;
    if (SelectSaveFileName) {
        path = SelectSaveFileName(folder, Proposed, "txt");
    } else {
        QFileDialog d(this, "Export", QString::fromStdString(folder), "Text files (*.txt);;All files (*)");
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix("txt");
        d.selectFile(QString::fromStdString(Proposed));
        if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()) path = d.selectedFiles().front().toStdString();
    }
    if (path.empty()) return {};
    if (std::filesystem::path(path).extension().empty()) path += ".txt";
    RegWriteStr(section, "ExportDlg", std::filesystem::path(path).parent_path().string());
    return path;
}

void THstTree_Form::Export(int Index) {
    if (Index < 0 || Index >= Count()) return;
    const std::string text = entries_[static_cast<size_t>(Index)].Text;
    const std::string path = ChooseFile(ProposedFileName(text));
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ExceptionQVX(FormatText("Cannot create file %s", path));
    Chart->ExportExpression(out, FunctionForm(text));
    out.flush();
    // The flush above pushes buffered data out, so a full disk shows in the stream state here;
    // left to the destructor, the failure would go unnoticed.
    if (!out) throw ExceptionQVX(FormatText("Cannot write file %s", path));
}

// Two passes are needed: ticked holds addresses of elements of points, and those stay valid only
// once points has stopped growing. Entries without a series are left out.
void THstTree_Form::WriteMerged(std::ostream& Out) const {
    std::vector<SeriesPoints> points;
    for (const Entry& e : entries_)
        if (e.Series) points.push_back(e.Series->Points());
    std::vector<const SeriesPoints*> ticked;
    for (const SeriesPoints& p : points) ticked.push_back(&p);
    ExportMerged(Out, ticked, FieldSeparator());
}

void THstTree_Form::ExportAll() {
    if (entries_.empty()) return;
    const std::string path = ChooseFile("Results1");
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ExceptionQVX(FormatText("Cannot create file %s", path));
    WriteMerged(out);
    out.flush();
    if (!out) throw ExceptionQVX(FormatText("Cannot write file %s", path));
}

void THstTree_Form::ShowStatistics() {
    if (highlighted_) ShowSeriesStatistics(*Chart, *highlighted_);
}

// --- statistics -------------------------------------------------------------------------

TdlgClcStat::TdlgClcStat(QWidget* Parent) : QDialog(Parent) {
    setObjectName("dlgClcStat");
    setWindowTitle("Dialog");
    // ShowSeriesStatistics keeps this dialog on the stack, so Qt must not delete it on closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* l = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto field = [&](const char* name, const char* caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setMinimumWidth(180);
        form->addRow(caption, e);
        return e;
    };
    edAverage = field("edAverage", "Average");
    edMin = field("edMin", "Min");
    edMax = field("edMax", "Max");
    edVariance = field("edVariance", "Variance");
    edStdDev = field("edStdDev", "St. deviation");
    edStdDevAverage = field("edStdDevAverage", "St. deviation of average");
    edCount = field("edCount", "Number of measurments");
    l->addLayout(form);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    l->addLayout(row);
}

void TdlgClcStat::Show(const SeriesStatistics& s) {
    // Undefined values (no point, or one for the dispersion) stay empty.
    auto put = [](QLineEdit* e, double v) {
        e->setText(std::isnan(v) ? QString() : QString::fromStdString(FormatText("%g", v)));
    };
    put(edAverage, s.Average);
    put(edMin, s.Min);
    put(edMax, s.Max);
    put(edVariance, s.Variance);
    put(edStdDev, s.StdDeviation);
    put(edStdDevAverage, s.StdDeviationOfAverage);
    edCount->setText(QString::number(s.Count));
}

void SetStatisticsDialogHook(std::function<void(TdlgClcStat&)> Hook) { StatisticsHook() = std::move(Hook); }

// Works on the range between the chart's visible limits, so the numbers depend on what the chart
// currently shows. Without a result no dialog appears. A hook receives the filled dialog in place
// of the modal run; it must not keep the reference, since the dialog is destroyed on return.
void ShowSeriesStatistics(TClcChartFrm& Chart, TClcSeries& Series) {
    const auto s = ComputeStatistics(Series.Points(), Chart.VisibleMin(), Chart.VisibleMax());
    if (!s) return;
    TdlgClcStat dialog(&Chart);
    dialog.Show(*s);
    dialog.adjustSize();
    dialog.move(QCursor::pos());
    if (StatisticsHook())
        StatisticsHook()(dialog);
    else
        dialog.exec();
}

}  // namespace qvx
