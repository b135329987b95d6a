// The "Update events" dialog of drift, pitch and roll.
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

// Builds three rows, each a check box that unlocks its own spin box, and a choice between setting
// a value and adding to it. OK accepts without checking the input; the spin box ranges are what
// limits it.
TQVX_EventValuesForm::TQVX_EventValuesForm(QWidget* parent) : TQVX_MLang_Form(parent, false) {
    setObjectName("QVX_EventValuesForm");
    setWindowTitle("Update events");
    auto* l = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    const char* names[3] = {"Drift", "Pitch", "Roll"};
    // Addresses of the member pointers, so the loop can create each widget and store it in its
    // member. The five arrays run in parallel: index 1 is Pitch in all of them, and a new row
    // needs an entry in each.
    QCheckBox** boxes[3] = {&cbDrift, &cbPitch, &cbRoll};
    QDoubleSpinBox** edits[3] = {&seDrift, &sePitch, &seRoll};
    const char* boxNames[3] = {"cbDrift", "cbPitch", "cbRoll"};
    const char* editNames[3] = {"seDrift", "sePitch", "seRoll"};
    for (int i = 0; i < 3; ++i) {
        *boxes[i] = Named(new QCheckBox(names[i]), boxNames[i]);
        *edits[i] = Number(editNames[i], 6);
        (*edits[i])->setRange(-360, 360);
        (*edits[i])->setEnabled(false);
        // A plain copy of the pointer, as connect and the layout need the widget itself and not
        // the address of the member.
        QDoubleSpinBox* e = *edits[i];
        // Ticking enables the spin box and unticking disables it again, but its number is kept.
        // The boxes start unticked, which matches the disabled state set above.
        connect(*boxes[i], &QCheckBox::toggled, e, &QWidget::setEnabled);
        g->addWidget(*boxes[i], i, 0);
        g->addWidget(e, i, 1);
    }
    l->addLayout(g);
    auto* kind = new QHBoxLayout;
    kind->addWidget(rbValue = Named(new QRadioButton("Value"), "rbValue"));
    kind->addWidget(rbIncrement = Named(new QRadioButton("Increment"), "rbIncrement"));
    // Value is the default; the two radio buttons end up under the same parent, where Qt keeps
    // them exclusive, so testing rbIncrement alone is enough in Values.
    rbValue->setChecked(true);
    l->addLayout(kind);
    OKBtn = Named(new QPushButton("OK"), "OKBtn");
    CancelBtn = Named(new QPushButton("Cancel"), "CancelBtn");
    l->addLayout(ButtonPanel(OKBtn, CancelBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    FormCreated();
}

// The numbers are copied even for unticked rows, so a caller must look at the flag before using
// one. With only Pitch ticked at 2.5 and Increment chosen, pitch and increment are true and
// pitchValue is 2.5, while drift and roll are false and their values mean nothing.
EventAttitudeUpdate TQVX_EventValuesForm::Values() const {
    EventAttitudeUpdate u;
    u.drift = cbDrift->isChecked(), u.driftValue = seDrift->value();
    u.pitch = cbPitch->isChecked(), u.pitchValue = sePitch->value();
    u.roll = cbRoll->isChecked(), u.rollValue = seRoll->value();
    u.increment = rbIncrement->isChecked();
    return u;
}

}  // namespace qvx
