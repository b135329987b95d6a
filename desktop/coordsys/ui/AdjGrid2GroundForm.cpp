#include "AdjGrid2GroundForm.h"

#include "LocalParamsDlgForm.h"
#include "YQVCoordSysForm.h"

#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/GridToGround.h"
#include "coordsys/YQVCoordSys.h"
#include "core/MessageDialog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvx {

TAdjGrid2GrndCSForm::OriginPicker& TAdjGrid2GrndCSForm::PickOriginHook() {
    static OriginPicker hook;
    return hook;
}

TAdjGrid2GrndCSForm::TAdjGrid2GrndCSForm(QWidget* owner) : TQVX_MLang_Form(owner) {
    setObjectName("AdjGrid2GrndCSForm");
    setWindowTitle("Create Adjusted Grid-To-Ground");
    resize(280, 498);
    auto* outer = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    menu->setObjectName("MenuLocalization");
    QMenu* point = menu->addMenu("Point");
    point->setObjectName("mmiPoint");
    miSites = point->addAction("Sites");
    miSites->setObjectName("miSites");
    miRefPoints = point->addAction("Reference points");
    miRefPoints->setObjectName("miRefPoints");
    connect(miSites, &QAction::triggered, this, [this] { PickOrigin("Sites"); });
    connect(miRefPoints, &QAction::triggered, this, [this] { PickOrigin("Reference points"); });
    // The project's object selection comes with the processing views.
    const bool picker = bool(PickOriginHook());
    miSites->setEnabled(picker);
    miRefPoints->setEnabled(picker);
    outer->setMenuBar(menu);
    Params = new TQVX_LocalParamsDlgForm(this);
    Params->SetReadOnly(false);
    outer->addWidget(Params, 1);
    auto* buttons = new QWidget(this);
    buttons->setObjectName("ButtonPanel");
    auto* bl = new QHBoxLayout(buttons);
    OKBtn = new QPushButton("OK", buttons);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", buttons);
    CancelBtn->setObjectName("CancelBtn");
    bl->addStretch(1);
    bl->addWidget(OKBtn);
    bl->addWidget(CancelBtn);
    bl->addStretch(1);
    outer->addWidget(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrAbort); });
    SaveLocalDialog = [this](std::string& name, int& groupId, const std::string& definition) {
        return SaveLocalizationTemplateDialog(4, name, groupId, definition, this);
    };
    FormCreated();
}

TAdjGrid2GrndCSForm::~TAdjGrid2GrndCSForm() = default;

void TAdjGrid2GrndCSForm::Init(int groupId, const std::string& name, const std::string& kind, const std::string& definition) {
    groupId_ = groupId;
    name_ = name;
    kind_ = kind;
    definition_ = definition;
    record_ = {};
    ParseTransformList(definition, record_);
    if (kind == "GRID") record_[7] = 1e-07;  // the north origin: about an origin from the start
    Params->ShowParams(record_, true);
    auto plain = std::make_unique<TQVX_YQVCoordSys>();
    plain->LoadFromXml("GRID", name, BuildAdjustedDefinition(definition, true, record_));
    plain_ = std::move(plain);
}

std::string TAdjGrid2GrndCSForm::CurrentDefinition() const {
    return BuildAdjustedDefinition(plain_ ? plain_->GetDefinition() : definition_, false, record_);
}

bool TAdjGrid2GrndCSForm::Save() {
    if (Params->ReadParams(record_) < 0) return false;
    if (kind_ != "LOCAL") return SaveAs();
    WriteFavoriteRow(name_, CurrentDefinition(), groupId_, definition_, 2);
    return true;
}

bool TAdjGrid2GrndCSForm::SaveAs() {
    if (Params->ReadParams(record_) < 0) return false;
    std::string name = name_;
    int group = groupId_;
    return SaveLocalDialog && SaveLocalDialog(name, group, CurrentDefinition());
}

