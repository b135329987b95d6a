// The events window's Properties tab: the file's airplane and gyro mount.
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

// Mode decides which of the two widgets in grid cell (0, 1) is seen: the airplane list in mode 0,
// the plain name edit in mode 1. Both are created in either mode, so the other methods can fill
// them without testing the mode. The value fields are created read-only, and cbGyroMount is
// disabled on its own, so it stays locked even where the panel is enabled.
TQVX_EventPropsForm::TQVX_EventPropsForm(TXNV_Database* paramDatabase, int mode, QWidget* parent)
    : TQVX_MLang_Form(parent, false), param_(paramDatabase), mode_(mode) {
    setObjectName("QVX_EventPropsForm");
    setWindowFlags(Qt::Widget);
    auto* l = new QGridLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel("Airplane"), 0, 0);
    l->addWidget(cbAirplane = Named(new QComboBox, "cbAirplane"), 0, 1);
    l->addWidget(edAirplaneName = Named(new QLineEdit, "edAirplaneName"), 0, 1);
    cbAirplane->setVisible(mode == 0);
    edAirplaneName->setVisible(mode == 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNew = Named(new QPushButton("New"), "btnNew"));
    buttons->addWidget(btnEdit = Named(new QPushButton("Edit"), "btnEdit"));
    buttons->addWidget(btnDelete = Named(new QPushButton("Delete"), "btnDelete"));
    l->addLayout(buttons, 1, 0, 1, 2);
    auto* panel = Named(new QGroupBox, "pnProperties");
    auto* f = new QFormLayout(panel);
    f->addRow("X offset, m", edXOffset = ReadOnlyEdit("edXOffset"));
    f->addRow("Y offset, m", edYOffset = ReadOnlyEdit("edYOffset"));
    f->addRow("Z offset, m", edZOffset = ReadOnlyEdit("edZOffset"));
    f->addRow("Delay interval, ms", edDelay = ReadOnlyEdit("edDelay"));
    f->addRow("Focal distance, mm", edFocal = ReadOnlyEdit("edFocal"));
    f->addRow("Distance to film, mm", edFilm = ReadOnlyEdit("edFilm"));
    f->addRow(cbGyroMount = Named(new QCheckBox("Gyromount"), "cbGyroMount"));
    l->addWidget(panel, 2, 0, 1, 2);
    cbGyroMount->setEnabled(false);
    panel->setEnabled(mode != 0);

    // Set before any button can be clicked, as btnNewClick and btnEditClick call it without a null
    // check; a replacement must be callable too.
    RunAirplaneDialog = [](TQVX_AirplaneForm& d) { return d.exec() == QDialog::Accepted; };
    connect(cbAirplane, &QComboBox::activated, this, [this] { cbAirplaneChange(); });
    connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    // The list is filled first, then ShowHeader(nullptr) puts the frame in its empty state, with
    // no airplane selected and the controls disabled until a header is given.
    FillAirplanes();
    ShowHeader(nullptr);
    FormCreated();
}

// Each item carries its AirplaneID as data, so rows are found by id and equal names do no harm.
// Refilling loses the selection, and the callers here follow it with ShowHeader, which selects
// again. Without a parameter database the list is left empty.
void TQVX_EventPropsForm::FillAirplanes() {
    const QSignalBlocker b(cbAirplane);
    cbAirplane->clear();
    if (!param_) return;
    auto rs = param_->OpenRecordset("SELECT * FROM Airplane ORDER BY AirplaneName");
    for (; !rs->Eof(); rs->MoveNext()) cbAirplane->addItem(Q(rs->GetString("AirplaneName")), rs->GetInteger("AirplaneID"));
}

// An id that is not in the list makes findData return -1, which clears the selection. ShowHeader
// relies on that when it passes -1 for no header.
void TQVX_EventPropsForm::SelectAirplane(int32_t id) {
    const QSignalBlocker b(cbAirplane);
    cbAirplane->setCurrentIndex(cbAirplane->findData(id));
}

// Loads a separate airplane object from the parameter database and leaves the header's own one
// alone, so a caller that changes the airplane must also load it into header_.
void TQVX_EventPropsForm::ShowAirplane(int32_t id) {
    TQVX_Airplane a(param_);
    a.Load(id);
    edAirplaneName->setText(Q(a.AirplaneName));
    edXOffset->setText(Q(FormatFloatPattern("0.000", a.XOffset)));
    edYOffset->setText(Q(FormatFloatPattern("0.000", a.YOffset)));
    edZOffset->setText(Q(FormatFloatPattern("0.000", a.ZOffset)));
    // The camera values are multiplied by 1000 to match the ms and mm captions: a stored delay of
    // 0.0035 shows as 3.500, a focal distance of 0.152 as 152.000.
    edDelay->setText(Q(FormatFloatPattern("0.000", a.Camera->DelayInterval * 1000)));
    edFocal->setText(Q(FormatFloatPattern("0.000", a.Camera->FocalDistance * 1000)));
    edFilm->setText(Q(FormatFloatPattern("0.000", a.Camera->DistanceToFilm * 1000)));
    SelectAirplane(id);
}

