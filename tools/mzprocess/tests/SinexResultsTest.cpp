// mzprocess --results' solution.snx of the 0759 - 3040 baseline (3040
// solved from 0759, held at the position --set-site gives it), read by a
// SINEX reader of this test's own (the columns of the SINEX 2.02 format
// description, nothing of the program's reader) and read back by the
// import as reference points.
#include "MzRun.h"

#include <cctype>
#include <map>
#include <regex>

using namespace mzrun;

namespace {

// The lines of each block of a SINEX text, by the block's title.
std::map<std::string, std::vector<std::string>> Blocks(const std::string& text, std::vector<std::string>& all) {
    std::map<std::string, std::vector<std::string>> blocks;
    std::istringstream in(text);
    std::string open;
    for (std::string l; std::getline(in, l);) {
        all.push_back(l);
        if (l.empty()) continue;
        if (l[0] == '+')
            open = l.substr(1);
        else if (l[0] == '-')
            open.clear();
        else if (l[0] != '*' && l[0] != '%' && !open.empty())
            blocks[open].push_back(l);
    }
    return blocks;
}

std::string Columns(const std::string& l, size_t first, size_t last) {  // 1-based, inclusive
    return l.size() >= first ? l.substr(first - 1, last - first + 1) : std::string();
}

double Number(const std::string& field) { return std::stod(field); }

}  // namespace

