/*
 * Checks where a program text comes from: the built-in table, the base texts of a parameter
 * database or the texts of the chosen language. A test fills the database through the fixture,
 * assigns it to the shared TQVX_ResStrings object and calls LoadFromSettings, after which GetStr
 * and LoadStr are compared with the expected texts. Because that object outlives each test, the
 * fixture resets it to the built-in texts at the end.
 */
#include "core/ResStrings.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"

#include "DatabaseTestDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qvx {
namespace {

// A parameter database with the three tables the texts come from.
class ResStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dao::Database::Create(dir_.File("Param.zqd"));
        db_ = TXNV_Database::Create(dir_.File("Param.zqd"), "");
        // Each entry gives name, DAO type and size: 4 is a Long, 10 a text of up to 50 characters
        // and 12 a memo without a set length.
        const RFieldDesc base[] = {{"id", 4, 0}, {"IDSTR", 10, 50}, {"TextStr", 12, 0}};
        const RFieldDesc lang[] = {{"id", 4, 0}, {"LangID", 4, 0}, {"TextStr", 12, 0}};
        const RFieldDesc settings[] = {{"ID", 4, 0}, {"LangID", 4, 0}};
        db_->CreateTable("ResStrings", base);
        db_->CreateTable("ResStringsLang", lang);
        db_->CreateTable("ProgramSettings", settings);
    }
    void TearDown() override { TQVX_ResStrings::Instance().ResetToBuiltIn(); }

    // Key and text are Variants so that a test can pass nullptr and store Null.
    void Base(int id, const dao::Variant& key, const dao::Variant& text) {
        db_->ExecuteBound("INSERT INTO ResStrings (id, IDSTR, TextStr) VALUES (?, ?, ?)", {id, key, text});
    }
    void Lang(int id, int langId, const std::string& text) {
        db_->ExecuteBound("INSERT INTO ResStringsLang (id, LangID, TextStr) VALUES (?, ?, ?)", {id, langId, text});
    }

    DatabaseTestDir dir_;
    std::unique_ptr<TXNV_Database> db_;
};

TEST_F(ResStringsTest, BuiltInTextsBeforeAnyDatabase) {
    auto& rs = TQVX_ResStrings::Instance();
    EXPECT_EQ(rs.GetStr(222), "meters");
    EXPECT_EQ(rs.GetStr(914), "End od string table");
    // Ids outside the table, here -1 and 915, give a fixed message, while 304 lies inside it
    // without a text and gives an empty string. LoadStr has no database to read yet and returns
    // nothing for 5, although GetStr knows a text for that id.
    EXPECT_EQ(rs.GetStr(-1), "StringID not found");
    EXPECT_EQ(rs.GetStr(915), "StringID not found");
    EXPECT_EQ(rs.GetStr(304), "");  // no text has this id
    EXPECT_EQ(rs.GetStr(305), "Add layer");
    EXPECT_EQ(rs.GetStr(77), "TQVXObject.PrepareForWrite: Database is not assigned");
    EXPECT_EQ(rs.LoadStr(5), "");
}

TEST_F(ResStringsTest, EveryBuiltInTextEqualsTheDataFileWithItsLineBreaks) {
    std::ifstream in(MZ_SOURCE_DIR "/data/uitexts/uitexts.tsv", std::ios::binary);
    ASSERT_TRUE(in);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        const int id = std::stoi(line.substr(0, tab));
        std::string text = line.substr(tab + 1);  // "\n" of the file is a line break
        // The file spells a line break as a backslash and an n. The search goes on from the place
        // just replaced, so several breaks in one text are all converted.
        for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at)) text.replace(at, 2, "\n");
        EXPECT_EQ(GetStr(id), text) << id;
        ++count;
    }
    // The count makes sure the loop really went through the whole file; a shortened one would
    // otherwise pass.
    EXPECT_EQ(count, 914);
    EXPECT_EQ(GetStr(46), "More than 3 slots");  // no word of the texts mixes Latin and Cyrillic letters
}