// The header is borrowed, not owned, so the frame must be given another one or null before it is
// destroyed. Changed is reset here, which means LeaveHeader has to run before the next header is
// shown, or the pending airplane is not written by it.
void TQVX_EventPropsForm::ShowHeader(TQVX_EventsHeader* header) {
    header_ = header;
    const bool on = header != nullptr;
    if (on) {
        ShowAirplane(header->Airplane->AirplaneID);
        cbGyroMount->setChecked(header->GyroMount);
    } else {
        for (auto* e : {edXOffset, edYOffset, edZOffset, edFocal, edFilm}) e->clear();
        edDelay->setText("0");
        edAirplaneName->clear();
        cbGyroMount->setChecked(false);
        SelectAirplane(-1);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{cbAirplane, btnNew, btnEdit, btnDelete}) w->setEnabled(on);
    // Narrows the loop above: with a header but no airplane (id 0), New and the list stay usable
    // while Edit and Delete have nothing to act on. The test of on comes first and keeps a null
    // header from being dereferenced.
    btnEdit->setEnabled(on && header->Airplane->AirplaneID > 0);
    btnDelete->setEnabled(on && header->Airplane->AirplaneID > 0);
    Changed = false;
}

// With no item selected currentData is an invalid variant and toInt gives 0, which disables Edit
// and Delete. The header row is updated at once; Changed additionally makes LeaveHeader write the
// airplane for the file.
void TQVX_EventPropsForm::cbAirplaneChange() {
    if (!header_) return;
    const int32_t id = cbAirplane->currentData().toInt();
    ShowAirplane(id);
    header_->Airplane->Load(id);
    header_->UpdateRow();
    btnEdit->setEnabled(id > 0);
    btnDelete->setEnabled(id > 0);
    Changed = true;
}

// Writes through the header's own database, not param_, then loads the airplane again under the
// same id. Clearing Changed makes a second call do nothing.
void TQVX_EventPropsForm::LeaveHeader() {
    if (!header_ || !Changed) return;
    SetEventsAirplane(*header_->Database, header_->FileID, header_->Airplane->AirplaneID);
    header_->Airplane->Load(header_->Airplane->AirplaneID);
    Changed = false;
}

// Id 0 opens the dialog for an airplane that does not exist yet; its real id is read from the
// dialog after acceptance.
void TQVX_EventPropsForm::btnNewClick() {
    if (!header_) return;
    TQVX_AirplaneForm d(param_, 0, header_->GyroMount, "New airplane", this);
    if (!RunAirplaneDialog(d)) return;
    // The list is refilled before ShowHeader so that the new id can be found and selected in it.
    FillAirplanes();
    header_->GyroMount = d.GyroMount();
    header_->Airplane->Load(d.AirplaneID());
    header_->UpdateRow();
    ShowHeader(header_);
    // Must follow ShowHeader, which clears the flag; set earlier, the new airplane would not reach
    // LeaveHeader.
    Changed = true;
}

void TQVX_EventPropsForm::btnEditClick() {
    if (!header_) return;
    TQVX_AirplaneForm d(param_, header_->Airplane->AirplaneID, header_->GyroMount, Q(GetStr(479)), this);
    if (!RunAirplaneDialog(d)) return;
    FillAirplanes();
    // Reload comes before the gyro mount is assigned, so that the dialog's choice is the value
    // UpdateRow sees.
    header_->Reload();
    header_->GyroMount = d.GyroMount();
    header_->UpdateRow();
    ShowHeader(header_);
}

void TQVX_EventPropsForm::btnDeleteClick() {
    if (!header_) return;
    // The id is taken before the header's airplane is replaced by Load(0) below. Any answer other
    // than Yes leaves the database and the frame as they were.
    const int32_t id = header_->Airplane->AirplaneID;
    if (MessageBoxFmt(GetStr(478), {header_->Airplane->AirplaneName}, MsgDlgType::Confirmation,
                      {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
        return;
    DeleteAirplane(*param_, id);
    FillAirplanes();
    header_->Airplane->Load(0);
    ShowHeader(header_);
}

}  // namespace qvx
