// The window foundation on the parameter template the program ships: the
// tables Dfm, ResStrings, ResStringsLang, FormProps and TableProps with
// their real columns and keys.
#include "FormPositionManager.h"
#include "MLangForm.h"
#include "shell/FieldsVisibilityManager.h"
#include "shell/SortAndFind.h"
#include "mztest/TestFolder.h"

#include "ShellTestSupport.h"
#include "core/ResStrings.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>

namespace qvx {

// A window with one named label, which a Dfm row can address by class name and component name.
class TTemplateTestForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TTemplateTestForm() {
        lbName = new QLabel("Name", this);
        lbName->setObjectName("lbName");
        // Comes last: the label must exist and carry its object name before the texts are applied.
        FormCreated();
    }
    QLabel* lbName;
};

namespace {

using test::App;

class ParamTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        const auto source = std::filesystem::path(MZ_BINARY_DIR) / "bin" / "paramclear.zqd";
        // A fatal failure in SetUp keeps the test body from running on a template that is not
        // there.
        ASSERT_TRUE(std::filesystem::exists(source)) << source;
        dir_ = mztest::MakeTempFolder("shell-param-").string();
        // The tests write to a copy, so the template in the build folder stays as it is.
        std::filesystem::copy_file(source, dir_ / "Param.zqd");
        db_ = TXNV_Database::Create((dir_ / "Param.zqd").string(), "");
    }
    void TearDown() override {
        // The string table is a singleton holding a plain pointer to this database, so the pointer
        // is cleared before db_ is released, and the folder goes after both.
        TQVX_ResStrings::Instance().Database = nullptr;
        TQVX_ResStrings::Instance().LangID = 0;
        db_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::unique_ptr<TXNV_Database> db_;
};

TEST_F(ParamTemplateTest, TextsPositionsAndColumnSettings) {
    db_->ExecuteBound("INSERT INTO ResStrings (id, IDSTR, TextStr) VALUES (?, ?, ?)", {90001, "S90001", "Point name"});
    db_->ExecuteBound("INSERT INTO ResStringsLang (id, LangId, TextStr) VALUES (?, ?, ?)", {90001, 1049, "Имя точки"});
    // Links the label's caption to text 90001, which has a base text and one for language 1049;
    // the latter must win.
    db_->ExecuteBound("INSERT INTO Dfm (FormClassName, ComponentName, PropertyName, CSID) VALUES (?, ?, ?, ?)",
                      {"TTemplateTestForm", "lbName", "Caption", 90001});
    auto& strings = TQVX_ResStrings::Instance();
    strings.Database = db_.get();
    strings.LangID = 1049;
    {
        TTemplateTestForm form;
        EXPECT_EQ(form.lbName->text().toStdString(), "Имя точки");
        form.show();
        form.move(20, 30);
        form.resize(320, 240);
        form.SaveGeometry();
        form.showMaximized();
        // The second save must set the maximized flag yet keep the normal bounds, which is why a
        // width of 320 is expected below.
        form.SaveGeometry();
    }
    TXNV_FormPositionManager pm(db_.get(), "TTemplateTestForm");
    int32_t l, t, w, h;
    bool maximized = false;
    ASSERT_TRUE(pm.GetPosition(l, t, w, h, maximized));
    EXPECT_TRUE(maximized);
    EXPECT_EQ(w, 320);

    {
        // This manager is gone before the next one is made, so a width of 90 read there must come
        // from the database.
        TXNV_FieldsVisibilityManager m(0, "Points", db_.get());
        m.AddOrUpdate("PointName", "Name", 0, false, true, 90, "");
    }
    TXNV_FieldsVisibilityManager again(0, "Points", db_.get());
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Entries()[0].Width, 90);

    TSortTypes sorts;
    TSortTypesStore store(sorts);
    store.SetSort("Epochs", {{"GPSTime", false}, {"RecID", true}});
    // The flag in a key pair means descending: false adds nothing, true adds DESC.
    EXPECT_EQ(store.GetSort("Epochs"), "[GPSTime], [RecID] DESC");
}

}  // namespace
}  // namespace qvx

#include "ParamTemplateTest.moc"
