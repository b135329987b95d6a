// The template window and Visual Import by their handlers: the enabling of
// an empty kind, field renumbering, typed roles, the separator rules, the
// records of "Amount Line", single roles and the import of the grid into a
// map layer in UTM zone 33N.
#include "AntennaForms.h"
#include "CoordTemplateForm.h"
#include "FiducialForms.h"
#include "ImportTXTForm.h"
#include "TextImportInstall.h"

#include "CoordSysTestSupport.h"

#include "coordsys/BatchConversion.h"
#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"
#include "importexport/TextImport.h"
#include "maps/DinLayers.h"
#include "maps/FieldObjects.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace qvx;

namespace {

// Returns the running QApplication if there is one and creates it otherwise, so the first fixture
// to ask builds the application and later ones share it. Windows need it to exist before they are
// constructed.
QApplication& TheApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    // Static because QApplication keeps a reference to argc and the argv pointers for as long as
    // it lives; locals would dangle once this function returned.
    static int argc = 1;
    static char name[] = "importexport_ui_tests";
    static char* argv[] = {name, nullptr};
    static const std::string file =
        (std::filesystem::temp_directory_path() / ("importexport-ui-registry-" + std::to_string(::getpid()) + ".ini")).string();
    // Set before the application and any window exist, so that whatever reads the variable later
    // finds the file of this process. The process id in the name keeps parallel runs apart.
    setenv("MZ_REGISTRY_FILE", file.c_str(), 1);
    // Left on the heap without a delete, so it is not torn down among the static objects at exit.
    // The next call finds it through instance().
    return *new QApplication(argc, argv);
}