// The six texts with "\n" in the table show a line break, also in the
// messages made from them and in texts of the database.
TEST_F(ResStringsTest, LineBreaksOfTheTableAreShownAsBreaks) {
    for (int id : {104, 185, 480, 481, 622, 630}) {
        EXPECT_EQ(GetStr(id).find('\\'), std::string::npos) << id;
        EXPECT_NE(GetStr(id).find('\n'), std::string::npos) << id;
    }
    EXPECT_EQ(GetStr(630), "File\n%s\nnot found");
    const ExceptionQVX e =
        ExceptionQVX::CreateFmt(GetStr(185), std::string("RINEX VERSION / TYPE"), std::string("x"), std::string("line"));
    EXPECT_STREQ(e.what(), "The file is not rinex one\nExpected: RINEX VERSION / TYPE In file: x\nline");
    db_->Execute("INSERT INTO ProgramSettings (ID, LangID) VALUES (0, 1049)");
    // In the source "\\n" puts a backslash and an n into the database, the same spelling as in the
    // data file. Text 630 has a base entry only, while 185 also has one for 1049, which wins, so
    // the conversion is checked for both tables.
    Base(630, "K630", "Datei\\n%s\\nfehlt");
    Base(185, "K185", "one\\ntwo");
    Lang(185, 1049, "eins\\nzwei");
    auto& rs = TQVX_ResStrings::Instance();
    rs.Database = db_.get();
    rs.LoadFromSettings();
    EXPECT_EQ(rs.GetStr(630), "Datei\n%s\nfehlt");
    EXPECT_EQ(rs.GetStr(185), "eins\nzwei");
    EXPECT_EQ(rs.LoadStr(185), "eins\nzwei");
}

TEST_F(ResStringsTest, LanguageThenBaseThenBuiltIn) {
    db_->Execute("INSERT INTO ProgramSettings (ID, LangID) VALUES (0, 1049)");
    Base(1, "K1", "base one");
    Base(2, "K2", "base two");
    Base(3, nullptr, "no key");
    Base(5, "K5", nullptr);  // neither text: skipped, the rest still loads
    // Text 7 has a translation for 1033 only, so under 1049 the base text is used. After the
    // switch to 1033 the roles change: 7 reads "seven en" and 2, translated only for 1049, falls
    // back to "base two".
    Base(7, "K7", "base seven");
    Lang(2, 1049, "zwei");
    Lang(7, 1033, "seven en");
    auto& rs = TQVX_ResStrings::Instance();
    rs.Database = db_.get();
    rs.LoadFromSettings();
    EXPECT_EQ(rs.LangID, 1049);
    EXPECT_FALSE(EnglishDialogCaptions());
    EXPECT_EQ(rs.GetStr(1), "base one");
    EXPECT_EQ(rs.GetStr(2), "zwei");
    EXPECT_EQ(rs.GetStr(3), " in project database");  // IDSTR Null: built-in kept
    EXPECT_EQ(rs.GetStr(5), " not assigned");         // keyed by id: no shift past the gap
    EXPECT_EQ(rs.GetStr(6), " not exists");
    EXPECT_EQ(rs.GetStr(7), "base seven");
    EXPECT_EQ(rs.GetStr(222), "meters");
    EXPECT_EQ(rs.LoadStr(2), "zwei");
    EXPECT_EQ(rs.LoadStr(7), "base seven");
    // For an id without an entry in the database LoadStr gives an empty string, not the message
    // GetStr has for unknown ids.
    EXPECT_EQ(rs.LoadStr(999), "");

    // SetLanguage stores the new language in ProgramSettings and loads the texts again, with no
    // further call of LoadFromSettings needed. 1033 is the Windows id of US English, for which the
    // dialog captions count as English.
    rs.SetLanguage(1033);
    EXPECT_TRUE(EnglishDialogCaptions());
    dao::Variant stored;
    db_->QueryValue("SELECT LangID FROM ProgramSettings WHERE ID = 0", {}, 0, stored);
    EXPECT_EQ(stored.AsInt32(), 1033);
    EXPECT_EQ(rs.GetStr(7), "seven en");
    EXPECT_EQ(rs.GetStr(2), "base two");

    // Without a settings row there is no language to load, and LoadFromSettings throws.
    db_->Execute("DELETE FROM ProgramSettings");
    EXPECT_THROW(rs.LoadFromSettings(), ExceptionQVX);
    EXPECT_EQ(rs.GetStr(7), "seven en");  // texts stored before the error stay
}

}  // namespace
}  // namespace qvx
