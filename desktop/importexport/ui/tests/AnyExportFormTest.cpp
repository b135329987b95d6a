// The "Export to" dialog by QTest: the drawing parameters' rules, the
// option boxes' layout, the target list and the DXF options dialog without
// any coordinate system.
#include "AnyExportForm.h"
#include "ExportChoosers.h"

#include "CoordSysTestSupport.h"

#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/MessageDialog.h"
#include "maps/DxfExport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>

#include <unistd.h>

using namespace qvx;

namespace {

// Never freed: Qt's input devices go with the program, after any static.
QApplication& App() {
    static int argc = 1;
    static char name[] = "importexport_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The options dialogs read and store their options: a registry of this run only.
        static const std::string file =
            (std::filesystem::temp_directory_path() / ("importexport-ui-registry-" + std::to_string(::getpid()) + ".ini"))
                .string();
        setenv("MZ_REGISTRY_FILE", file.c_str(), 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

class Messages : public MessageDialogService {
public:
    int Show(const MessageDialogRequest& r) override {
        texts.push_back(r.text);
        types.push_back(r.type);
        return 1;
    }
    void ShowStandardError(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
    std::vector<MsgDlgType> types;
};

class AnyExport : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        messages_ = std::make_shared<Messages>();
        previous_ = SetMessageDialogService(messages_);
    }
    void TearDown() override { SetMessageDialogService(previous_); }
    std::shared_ptr<Messages> messages_;
    std::shared_ptr<MessageDialogService> previous_;
};

TEST_F(AnyExport, TwoDAndThreeDAreNeverBothOff) {
    TQVX_AnyExportForm form;
    form.pDXF->show();
    form.show();
    // 3D alone: unchecking it checks 2D.
    QTest::mouseClick(form.cbMode3D, Qt::LeftButton);
    EXPECT_FALSE(form.cbMode3D->isChecked());
    EXPECT_TRUE(form.cbMode2D->isChecked());
    // 2D alone: unchecking it checks 3D.
    QTest::mouseClick(form.cbMode2D, Qt::LeftButton);
    EXPECT_FALSE(form.cbMode2D->isChecked());
    EXPECT_TRUE(form.cbMode3D->isChecked());
    // Both on, one off: fine.
    QTest::mouseClick(form.cbMode2D, Qt::LeftButton);
    QTest::mouseClick(form.cbMode3D, Qt::LeftButton);
    EXPECT_TRUE(form.cbMode2D->isChecked());
    EXPECT_FALSE(form.cbMode3D->isChecked());
    // The chord controls follow the segments box.
    EXPECT_FALSE(form.edChord->isEnabled());
    form.cbCurveSegments->setChecked(true);
    EXPECT_TRUE(form.edChord->isEnabled());
}

TEST_F(AnyExport, EntriesThatAreNoNumbersAreReset) {
    TQVX_AnyExportForm form;
    struct Case {
        QLineEdit* edit;
        const char* typed;
        const char* after;
        bool message;
    } cases[] = {
        {form.edChord, "0", "1", true},          {form.edChord, "-2", "1", true},
        {form.edChord, "abc", "1", true},        {form.edChord, "0,5", "0,5", false},
        {form.edChord, "2.5", "2.5", false},     {form.edHeightDecRound, "1.5", "2", true},
        {form.edHeightDecRound, "0", "2", true}, {form.edHeightDecRound, "3", "3", false},
    };
    for (const auto& c : cases) {
        messages_->texts.clear();
        c.edit->setText(c.typed);
        emit c.edit->editingFinished();
        EXPECT_EQ(c.edit->text().toStdString(), c.after) << c.typed;
        EXPECT_EQ(messages_->texts, c.message ? std::vector<std::string>{"Not correct data"} : std::vector<std::string>{})
            << c.typed;
    }
}

TEST_F(AnyExport, LongOptionCaptionsWidenTheDialog) {
    TQVX_AnyExportForm form;
    form.show();
    const int before = form.width();
    form.ShowOption("A rather long first option caption for the export");
    form.ShowOption2("And a second option caption that is just as long");
    EXPECT_GT(form.width(), before);
    // OK and Cancel follow the second box.
    EXPECT_GE(form.OKBtn->x(), form.cbAny2->x() + form.cbAny2->width());
    EXPECT_EQ(form.CancelBtn->x(), form.OKBtn->x() + form.OKBtn->width() + 8);
    EXPECT_GE(form.cbAny2->x(), form.cbAny->x() + form.cbAny->width());
}

TEST_F(AnyExport, TargetListWithoutTheExcludedLayer) {
    int chosen = -1;
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TQVX_AnyExportForm*>(w)) {
                auto* list = f->findChild<QListWidget*>("lbTargets");
                ASSERT_TRUE(list);
                EXPECT_EQ(list->count(), 9);
                EXPECT_EQ(list->item(3)->text().toStdString(), "Layer 4");
                list->setCurrentRow(3);
                f->btOKToAll->click();
            }
    });
    EXPECT_EQ(TQVX_AnyExportForm::ChooseExportTarget(1, "Move to", 3, chosen), 10);
    EXPECT_EQ(chosen, 4);
}

