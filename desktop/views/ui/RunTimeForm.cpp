/*
 * Edits how one vector is processed: its time window, the status of its satellites and the engine
 * settings. SetLine stores the previous vector's edits, then loads and shows the new one. Time and
 * satellite changes go into the vector at once, while engine settings are edited in settings_, the
 * form's own object, and stored by ApplySettings when the line changes or the page closes. While
 * showing_ is set the form is filling its own fields, and the time and interpolation handlers do
 * nothing.
 */
#include "RunTimeForm.h"
#include "WaitCursor.h"

#include "GPSTimeForm.h"
#include "ProcessSettingsFrames.h"
#include "SatsForm.h"
#include "TimeLineForm.h"
#include "core/ExceptionHandler.h"
#include "gnss/SatArray.h"
#include "processing/ProcessManager.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "views/RunTimeCounts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TQVX_RunTimeForm::TQVX_RunTimeForm(TQVX_ProcessManager& manager, QWidget* parent) : TQVX_MLang_Form(parent), manager_(manager) {
    setObjectName("QVX_RunTimeForm");
    setWindowTitle("Process properties");
    settings_ = std::make_unique<TQVX_ProcessSettings>(manager.ProjectDatabase());
    auto* top = new QVBoxLayout(this);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    top->addWidget(PageControl1);

    tsCommon = new QWidget;
    tsCommon->setObjectName("tsCommon");
    auto* common = new QHBoxLayout(tsCommon);
    auto* left = new QVBoxLayout;
    auto* fields = new QFormLayout;
    auto field = [&](QLineEdit*& e, const char* name, const char* label) {
        e = new QLineEdit;
        e->setObjectName(name);
        e->setReadOnly(true);
        fields->addRow(label, e);
    };
    field(edName, "edName", "Name");
    field(edInterval, "edInterval", "Interval, s");
    field(edTimeSpan, "edTimeSpan", "Time span, min");
    field(edEpochQuantity, "edEpochQuantity", "Common epochs");
    left->addLayout(fields);
    GPSTimeFrame = new TQVX_GPSTimeForm(TimeMode());
    GPSTimeFrame->OnChange = [this](TQVX_GPSTimeForm&) {
        if (!showing_) TimeChanged();
    };
    left->addWidget(GPSTimeFrame);
    SatFrame = new TQVX_SatsForm;
    SatFrame->setMinimumHeight(160);
    SatFrame->OnChange = [this](TQVX_SatsForm&, int number, uint8_t status) {
        if (!vector_) return;
        TQVX_SatArrayNew& sats = vector_->GetSatellites();
        // A positive number names one satellite, whose flags are replaced if the vector has it;
        // otherwise the frame's status bits are applied to the whole set. A failed write is
        // reported here, so the time line is still redrawn.
        if (number > 0) {
            const int i = sats.IndexOfSat(number);
            if (i >= 0) sats.Items(i).Flags = status;
        } else {
            sats.ApplyStatusBits(SatFrame->Record().Status);
        }
        try {
            vector_->Write();
        } catch (const std::exception&) {
            HandleApplicationException(std::current_exception());
        }
        RedrawTimeLine();
    };
    left->addWidget(SatFrame);
    auto* switches = new QHBoxLayout;
    cbSaveResiduals = new QCheckBox("Save residuals");
    cbSaveResiduals->setObjectName("cbSaveResiduals");
    cbQuendal = new QCheckBox("Quendal");
    cbQuendal->setObjectName("cbQuendal");
    cbInterpolateBase = new QCheckBox("Interpolate base");
    cbInterpolateBase->setObjectName("cbInterpolateBase");
    for (QCheckBox* c : {cbSaveResiduals, cbQuendal, cbInterpolateBase}) {
        // Only the interpolation switch can be changed here; the other two just show the project's
        // values.
        c->setEnabled(c == cbInterpolateBase);
        switches->addWidget(c);
    }
    connect(cbInterpolateBase, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_ && manager_.Properties()) manager_.Properties()->InterpolateBase = on;
    });
    left->addLayout(switches);
    btnClearSettings = new QPushButton("Clear and update");
    btnClearSettings->setObjectName("btnClearSettings");
    connect(btnClearSettings, &QPushButton::clicked, this, [this] { btnClearSettingsClick(); });
    left->addWidget(btnClearSettings);
    left->addStretch();
    common->addLayout(left);
    TimeLine = new TQVX_TimeLineForm;
    TimeLine->setObjectName("SatPanel");
    TimeLine->OnWindowChanged = [this](int64_t b, int64_t e) { TimeLineChanged(b, e); };
    common->addWidget(TimeLine, 1);
    PageControl1->addTab(tsCommon, "Common");

    auto* tsSettings = new QWidget;
    auto* sl = new QVBoxLayout(tsSettings);
    cbEngine = new QComboBox;
    cbEngine->setObjectName("cbEngine");
    sl->addWidget(cbEngine);
    StaticBottomPanel = new QWidget;
    StaticBottomPanel->setObjectName("StaticBottomPanel");
    new QVBoxLayout(StaticBottomPanel);
    sl->addWidget(StaticBottomPanel, 1);
    PageControl1->addTab(tsSettings, "Settings");
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (engineFrame_ && engineFrame_->Changed()) {
            WaitCursor wait;
            engineFrame_->ApplyChanges();
            RedrawTimeLine();
        }
    });
    tsCommon->setEnabled(false);
}

