// The raster linking window: images of a folder paired with the events.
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

TQVX_RegThreadForm::TQVX_RegThreadForm(TXNV_Database* project, TQVX_EventsHeader* header, int32_t eventID, int32_t solutionID,
                                       QWidget* parent)
    : TQVX_MLang_Form(parent), EventID(eventID), EventsHeader(header) {
    setObjectName("QVX_RegThreadForm");
    setWindowTitle("QVX_RegThreadForm");
    // Closing deletes the window, so it has to be created with new, and pointers to it go stale
    // after close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    tbNext = Named(new QPushButton(">"), "tbNext");
    tbNo = Named(new QPushButton("..."), "tbNo");
    tbBreak = Named(new QPushButton("x"), "tbBreak");
    tbNext->setToolTip("Zava next raster");
    tbNo->setToolTip("Select raster file");
    tbBreak->setToolTip("Close");
    bar->addWidget(tbNext);
    bar->addWidget(tbNo);
    bar->addWidget(tbBreak);
    bar->addStretch();
    l->addLayout(bar);
    l->addWidget(Image1 = Named(new QLabel, "Image1"), 1);
    connect(tbNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(tbNo, &QPushButton::clicked, this, [this] { btnNoClick(); });
    connect(tbBreak, &QPushButton::clicked, this, [this] { btnBreakClick(); });

    // The inner join keeps just the events processed in the given solution, and the GPS time order
    // is what makes "next" and "previous" follow the flight.
    auto rs = project->OpenRecordsetFmt(
        "SELECT E.EventID, E.GPSTime, E.EventName, PE.X, PE.Y, PE.Z, PE.DX, PE.DY, PE.DZ, PE.Azimuth, PE.RMS, "
        "PE.fixed, PE.FeatureID FROM [Events] E INNER JOIN (SELECT * FROM [ProcessedEvents] WHERE SolutionID = %d) PE "
        "ON E.EventID = PE.EventID \rWHERE E.FileID = %d\rORDER BY E.GPSTime",
        solutionID, header->FileID);
    for (; !rs->Eof(); rs->MoveNext()) {
        // Remembers the index of the event the window was opened for; both passes start from it.
        // If that event is not in the solution, start_ stays 0 and stepping begins at the earliest
        // event.
        if (rs->GetInteger("EventID") == eventID) start_ = events_.size();
        events_.push_back({rs->GetInteger("EventID")});
    }
    position_ = start_;
    Forward = true;
    SelectRasterFile = [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), Q(ImportFolder()), QtFilter(kImageFilter));
        return S(f);
    };
    FormCreated();
}

// Runs however the window goes, by its button, the end of the series or its parent's destruction,
// so the callback must not use this window as a complete object.
TQVX_RegThreadForm::~TQVX_RegThreadForm() {
    if (OnDestroyed) OnDestroyed();
}

// Gives 0 when the query returned no events.
int32_t TQVX_RegThreadForm::CurrentEventID() const { return position_ < events_.size() ? events_[position_].EventID : 0; }

// Switched off at the start of each step and on again only after an image was shown; the other
// paths close the window.
void TQVX_RegThreadForm::EnableButtons(bool on) {
    for (auto* b : {tbNext, tbNo, tbBreak}) b->setEnabled(on);
}

void TQVX_RegThreadForm::LinkRaster() {
    // The linking step itself does nothing yet; the window shows the image
    // of the current event.
    QApplication::processEvents();
    Image1->setText(Q(std::filesystem::path(CurrentFile).filename().string()));
    QApplication::processEvents();
}

void TQVX_RegThreadForm::btnNoClick() {
    EnableButtons(false);
    // Cleared first so that cancelling the choice ends in the close branch instead of showing the
    // previous image again.
    CurrentFile.clear();
    const std::string chosen = SelectRasterFile ? SelectRasterFile() : std::string();
    if (!chosen.empty()) {
        CurrentFile = chosen;
        // Only the first chosen image is kept here, since the backward pass restarts from it;
        // later choices change CurrentFile alone.
        if (FirstFile.empty()) FirstFile = chosen;
        ImportFolder() = Folder(chosen);
    }
    if (!CurrentFile.empty() && std::filesystem::exists(CurrentFile)) {
        LinkRaster();
        EnableButtons(true);
    } else {
        close();
    }
}

// Goes forward from the opening event to the last one, then returns to the opening event and goes
// backward to the first. With five events and start_ 2 the steps reach positions 3 and 4, then 1
// and 0, and one more press closes the window.
void TQVX_RegThreadForm::btnNextClick() {
    EnableButtons(false);
    // Puts position and image back to the start together, so the pairs stay in step, and takes the
    // first backward step at once. Forward is false by then and the backward branches never call
    // this, so the recursion is one level deep.
    auto restartBackward = [this] {
        Forward = false;
        position_ = start_;
        CurrentFile = FirstFile;
        btnNextClick();
    };
    if (Forward) {
        // Adding 1 on the left, rather than subtracting from size(), keeps an empty list from
        // wrapping round to a huge unsigned number.
        if (position_ + 1 >= events_.size()) {
            restartBackward();
            return;
        }
        ++position_;
    } else {
        // position_ is unsigned, so it must not be decremented at 0.
        if (position_ == 0 || events_.empty()) {
            close();
            return;
        }
        --position_;
    }
    const std::string next = NextRasterFile(CurrentFile, Forward ? 1 : -1);
    if (next.empty()) {
        close();
        return;
    }
    if (std::filesystem::exists(next)) {
        CurrentFile = next;
        LinkRaster();
        EnableButtons(true);
    } else if (Forward) {
        // The series of images can end before the events do. position_ has already moved on by
        // then, but restartBackward sets it back to start_.
        restartBackward();
    } else {
        close();
    }
}

}  // namespace qvx