// Takes the place of the message boxes: each text is recorded for the test to compare, and Show
// returns at once with the preset answer, Yes unless a test changes it. A real box would wait for
// a click.
class Answers : public MessageDialogService {
public:
    int Show(const MessageDialogRequest& r) override {
        texts.push_back(r.text);
        return answer;
    }
    void ShowStandardError(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
    int answer = mrYes;
};

// Runs the windows against the fixture's databases, with message boxes and the import log viewer
// replaced. The previous service and viewer are kept and put back, because both are global to the
// program and would otherwise leak into the next test.
class TextImportWindows : public test::CoordSysFixture {
protected:
    void SetUp() override {
        TheApp();
        test::CoordSysFixture::SetUp();
        answers_ = std::make_shared<Answers>();
        saved_ = SetMessageDialogService(answers_);
        // Reports success without opening anything, so an import that shows its log neither starts
        // a viewer nor adds an error text to the recorded messages.
        savedViewer_ = SetImportLogViewer([](const std::string&) { return true; });
    }
    // Undoes SetUp in reverse: the viewer and message service go back first, and the base fixture
    // is taken down last.
    void TearDown() override {
        SetImportLogViewer(savedViewer_);
        SetMessageDialogService(saved_);
        test::CoordSysFixture::TearDown();
    }
    // Saves a template whose n-th field reads source column n and has the n-th role given, so {1,
    // 2, 3} is stored as the pairs 1-1, 2-2 and 3-3. The ID is read after SaveTemplate and is what
    // the windows list the template by.
    int32_t StoreTemplate(const std::string& name, int kind, const std::string& sep, std::initializer_list<uint8_t> roles) {
        TQVX_CoordTemplate t(param_.get());
        t.TemplateName = name;
        t.TemplateType = static_cast<uint8_t>(kind);
        t.Separator = sep;
        int k = 0;
        // The increment comes before the use, so source columns are numbered from 1.
        for (uint8_t r : roles) t.Fields.push_back({++k, r, 0, {}});
        t.SaveTemplate();
        return t.TemplateID;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        // Binary mode keeps line ends and control characters exactly as given on every platform.
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::shared_ptr<Answers> answers_;
    std::shared_ptr<MessageDialogService> saved_;
    TImportLogViewer savedViewer_;
};

TEST_F(TextImportWindows, TemplateWindowOfAnEmptyKindHasNothingToEdit) {
    TQVX_CoordTransTemplateForm form(param_.get(), 3, 2, 0);
    EXPECT_EQ(form.lbTemplate->count(), 0);
    EXPECT_FALSE(form.dbgFields->isEnabled());
    EXPECT_FALSE(form.OKBtn->isEnabled());
    EXPECT_FALSE(form.btDeleteTemplate->isEnabled());
    EXPECT_TRUE(form.btVisualImport->isHidden());
    // Adding one enables it, keeps the separators shown and has no fields.
    form.edSeparator->setText(",");
    // The window asks for the name through this function, so no prompt opens.
    form.AskTemplateName = [] { return std::optional<std::string>("Points"); };
    form.AddTemplateClick();
    ASSERT_EQ(form.lbTemplate->count(), 1);
    EXPECT_TRUE(form.OKBtn->isEnabled());
    EXPECT_EQ(form.dbgFields->rowCount(), 0);
    EXPECT_EQ(form.edSeparator->text().toStdString(), ",");
    // A blank name is refused.
    form.AskTemplateName = [] { return std::optional<std::string>("  "); };
    form.AddTemplateClick();
    EXPECT_EQ(form.lbTemplate->count(), 1);
    // A single text in the whole test also shows that adding "Points" raised no message.
    EXPECT_EQ(answers_->texts, std::vector<std::string>{"Invalid data"});
}

TEST_F(TextImportWindows, TemplateFieldsRenumberAndTypedRolesFallBackToEmpty) {
    StoreTemplate("Three", 3, ";", {1, 2, 3});
    TQVX_CoordTransTemplateForm form(param_.get(), 3, 2, 0);
    ASSERT_EQ(form.dbgFields->rowCount(), 3);
    // DeleteFieldClick works on the current row, so the middle field has to be selected first.
    form.dbgFields->setCurrentCell(1, 0);
    form.DeleteFieldClick();
    ASSERT_EQ(form.dbgFields->rowCount(), 2);
    // Rows count from 0 but the number shown counts from 1: after the deletion the old third field
    // sits in row 1 and must read "2".
    EXPECT_EQ(form.dbgFields->item(1, 0)->text().toStdString(), "2");
    EXPECT_EQ(form.FieldRole(1), 3);  // the third field, now second
    form.SetFieldRole(0, "no such role");
    EXPECT_EQ(form.FieldRole(0), 0);
    auto* box = static_cast<QComboBox*>(form.dbgFields->cellWidget(0, 1));
    EXPECT_EQ(box->currentText().toStdString(), "Empty");
    form.SetFieldRole(1, "Comment");
    EXPECT_EQ(form.FieldRole(1), 15);
    // Space ticks add and remove the blank.
    form.cbSpace->click();
    EXPECT_EQ(form.edSeparator->text().toStdString(), "; ");
    form.cbSpace->click();
    EXPECT_EQ(form.edSeparator->text().toStdString(), ";");
    // An empty separator keeps the window open with ";".
    form.edSeparator->clear();
    form.OKClick();
    // Still 0, the result of a dialog not yet accepted: the first OK only put the separator back.
    // The second OK finds ";" and closes the window.
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(form.edSeparator->text().toStdString(), ";");
    form.OKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Loads the template afresh by its ID, so the checks see what OK wrote to the database and not
    // the window's own state. The field with the Empty role is stored too, hence two fields.
    TQVX_CoordTemplate stored(param_.get());
    stored.TemplateID = form.GetTemplateID();
    stored.LoadTemplate();
    ASSERT_EQ(stored.Fields.size(), 2u);
    EXPECT_EQ(stored.Fields[0].DestID, 0);
    EXPECT_EQ(stored.Fields[1].DestID, 15);
}

TEST_F(TextImportWindows, TemplateWindowClosesWhileARoleIsBeingTyped) {
    StoreTemplate("Typed", 3, ";", {1, 2});
    // On the heap so that it can be destroyed at a chosen moment, while the role box still has the
    // focus.
    auto* form = new TQVX_CoordTransTemplateForm(param_.get(), 3, 2, 0);
    form->show();
    auto* box = static_cast<QComboBox*>(form->dbgFields->cellWidget(1, 1));
    ASSERT_TRUE(box && box->lineEdit());
    form->activateWindow();
    box->lineEdit()->setFocus();
    // Only part of a caption, so the edit is unfinished when the window is destroyed and the box's
    // handler has an unmatched text to deal with.
    box->lineEdit()->setText("Heig");
    QCoreApplication::processEvents();
    // Closing takes the focus from the box: its edit ends while the window goes.
    delete form;
    // Runs the events left over from the deletion; one that still reached into the destroyed
    // window would fail here. Getting through is the whole check.
    QCoreApplication::processEvents();
}

TEST_F(TextImportWindows, RoleListsFollowTheKindAndTheSystem) {
    auto captions = [](int kind, int coord) {
        std::vector<std::string> out;
        // Joins caption and code, as in "Height=4", so that one comparison covers the order, the
        // wording and the codes.
        for (const auto& [caption, code] : TemplateRoleList(kind, coord, 0)) out.push_back(caption + "=" + std::to_string(code));
        return out;
    };
    // Degrees, minutes and seconds are separate roles whose codes do not follow each other:
    // latitude has 2, 16 and 17. The escaped bytes are the degree sign in UTF-8.
    EXPECT_EQ(captions(0, 1),
              (std::vector<std::string>{"Empty=0", "Point name =1", "Latitude,\xC2\xB0=2", "Latitude,'=16", "Latitude,\"=17",
                                        "Longitude,\xC2\xB0=3", "Longitude,'=18", "Longitude,\"=19", "Height=4"}));
    const auto eight = captions(8, 0);
    EXPECT_NE(std::find(eight.begin(), eight.end(), "Base X=38"), eight.end());
    EXPECT_EQ(eight.back(), "Antenna height=37");
    EXPECT_TRUE(captions(7, 2).empty());
}

TEST_F(TextImportWindows, VisualImportRecordsOfTwoLinesAndSingleRoles) {
    TQVX_ImportTXTForm* form = new TQVX_ImportTXTForm(3, nullptr, param_.get());
    ASSERT_TRUE(form->OpenSourceFile(Write("ab.txt", "a;b\nc;d\n")));
    form->SelectTemplateEntry(0);
    // Index 1 means two lines a record: "a;b" and "c;d" become one row of four columns, with the
    // second line's fields in columns 2 and 3.
    form->cbAmountLine->setCurrentIndex(1);
    form->tbIdentifyClick();
    ASSERT_EQ(form->RecordCount(), 1);
    ASSERT_EQ(form->ColumnCount(), 4);
    EXPECT_EQ(form->Cell(0, 2), "c");
    EXPECT_EQ(form->Cell(0, 3), "d");
    // Identify again appends the records below.
    form->tbIdentifyClick();
    EXPECT_EQ(form->RecordCount(), 2);
    // Role 1 may belong to one column only. Giving it to column 1 takes it from column 0, which
    // falls back to Empty.
    form->SetColumnRole(0, 1);
    form->SetColumnRole(1, 1);
    EXPECT_EQ(form->ColumnRole(0), 0);
    EXPECT_EQ(form->ColumnCaption(0), "Empty");
    EXPECT_EQ(form->ColumnRole(1), 1);
    // Role 15, the comment, is exempt from that rule: both columns keep it.
    form->SetColumnRole(2, 15);
    form->SetColumnRole(3, 15);
    EXPECT_EQ(form->ColumnRole(2), 15);
    EXPECT_EQ(form->ColumnRole(3), 15);
    delete form;
}

TEST_F(TextImportWindows, VisualImportShowsAStoredTemplatesSeparators) {
    const int32_t id = StoreTemplate("Tabbed", 3, ";\t ", {1, 2, 3, 4});
    TQVX_ImportTXTForm form(3, nullptr, param_.get());
    const int index = form.cbTemplate->findData(id);
    // Entry 0 stands for no stored template, and findData gives -1 for an unknown ID, so a listed
    // template must be above 0.
    ASSERT_GT(index, 0);
    form.SelectTemplateEntry(index);
    // The stored separators are split over three controls: the tab and the blank show as ticks,
    // and only ";" remains in the edit.
    EXPECT_EQ(form.edSeparator->text().toStdString(), ";");
    EXPECT_TRUE(form.cbTab->isChecked());
    EXPECT_TRUE(form.cbSpace->isChecked());
    // No source file is open here; the four columns and their roles come from the template's
    // fields alone.
    ASSERT_EQ(form.ColumnCount(), 4);
    EXPECT_EQ(form.ColumnRole(3), 4);
    // Saved as new, it is offered by the template window of its kind.
    form.cbTemplate->setCurrentIndex(0);
    form.AskText = [](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>("From the window");
    };
    form.tbSaveClick();
    TQVX_CoordTransTemplateForm picker(param_.get(), 3, 2, 0);
    EXPECT_EQ(picker.lbTemplate->findItems("From the window", Qt::MatchExactly).size(), 1);
}

TEST_F(TextImportWindows, VisualImportOfTheGridIntoAMapLayer) {
    auto utm = std::make_shared<TQVX_YQVCoordSys>();
    utm->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_33N", "", "", "");
    TQMV_DinLayers group(project_.get());
    TQVX_ImportTXTForm form(3, utm, param_.get());
    form.DinLayers = [&] { return &group; };
    // In the second row "x" is no number, so that row is left out and the layer ends up with one
    // object. The layer takes the file's name without its extension, "grid".
    ASSERT_TRUE(form.OpenSourceFile(Write("grid.txt", "P1;5000000;500000;100,5\nP2;x;1;2\n")));
    form.SelectTemplateEntry(0);
    form.tbIdentifyClick();
    // Columns 0 to 3 get roles 1 to 4: name, northing, easting and height.
    for (int c = 0; c < 4; ++c) form.SetColumnRole(c, c + 1);
    form.SetColumnFormat(3, 1);  // heights to whole metres, halves to even
    form.tbImportClick();
    TQVX_ObjectListNew* layer = group.FindLayer("grid");
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->ObjectCount(), 1u);
    // Read from the project's tables, which shows the import was stored and not just added to the
    // layer in memory. The coordinates are Earth-centred, hence the comparison with EPSG:4978.
    auto rs =
        project_->OpenRecordset("SELECT O.ObjectName, C.X, C.Y, C.Z FROM Objects O JOIN Coords C ON C.ObjectID = O.ObjectID");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("ObjectName"), "P1");
    // cs2cs -f %.4f EPSG:32633 EPSG:4978 <<< "500000 5000000 100" (PROJ 9.1.1); 100,5 reads with
    // either separator and rounds to 100.
    EXPECT_NEAR(rs->GetDouble("X"), 4352060.4783, 1e-3);
    EXPECT_NEAR(rs->GetDouble("Z"), 4499463.8527, 1e-3);
}

