// Import files with an RW5 file: the chooser of the system on its BLH tab,
// the converter beside the program, the field points on the map; twice into
// a temporary folder path with blanks.
#include "MainFormTestSupport.h"
#include "ProjectLists.h"
#include "YQVCoordSysTabsForm.h"

#include "maps/FieldObjectLayer.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"

#include <QDialog>
#include <QTabWidget>
#include <QTimer>

namespace qvx::test {
namespace {

// Runs the same RW5 import twice in one project and checks that the second run leaves a single
// coordinate system and a single map. A function returning the test file replaces the file dialog,
// while a timer armed before each import answers the modal chooser. The results are then read back
// from the project database by SQL and from the field layer. Both helpers go through the form, so
// Form() has to run first.
class Rw5ImportWindow : public ProgramFixture {
protected:
    int Count(const std::string& sql) {
        dao::Variant v;
        form->Lists().Manager().ProjectDatabase()->QueryValue(sql, {}, 0, v);
        return v.AsInt32();
    }
    // Picks the first system of the chooser and accepts it; the caption and the pages seen.
    void AnswerChooser(std::string& title, int& pages) {
        // The timer fires after this function has returned, so title and pages must refer to
        // variables that are still alive then. With no modal dialog up, both stay as the caller
        // set them.
        QTimer::singleShot(300, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            title = dialog->windowTitle().toStdString();
            auto* tabs = dialog->findChild<TQVX_YQVCoordSysTabsForm*>();
            if (!tabs) return;
            // Reset only once the tabs are found: a caller's -1 that survives means they were
            // never reached, 0 that no page was visible.
            pages = 0;
            for (int p = 0; p < 4; ++p) pages += tabs->PageVisible(p) ? 1 : 0;
            tabs->SetActivePage(1);
            for (const auto& s : form->Lists().Manager().FieldCoordSystems) {
                tabs->SelectCoordSys(s.get());
                break;
            }
            const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
            fs::create_directories(shots);
            dialog->grab().save(QString::fromStdString((shots / "Rw5Chooser.png").string()));
            dialog->accept();
        });
    }
};

TEST_F(Rw5ImportWindow, TwiceThroughImportFilesIntoOneSystemAndOneMap) {
    const fs::path temp = root / "temp with blanks";
    fs::create_directories(temp);
    // Copied into a string because setenv may invalidate the pointer from getenv.
    const std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", temp.c_str(), 1);
    Form({NewProject("Rw5")});
    Events();
    ASSERT_TRUE(UseProjectWgs84());
    const std::string file = std::string(MZ_TESTDATA_DIR) + "/fieldexchange/survey north.rw5";
    form->SelectOpenFileNames = [&](const std::string&, const std::string& filter) {
        EXPECT_NE(filter.find("GNSS Vectors rw5-files (*.rw5)"), std::string::npos);
        return std::vector<std::string>{file};
    };
    for (int run = 0; run < 2; ++run) {
        std::string title;
        int pages = -1;
        AnswerChooser(title, pages);
        form->Action("miImportFiles")->trigger();
        Events(300);
        EXPECT_EQ(title, "Select coordinate system");
        EXPECT_EQ(pages, 1);  // BLH only
        // The streamed front() is evaluated only when the check fails, so never on an empty list.
        EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    }
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoordSys"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraMap WHERE MapName = 'Survey North'"), 1);
    // A lower bound: it shows that points arrived, not their exact number.
    EXPECT_GE(Count("SELECT Count(*) FROM AldoraPoint"), 2);
    TQMV_YQV* field = FieldObjectsOf(form->Lists().Manager());
    ASSERT_TRUE(field);
    EXPECT_GE(field->ElementCount(), 2u);
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace qvx::test
