// One calculator chart: expression editor, time filter, line chart with a
// time axis in the window's format and its mark, and the history pane.
#include "CalcForms.h"

#include "ChartSupport.h"
#include "calculator/Functions.h"
#include "calculator/Macros.h"
#include "core/ExceptionHandler.h"
#include "core/RegistryValues.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "maps/MapDrawing.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <limits>
#include <utility>

namespace qvx {

namespace {

// The placeholder functions take UTF-16 text. QString is UTF-16 too, so the offsets they return
// can be used directly as QTextCursor positions.
std::u16string U16(const QString& s) { return s.toStdU16String(); }

// Menu and button commands run through here because an exception must not travel through Qt's
// signal delivery. Whatever the command throws ends up in HandleApplicationException.
void HandleCommand(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

}  // namespace

// --- series ------------------------------------------------------------------------------

TClcSeries::TClcSeries(QChart& Chart, QAbstractAxis& X, QAbstractAxis& Y, const QColor& Colour)
    : Colour(Colour), chart_(Chart), x_(X), y_(Y) {}

// Clear takes the lines out of chart_, so the chart must still exist when a series is destroyed.
// TClcChartFrm's destructor deletes its series before its child widgets for that reason.
TClcSeries::~TClcSeries() { Clear(); }

void TClcSeries::SetTitle(const std::string& t) {
    Title = QString::fromStdString(t);
    for (QLineSeries* p : Pieces) p->setName(Title);
}

void TClcSeries::Reserve(size_t n) { Line.reserve(static_cast<qsizetype>(n)); }

// Moves the points still waiting in the run_ buffer to the end of Line with one append, then marks
// the buffer empty. Publish calls it first, so the last points of a run reach the chart.
void TClcSeries::JoinRun() {
    Line.append(QList<QPointF>::const_iterator(run_), QList<QPointF>::const_iterator(run_ + run_size_));
    run_size_ = 0;
}

void TClcSeries::Clear() {
    for (QLineSeries* p : Pieces) {
        // removeSeries gives ownership of the line back to the caller, so the delete has to follow
        // it.
        chart_.removeSeries(p);
        delete p;
    }
    Pieces.clear();
    // Assigning a new list releases the memory, where clear() could keep the reserved capacity of
    // a long series.
    Line = QList<QPointF>();
    run_size_ = 0;
}

// Copies the joined points and then the ones still in the buffer, so the result is complete and in
// order even before Publish. Gap marks are copied too, with their NaN Y values.
SeriesPoints TClcSeries::Points() const {
    SeriesPoints points;
    points.X.reserve(static_cast<size_t>(Line.size() + run_size_));
    points.Y.reserve(static_cast<size_t>(Line.size() + run_size_));
    const auto add = [&](const QPointF& p) {
        points.X.push_back(p.x());
        points.Y.push_back(p.y());
    };
    for (const QPointF& p : Line) add(p);
    for (int i = 0; i < run_size_; ++i) add(run_[i]);
    return points;
}

bool TClcSeries::Owns(const QAbstractSeries* s) const {
    for (QLineSeries* p : Pieces)
        if (p == s) return true;
    return false;
}

// Makes a line with the current title, colour and width. It belongs to the caller until Publish
// adds it to the chart.
QLineSeries* TClcSeries::NewPiece() {
    auto* s = new QLineSeries;
    s->setName(Title);
    QPen pen(Colour);
    pen.setWidth(width_);
    s->setPen(pen);
    return s;
}

// Replaces the lines on the chart with one built from all points collected so far, so it can be
// called again after more points arrive. With no points it leaves Pieces empty, and code that uses
// Pieces.front() must check for that first.
void TClcSeries::Publish() {
    for (QLineSeries* p : Pieces) {
        chart_.removeSeries(p);
        delete p;
    }
    Pieces.clear();
    JoinRun();
    if (Line.isEmpty()) return;
    // One line a series, sharing the series' list: the line breaks at each
    // gap mark, which stays a point with a NaN value.
    QLineSeries* s = NewPiece();
    s->replace(Line);
    // The line has to be in the chart before its axes are attached, because Qt attaches only axes
    // and series that belong to the same chart.
    chart_.addSeries(s);
    s->attachAxis(&x_);
    s->attachAxis(&y_);
    Pieces.push_back(s);
}

// The width is stored as well as applied, so a line made by a later Publish gets it too.
void TClcSeries::SetLineWidth(int w) {
    width_ = w;
    for (QLineSeries* p : Pieces) {
        QPen pen = p->pen();
        pen.setWidth(w);
        p->setPen(pen);
    }
}

// --- view ----------------------------------------------------------------------------------

TClcChartView::TClcChartView(QChart* c, TClcChartFrm* Frame) : QChartView(c), frame_(Frame) {
    // A horizontal band zooms the time range only and leaves the value axis as it is.
    setRubberBand(QChartView::HorizontalRubberBand);
    setRenderHint(QPainter::Antialiasing, false);
}

void TClcChartView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    // The position is already in scene coordinates, the same ones this painter uses. NaN means
    // that there is no mark to draw.
    const double x = frame_->MarkPosition();
    if (std::isnan(x)) return;
    const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
    painter->save();
    QPen pen(Qt::red);
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    // A cosmetic pen stays one pixel wide whatever scale the view is drawn at.
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter->restore();
}

void TClcChartView::mousePressEvent(QMouseEvent* e) {
    // The mark is set on the press, and the event still goes on to the base class, so dragging a
    // zoom band works in mark mode as well.
    if (e->button() == Qt::LeftButton && frame_->Host->MarkMode) frame_->MarkAt(e->position());
    QChartView::mousePressEvent(e);
}

void TClcChartView::mouseReleaseEvent(QMouseEvent* e) {
    // The right button opens the series menu instead of zooming out.
    if (e->button() == Qt::RightButton) {
        frame_->pmSeries->popup(e->globalPosition().toPoint());
        e->accept();
        return;
    }
    QChartView::mouseReleaseEvent(e);
}

void TClcChartView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Back to the whole data after zooming in.
    if (e->button() == Qt::LeftButton) {
        chart()->zoomReset();
        frame_->RebuildTimeLabels();
    }
    QChartView::mouseDoubleClickEvent(e);
}