TEST_F(TextImportWindows, VisualImportOfSurveyRowsIntoTheFieldModel) {
    auto utm = std::make_shared<TQVX_YQVCoordSys>();
    utm->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_33N", "", "", "");
    TQMV_YQV model(project_.get());
    model.Load();
    TQVX_ImportTXTForm form(8, utm, param_.get());
    form.FieldModel = [&] { return &model; };
    ASSERT_TRUE(form.OpenSourceFile(Write("site.b.txt", "S1;5000000;500000;100,5;TRM;slant;1,25\n")));
    form.SelectTemplateEntry(0);
    form.tbIdentifyClick();
    const int roles[] = {1, 2, 3, 4, 35, 36, 37};
    for (int c = 0; c < 7; ++c) form.SetColumnRole(c, roles[c]);
    form.tbImportClick();
    auto maps = project_->OpenRecordset("SELECT MapName FROM AldoraMap");
    ASSERT_FALSE(maps->Eof());
    // The map's name stops at the first dot of "site.b.txt", not at the last.
    EXPECT_EQ(maps->GetString("MapName"), "site");
    // The joins give a row only if the import wrote the point, its coordinates and the antenna
    // data and linked them by their IDs.
    auto rs = project_->OpenRecordset(
        "SELECT P.PointName, E.AntH, E.AntS FROM AldoraPoint P JOIN AldoraCoord C ON C.PointID = P.PointID "
        "JOIN AldoraError E ON E.CoordID = C.CoordID");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("PointName"), "S1");
    EXPECT_DOUBLE_EQ(rs->GetDouble("AntH"), 1.25);  // either decimal separator in the window
    EXPECT_FALSE(rs->GetBoolean("AntS"));
}