void TAdjGrid2GrndCSForm::PickOrigin(const std::string& kind) {
    auto& hook = PickOriginHook();
    if (!hook || !plain_) return;
    double n = 0, e = 0;
    if (!hook(kind, *plain_, n, e)) return;
    if (Params->ReadParams(record_) < 0) return;
    record_[7] = n == 0 ? 1e-07 : n;
    record_[8] = e;
    Params->ShowParams(record_, false);
}

bool TAdjGrid2GrndCSForm::TryClose(int modalResult) {
    if (modalResult == mrAbort) return true;
    LocalizationRecord r = record_;
    const int changed = Params->ReadParams(r);
    if (changed < 0) return false;
    if (changed == 0) return true;
    if (modalResult != mrOk &&
        MessageBoxFmt("Do you want to save changes?", {}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
        return true;
    // Save reads the panel again into the record; a cancelled name dialog still closes.
    Save();
    return true;
}

void TAdjGrid2GrndCSForm::done(int r) {
    if (closing_) {
        TQVX_MLang_Form::done(r);
        return;
    }
    if (!TryClose(r)) return;
    closing_ = true;
    TQVX_MLang_Form::done(r);
    closing_ = false;
}

void TAdjGrid2GrndCSForm::closeEvent(QCloseEvent* e) {
    // The window frame: a change is saved only after a Yes.
    if (!closing_ && !TryClose(mrNone)) {
        e->ignore();
        return;
    }
    TQVX_MLang_Form::closeEvent(e);
}

void ShowAdjustedGridToGround(int groupId, const std::string& name, const std::string& kind, const std::string& definition,
                              QWidget* owner) {
    TAdjGrid2GrndCSForm w(owner);
    w.Init(groupId, name, kind, definition);
    w.exec();
}

bool SaveLocalizationTemplateDialog(int mode, std::string& name, int& groupId, const std::string& definition, QWidget* owner,
                                    const std::function<std::optional<int>(QDialog&, TQVX_YQVCoordSysForm&)>& test) {
    QDialog dialog(owner);
    dialog.setObjectName("SaveLocalizationTemplateDlg");
    dialog.setWindowTitle("Save localization template");
    dialog.resize(520, 460);
    auto* l = new QVBoxLayout(&dialog);
    auto* form = new TQVX_YQVCoordSysForm(mode, false, &dialog);
    form->btApply->hide();
    form->PopupEnabled = false;
    form->pName->show();
    form->edName->setText(QString::fromStdString(name));
    l->addWidget(form, 1);
    // The proposed folder is selected.
    TCrsTreeNode* fav = form->Tree().FindRootNode(2);
    if (fav && groupId != 0) {
        std::function<TCrsTreeNode*(TCrsTreeNode*)> find = [&](TCrsTreeNode* n) -> TCrsTreeNode* {
            form->ExpandNode(n);
            for (auto& c : n->Children)
                if (IsFolderIcon(c->Icon)) {
                    if (c->Integer() == groupId) return c.get();
                    if (TCrsTreeNode* f = find(c.get())) return f;
                }
            return nullptr;
        };
        if (TCrsTreeNode* f = find(fav)) form->SelectNode(f);
    } else if (fav) {
        form->SelectNode(fav);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    l->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (form->ConfirmSaveName()) dialog.done(mrYes);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] { dialog.done(mrCancel); });
    std::optional<int> result;
    if (test) result = test(dialog, *form);
    const int r = result ? *result : dialog.exec();
    if (r != mrYes) return false;
    name = form->edName->text().toStdString();
    if (name.empty()) return false;
    TCrsTreeNode* sel = form->SelectedNode();
    std::string replaced;
    TCrsTreeNode* folder = sel;
    if (sel && !IsFolderIcon(sel->Icon)) {
        // A selected system of the same name is overwritten.
        if (sel->Caption == name) replaced = sel->Text();
        folder = sel->Parent;
    }
    groupId = folder && folder->Parent ? folder->Integer() : 0;
    WriteFavoriteRow(name, definition, groupId, replaced, 2);
    return true;
}

}  // namespace qvx