// --- frame ---------------------------------------------------------------------------------

TClcChartFrm::TClcChartFrm(TCLC_Form* h) : TQVX_MLang_Form(h, false), Host(h) {
    setObjectName("ClcChartFrm");
    // Closing the form also destroys it, and the destructor then removes its tab page. Don't use a
    // chart pointer after its close has been processed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    // The actions come first because the tool bar, the expression box and the menus all take their
    // pointers.
    CreateActions();
    BuildToolBar();
    root->addWidget(tbChart);

    spLeft = new QSplitter(Qt::Horizontal, this);
    spLeft->setObjectName("spLeft");
    spLeft->setHandleWidth(3);
    spLeft->setChildrenCollapsible(false);
    root->addWidget(spLeft, 1);
    pnLeft = new QWidget(spLeft);
    pnLeft->setObjectName("pnLeft");
    pnLeft->resize(200, 100);
    auto* right = new QWidget(spLeft);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);

    rl->addWidget(BuildExpressionBox(right));
    rl->addWidget(BuildTimeFilterBox(right));
    BuildChart();
    rl->addWidget(View, 1);
    spLeft->setSizes({200, 800});

    BuildMenus();

    // Page first: the pane reads its host's panel.
    const int number = Host->AddChart(this);
    Sheet = new QWidget;
    Sheet->setObjectName(QString("Chart%1").arg(number));
    auto* sl = new QVBoxLayout(Sheet);
    sl->setContentsMargins(0, 0, 0, 0);
    Host->pcCharts->addTab(Sheet, QString("Chart%1").arg(number));
    Host->pcCharts->setCurrentWidget(Sheet);
    Host->SetCurrentChart(this);
    // The form becomes a plain child widget so that it can sit in the page's layout. SetDocked
    // turns it into a window and back.
    setWindowFlags(Qt::Widget);
    sl->addWidget(this);

    History = new THstTree_Form(this, spLeft, pnLeft);
    // Keeps the check mark in step when the pane is shown or hidden by other means. setChecked
    // does not emit triggered, so this does not run the action and call back into the pane.
    History->OnShowHide = [this](TCLC_TreeAbsForm& p) { actHistoryBox->setChecked(p.IsShown()); };
    History->OnDockChange = [this](TCLC_TreeAbsForm&) { Host->RebuildWindowsMenu(); };
    // The default split is used only when no width has been stored for the pane, so a stored
    // layout is not overwritten.
    if (RegReadInt(History->RegKey() + "\\fixed", "Width") == kRegMissingInt) spLeft->setSizes({220, 780});
    actShowLegend->setChecked(!Chart->legend()->isVisible());
    BuildFunctionMenu();
    SetTimeFilter();
    actChartDock->setChecked(true);
    setWindowTitle(QString("Chart%1").arg(number));
    FormCreated();
    show();
}

