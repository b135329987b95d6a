#include "core/ResStrings.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace qvx {
namespace {

// Answers the two text queries from rows of ResStrings and ResStringsLang.
class FakeParamDb : public DbLink {
public:
    struct Row {
        DbValue idstr, text;
    };
    std::map<int, Row> base;
    std::map<std::pair<int, int>, std::string> lang;  // (id, LangID)
    int settingsLang = 0;
    bool hasSettings = true;
    std::vector<std::string> executed;

    std::vector<DbRow> Query(std::string_view sql) override {
        std::vector<DbRow> rows;
        if (sql.rfind("SELECT LangId FROM ProgramSettings WHERE Id = 0", 0) == 0) {
            if (hasSettings) rows.push_back({int64_t{settingsLang}});
            return rows;
        }
        const int langId = std::stoi(std::string(sql.substr(sql.find("LangID = ") + 9)));
        for (const auto& [id, r] : base) {
            if (IsNull(r.idstr)) continue;
            const auto it = lang.find({id, langId});
            rows.push_back({int64_t{id}, it == lang.end() ? DbValue{} : DbValue{it->second}, r.idstr, r.text});
        }
        return rows;
    }
    void Execute(std::string_view sql) override { executed.emplace_back(sql); }
    std::unique_ptr<DbRecordsetLink> OpenRecordset(std::string_view) override { return nullptr; }
};

class ResStringsTest : public ::testing::Test {
protected:
    void TearDown() override { TQVX_ResStrings::Instance().ResetToBuiltIn(); }
};

TEST_F(ResStringsTest, BuiltInTextsBeforeAnyDatabase) {
    auto& rs = TQVX_ResStrings::Instance();
    EXPECT_EQ(rs.GetStr(222), "meters");
    EXPECT_EQ(rs.GetStr(914), "End od string table");
    EXPECT_EQ(rs.GetStr(-1), "StringID not found");
    EXPECT_EQ(rs.GetStr(915), "StringID not found");
    EXPECT_EQ(rs.GetStr(304), "");  // no text has this id
    EXPECT_EQ(rs.GetStr(305), "Add layer");
    EXPECT_EQ(rs.GetStr(77), "TQVXObject.PrepareForWrite: Database is not assigned");
    EXPECT_EQ(rs.LoadStr(5), "");
}

TEST_F(ResStringsTest, EveryBuiltInTextEqualsTheDataFileByteForByte) {
    std::ifstream in(MZ_SOURCE_DIR "/data/uitexts/uitexts.tsv", std::ios::binary);
    ASSERT_TRUE(in);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        const int id = std::stoi(line.substr(0, tab));
        EXPECT_EQ(GetStr(id), line.substr(tab + 1)) << id;
        ++count;
    }
    EXPECT_EQ(count, 914);
    EXPECT_EQ(GetStr(46), "More th\xD0\xB0n 3 slots");  // a Cyrillic a, as shipped
}

TEST_F(ResStringsTest, LanguageThenBaseThenBuiltIn) {
    FakeParamDb db;
    db.settingsLang = 1049;
    db.base[1] = {std::string("K1"), std::string("base one")};
    db.base[2] = {std::string("K2"), std::string("base two")};
    db.base[3] = {DbValue{}, std::string("no key")};
    db.base[5] = {std::string("K5"), DbValue{}};  // neither text: skipped, the rest still loads
    db.base[7] = {std::string("K7"), std::string("base seven")};
    db.lang[{2, 1049}] = "zwei";
    db.lang[{7, 1033}] = "seven en";
    auto& rs = TQVX_ResStrings::Instance();
    rs.Database = &db;
    rs.LoadFromSettings();
    EXPECT_EQ(rs.LangID, 1049);
    EXPECT_FALSE(EnglishDialogCaptions());
    EXPECT_EQ(rs.GetStr(1), "base one");
    EXPECT_EQ(rs.GetStr(2), "zwei");
    EXPECT_EQ(rs.GetStr(3), " in project database");  // IDSTR Null: built-in kept
    EXPECT_EQ(rs.GetStr(5), " not assigned");    // keyed by id: no shift past the gap
    EXPECT_EQ(rs.GetStr(6), " not exists");
    EXPECT_EQ(rs.GetStr(7), "base seven");
    EXPECT_EQ(rs.GetStr(222), "meters");
    rs.SetLanguage(1033);
    EXPECT_TRUE(EnglishDialogCaptions());
    ASSERT_EQ(db.executed.size(), 1u);
    EXPECT_EQ(db.executed[0], "UPDATE [ProgramSettings] SET LangID = 1033 WHERE ID = 0");
    EXPECT_EQ(rs.GetStr(7), "seven en");
    db.hasSettings = false;
    EXPECT_THROW(rs.LoadFromSettings(), ExceptionQVX);
    EXPECT_EQ(rs.GetStr(7), "seven en");  // texts stored before the error stay
}

}  // namespace
}  // namespace qvx
