// The in-place edits of a classifier code and the samples stored for it, on
// a parameter database made from the shipped template.
#include "ClassifierTestSupport.h"

#include "core/Exceptions.h"
#include "maps/Styles.h"
#include "project/MapServices.h"

using namespace qvx;
using namespace classifiertest;

namespace {

// Edits go through db_ and most results are read back by the sqlite3 tool, so expected texts end
// with its newline. Sql wraps the statement in double quotes for the shell, so a statement must
// not contain any.
class ClassifierCodeEdits : public ClassifierDbTest {
protected:
    // sqlite3 on the file itself (the database stays open).
    std::string Sql(const std::string& sql) { return Shell("sqlite3 '" + (dir_ / "param.zqd").string() + "' \"" + sql + "\""); }
    void Refuse(const std::string& trigger) { Sql(trigger); }
    // Columns joined with || come back as one text. A single NULL among them makes the whole
    // result NULL.
    std::string Row(int32_t id, const std::string& what) {
        return Sql("SELECT " + what + " FROM ClassifierRecognize WHERE ID = " + std::to_string(id));
    }
};

TEST_F(ClassifierCodeEdits, EachColumnTakesItsBoundValue) {
    const int32_t id = Code(0, "OLD", 7, "old");
    // A second row that no edit names, to show at the end that only the row with the given ID
    // changes.
    const int32_t other = Code(0, "KEEP", 8, "kept");
    SetClassifierCodeValue(*db_, id, ClassifierCodeColumn::Scale, 1000.0);
    SetClassifierCodeValue(*db_, id, ClassifierCodeColumn::Number, int64_t{42});
    // Quotes and SQL in a value are stored as text.
    SetClassifierCodeValue(*db_, id, ClassifierCodeColumn::Code, std::string("A'; DROP TABLE Groups; --"));
    SetClassifierCodeValue(*db_, id, ClassifierCodeColumn::Description, std::string("new \"text\""));
    // The real 1000.0 and the integer 42 keep their types: the scale prints with its decimal
    // point, the number without.
    EXPECT_EQ(Row(id, "Scale || '|' || Number"), "1000.0|42\n");
    EXPECT_EQ(Text("SELECT Code FROM ClassifierRecognize WHERE ID = ?", {id}), "A'; DROP TABLE Groups; --");
    EXPECT_EQ(Text("SELECT Description FROM ClassifierRecognize WHERE ID = ?", {id}), "new \"text\"");
    // Null clears a column.
    SetClassifierCodeValue(*db_, id, ClassifierCodeColumn::Code, nullptr);
    EXPECT_EQ(Row(id, "Code IS NULL"), "1\n");
    // The scale of 500.0 is what the row had from its creation; this test never sets it.
    EXPECT_EQ(Row(other, "Code || Number || Description || Scale"), "KEEP8kept500.0\n");
    // The cast makes a column value the function has to refuse with an exception.
    EXPECT_THROW(SetClassifierCodeValue(*db_, id, static_cast<ClassifierCodeColumn>(4), int64_t{1}), ExceptionQVX);
}

TEST_F(ClassifierCodeEdits, SymbolStyleStoresStyleLinkAndPictureTogether) {
    const int32_t id = Code(0, "C", 1, "d");
    TXNV_LayerProps style;
    style.SymbolChar = 'x';
    style.SymbolFontName = "DejaVu Sans";
    const QByteArray png = Png(4, 4);
    // The view points into png, so the array must outlive its use.
    const std::string_view bytes(png.constData(), static_cast<size_t>(png.size()));
    const int32_t styleId = StoreClassifierCodeSymbol(*db_, id, style, bytes);
    const std::string stored = std::to_string(styleId) + "|" + std::to_string(png.size()) + "\n";
    // Comparing the length with the size of the PNG shows that the picture was stored whole, next
    // to the link to the new style row.
    EXPECT_EQ(Row(id, "SymbolPropsID || '|' || length(Image)"), stored);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SymbolProps WHERE SymbolPropsID = " + std::to_string(styleId)), "1\n");

    // A failure at the link or at the picture leaves no new style row and the code as it was.
    const int styles = Count("SELECT COUNT(*) FROM SymbolProps");
    // A changed character makes this a different style, so an unchanged row count cannot come from
    // finding the stored one again.
    style.SymbolChar = 'y';
    // Each trigger aborts the update of one column, so the two rounds cover a failure at the link
    // and one at the picture.
    for (const char* trigger :
         {"CREATE TRIGGER refuse BEFORE UPDATE OF SymbolPropsID ON ClassifierRecognize BEGIN SELECT RAISE(ABORT, 'refused'); END",
          "CREATE TRIGGER refuse BEFORE UPDATE OF Image ON ClassifierRecognize BEGIN SELECT RAISE(ABORT, 'refused'); END"}) {
        SCOPED_TRACE(trigger);
        Refuse(trigger);
        // A picture of another size and colour than the stored one, offered while the trigger
        // refuses the update.
        const QByteArray other = Png(8, 8, Qt::blue);
        EXPECT_ANY_THROW(
            StoreClassifierCodeSymbol(*db_, id, style, std::string_view(other.constData(), static_cast<size_t>(other.size()))));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM SymbolProps"), styles);
        EXPECT_EQ(Row(id, "SymbolPropsID || '|' || length(Image)"), stored);
        // Both triggers have the same name, so the first must be dropped before the second round
        // can create its own.
        Refuse("DROP TRIGGER refuse");
    }
}

TEST_F(ClassifierCodeEdits, SampleStoresDrawingAndPictureOrEach) {
    // The row starts with both a picture and a drawing, so a call that wrongly cleared the other
    // column would show.
    const int32_t id = Code(0, "C", 1, "d", Png(2, 2), "old drawing");
    const std::string drawing = "new drawing", picture = "new picture";
    // A null pointer leaves its column alone: only the picture changes here, only the drawing in
    // the next call.
    StoreClassifierCodeSample(*db_, id, nullptr, &picture);
    EXPECT_EQ(Row(id, "CAST(Image AS TEXT) || '/' || CAST(DWGSymbol AS TEXT)"), "new picture/old drawing\n");
    StoreClassifierCodeSample(*db_, id, &drawing, nullptr);
    EXPECT_EQ(Row(id, "CAST(Image AS TEXT) || '/' || CAST(DWGSymbol AS TEXT)"), "new picture/new drawing\n");
    // A code that is gone is no error and gains no row.
    const int codes = Count("SELECT COUNT(*) FROM ClassifierRecognize");
    // An ID beyond the one just created stands for a deleted code.
    EXPECT_NO_THROW(StoreClassifierCodeSample(*db_, id + 100, &drawing, &picture));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), codes);
}

}  // namespace