// Each action is owned by the form, added to it so that its shortcut works, and connected through
// HandleCommand. Commands may therefore throw to report a failure.
void TClcChartFrm::CreateActions() {
    auto act = [this](const char* name, const QString& caption, std::function<void()> f) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [f] { HandleCommand(f); });
        addAction(a);
        return a;
    };
    actAddSeries = act("actAddSeries", "Add Series", [this] { AddSeries(memExpression->toPlainText().toStdString()); });
    actClearExpression = act("actClearExpression", "Clear expression", [this] { memExpression->clear(); });
    actClearSeries = act("actClearSeries", "Clear Series", [this] { ClearSeries(); });
    actPrint = act("actPrint", "Print", [this] {
        // The default printer, landscape; its own orientation is left as it was.
        QPrinter printer(QPrinter::HighResolution);
        if (printer.printerName().isEmpty()) throw ExceptionQVX("No default printer");
        printer.setPageOrientation(QPageLayout::Landscape);
        QPainter p(&printer);
        View->render(&p);
    });
    actSaveImage = act("actSaveImage", "Save as image", [this] {
        // If SelectImageFileName is set it supplies the path in place of the dialog. An empty path
        // means the choice was cancelled, and nothing is written.
        const std::string path =
            SelectImageFileName ? SelectImageFileName()
                                : QFileDialog::getSaveFileName(this, "Save chart", QString(), "PNG image (*.png)").toStdString();
        if (path.empty()) return;
        if (!SaveChartImage(*View, QString::fromStdString(path))) throw ExceptionQVX(FormatText("Cannot write %s", path));
    });
    actShowLegend = act("actShowLegend", "Show Legend", [this] {
        Chart->legend()->setVisible(!Chart->legend()->isVisible());
        actShowLegend->setChecked(!Chart->legend()->isVisible());
    });
    actShowLegend->setCheckable(true);
    // Qt has already flipped the check mark when this runs, so the new state is taken from docked_
    // and not from the action. SetDocked then sets the mark to match.
    actChartDock = act("actChartDock", "Chart dock", [this] { SetDocked(!docked_); });
    actChartDock->setCheckable(true);
    actChartClose = act("actChartClose", "Chart close", [this] { CloseChart(); });
    actHistoryBox = act("actHistoryBox", "History box", [this] { History->SetShown(actHistoryBox->isChecked()); });
    actHistoryBox->setCheckable(true);
    actHistoryBox->setChecked(true);
    actShowExpression =
        act("actShowExpression", "Show expression", [this] { gbExpression->setVisible(actShowExpression->isChecked()); });
    actShowExpression->setCheckable(true);
    actShowExpression->setChecked(true);
    actSetTimeFilter = act("actSetTimeFilter", "Set time filter", [this] { SetTimeFilterFromAxis(); });
    actAddMacro = act("actAddMacro", "Add macro",
                      [this] { Host->Engine->Evaluator->MacroList().AddFromText(memExpression->toPlainText().toStdString()); });
    // Works on the entry selected in the history pane. A negative index means nothing is selected.
    actDelete = act("actDelete", "Delete", [this] {
        const int i = History->SelectedIndex();
        if (i >= 0) History->Toggle(i);
    });
    actDelete->setShortcut(QKeySequence::Delete);
    actExportAll = act("actExportAll", "Export all...", [this] { History->ExportAll(); });
    actStatistics = act("actStatistics", "Statistics...", [this] { History->ShowStatistics(); });
}

void TClcChartFrm::BuildToolBar() {
    tbChart = new QToolBar(this);
    tbChart->setObjectName("tbChart");
    tbChart->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbChart->addActions({actAddSeries, actClearExpression});
    tbChart->addSeparator();
    tbChart->addAction(actClearSeries);
    tbChart->addSeparator();
    tbChart->addActions({actPrint, actSaveImage});
    tbChart->addSeparator();
    tbChart->addAction(actShowLegend);
    tbChart->addSeparator();
    tbChart->addAction(actChartDock);
    tbChart->addSeparator();
    tbChart->addAction(actChartClose);
    tbChart->addSeparator();
    tbChart->addActions({actHistoryBox, actShowExpression, actSetTimeFilter});
}

QGroupBox* TClcChartFrm::BuildExpressionBox(QWidget* right) {
    gbExpression = new QGroupBox("Expression", right);
    gbExpression->setObjectName("gbExpression");
    auto* el = new QHBoxLayout(gbExpression);
    memExpression = new QPlainTextEdit(gbExpression);
    memExpression->setObjectName("memExpression");
    memExpression->setFixedHeight(54);
    // With this policy a right click emits a signal instead of opening the editor's standard menu,
    // and ExpressionMenu shows pmExpression.
    memExpression->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memExpression, &QWidget::customContextMenuRequested, this, &TClcChartFrm::ExpressionMenu);
    el->addWidget(memExpression, 1);
    auto* buttons = new QVBoxLayout;
    auto* btnAdd = new QPushButton("Add Series", gbExpression);
    btnAdd->setObjectName("btnAddSeries");
    // The button triggers the action instead of calling AddSeries itself, so errors in the
    // expression are handled the same way as from the menu and tool bar.
    connect(btnAdd, &QPushButton::clicked, actAddSeries, &QAction::trigger);
    buttons->addWidget(btnAdd);
    auto* updown = new QHBoxLayout;
    for (bool forward : {false, true}) {
        auto* b = new QToolButton(gbExpression);
        b->setObjectName(forward ? "udNext" : "udPrevious");
        b->setArrowType(forward ? Qt::RightArrow : Qt::LeftArrow);
        connect(b, &QToolButton::clicked, this, [this, forward] { NextPlaceholder(forward); });
        updown->addWidget(b);
    }
    buttons->addLayout(updown);
    auto* btnClear = new QPushButton("Clear expression", gbExpression);
    btnClear->setObjectName("btnClearExpression");
    connect(btnClear, &QPushButton::clicked, actClearExpression, &QAction::trigger);
    buttons->addWidget(btnClear);
    el->addLayout(buttons);
    return gbExpression;
}