TEST_F(TextImportWindows, ReferencePointWindowImportsTextFilesByTheHook) {
    // The hook is a static member shared by the windows of this class, so the old one is kept and
    // put back at the end.
    const auto saved = TQVX_FiducialTreeForm::ImportTextFile;
    std::vector<std::string> calls;
    TQVX_FiducialTreeForm::ImportTextFile = [&](const std::string& file, bool pnezd, TXNV_Database& db, int32_t group, QWidget*) {
        calls.push_back(std::filesystem::path(file).filename().string() + (pnezd ? " PNEZD" : " template"));
        EXPECT_EQ(&db, project_.get());
        EXPECT_EQ(group, 0);
        return true;
    };
    const std::string file = Write("ref.txt", "P1,1,2,3\n");
    {
        TQVX_FiducialTreeForm form(project_.get(), true, "Reference points", false, false);
        for (const char* filter : {"PNEZD files (*.txt)", "Coordinate files (*.csv *.txt)"}) {
            form.SelectOpenFileName = [&, filter](const std::string& offered) {
                EXPECT_NE(offered.find("PNEZD files (*.txt)"), std::string::npos);
                // Set here as the file dialog would set it. Both rounds return the same .txt file,
                // so the filter and not the extension decides between PNEZD and a template.
                form.SelectedFilter = filter;
                return file;
            };
            form.Import();
        }
        // A window keeping its points to itself offers reference-point files only.
        TQVX_FiducialTreeForm detached(project_.get(), true, "Reference points", false, true);
        detached.SelectOpenFileName = [](const std::string& offered) {
            EXPECT_EQ(offered, "QVX files (*.qvx)");
            // An empty name means the choice was cancelled. The detached window must then import
            // nothing, which is why calls ends with two entries.
            return std::string();
        };
        detached.Import();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"ref.txt PNEZD", "ref.txt template"}));
    TQVX_FiducialTreeForm::ImportTextFile = saved;
}

