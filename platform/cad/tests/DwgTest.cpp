// The DWG reader on hostile input: drawings cut short, of wrong or unknown
// releases, with huge counts and sizes, damaged bytes; and on converter
// children that hang, eat memory, write without end or die. Each ends within
// its bounds with the file named and the reason, or reads.
#include "cad/Dwg.h"
#include "mztest/SharedTestdata.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

namespace fs = std::filesystem;
using cad::DwgLimits;
using cad::ReadDwgFile;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Keeps the pointer to name, so the name must outlive the object; the tests pass literals.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied, because setenv may invalidate what getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Empty means the variable was not set, which the destructor must tell from set to an empty
    // string.
    std::optional<std::string> old_;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// test reads it.
void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The reason the reader gives, or "read" for a drawing.
std::string Outcome(const fs::path& p, const DwgLimits& limits = {}) {
    // Catches std::exception, not just DxfError, so that any other failure also shows up as text
    // in the comparison.
    try {
        ReadDwgFile(p.string(), limits);
        return "read";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Looks for the library in the node_modules folder beside the converter script. Without it each
// drawing would fail for a reason the tests are not about.
bool LibraryHere() {
    return !cad::NodeProgram().empty() &&
           fs::exists(fs::path(cad::DwgConverterScript()).parent_path() / "node_modules/@mlightcad/libredwg-web");
}

class DwgReaderTest : public ::testing::Test {
protected:
    mztest::TempFolder tmp{"dwg-"};
    fs::path Dir() const { return tmp.Path(); }
};

TEST_F(DwgReaderTest, RefusedByNameBeforeAnythingRuns) {
    // None of these starts the library, so none needs it.
    const fs::path big = Dir() / "big.dwg";
    // 4102 bytes against a bound of 1024. The message shows the bound as 0 MiB, since MiB() drops
    // fractions.
    WriteAll(big, "AC1015" + std::string(4096, '\0'));
    DwgLimits small;
    small.maxInputBytes = 1024;
    EXPECT_NE(Outcome(big, small).find("is not read: a DWG file is read up to 0 MiB"), std::string::npos) << Outcome(big, small);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The cases walk through the checks on the file head: AC1009 sorts below the first known code,
    // AC1.50 has a dot, AC1099 has the right form but is not in the table, and the last two do not
    // have the form at all.
    const Case cases[] = {
        {"r12.dwg", "AC1009" + std::string(64, '\0'), "is a DWG of Release 12 or older (AC1009): not read"},
        {"r26.dwg", "AC1.50" + std::string(64, '\0'), "is a DWG of Release 12 or older (AC1.50)"},
        {"future.dwg", "AC1099" + std::string(64, '\0'), "is a DWG of an unknown release (AC1099)"},
        {"text.dwg", "  0\nSECTION\n", "is not a DWG file"},
        {"short.dwg", "AC10", "is not a DWG file"},
    };
    for (const auto& c : cases) {
        WriteAll(Dir() / c.name, c.bytes);
        const std::string got = Outcome(Dir() / c.name);
        // The file must be named in quotes as well, so that the user can tell which of several was
        // refused.
        EXPECT_NE(got.find(std::string("\"") + (Dir() / c.name).string() + "\""), std::string::npos) << got;
        EXPECT_NE(got.find(c.reason), std::string::npos) << got;
    }
    EXPECT_NE(Outcome(Dir() / "missing.dwg").find("Can't open file"), std::string::npos);

    WriteAll(Dir() / "x.dwg", "AC1015" + std::string(64, '\0'));
    {
        // A path that does not exist fails the X_OK test. The inner scope ends before the next
        // check, which needs the real Node.js again.
        ScopedEnv noNode("MZ_NODE", (Dir() / "no-node").string());
        EXPECT_NE(Outcome(Dir() / "x.dwg").find("is not read: DWG needs Node.js (scripts/deps installs it)"), std::string::npos);
    }
    ScopedEnv noScript("MZ_DWG_CONVERTER", (Dir() / "gone.mjs").string());
    // Node.js is looked for before the script, so without it the message would be about Node.js
    // instead.
    if (!cad::NodeProgram().empty()) {
        EXPECT_NE(Outcome(Dir() / "x.dwg").find("gone.mjs\" is missing"), std::string::npos) << Outcome(Dir() / "x.dwg");
    }
}

TEST_F(DwgReaderTest, DamagedDrawingsRefusedWithTheLibrarysReason) {
    if (!LibraryHere()) GTEST_SKIP() << "no Node.js or no DWG library here (scripts/deps installs both)";
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(30000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::vector<std::pair<std::string, std::string>> cases = {
        {"header-only.dwg", "AC1015\x01\x02"},
        {"noise-2000.dwg", "AC1015" + noise},
        {"noise-2018.dwg", "AC1032" + noise},
    };
    const fs::path shared = mztest::SharedTestdata() / "dwg";
    // The sample drawings are optional; without them the three made-up cases still run.
    if (fs::is_directory(shared)) {
        const std::string r2000 = ReadAll(shared / "2000_entities-2d.dwg"), r2018 = ReadAll(shared / "2018_Line.dwg");
        cases.emplace_back("cut-2000.dwg", r2000.substr(0, 12000));
        cases.emplace_back("cut-2018.dwg", r2018.substr(0, 14000));
        // R2000's file head: the count of section locators at 0x15, then
        // records of a number, a seeker and a size (9 bytes each).
        std::string count = r2000, sizes = r2000;
        // The bytes are 0x7FFFFFFF in little-endian order, the largest signed 32-bit count.
        std::memcpy(&count[0x15], "\xff\xff\xff\x7f", 4);
        // Within a record the size follows one byte of number and four of seeker, hence + 5. For
        // the first record that is 0x19 + 5 = 0x1E.
        for (int i = 0; i < 6; ++i) std::memcpy(&sizes[0x19 + 9 * i + 5], "\xff\xff\xff\x7f", 4);
        cases.emplace_back("huge-count-2000.dwg", count);
        cases.emplace_back("huge-sizes-2000.dwg", sizes);
    }
    for (const auto& [name, bytes] : cases) {
        WriteAll(Dir() / name, bytes);
        const auto t0 = std::chrono::steady_clock::now();
        const std::string got = Outcome(Dir() / name);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << name;
        // rfind with position 0 matches at the start alone, so the message must begin with the
        // quoted file name.
        EXPECT_EQ(got.rfind("\"" + (Dir() / name).string() + "\" is not read: LibreDWG refuses it: ", 0), 0u) << got;
    }
    // The skip stands after the loop so that the cases above have been checked by then.
    if (!fs::is_directory(shared)) GTEST_SKIP() << shared << " is absent: the damaged real drawings were not tried";
    // Random damage to real drawings: every run ends in its time and either
    // gives a drawing or names the file and the reason.
    const std::string sources[] = {ReadAll(shared / "sample_2018.dwg"), ReadAll(shared / "r14_v.dwg")};
    for (int i = 0; i < 12; ++i) {
        std::string bytes = sources[i % 2];
        // Changes 1 to 34 bytes, more with each round. Offsets start at 6 to leave the release
        // code whole; otherwise the reader would refuse the file before the library saw it.
        for (int k = 0; k < 1 + i * 3; ++k) bytes[6 + random() % (bytes.size() - 6)] = static_cast<char>(random());
        // Rounds 2, 5, 8 and 11 are also cut short, to no less than the six bytes of the code.
        if (i % 3 == 2) bytes.resize(6 + random() % (bytes.size() - 6));
        const fs::path p = Dir() / ("damaged" + std::to_string(i) + ".dwg");
        WriteAll(p, bytes);
        const std::string got = Outcome(p);
        // Damage may hit bytes that do not matter, so a drawing that reads is as good a result as
        // a refusal with its reason.
        EXPECT_TRUE(got == "read" || got.rfind("\"" + p.string() + "\" is not read: ", 0) == 0) << got;
    }
}

// Stand-ins for the converter script: the reader's bounds hold whatever the
// child does.
TEST_F(DwgReaderTest, ChildBoundsHold) {
    if (cad::NodeProgram().empty()) GTEST_SKIP() << "no Node.js here (scripts/deps installs it)";
    const fs::path dwg = Dir() / "plan.dwg";
    // Just enough to pass the checks on the head. The scripts below do not look into the drawing.
    WriteAll(dwg, "AC1015" + std::string(64, '\0'));
    const std::string dxf =
        "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nWALLS\n 10\n1\n 20\n2\n 11\n3\n 21\n4\n"
        "  0\nENDSEC\n  0\nEOF\n";
    WriteAll(Dir() / "line.dxf", dxf);
    struct Case {
        const char* name;
        std::string script;
        const char* reason;  // nullptr: reads
        DwgLimits limits;
    };
    DwgLimits quick;
    // The message divides by 1000 in whole numbers, so 1500 ms is reported as 1 s.
    quick.timeoutMs = 1500;
    DwgLimits lean;
    lean.memoryBytes = uint64_t{512} << 20;
    DwgLimits narrow;
    narrow.maxDxfBytes = uint64_t{1} << 20;
    // argv[3] is the DXF path to write: Node.js leaves its own option out, so argv holds the
    // program, the script, the DWG path and the DXF path.
    const std::string copy =
        "import fs from 'node:fs'; fs.copyFileSync('" + (Dir() / "line.dxf").string() + "', process.argv[3]);";
    // The work folders go in a temporary folder of this test's own, to be seen gone.
    fs::create_directory(Dir() / "tmp");
    // temp_directory_path reads TMPDIR, which puts the reader's work folders where the last check
    // can count them.
    ScopedEnv tmpdir("TMPDIR", (Dir() / "tmp").string());
    // The scripts reach the separate endings of a run: the deadline, the memory and file bounds,
    // exit code 3 with a reason, other exit codes, exit code 0 without a file, and a file that is
    // not DXF. In refuse.mjs the noise line must not end up in the message.
    const Case cases[] = {
        {"hang.mjs", "for (;;) {}", "the DWG reader took longer than 1 s and was stopped", quick},
        {"hog.mjs", "const a = []; for (;;) a.push(new Array(1 << 20).fill(a.length));",
         "the DWG reader ran out of its memory bound of 512 MiB", lean},
        {"flood.mjs",
         "import fs from 'node:fs'; const fd = fs.openSync(process.argv[3], 'w'); "
         "for (const b = Buffer.alloc(65536, 48);;) fs.writeSync(fd, b);",
         "the DXF text of the drawing passed the bound of 1 MiB", narrow},
        // The bounds as the child's kernel holds them: data 512 MiB, files 1 MiB, no core files.
        {"limits.mjs",
         "import fs from 'node:fs'; const l = fs.readFileSync('/proc/self/limits', 'utf8').split('\\n')"
         ".filter(s => /data size|file size|core file/.test(s)).map(s => s.replace(/ +/g, ' ').trim());"
         "process.stderr.write('dwg2dxf: ' + l.join('; ') + '\\n'); process.exit(3);",
         "is not read: Max file size 1048576 1048576 bytes; Max data size 536870912 536870912 bytes; "
         "Max core file size 0 0 bytes",
         [] {
             DwgLimits l;
             l.memoryBytes = uint64_t{512} << 20;
             l.maxDxfBytes = uint64_t{1} << 20;
             return l;
         }()},
        {"refuse.mjs",
         "process.stderr.write('noise\\ndwg2dxf: the drawing is encrypted\\n'); process.exit(3);",
         "is not read: the drawing is encrypted",
         {}},
        {"die.mjs", "process.stderr.write('boom\\n'); process.exit(7);", "the DWG reader ended with exit code 7: boom", {}},
        {"silent.mjs", "", "the DWG reader ended with exit code 0", {}},
        {"junk.mjs",
         "import fs from 'node:fs'; fs.writeFileSync(process.argv[3], 'not a drawing');",
         "the DXF text the DWG library made of it is unreadable",
         {}},
        {"ok.mjs", copy + " process.stderr.write('dwg2dxf: warning: wrong CRC\\n');", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Dir() / c.name, c.script);
        // Set anew for each case and restored at the end of the round.
        ScopedEnv script("MZ_DWG_CONVERTER", (Dir() / c.name).string());
        std::vector<std::string> warnings;
        const auto t0 = std::chrono::steady_clock::now();
        try {
            const dxf::Drawing d = ReadDwgFile(dwg.string(), c.limits, &warnings);
            // Reached when the reading succeeded, which is right just for the case without a
            // reason.
            EXPECT_EQ(c.reason, nullptr) << "read";
            ASSERT_EQ(d.entities.size(), 1u);
            EXPECT_EQ(d.entities[0].layer, "WALLS");
            // The prefix "dwg2dxf: warning: " must be gone from the collected line.
            EXPECT_EQ(warnings, std::vector<std::string>{"wrong CRC"});
        } catch (const dxf::DxfError& e) {
            // A DxfError in the case that should read fails here and prints its text.
            ASSERT_NE(c.reason, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("\"" + dwg.string() + "\" is not read: ", 0), 0u) << e.what();
        }
        // A memory hog held by the bound fails in a second or two; unbound it takes seconds and gigabytes.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(std::string(c.name) == "hog.mjs" ? 5 : 30));
    }
    // Holds after each kind of ending, a killed child and a thrown error included.
    EXPECT_TRUE(fs::is_empty(Dir() / "tmp")) << "a work folder was left";
}

}  // namespace