QGroupBox* TClcChartFrm::BuildTimeFilterBox(QWidget* right) {
    gbTimeFilter = new QGroupBox("Time filter", right);
    gbTimeFilter->setObjectName("gbTimeFilter");
    auto* fl = new QHBoxLayout(gbTimeFilter);
    auto* lFrom = new QLabel("From", gbTimeFilter);
    lFrom->setObjectName("lbFrom");
    edFrom = new QLineEdit(gbTimeFilter);
    edFrom->setObjectName("edFrom");
    auto* lTo = new QLabel("To", gbTimeFilter);
    lTo->setObjectName("lbTo");
    edTo = new QLineEdit(gbTimeFilter);
    edTo->setObjectName("edTo");
    cbAllowFiltering = new QCheckBox("Allow filtering", gbTimeFilter);
    cbAllowFiltering->setObjectName("cbAllowFiltering");
    connect(cbAllowFiltering, &QCheckBox::toggled, this, [this](bool on) {
        edFrom->setEnabled(on);
        edTo->setEnabled(on);
    });
    for (QWidget* w : std::initializer_list<QWidget*>{lFrom, edFrom, lTo, edTo, cbAllowFiltering}) fl->addWidget(w);
    fl->addStretch();
    return gbTimeFilter;
}

void TClcChartFrm::BuildChart() {
    Chart = new QChart;
    Chart->setBackgroundBrush(Qt::white);
    Chart->setPlotAreaBackgroundBrush(Qt::white);
    Chart->setPlotAreaBackgroundVisible(true);
    Chart->setTitle(QString());
    Chart->legend()->setAlignment(Qt::AlignBottom);
    Chart->setMargins(QMargins(4, 4, 4, 4));
    BottomAxis = new QCategoryAxis;
    // Places each label at its own value, not in the middle of a category. RebuildTimeLabels
    // relies on this to put a time text at its exact tick.
    BottomAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    BottomAxis->setGridLineVisible(true);
    // The first label carries the date: it may be wider than a step.
    BottomAxis->setTruncateLabels(false);
    LeftAxis = new QValueAxis;
    // Ten significant digits keep large values readable: 20200000.123 is shown as 20200000.12 and
    // not in exponent form.
    LeftAxis->setLabelFormat("%.10g");
    Chart->addAxis(BottomAxis, Qt::AlignBottom);
    Chart->addAxis(LeftAxis, Qt::AlignLeft);
    BottomAxis->setRange(0, 1);
    // Zooming changes the axis range, and the labels must then be computed again for the new span.
    // The connection is made after the first setRange, so that call does not start a rebuild.
    connect(BottomAxis, &QValueAxis::rangeChanged, this, [this] { RebuildTimeLabels(); });
    // The view takes ownership of the chart, so Chart lives as long as View.
    View = new TClcChartView(Chart, this);
    View->setObjectName("chClc");
}

void TClcChartFrm::BuildMenus() {
    pmExpression = new QMenu(this);
    pmExpression->setObjectName("pmExpression");
    pmExpression->addAction(actAddSeries);
    pmExpression->addAction(actAddMacro);
    miInsertFunction = pmExpression->addMenu("Insert function");
    miInsertFunction->setObjectName("miInsertFunction");
    miParameter = pmExpression->addMenu("Parameter");
    miParameter->setObjectName("miParameter");
    // Stays hidden until PrepareParameterMenu finds a placeholder at the caret that has choices.
    miParameter->menuAction()->setVisible(false);

    pmSeries = new QMenu(this);
    pmSeries->setObjectName("pmSeries");
    pmSeries->addActions({actClearSeries, actDelete, actExportAll, actStatistics});
}
TClcChartFrm::~TClcChartFrm() {
    // Series go first, while the chart they remove their lines from still exists. The child
    // widgets are destroyed only after this body ends.
    for (TClcSeries* s : Series) delete s;
    Series.clear();
    // While the host itself is being destroyed, its tabs and chart list must not be touched.
    if (Host && !Host->Destroying()) {
        Host->RemoveChart(this);
        if (Sheet) {
            // The form leaves its page before the page is deleted. Otherwise the page would delete
            // the form a second time as its child.
            setParent(nullptr);
            const int i = Host->pcCharts->indexOf(Sheet);
            if (i >= 0) Host->pcCharts->removeTab(i);
            Sheet->deleteLater();
        }
        Host->RebuildWindowsMenu();
    }
}