TEST_F(TextImportWindows, AntennaListImportsAnAntinfoFile) {
    const auto saved = TQVX_AntennaPropsForm::ImportAntinfoFile;
    InstallTextImports();
    // Comes after InstallTextImports, which sets its own log viewer; in the other order the real
    // viewer would open during the import.
    const auto savedViewer = SetImportLogViewer([](const std::string&) { return true; });
    // Counts the user-defined antennas in the parameter database. The checks use the difference
    // from the count at the start, so antennas already there do not matter.
    auto count = [&] {
        auto rs = param_->OpenRecordset("SELECT Count(*) FROM Antenna WHERE UserDefined <> 0");
        dao::Variant v;
        rs->GetVal(0, v);
        return v.AsInt32();
    };
    const int before = count();
    {
        TQVX_AntennaPropsForm form(param_.get(), {}, false);
        EXPECT_TRUE(form.miImport->isEnabled());
        form.SelectOpenFileName = [](const std::string& filter) {
            EXPECT_EQ(filter, "ANTINFO files (*.pcv)|*.pcv");
            return std::string(MZ_TESTDATA_DIR) + "/antenna/ngs_abs.pcv";
        };
        form.miImportClick();
        EXPECT_EQ(count(), before + 229);
        // A file cut short: the error is shown, the antennas before it stay.
        const std::string cut =
            Write("cut.pcv", std::string(11, '\n') + "X                   y\n       1.0       2.0       3.0\n");
        form.SelectOpenFileName = [&](const std::string&) { return cut; };
        form.miImportClick();
        EXPECT_EQ(answers_->texts, std::vector<std::string>{"Reading after EOF"});
        // The file ends before its first antenna is complete, so the count stays where the first
        // import left it.
        EXPECT_EQ(count(), before + 229);
    }
    SetImportLogViewer(savedViewer);
    TQVX_AntennaPropsForm::ImportAntinfoFile = saved;
}

}  // namespace

namespace qvx {
namespace {

// The calculator's batch conversion reads a template's separators, fields
// (stored 1-based) and angle forms.
TEST(CalculatorBatchTemplate, TakesTheTemplatesFieldsAndForms) {
    TQVX_CoordTemplate t;
    t.Separator = ";\t";
    t.DecimalSeparator = ',';
    t.IgnorNull = true;
    // The third field skips a column: its source 4 becomes 3 when counted from 0, while its code 3
    // is taken over unchanged. The two equal values checked below therefore come about
    // differently.
    t.Fields = {{1, 1, 0, {}}, {2, 2, 0, {}}, {4, 3, 0, {}}};
    // The two forms differ so that mixing up latitude and longitude would show.
    t.LatitudeForm = 2;
    t.LongitudeForm = 1;
    const RBatchTemplate b = BatchTemplateOf(t);
    EXPECT_EQ(b.Separator, ";\t");
    EXPECT_EQ(b.DecimalSeparator, ',');
    EXPECT_TRUE(b.IgnoreEmpty);
    ASSERT_EQ(b.Fields.size(), 3u);
    EXPECT_EQ(b.Fields[2].Source, 3);
    EXPECT_EQ(b.Fields[2].Code, 3);
    EXPECT_EQ(b.LatitudeMode, 2);
    EXPECT_EQ(b.LongitudeMode, 1);
}

}  // namespace
}  // namespace qvx