// The page stores its edits when it closes, while the project is still
// open; when it dies with the main window the lists may be gone already.
TQVX_RunTimeForm::~TQVX_RunTimeForm() = default;

// A failed store is reported but does not stop the closing. vector_ is cleared so that SetLine
// with the same vector loads it anew instead of returning early.
void TQVX_RunTimeForm::closeEvent(QCloseEvent* e) {
    try {
        ApplySettings();
    } catch (const std::exception&) {
        HandleApplicationException(std::current_exception());
    }
    vector_ = nullptr;
    TQVX_MLang_Form::closeEvent(e);
}

// Tells whether vector_ is still in the project's list. It compares addresses and does not read
// through vector_, which may point to a vector already deleted.
bool TQVX_RunTimeForm::LineAlive() const {
    if (!vector_) return false;
    const TQVX_ObjectList& list = manager_.Vectors();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i) == vector_) return true;
    return false;
}

int TQVX_RunTimeForm::TimeMode() const { return manager_.Properties() ? manager_.Properties()->TimeMode : 0; }

// The same vector again is ignored, which keeps edits in progress. ApplySettings must run before
// vector_ changes, because it writes to vector_ and reads fields that still show the old line.
void TQVX_RunTimeForm::SetLine(TQVX_Vector* vector) {
    if (vector == vector_) return;
    if (LineAlive()) ApplySettings();
    vector_ = vector;
    if (!vector_) {
        // ShowLine redraws the time line only when there is a vector, so it is emptied here.
        TimeLine->SetData(nullptr, {}, 0, TimeMode());
        ShowLine();
        return;
    }
    const bool kinematic = vector_->IsKinematic() != 0;
    cbEngine->clear();
    // The list offers just the engine that fits the line: 1 for kinematic, 2 for static, the same
    // numbers that LoadDefault gets below.
    cbEngine->addItem(kinematic ? "C kinematic" : "A static", kinematic ? 1 : 2);
    if (TQVX_ProcessSettings* s = vector_->GetProcessSettings())
        settings_->Assign(*s);
    else
        settings_->LoadDefault(kinematic ? 1 : 2, !kinematic);
    BuildEngineFrame();
    ShowLine();
}

void TQVX_RunTimeForm::BuildEngineFrame() {
    // Deleting a widget also takes it out of its layout. The null pointer keeps ApplySettings and
    // the tab handler off the old frame when no new one is made.
    delete engineFrame_;
    engineFrame_ = nullptr;
    if (!settings_->EngineSettings) return;
    if (settings_->Engine == 1)
        engineFrame_ = new TQVX_RTKSettingsForm(settings_.get(), manager_.ProjectDatabase(),
                                                manager_.Properties() ? manager_.Properties()->DisplayCoordSysID : 0);
    else
        engineFrame_ = new TQVX_StaticSettingsForm(settings_.get());
    StaticBottomPanel->layout()->addWidget(engineFrame_);
}

void TQVX_RunTimeForm::ShowLine() {
    // Set for the whole fill, so that values put into the fields are not taken for user edits and
    // written back.
    showing_ = true;
    tsCommon->setEnabled(vector_ != nullptr);
    PageControl1->setTabVisible(0, vector_ != nullptr);
    if (const TQVX_ProjectProperties* p = manager_.Properties()) {
        cbSaveResiduals->setChecked(p->SaveResiduals);
        cbQuendal->setChecked(p->Quendal);
        cbInterpolateBase->setChecked(p->InterpolateBase);
    }
    if (vector_) {
        edName->setText(Q(vector_->GetName()));
        // Divided as double, so an interval of half a second shows as 0.5.
        edInterval->setText(QString::number(static_cast<double>(vector_->CommonInterval()) / gnss::models::kTicksPerSecond));
        // The limits go in before the times, so the new window is held against this vector's
        // common span and not the previous one's.
        GPSTimeFrame->LowerLimit = vector_->CommonBeg;
        GPSTimeFrame->UpperLimit = vector_->CommonEnd;
        GPSTimeFrame->SetBegin(vector_->GPSTimeBeg);
        GPSTimeFrame->SetEnd(vector_->GPSTimeEnd);
        SatFrame->LoadSatellites(vector_->GetSatellites());
        lastBegin_ = vector_->GPSTimeBeg;
        lastEnd_ = vector_->GPSTimeEnd;
        UpdateCounts();
        RedrawTimeLine();
    } else {
        edName->clear();
        edInterval->clear();
        edTimeSpan->clear();
        edEpochQuantity->clear();
    }
    showing_ = false;
}