void TClcChartFrm::BuildFunctionMenu() {
    miInsertFunction->clear();
    TQVX_Evaluator& e = *Host->Engine->Evaluator;
    QMenu* category = nullptr;
    int last = -1;
    for (const RECBaseFunc& f : e.AllFunctions().SortedList()) {
        // A new submenu starts whenever the category changes, so the list must come grouped by
        // category. Functions with categories 1, 1, 2 give two submenus, while 1, 2, 1 would give
        // three.
        if (!category || f.Category != last) {
            category = miInsertFunction->addMenu(QString::fromStdString(TMC_MacrosBase::CategoryName(f.Category)));
            last = f.Category;
        }
        const QString caption =
            f.ArgCount > 0 ? QString::fromStdString(f.Name + "(" + f.ArgNames + ")") : QString::fromStdString(f.Name);
        QAction* a = category->addAction(caption);
        // The name is copied for the handler, because f refers to a list element only during this
        // loop. The handler also fetches the evaluator again at the time of the click.
        const std::string name = f.Name;
        connect(a, &QAction::triggered, this, [this, name] {
            TQVX_Evaluator& ev = *Host->Engine->Evaluator;
            ev.SetChosenText(ev.AllFunctions().Syntax(name));
            InsertChosenText();
        });
    }
}

// Copies the filter fields into the host's engine. The engine is shared by the host's charts, so
// this has to run before each evaluation or the run would use the window another chart left there.
void TClcChartFrm::FilterIntoEngine() {
    TQVX_EpochCalc& e = *Host->Engine;
    if (cbAllowFiltering->isChecked()) {
        // Both texts are read before either is used: a bad one changes nothing.
        const gnss::models::GpsTime from = StrToGpsTime(edFrom->text().toStdString(), 1);
        const gnss::models::GpsTime to = StrToGpsTime(edTo->text().toStdString(), 1);
        e.TimeFrom = from;
        e.TimeTo = to;
        e.TimeWindow = true;
    } else {
        // Only the switch is turned off. The engine keeps its earlier From and To values.
        e.TimeWindow = false;
    }
}

// Sets the filter and expression, runs the engine into a new series, publishes it and fits both
// axes to the data of all series. The new series is owned by Series, and the returned pointer is
// only for reference, such as in a history entry.
TClcSeries* TClcChartFrm::EvaluateToSeries(const std::string& Text, int ColourIndex) {
    FilterIntoEngine();
    TQVX_EpochCalc& e = *Host->Engine;
    e.SetExpression(Text);
    // Held by a unique_ptr until it is published, so an exception during the run frees the partly
    // filled series and leaves Series unchanged.
    auto s = std::make_unique<TClcSeries>(*Chart, *BottomAxis, *LeftAxis, DistinctColour(ColourIndex));
    // A negative count is raised to 0 first, since converting it to size_t would ask for an
    // enormous buffer.
    s->Reserve(static_cast<size_t>(std::max(e.EpochCount, 0)));
    RunToSeries(e, *s);
    s->Publish();
    TClcSeries* out = s.release();
    Series.push_back(out);
    // Clicking a line highlights its history entry, and clicking its legend marker clears the
    // highlight. This must follow Publish, because neither the lines nor their markers exist
    // before it.
    for (QLineSeries* p : out->Pieces) {
        connect(p, &QLineSeries::clicked, this, [this, out] { History->Highlight(out); });
        for (QLegendMarker* m : Chart->legend()->markers(p))
            connect(m, &QLegendMarker::clicked, this, [this] { History->Highlight(nullptr); });
    }
    // The axes show all data, as after a reset of the zoom.
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    for (TClcSeries* t : Series)
        for (const QPointF& p : std::as_const(t->Line)) {
            // Gap marks have a NaN value and take no part in the range.
            if (std::isnan(p.y())) continue;
            xmin = std::min(xmin, p.x());
            xmax = std::max(xmax, p.x());
            ymin = std::min(ymin, p.y());
            ymax = std::max(ymax, p.y());
        }
    // xmin is still infinite when no series has a real value, and then both axes stay as they are.
    if (std::isfinite(xmin)) {
        // A flat line would give the axis no height, so it is widened by one each way. A constant
        // 5 becomes 4 to 6, and with the 5% padding of 0.1 the axis runs from 3.9 to 6.1.
        if (ymax - ymin < 1e-9) {
            ymin -= 1;
            ymax += 1;
        }
        const double pad = (ymax - ymin) * 0.05;
        LeftAxis->setRange(ymin - pad, ymax + pad);
        // With a single epoch the range would be empty, so it is made one second wide.
        SetVisibleRange(xmin, xmax > xmin ? xmax : xmin + 1);
    }
    return out;
}

