/*
 * Embeds one tab chooser of coordinate systems in a modal dialog and returns the system picked
 * there. The choosers build the dialog on the stack, set any options on it and pass it to Run,
 * which calls PlaceChooser, executes the dialog and reads the selection while the dialog still
 * exists. The result is null when the dialog is cancelled or when no requested tab can be offered.
 * The DXF options dialog takes the same path, but also carries the drawing parameters in and out.
 * It keeps an adapter for each chosen system, because the parameters receive only a bare pointer.
 */
#include "ExportChoosers.h"

#include "AnyExportForm.h"
#include "YQVCoordSysTabsForm.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/ExportCoordSys.h"
#include "coordsys/YQVCoordSys.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "maps/DxfExport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <cmath>
#include <map>
#include <memory>

namespace qvx {

namespace {

// The tabs chooser of the project's systems placed into the dialog's tree
// panel; null (after the warning) when the project has none.
TQVX_YQVCoordSysTabsForm* PlaceChooser(TQVX_AnyExportForm& form, TQVX_YQVCoordSys* preset, int tabMask) {
    TXNV_Database* project = Services().ProjectDatabase ? Services().ProjectDatabase() : nullptr;
    auto* tabs = new TQVX_YQVCoordSysTabsForm(project, true, form.TreePanel);
    // The plain widget flag lets the chooser sit inside the panel's layout instead of opening as a
    // window of its own.
    tabs->setWindowFlags(Qt::Widget);
    form.TreePanel->layout()->addWidget(tabs);
    // Bit n of the mask stands for page n, so 0xF keeps all four and 0x4 leaves only page 2.
    // Unwanted pages are hidden, not removed, so the page numbers stay valid.
    for (int page = 0; page < 4; ++page)
        if (!(tabMask & (1 << page))) {
            const int index = tabs->pcCoordinates->indexOf(tabs->Pages[static_cast<size_t>(page)]);
            if (index >= 0) tabs->pcCoordinates->setTabVisible(index, false);
        }
    // A page counts only when the caller asked for it and the chooser itself shows it.
    const auto asked = [&](int page) { return (tabMask & (1 << page)) != 0 && tabs->PageVisible(page); };
    int first = -1;
    // Counting down leaves the lowest usable page in first: with pages 1 and 3 usable it becomes
    // 3, then 1.
    for (int page = 3; page >= 0; --page)
        if (asked(page)) first = page;
    if (first < 0) {
        MessageBoxFmt(" No coordinate system", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return nullptr;
    }
    // Without a system of the caller's, the project's own comes first; one
    // of a kind not asked for (the project's grid where an ellipsoidal
    // system is asked) leaves the first asked page chosen.
    if (!preset && Services().ProjectSystem) preset = Services().ProjectSystem();
    if (preset && asked(TQVX_YQVCoordSysTabsForm::PageOfKind(preset->Kind)))
        tabs->SelectCoordSys(preset);
    else
        tabs->SetActivePage(first);
    tabs->show();
    return tabs;
}

// An empty caption leaves the dialog's own title. The chooser is a child of the form, so its
// selection has to be read here, before the caller's form goes out of scope.
TQVX_YQVCoordSys* Run(TQVX_AnyExportForm& form, const std::string& caption, TQVX_YQVCoordSys* preset, int tabMask) {
    if (!caption.empty()) form.setWindowTitle(QString::fromStdString(caption));
    TQVX_YQVCoordSysTabsForm* tabs = PlaceChooser(form, preset, tabMask);
    if (!tabs) return nullptr;
    if (form.exec() != QDialog::Accepted) return nullptr;
    return tabs->GetSelectedCoordSys();
}

// The chord is edited in this unit but kept in metres; without process parameters both are metres.
int UserUnit() {
    const TQVX_Params* p = ProcessParams();
    return p ? p->UnitLength : ucMeter;
}

// The DXF exports' options dialog: the drawing parameters beside the
// chooser, the two options "Toggle XY" and "Inverse".
class DxfOptionsDialog : public TDXFParamsChooser {
public:
    // Apart from the initial load, p is written only after a system has been chosen, so a
    // cancelled dialog changes no parameter and saves nothing.
    bool Choose(RDXFParams& p, const TQVX_DisplayCoordSys* system) override {
        TQVX_AnyExportForm form;
        LoadDXFParams(p);
        form.AttachParameters(form.pDXF);
        form.pDXF->show();
        form.ShowOption("Toggle XY");
        form.cbAny->setChecked(p.ToggleXY);
        form.ShowOption2("Inverse");
        form.cbAny2->setChecked(p.Inverse);
        form.cbMode2D->setChecked(p.Mode & kDxfMode2D);
        form.cbMode3D->setChecked(p.Mode & kDxfMode3D);
        form.cbCurveSegments->setChecked(p.CurveSegments);
        const int unit = UserUnit();
        form.edChord->setText(QString::number(ConvertUnits(ucMeter, unit, p.Chord), 'g', 10));
        std::string unitName;
        UnitLongName(unit, unitName);
        form.lbChordUnits->setText(QString::fromStdString(unitName));
        form.rbCodes->setChecked(p.LayersBy == 0);
        form.rbPages->setChecked(p.LayersBy == 1);
        form.edHeightDecRound->setText(QString::number(p.HeightDecimals));
        TQVX_YQVCoordSys* preset = nullptr;
        // Only an export adapter carries a system that the chooser can preselect; anything else
        // leaves preset null, and PlaceChooser then tries the project's own system.
        if (const auto* e = dynamic_cast<const TQVX_ExportCoordSys*>(system))
            preset = const_cast<TQVX_YQVCoordSys*>(&e->System());
        TQVX_YQVCoordSys* chosen = Run(form, GetStr(759), preset, 0xF);
        if (!chosen) return false;
        // Entries the user left wrong are reset as on leaving them.
        form.edChord->editingFinished();
        form.edHeightDecRound->editingFinished();
        p.ToggleXY = form.cbAny->isChecked();
        p.Inverse = form.cbAny2->isChecked();
        p.CurveSegments = form.cbCurveSegments->isChecked();
        p.Mode =
            static_cast<uint8_t>((form.cbMode2D->isChecked() ? kDxfMode2D : 0) | (form.cbMode3D->isChecked() ? kDxfMode3D : 0));
        QString chord = form.edChord->text().trimmed();
        chord.replace(',', '.');
        p.Chord = ConvertUnits(unit, ucMeter, chord.toDouble());
        // With neither button checked, LayersBy keeps the value it was loaded with.
        if (form.rbCodes->isChecked()) p.LayersBy = 0;
        if (form.rbPages->isChecked()) p.LayersBy = 1;
        p.HeightDecimals = form.edHeightDecRound->text().trimmed().toInt();
        SaveDXFParams(p);
        // The first choice of a system creates its adapter and later choices reuse it. The map
        // owns the adapters, so p.CoordSys stays valid after this call returns.
        auto& adapter = adapters_[chosen];
        if (!adapter) adapter = std::make_unique<TQVX_ExportCoordSys>(*chosen);
        p.CoordSys = adapter.get();
        return true;
    }

private:
    // The processing manager keeps the systems for the project's life.
    std::map<const TQVX_YQVCoordSys*, std::unique_ptr<TQVX_ExportCoordSys>> adapters_;
};

}  // namespace

TQVX_YQVCoordSys* ChooseExportCoordSys(const std::string& caption, TQVX_YQVCoordSys* preset, QWidget* owner) {
    TQVX_AnyExportForm form(owner);
    return Run(form, caption, preset, 0xF);
}

std::shared_ptr<TQVX_YQVCoordSys> ChooseCoordSysCopy(QWidget* owner) {
    TQVX_YQVCoordSys* chosen = ChooseExportCoordSys(GetStr(759), nullptr, owner);
    if (!chosen) return nullptr;
    // The copy is rebuilt from the kind, name and definition of the chosen system, so the caller
    // shares ownership of a new object and holds no pointer into the project's list.
    auto system = std::make_shared<TQVX_YQVCoordSys>();
    try {
        system->LoadFromXml(chosen->Kind, chosen->Name, chosen->GetDefinition());
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return nullptr;
    }
    return system;
}

TQVX_YQVCoordSys* ChooseExportCoordSysOption(bool& option, const std::string& caption, const std::string& optionCaption,
                                             TQVX_YQVCoordSys* preset, QWidget* owner) {
    TQVX_AnyExportForm form(owner);
    form.ShowOption(optionCaption);
    form.cbAny->setChecked(option);
    TQVX_YQVCoordSys* chosen = Run(form, caption, preset, 0xF);
    // The form still exists after the dialog has closed, so the box can be read whatever the
    // result of Run.
    option = form.cbAny->isChecked();
    return chosen;
}

TQVX_YQVCoordSys* ChooseExportCoordSysOptions(bool& option1, bool& option2, const std::string& caption,
                                              const std::string& option1Caption, const std::string& option2Caption,
                                              TQVX_YQVCoordSys* preset, QWidget* owner) {
    TQVX_AnyExportForm form(owner);
    form.ShowOption(option1Caption);
    form.cbAny->setChecked(option1);
    form.ShowOption2(option2Caption);
    form.cbAny2->setChecked(option2);
    TQVX_YQVCoordSys* chosen = Run(form, caption, preset, 0xF);
    option1 = form.cbAny->isChecked();
    option2 = form.cbAny2->isChecked();
    return chosen;
}

TQVX_YQVCoordSys* ChooseExportCoordSysTabs(const std::string& caption, int tabMask, TQVX_YQVCoordSys* preset, QWidget* owner) {
    TQVX_AnyExportForm form(owner);
    return Run(form, caption, preset, tabMask);
}

void InstallExportChoosers() {
    // The setter is given an address, so the dialog and the adapters it owns must live as long as
    // the program. A repeated call installs the same object again.
    static DxfOptionsDialog dialog;
    SetDXFParamsChooser(&dialog);
}

}  // namespace qvx