// References: the SINEX 2.02 format description's columns; the data span
// in GPS time (the first and last epochs of the files, 2005 day 92 00:00:00
// and 00:59:30: UTC would be 13 s earlier); DOMES where the marker number
// is one; the codes of each row from its files' marker names.
TEST(mzprocessSinex, CodesDomesEpochsAndTheHeldBase) {
    const struct {
        const char* baseMarker;
        const char* baseNumber;
        const char* roverMarker;
        const char* roverNumber;
        const char* baseCode;
        const char* baseDomes;  // nine blanks where none
        const char* roverCode;
    } cases[] = {
        {"0759", "", "3040", "", "0759", "         ", "3040"},
        {"rover", "21702M002", "rover 2", "-Unknown-", "ROV2", "21702M002", "ROVE"},
        {"Z\xC3\xBCrich HB", "10118M001", "<script>", "12345", "ZURI", "10118M001", "SCRI"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roverMarker);
        mztest::IsolatedFolder dir("mzprocess-snx-");
        const fs::path in = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa", res = dir.Path() / "res";
        ASSERT_EQ(Exec(dir.Path(), {Program(), "--new", in.string(), Rinex("07590920.05o"), Rinex("30400920.05o"),
                                    Rinex("07590920.05n"), Rinex("30400920.05n")})
                      .Code,
                  0);
        ASSERT_EQ(Exec(dir.Path(), {Program(), "--set-site", in.string(), "07590920.05o", "--position", "-3976219.5082",
                                    "3382372.5671", "3652512.9849"})
                      .Code,
                  0);
        {
            auto db = Open(in);
            const std::pair<const char*, std::pair<const char*, const char*>> markers[] = {
                {"07590920.05o", {c.baseMarker, c.baseNumber}}, {"30400920.05o", {c.roverMarker, c.roverNumber}}};
            for (const auto& [file, m] : markers)
                db->ExecuteBound("UPDATE RinexFiles SET MarkerName = ?, MarkerNumber = ? WHERE FileName LIKE ?",
                                 {std::string(m.first), std::string(m.second), std::string("*") + file});  // Jet LIKE
        }
        const Result processed = Exec(dir.Path(), {Program(), in.string(), out.string()});
        ASSERT_EQ(processed.Code, 0) << processed.Err;
        ASSERT_NE(processed.Summary().find("1 vectors, 1 fixed"), std::string::npos) << processed.Summary();
        const Result written = Exec(dir.Path(), {Program(), "--results", res.string(), out.string()});
        ASSERT_EQ(written.Code, 0) << written.Err;

        std::vector<std::string> lines;
        const auto blocks = Blocks(ReadText(res / "solution.snx"), lines);
        for (const std::string& l : lines) {
            EXPECT_LE(l.size(), 80u) << l;
            for (char ch : l) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << l;
        }
        ASSERT_FALSE(lines.empty());
        // header: SNX 2.02, data span in GPS time, six parameters, held constraints
        EXPECT_EQ(Columns(lines[0], 1, 10), "%=SNX 2.02");
        EXPECT_EQ(Columns(lines[0], 33, 57), "05:092:00000 05:092:03570");
        EXPECT_EQ(Columns(lines[0], 61, 65), "00006");
        EXPECT_EQ(Columns(lines[0], 67, 67), "0");

        // SITE/ID: CODE 2-5, PT 7-8, DOMES 10-18, T 20, description 22-43
        const auto& sites = blocks.at("SITE/ID");
        ASSERT_EQ(sites.size(), 2u);
        std::map<std::string, std::string> domes;
        for (const std::string& l : sites) {
            const std::string code = Columns(l, 2, 5);
            EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z0-9_]{4}"))) << l;
            EXPECT_EQ(Columns(l, 7, 8), " A");
            EXPECT_EQ(Columns(l, 20, 20), "P");
            domes[code] = Columns(l, 10, 18);
        }
        ASSERT_EQ(domes.count(c.baseCode), 1u) << sites[0] << "\n" << sites[1];
        ASSERT_EQ(domes.count(c.roverCode), 1u);
        EXPECT_EQ(domes[c.baseCode], c.baseDomes);
        EXPECT_EQ(domes[c.roverCode], "         ");  // the rover's marker number is no DOMES number

        // SOLUTION/EPOCHS: start 17-28, end 30-41, mean 43-54
        for (const std::string& l : blocks.at("SOLUTION/EPOCHS")) {
            EXPECT_EQ(Columns(l, 17, 28), "05:092:00000") << l;
            EXPECT_EQ(Columns(l, 30, 41), "05:092:03570") << l;
            EXPECT_EQ(Columns(l, 43, 54), "05:092:01785") << l;
        }
        // SOLUTION/ESTIMATE: INDEX 2-6, TYPE 8-13, CODE 15-18, EPOCH 28-39, S 46, VALUE 48-68, STD 70-80
        std::map<int, double> sigma;
        std::map<int, std::string> owner;
        for (const std::string& l : blocks.at("SOLUTION/ESTIMATE")) {
            const int index = std::stoi(Columns(l, 2, 6));
            owner[index] = Columns(l, 15, 18);
            sigma[index] = Number(Columns(l, 70, 80));
            EXPECT_GT(sigma[index], 0) << l;
            EXPECT_EQ(Columns(l, 46, 46), owner[index] == c.baseCode ? "0" : "2") << l;
            if (owner[index] == c.baseCode && Columns(l, 8, 13) == "STAX  ") {
                EXPECT_NEAR(Number(Columns(l, 48, 68)), -3976219.5082, 1e-4);
                EXPECT_NEAR(sigma[index], 0.0001, 1e-9);  // the tight constraint of a held station
            }
        }
        EXPECT_EQ(sigma.size(), 6u);
        // the held base's constraints as the IGS files give them
        ASSERT_EQ(blocks.count("SOLUTION/APRIORI"), 1u);
        for (const std::string& l : blocks.at("SOLUTION/APRIORI")) {
            EXPECT_EQ(Columns(l, 15, 18), c.baseCode) << l;
            EXPECT_EQ(Columns(l, 46, 46), "0") << l;
        }
        // the matrix's diagonal: each estimate's sigma squared, none 0
        int diagonal = 0;
        for (const std::string& l : blocks.at("SOLUTION/MATRIX_ESTIMATE L COVA")) {
            std::istringstream w(l);
            int row = 0, col = 0;
            w >> row >> col;
            std::vector<double> v;
            for (double x; w >> x;) v.push_back(x);
            ASSERT_FALSE(v.empty()) << l;
            if (col + static_cast<int>(v.size()) - 1 == row) {
                ++diagonal;
                EXPECT_NEAR(std::sqrt(v.back()), sigma[row], 1e-5 * sigma[row]) << l;
            }
            for (size_t k = 0; k < v.size(); ++k)
                if (owner[col + static_cast<int>(k)] != owner[row]) EXPECT_EQ(v[k], 0) << l;
        }
        EXPECT_EQ(diagonal, 6);

        // read back by the import: two reference points, none of sigma 0, the held one said
        const fs::path back = dir.Path() / ("back" + std::to_string(++n) + ".wqa");
        const Result imported = Exec(dir.Path(), {Program(), "--new", back.string(), (res / "solution.snx").string()});
        ASSERT_EQ(imported.Code, 0) << imported.Err;
        EXPECT_NE(imported.Out.find(std::string("station ") + c.baseCode + " is held fixed in the file's solution"),
                  std::string::npos)
            << imported.Out;
        auto db = Open(back);
        dao::Variant count, zero;
        db->QueryValue("SELECT Count (*) FROM ReferencePoint", {}, 0, count);
        db->QueryValue("SELECT Count (*) FROM ReferencePoint WHERE NOT (SX > 0 AND SY > 0 AND SZ > 0)", {}, 0, zero);
        EXPECT_EQ(count.AsInt32(), 2);
        EXPECT_EQ(zero.AsInt32(), 0);
    }
}