// Blank text is ignored. The history entry is added only after the evaluation succeeds, so a
// failed expression leaves no entry. The count before adding picks the colour, starting at index
// 0.
void TClcChartFrm::AddSeries(const std::string& Text) {
    const QString trimmed = QString::fromStdString(Text).trimmed();
    if (trimmed.isEmpty()) return;
    TClcSeries* s = EvaluateToSeries(trimmed.toStdString(), History->Count());
    const TQVX_EpochCalc& e = *Host->Engine;
    History->AddEntry(e.ExpressionText + " | " + e.LastExpressionText, s);
}

void TClcChartFrm::FreeSeries(TClcSeries* s) {
    if (!s) return;
    // The pointer leaves the list before the object is deleted, so Series holds no dangling entry.
    // Null is accepted and does nothing.
    std::erase(Series, s);
    delete s;
    // The whole view is repainted because the mark is placed by means of the first series, which
    // may have just gone.
    View->viewport()->update();
}

// Finds the series that a chart line belongs to, or null if no series here owns it.
TClcSeries* TClcChartFrm::SeriesOf(const QAbstractSeries* p) const {
    for (TClcSeries* s : Series)
        if (s->Owns(p)) return s;
    return nullptr;
}

// Runs the expression with the current filter and writes the result to Out without creating a
// series. It replaces the expression set in the shared engine.
void TClcChartFrm::ExportExpression(std::ostream& Out, const std::string& Text) {
    FilterIntoEngine();
    TQVX_EpochCalc& e = *Host->Engine;
    e.SetExpression(Text);
    RunToFile(e, Out, Host->TimeFormat);
}

void TClcChartFrm::InsertText(const std::string& Text) {
    QTextCursor c = memExpression->textCursor();
    // insertText overwrites the selection if there is one. That is how a chosen value takes the
    // place of a placeholder selected beforehand.
    c.insertText(QString::fromStdString(Text));
    // textCursor() returns a copy, so the editor moves only when the changed cursor is set back.
    memExpression->setTextCursor(c);
}

bool TClcChartFrm::SelectPlaceholder(const std::string& Name) {
    const QString name = QString::fromStdString(Name);
    const auto span = FindPlaceholder(U16(memExpression->toPlainText()), U16(name));
    if (!span) return false;
    QTextCursor c = memExpression->textCursor();
    // The first call sets the anchor and the second, with KeepAnchor, extends the selection to the
    // end of the placeholder.
    c.setPosition(span->Start);
    c.setPosition(span->Start + span->Length, QTextCursor::KeepAnchor);
    memExpression->setTextCursor(c);
    return true;
}

// Gives the expression as one line: line breaks become spaces, so text on two lines stays
// separated, and the ends are trimmed.
std::string TClcChartFrm::GetExpression() const {
    QString t = memExpression->toPlainText();
    t.replace('\n', ' ');
    t.replace('\r', ' ');
    return t.trimmed().toStdString();
}

void TClcChartFrm::InsertChosenText() { InsertText(Host->Engine->Evaluator->ChosenText); }

// Fills the fields from the engine: its time window if one is active, otherwise the span of the
// loaded data.
void TClcChartFrm::SetTimeFilter() {
    const TQVX_EpochCalc& e = *Host->Engine;
    const bool window = e.TimeWindow;
    if (window) {
        edFrom->setText(QString::fromStdString(GpsTimeToStr(1, e.TimeFrom)));
        edTo->setText(QString::fromStdString(GpsTimeToStr(1, e.TimeTo)));
    } else if (e.EpochCount > 0) {
        edFrom->setText(QString::fromStdString(GpsTimeToStr(1, e.BeginTime)));
        edTo->setText(QString::fromStdString(GpsTimeToStr(1, e.EndTime)));
    } else {
        // Nothing loaded: no times to show.
        edFrom->clear();
        edTo->clear();
    }
    cbAllowFiltering->setChecked(window);
    // Set directly as well, because toggled fires only when the check box changes and would not
    // run if it already had this state.
    edFrom->setEnabled(window);
    edTo->setEnabled(window);
}

void TClcChartFrm::SetTimeFilterFromAxis() {
    // The axis is in seconds and the time type in ticks, hence the factor. Rounding to the nearest
    // tick avoids losing one to a floating-point product just below a whole number.
    edFrom->setText(QString::fromStdString(GpsTimeToStr(1, std::llround(VisibleMin() * gnss::models::kTicksPerSecond))));
    edTo->setText(QString::fromStdString(GpsTimeToStr(1, std::llround(VisibleMax() * gnss::models::kTicksPerSecond))));
    // Ticking the box also enables the fields through its toggled handler. The engine gets the new
    // times at the next evaluation, so existing series do not change.
    cbAllowFiltering->setChecked(true);
}

