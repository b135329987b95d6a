// The airplane editing frame and the airplane dialog around it.
#include "EventForms.h"

#include "EventFormParts.h"
#include "FormHelpers.h"

#include "TablePropertiesForm.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/ProgramMessages.h"
#include "gnss/EventFiles.h"
#include "processing/ProcessManager.h"
#include "project/CameraEvents.h"
#include "project/EventsProcess.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "shell/FieldsVisibilityManager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

namespace qvx {

using namespace formhelpers;
using namespace eventforms;

// Builds the fields and ties their change signals to the Changed flag, which decides whether Save
// writes anything. The airplane object belongs to the frame and stays empty of user input until
// Save copies the fields into it.
TQVX_EventEditForm::TQVX_EventEditForm(TXNV_Database* paramDatabase, QWidget* parent)
    : TQVX_MLang_Form(parent, false), airplane_(std::make_unique<TQVX_Airplane>(paramDatabase)) {
    setObjectName("QVX_EventEditForm");
    // Makes the form an embedded child instead of a window of its own, so it can sit in a dialog's
    // layout.
    setWindowFlags(Qt::Widget);
    auto* l = new QFormLayout(this);
    l->addRow("Name", edName = Named(new QLineEdit, "edName"));
    l->addRow("Comment", meComment = Named(new QPlainTextEdit, "meComment"));
    meComment->setMaximumHeight(48);
    l->addRow("X offset, m", edXOffset = Number("edXOffset", 3));
    l->addRow("Y offset, m", edYOffset = Number("edYOffset", 3));
    l->addRow("Z offset, m", edZOffset = Number("edZOffset", 3));
    l->addRow("Delay interval, ms", edDelay = Number("edDelay", 3));
    l->addRow("Focal distance, mm", edFocal = Number("edFocal", 3));
    l->addRow("Distance to film, mm", edFilm = Number("edFilm", 3));
    l->addRow(cbGyroMount = Named(new QCheckBox("Gyromount"), "cbGyroMount"));
    l->addRow(btnTuning = Named(new QPushButton("Tuning"), "btnTuning"));
    // Setting a field from code emits the same signals as typing. While ShowAirplane fills the
    // fields, showing_ is true and those signals do not count as edits.
    auto changed = [this] {
        if (!showing_) Changed = true;
    };
    connect(edName, &QLineEdit::textChanged, this, changed);
    connect(meComment, &QPlainTextEdit::textChanged, this, changed);
    for (auto* e : {edXOffset, edYOffset, edZOffset, edDelay, edFocal, edFilm})
        connect(e, &QDoubleSpinBox::valueChanged, this, changed);
    connect(cbGyroMount, &QCheckBox::toggled, this, changed);
    FormCreated();
}

TQVX_EventEditForm::~TQVX_EventEditForm() = default;

// Loads the airplane and fills the fields under the showing_ guard, then clears Changed so that
// the frame starts out unedited. The gyromount flag comes from the caller, not from the loaded
// airplane.
void TQVX_EventEditForm::ShowAirplane(int32_t id, bool gyroMount) {
    showing_ = true;
    airplane_->Load(id);
    edName->setText(Q(airplane_->AirplaneName));
    edXOffset->setValue(airplane_->XOffset);
    edYOffset->setValue(airplane_->YOffset);
    edZOffset->setValue(airplane_->ZOffset);
    // The camera keeps seconds and metres while the fields show milliseconds and millimetres: a
    // focal distance of 0.153 m appears as 153. Save divides by the same 1000.
    edDelay->setValue(airplane_->Camera->DelayInterval * 1000);
    edFocal->setValue(airplane_->Camera->FocalDistance * 1000);
    edFilm->setValue(airplane_->Camera->DistanceToFilm * 1000);
    cbGyroMount->setChecked(gyroMount);
    showing_ = false;
    Changed = false;
}

// Returns true when the caller may close: either nothing was edited, and then nothing is written,
// or the airplane was saved. It returns false only for an empty name, after a warning.
bool TQVX_EventEditForm::Save() {
    if (!Changed) return true;
    const QString name = edName->text().trimmed();
    // Checked before anything is copied, so a refused save leaves the airplane object as it was.
    // Changed stays set, and the next attempt goes through the check again.
    if (name.isEmpty()) {
        MessageBoxFmt(GetStr(475), {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    airplane_->AirplaneName = S(name);
    airplane_->XOffset = edXOffset->value();
    airplane_->YOffset = edYOffset->value();
    airplane_->ZOffset = edZOffset->value();
    airplane_->Camera->FocalDistance = edFocal->value() / 1000;
    airplane_->Camera->DistanceToFilm = edFilm->value() / 1000;
    airplane_->Camera->DelayInterval = edDelay->value() / 1000;
    airplane_->Save();
    // Cleared only after the airplane has been saved; if that throws, the edits still count as
    // unsaved.
    Changed = false;
    return true;
}

int32_t TQVX_EventEditForm::AirplaneID() const { return airplane_->AirplaneID; }
// Reads the check box as it stands now. Save does not pass this value to the airplane, so a caller
// that needs it must ask for it here.
bool TQVX_EventEditForm::GyroMount() const { return cbGyroMount->isChecked(); }

// Wraps the editing frame in a dialog with OK and Cancel. The frame does the loading, checking and
// saving; the dialog only decides when to close.
TQVX_AirplaneForm::TQVX_AirplaneForm(TXNV_Database* paramDatabase, int32_t airplaneID, bool gyroMount, const QString& caption,
                                     QWidget* parent)
    : TQVX_MLang_Form(parent, false) {
    setObjectName("QVX_AirplaneForm");
    setWindowTitle(caption.isEmpty() ? QString("Aircraft") : caption);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(8, 8, 8, 8);
    // The dialog is the frame's parent, so Qt deletes the frame along with it.
    Edit = new TQVX_EventEditForm(paramDatabase, this);
    l->addWidget(Edit);
    OKBtn = Named(new QPushButton("OK"), "OKBtn");
    CancelBtn = Named(new QPushButton("Cancel"), "CancelBtn");
    OKBtn->setDefault(true);
    l->addLayout(ButtonPanel(OKBtn, CancelBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // Cancel closes without calling Save, so the edits are dropped.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Fills the frame and resets its Changed flag, so pressing OK straight away closes the dialog
    // without writing.
    Edit->ShowAirplane(airplaneID, gyroMount);
    FormCreated();
}

void TQVX_AirplaneForm::OKBtnClick() {
    // With an empty name Save returns false and the dialog stays open for the user to correct it.
    if (Edit->Save()) accept();
}

}  // namespace qvx