// Takes the window from the frame and not from the vector, so TimeChanged can call it before
// copying the times over. Epochs are counted between the vector's two record sets, so both must be
// present.
void TQVX_RunTimeForm::UpdateCounts() {
    if (!vector_ || !vector_->Rec1 || !vector_->Rec2) return;
    const gnss::models::GpsTime b = GPSTimeFrame->GetBegin(), e = GPSTimeFrame->GetEnd();
    edTimeSpan->setText(QString::number(SpanMinutes(b, e)));
    edEpochQuantity->setText(
        QString::number(CommonEpochCount(*manager_.ProjectDatabase(), vector_->Rec1->ID, vector_->Rec2->ID, b, e)));
}

// Draws from vector_ alone, so callers change the vector first and redraw afterwards.
void TQVX_RunTimeForm::RedrawTimeLine() {
    if (!vector_) return;
    RTimeLineInput in;
    in.DataBegin = vector_->CommonBeg;
    in.DataEnd = vector_->CommonEnd;
    in.WindowBegin = vector_->GPSTimeBeg;
    in.WindowEnd = vector_->GPSTimeEnd;
    in.Step = vector_->SatelliteStep();
    TimeLine->SetData(&vector_->GetSatellites(), in, vector_->CommonInterval(), TimeMode());
}

// Moves the frame's window into the vector in memory; ApplySettings or the next satellite edit
// writes it.
void TQVX_RunTimeForm::TimeChanged() {
    if (!vector_) return;
    WaitCursor wait;
    UpdateCounts();
    lastBegin_ = GPSTimeFrame->GetBegin();
    lastEnd_ = GPSTimeFrame->GetEnd();
    vector_->GPSTimeBeg = lastBegin_;
    vector_->GPSTimeEnd = lastEnd_;
    RedrawTimeLine();
}

void TQVX_RunTimeForm::TimeLineChanged(gnss::models::GpsTime begin, gnss::models::GpsTime end) {
    if (!vector_) return;
    // Begin and end are set one by one, and a change handler running in between would see one new
    // and one old time. The flag holds it back, and a single TimeChanged at the end takes both
    // from the frame.
    showing_ = true;
    GPSTimeFrame->LowerLimit = vector_->CommonBeg;
    GPSTimeFrame->UpperLimit = vector_->CommonEnd;
    GPSTimeFrame->SetBegin(begin);
    GPSTimeFrame->SetEnd(end);
    showing_ = false;
    // The frame's limits hold.
    TimeChanged();
}

// Rebuilds the satellites, widens the window to the common span and writes both at once; the
// engine settings stay as they are. busy_ turns away a second call while one is running.
void TQVX_RunTimeForm::btnClearSettingsClick() {
    if (busy_ || !vector_) return;
    busy_ = true;
    // The destructor clears busy_ on every way out, so an exception from Write does not leave the
    // button dead.
    struct Release {
        bool& b;
        ~Release() { b = false; }
    } release{busy_};
    WaitCursor wait;
    vector_->GetSatellites().Clear();
    vector_->RebuildSatellites();
    vector_->GPSTimeBeg = vector_->CommonBeg;
    vector_->GPSTimeEnd = vector_->CommonEnd;
    vector_->Write();
    ShowLine();
}

// Does nothing for a vector no longer in the project's list. The engine frame applies its edits
// first, so that the search and the save below work with them.
void TQVX_RunTimeForm::ApplySettings() {
    if (!LineAlive()) return;
    if (engineFrame_) engineFrame_->ApplyChanges();
    if (settings_->EngineSettings) {
        // The IDs and the Default mark are reset so that the edited values do not go by the record
        // they were loaded from. Save runs only when FindStored finds no match.
        settings_->ID = 0;
        settings_->SetSettingsID(0);
        settings_->Default = false;
        if (!settings_->FindStored()) settings_->Save();
    }
    vector_->GPSTimeBeg = GPSTimeFrame->GetBegin();
    vector_->GPSTimeEnd = GPSTimeFrame->GetEnd();
    vector_->Write();
}

}  // namespace qvx