void TClcChartFrm::ClearSeries() {
    // The history goes first because its entries point to the series deleted below.
    History->Clear();
    for (TClcSeries* s : Series) delete s;
    Series.clear();
    View->viewport()->update();
}

void TClcChartFrm::RepaintChart() {
    // The labels depend on the host's time format, so a repaint alone would keep the old texts.
    RebuildTimeLabels();
    View->viewport()->update();
}

void TClcChartFrm::ActivateIfCurrentPage() {
    if (docked_ && Sheet && Host->pcCharts->currentWidget() == Sheet) Host->SetCurrentChart(this);
}

// Counts visible tabs only, since a floating chart keeps its page as a hidden tab and count()
// would include it.
int TClcChartFrm::VisibleTabCount() const {
    int n = 0;
    for (int i = 0; i < Host->pcCharts->count(); ++i) n += Host->pcCharts->isTabVisible(i);
    return n;
}

void TClcChartFrm::SetDocked(bool Flag) {
    if (Flag == docked_) {
        // Clicking the action has already flipped its check mark, so it is set back even when
        // there is nothing else to do.
        actChartDock->setChecked(docked_);
        return;
    }
    if (!Flag) {
        hide();
        Sheet->layout()->removeWidget(this);
        const QSize keep = size();
        setParent(Host, Qt::Window);
        // The tab is hidden and not removed, so the chart can return to the same page when it is
        // docked again.
        Host->pcCharts->setTabVisible(Host->pcCharts->indexOf(Sheet), false);
        docked_ = false;
        // Floating the last docked chart would leave the host without a page, so a new chart is
        // opened.
        if (VisibleTabCount() == 0) {
            Host->NewChart();
            Host->pcCharts->setCurrentIndex(Host->pcCharts->count() - 1);
        }
        // The window keeps the docked size but is at least 500 by 350: 400 by 600 becomes 500 by
        // 600.
        resize(keep.expandedTo(QSize(500, 350)));
        // Over the calculator window, clear of its tool bar.
        move(Host->mapToGlobal(QPoint(80, 80)));
        gbExpression->hide();
        pnLeft->hide();
        show();
        actChartDock->setChecked(false);
        // A chart opened above makes itself current in its constructor, so the floating one takes
        // that role back here.
        Host->SetCurrentChart(this);
    } else {
        hide();
        setParent(Sheet, Qt::Widget);
        Sheet->layout()->addWidget(this);
        Host->pcCharts->setTabVisible(Host->pcCharts->indexOf(Sheet), true);
        docked_ = true;
        gbExpression->setVisible(actShowExpression->isChecked());
        // The left panel returns only if the history is docked in it and switched on.
        pnLeft->setVisible(History->IsDocked() && actHistoryBox->isChecked());
        show();
        actChartDock->setChecked(true);
        Host->SetCurrentChart(this);
        // The page can be selected only after its tab has been made visible again above.
        Host->pcCharts->setCurrentWidget(Sheet);
    }
    Host->RebuildWindowsMenu();
}

void TClcChartFrm::CloseChart() {
    if (docked_ && VisibleTabCount() <= 1) return;  // the last docked chart stays
    if (docked_) {
        Sheet->layout()->removeWidget(this);
        setParent(nullptr);
    }
    // The close must come last, since the form deletes itself once it is closed.
    close();
}

void TClcChartFrm::closeEvent(QCloseEvent* e) {
    TQVX_MLang_Form::closeEvent(e);
    // The host forgets the chart at once, because deletion on close is deferred. The destructor
    // calls RemoveChart again, so that call must tolerate a chart already removed.
    if (e->isAccepted() && Host && !Host->Destroying()) Host->RemoveChart(this);
}

void TClcChartFrm::changeEvent(QEvent* e) {
    TQVX_MLang_Form::changeEvent(e);
    // A floating chart becomes current when its window is activated. Docked charts are covered by
    // ActivateIfCurrentPage.
    if (e->type() == QEvent::ActivationChange && !docked_ && isActiveWindow()) Host->SetCurrentChart(this);
}