TEST_F(AnyExport, DxfOptionsWithoutAnyCoordinateSystem) {
    // No project systems: the warning with its leading blank, nothing chosen.
    InstallExportChoosers();
    Services().ProjectCoordSystems = [] { return std::vector<TQVX_YQVCoordSys*>{}; };
    RDXFParams p;
    EXPECT_FALSE(ChooseDXFParams(p, nullptr));
    EXPECT_EQ(messages_->texts, std::vector<std::string>{" No coordinate system"});
    EXPECT_EQ(ChooseExportCoordSys("Select a coordinate system", nullptr), nullptr);
    Services().ProjectCoordSystems = nullptr;
    SetDXFParamsChooser(nullptr);
}

// The project's own system comes first only where its kind is asked for: a
// grid project system leaves an ellipsoidal choice on the geodetic page (the
// trajectory export once took the grid system for its latitudes).
class ExportChooser : public test::CoordSysFixture {
protected:
    void SetUp() override {
        App();
        test::CoordSysFixture::SetUp();
        messages_ = std::make_shared<Messages>();
        previous_ = SetMessageDialogService(messages_);
    }
    void TearDown() override {
        SetMessageDialogService(previous_);
        test::CoordSysFixture::TearDown();
    }
    std::shared_ptr<Messages> messages_;
    std::shared_ptr<MessageDialogService> previous_;
};

TEST_F(ExportChooser, ThePresetOfAKindNotAskedForIsNotChosen) {
    // Listed by kind and name only.
    TQVX_YQVCoordSys geodetic, grid, ecef;
    geodetic.Kind = "GEODETIC", geodetic.Name = "WGS 84";
    grid.Kind = "GRID", grid.Name = "WGS 84 / UTM zone 32N";
    ecef.Kind = "ECEF", ecef.Name = "WGS 84 ECEF";
    Services().ProjectCoordSystems = [&] { return std::vector<TQVX_YQVCoordSys*>{&grid, &geodetic, &ecef}; };
    Services().ProjectSystem = [&] { return &grid; };
    const auto accept = [] {
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<TQVX_AnyExportForm*>(w); f && f->isVisible()) f->OKBtn->click();
        });
    };
    const struct {
        int mask;
        TQVX_YQVCoordSys* want;
    } cases[] = {{2, &geodetic}, {4 | 8, &grid}, {1 | 2, &ecef}, {1 | 2 | 4, &grid}};
    for (const auto& c : cases) {
        accept();
        EXPECT_EQ(ChooseExportCoordSysTabs("Select", c.mask, nullptr, nullptr), c.want) << c.mask;
    }
    // Nothing of the kinds asked: the warning, nothing chosen.
    Services().ProjectCoordSystems = [&] { return std::vector<TQVX_YQVCoordSys*>{&grid}; };
    EXPECT_EQ(ChooseExportCoordSysTabs("Select", 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(messages_->texts, std::vector<std::string>{" No coordinate system"});
    Services().ProjectCoordSystems = nullptr;
    Services().ProjectSystem = nullptr;
}

}  // namespace