// Fills the Parameter submenu with the choices for the placeholder at the caret. It returns false,
// with the submenu hidden, if there is no placeholder or it has no choices.
bool TClcChartFrm::PrepareParameterMenu() {
    miParameter->clear();
    miParameter->menuAction()->setVisible(false);
    const QString text = memExpression->toPlainText();
    const QTextCursor c = memExpression->textCursor();
    const auto span = PlaceholderAtCaret(U16(text), c.selectionStart());
    if (!span) return false;
    const QString placeholder = text.mid(span->Start, span->Length);
    const auto choices = PlaceholderChoices(placeholder.toStdString(), *Host->Engine);
    for (const PlaceholderChoice& ch : choices) {
        QAction* a = miParameter->addAction(QString::fromStdString(ch.Caption));
        // The handler runs after choices is gone, so it needs its own copy of the value.
        const std::string value = ch.Value;
        a->setData(QString::fromStdString(value));
        connect(a, &QAction::triggered, this, [this, value] { InsertText(value); });
    }
    if (choices.empty()) return false;
    // The whole placeholder is selected now, so that InsertText replaces it when a choice is
    // clicked.
    QTextCursor sel = memExpression->textCursor();
    sel.setPosition(span->Start);
    sel.setPosition(span->Start + span->Length, QTextCursor::KeepAnchor);
    memExpression->setTextCursor(sel);
    miParameter->setTitle(QString::fromStdString(FormatText(GetStr(623), placeholder.toStdString())));
    miParameter->menuAction()->setVisible(true);
    return true;
}

void TClcChartFrm::ExpressionMenu(const QPoint& Pos) {
    // The result is not needed: the menu opens either way, with or without the Parameter submenu.
    PrepareParameterMenu();
    pmExpression->popup(memExpression->mapToGlobal(Pos));
}

void TClcChartFrm::NextPlaceholder(bool Forward) {
    const std::u16string text = U16(memExpression->toPlainText());
    const int caret = memExpression->textCursor().selectionStart();
    // The qvx:: prefix is required, because inside the class the plain name means this member
    // function.
    const auto span = Forward ? qvx::NextPlaceholder(text, caret) : PreviousPlaceholder(text, caret);
    if (!span) return;
    QTextCursor c = memExpression->textCursor();
    c.setPosition(span->Start);
    c.setPosition(span->Start + span->Length, QTextCursor::KeepAnchor);
    memExpression->setTextCursor(c);
    // The click was on an arrow button, so focus goes back to the editor and typing replaces the
    // selected placeholder.
    memExpression->setFocus();
}

double TClcChartFrm::VisibleMin() const { return BottomAxis->min(); }
double TClcChartFrm::VisibleMax() const { return BottomAxis->max(); }

void TClcChartFrm::SetVisibleRange(double Min, double Max) {
    BottomAxis->setRange(Min, Max);
    // rangeChanged is not emitted when the range stays the same, for instance when a second series
    // covers the same times. The explicit call makes sure the labels are built in that case too.
    RebuildTimeLabels();
}

void TClcChartFrm::RebuildTimeLabels() {
    // Editing the categories and setting the range below can emit rangeChanged, which leads back
    // here. The flag stops that recursion.
    if (labelling_) return;
    labelling_ = true;
    // The range is read before the categories are edited and set again at the end, so the visible
    // span stays the same whatever the edits do to it.
    const double min = BottomAxis->min(), max = BottomAxis->max();
    for (const QString& l : BottomAxis->categoriesLabels()) BottomAxis->remove(l);
    BottomAxis->setStartValue(min);
    if (!Series.empty()) {
        // The axis wants distinct labels: a repeated time of day gets an invisible mark.
        QSet<QString> used;
        for (const TimeLabel& l : TimeAxisLabels(*Host->Engine, Host->TimeFormat, min, max)) {
            QString text = QString::fromStdString(l.Text);
            while (used.contains(text)) text += QChar(0x200B);
            // The axis ignores a label it already has. If the same time text occurs three times,
            // the second gets one zero-width space and the third two, and all look the same on
            // screen.
            used.insert(text);
            BottomAxis->append(text, l.Value);
        }
    }
    BottomAxis->setRange(min, max);
    labelling_ = false;
}

double TClcChartFrm::MarkPosition() const {
    if (!Host->MarkMode || std::isnan(Host->MarkTime) || Series.empty() || Series.front()->Pieces.empty())
        return std::numeric_limits<double>::quiet_NaN();
    // Qt maps values through a series to find the axes. All series share the same two axes, so the
    // first one serves. Only x is used, so any Y value on the axis will do.
    const QPointF p = Chart->mapToPosition(QPointF(Host->MarkTime, LeftAxis->min()), Series.front()->Pieces.front());
    return Chart->mapToScene(p).x();
}

void TClcChartFrm::MarkAt(const QPointF& ViewPos) {
    double t = 0;
    if (!Series.empty() && !Series.front()->Pieces.empty()) {
        const QPointF scene = View->mapToScene(ViewPos.toPoint());
        // The reverse of MarkPosition: from view to scene to chart to axis value, of which only
        // the time is kept.
        t = Chart->mapToValue(Chart->mapFromScene(scene), Series.front()->Pieces.front()).x();
    }
    // The mark is stored in the host, which is where MarkPosition reads it, so it is not tied to
    // the chart that was clicked.
    Host->SetMark(t);
}

}  // namespace qvx
