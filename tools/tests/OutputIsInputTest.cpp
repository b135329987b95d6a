// Every program of the suite that writes a file it is told of, given an
// output that is one of its inputs, three ways: by the same path, as a
// symbolic link to the input, and as a hard link to it (a second name of
// the same file). Each refuses before it opens anything, says which input,
// and leaves the input's bytes, and a link, as they were. (wsdlexport and
// htdp read no file they could write over; mzqc writes to its standard
// output alone.) Inputs that are devices or pipes are told as such.
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Execute hands this to posix_spawn, so each program runs with the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Bin(const std::string& name) { return std::string(MZ_BINARY_DIR) + "/bin/" + name; }
std::string Data(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/" + name; }

// Read in binary mode, so that two results compare byte for byte. Opening follows a symbolic link,
// so a link to a file gives the file's bytes. A file that cannot be opened gives an empty string
// and no error.
std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Ran {
    // Stays -1 when the program could not be started. That also counts as "not 0", so the tests
    // look for a piece of the message as well as at the code.
    int code = -1;
    std::string output;  // standard output and error
};

// The program run in folder, its input from /dev/null, both outputs to one file.
Ran Execute(const fs::path& folder, const std::vector<std::string>& args) {
    const fs::path log = folder / "run.log";
    // argv needs writable char pointers, which the caller's const strings do not give. The
    // pointers are taken from this copy once it is complete and it is not resized afterwards, so
    // they stay valid through the spawn.
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child, in the order they are added. The folder change therefore
    // leaves the test's own working directory alone, and a file the program makes under a relative
    // name lands in the test folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open of descriptor 1. Sharing that one open file, and so its write position,
    // lets the two streams follow each other in the log; a second open of the same path would have
    // them overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    Ran r;
    // posix_spawn does not search PATH, so args[0] has to be a path, as Bin gives. It returns an
    // error number on failure, and then there is no child to wait for.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A program ended by a signal gives 128 plus the signal's number, as a shell reports it:
        // signal 11 gives 139. A crash is thus told apart from an ordinary low exit code.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.output = Bytes(log);
    // The log is removed once read, so the folder keeps only what the setup and the program made.
    fs::remove(log);
    return r;
}

enum class Way { SamePath, SymbolicLink, HardLink };
const char* Name(Way w) {
    return w == Way::SamePath ? "the same path" : w == Way::SymbolicLink ? "a symbolic link" : "a hard link";
}

// The name the output is given: the input's own, or a new link to it.
std::string OutputName(Way way, const fs::path& input, const fs::path& name) {
    // Nothing is created here and name goes unused; the two link ways below do create a file, so
    // they need name to be free.
    if (way == Way::SamePath) return input.string();
    if (way == Way::SymbolicLink) fs::create_symlink(input, name);
    // A hard link cannot cross file systems, which is one reason why the setups copy the input
    // into the folder where the link is made.
    if (way == Way::HardLink) fs::create_hard_link(input, name);
    return name.string();
}

// One row of the table: a command line and the ways its output can meet an input. The setup runs
// once for each way, each time in a fresh folder, and must set input, which the test reads before
// and after the run.
struct Tool {
    const char* what;
    std::vector<Way> ways;
    // Makes the input in folder; the argument vector with the output as the
    // given way names it, and the input to watch.
    std::function<std::vector<std::string>(const fs::path& folder, Way way, fs::path& input)> setup;
    const char* refusal;  // a piece of the message
};

class OutputIsInput : public ::testing::Test {
protected:
    // Runs once before the tests of the suite. It makes one project from two RINEX files, and the
    // rows then work on copies of it, so making it is paid for once and no program is pointed at
    // the shared one.
    static void SetUpTestSuite() {
        shared_ = new mztest::TempFolder("tools-outputs-");
        project_ = shared_->Path() / "p.wqa";
        const Ran r = Execute(shared_->Path(), {Bin("mzprocess"), "--new", project_.string(), Data("rinex/07590920.05o"),
                                                Data("rinex/07590920.05n")});
        ASSERT_EQ(r.code, 0) << r.output;
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    // Static because the suite's set-up and tear-down are static functions. The folder has to
    // outlive the tests, since project_ lies inside it.
    static inline mztest::TempFolder* shared_ = nullptr;
    static inline fs::path project_;
};

// Returns the target, so that a setup can copy and set its input in one step. Programs get copies
// as the file at risk, so one that did write over its input would not spoil the test data. An
// existing target makes copy_file throw.
fs::path Copy(const std::string& from, const fs::path& to) {
    fs::copy_file(from, to);
    return to;
}

TEST_F(OutputIsInput, EveryToolRefusesAndLeavesTheInput) {
    // For a program whose output name is free to choose. The lambdas below capture by reference,
    // which holds because they are called only inside this function.
    const std::vector<Way> all{Way::SamePath, Way::SymbolicLink, Way::HardLink};
    const std::string project = project_.string();
    const std::vector<Tool> tools = {
        {"mzrtcm PROJECT OUT", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(project, d / "p.wqa");
             // With SamePath the arguments are p.wqa twice; with a link they are p.wqa and
             // out.rtcm3, and OutputName has made out.rtcm3 by the time the program starts.
             return std::vector<std::string>{Bin("mzrtcm"), in.string(), OutputName(w, in, d / "out.rtcm3")};
         },
         "an input is never written"},
        {"mzprocess IN OUT", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(project, d / "p.wqa");
             return std::vector<std::string>{Bin("mzprocess"), in.string(), OutputName(w, in, d / "out.wqa")};
         },
         "an input is never written"},
        {"mzprocess IN OUT --products FILE", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(Data("sp3/igs15904.sp3"), d / "igs15904.sp3");
             // The project is an input too, but the one watched is the products file: the output
             // must be compared with the files given by options, not only with the first argument.
             fs::copy_file(project, d / "p.wqa");
             return std::vector<std::string>{Bin("mzprocess"), (d / "p.wqa").string(), OutputName(w, in, d / "out.wqa"),
                                             "--products", in.string()};
         },
         "an input is never written"},
        {"mzprocess --new OUT FILE...", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(Data("rinex/07590920.05o"), d / "07590920.05o");
             // The output comes before the inputs on this command line, yet OutputName needs the
             // input's path, so the copy is made in the statement above.
             return std::vector<std::string>{Bin("mzprocess"), "--new", OutputName(w, in, d / "new.wqa"), in.string(),
                                             Data("rinex/07590920.05n")};
         },
         "an input is never written"},
        {"mzprocess --results DIR PROJECT", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             // This program is given a folder, not a file, so the clash is set up at results.json
             // inside it. For SamePath the project itself is copied under that name; for the links
             // it stays outside as p.wqa.
             fs::create_directories(d / "results");
             in = Copy(project, w == Way::SamePath ? d / "results/results.json" : d / "p.wqa");
             // Called for the link it creates; the returned name is not needed, since the command
             // line names only the folder.
             if (w != Way::SamePath) OutputName(w, in, d / "results/results.json");
             return std::vector<std::string>{Bin("mzprocess"), "--results", (d / "results").string(), in.string()};
         },
         "an input is never written"},
        {"mzbaseline ROVER BASE NAV -o OUT", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(Data("rinex/30400920.05o"), d / "30400920.05o");
             return std::vector<std::string>{Bin("mzbaseline"),          in.string(), Data("rinex/07590920.05o"),
                                             Data("rinex/07590920.05n"), "-o",        OutputName(w, in, d / "out.pos")};
         },
         "an input is never written"},
        {"mzbaseline ... --stat OUT", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(Data("rinex/07590920.05n"), d / "07590920.05n");
             // The third input is the watched one here, and the output is the one given by --stat,
             // where the row above used the first input and -o.
             return std::vector<std::string>{
                 Bin("mzbaseline"), Data("rinex/30400920.05o"),       Data("rinex/07590920.05o"), in.string(),
                 "--stat",          OutputName(w, in, d / "out.stat")};
         },
         "an input is never written"},
        {"mzbaseline --ppp OBS FILES -o OUT", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(Data("rinex/07590920.05n"), d / "07590920.05n");
             return std::vector<std::string>{Bin("mzbaseline"), "--ppp", Data("rinex/07590920.05o"),
                                             in.string(),       "-o",    OutputName(w, in, d / "out.pos")};
         },
         "an input is never written"},
        {"cadconv IN OUT", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(Data("classifier/blocks.dxf"), d / "d.dxf");
             return std::vector<std::string>{Bin("cadconv"), in.string(), OutputName(w, in, d / "out.dxf"), "ACAD12", "DXF"};
         },
         "an input is never written"},
        {"cadconv IN OUT (the preview beside OUT)", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             // the preview of o.dxf is o.bmp
             in = Copy(Data("classifier/blocks.dxf"), w == Way::SamePath ? d / "o.bmp" : d / "drawing.dxf");
             if (w != Way::SamePath) OutputName(w, in, d / "o.bmp");
             // The named output o.dxf is a free name in all three ways. Only the preview meets the
             // input, so a check of the named output alone would let this row through.
             return std::vector<std::string>{Bin("cadconv"), in.string(), (d / "o.dxf").string(), "ACAD12", "DXF"};
         },
         "an input is never written"},
        {"crx2rnx FILE.crx (FILE.rnx beside it)",
         {Way::SymbolicLink, Way::HardLink},
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(Data("rinex/P43300USA_R_20190012056_17M_15S_MO.crx"), d / "P43300USA_R_20190012056_17M_15S_MO.crx");
             // The command line names no output, so the link is placed where the program will
             // write. SamePath is left out of this row because a .crx name and the .rnx name
             // beside it are never equal.
             OutputName(w, in, d / "P43300USA_R_20190012056_17M_15S_MO.rnx");
             return std::vector<std::string>{Bin("crx2rnx"), in.string()};
         },
         "an input is never written"},
        {"mzrtk pos-file=OUT", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             in = Copy(Data("rtcm3/30400920_msm7.rtcm3"), d / "r.rtcm3");
             return std::vector<std::string>{Bin("mzrtk"), "rover=file://" + in.string(),
                                             "base=file://" + Data("rtcm3/07590920_msm7.rtcm3"),
                                             "pos-file=" + OutputName(w, in, d / "out.pos")};
         },
         "is the rover's input"},
        {"rw5convert FILE GUID FOLDER", all,
         [&](const fs::path& d, Way w, fs::path& in) {
             // As with the results folder: the clash is at MapData.txt in the folder, where the
             // input itself lies for SamePath and a link to it for the other two.
             fs::create_directories(d / "out");
             in = Copy(Data("fieldexchange/survey north.rw5"), w == Way::SamePath ? d / "out/MapData.txt" : d / "s.rw5");
             if (w != Way::SamePath) OutputName(w, in, d / "out/MapData.txt");
             return std::vector<std::string>{Bin("rw5convert"), in.string(), "{00000000-0000-0000-0000-000000000000}",
                                             (d / "out").string()};
         },
         "an input is never written"},
    };
    for (const Tool& tool : tools) {
        for (const Way way : tool.ways) {
            SCOPED_TRACE(std::string(tool.what) + ", the output " + Name(way) + " of the input");
            // A new folder for each way, as the copy and the links of the last run would be in the
            // way of the next.
            mztest::TempFolder dir("tools-output-");
            fs::path input;
            const std::vector<std::string> args = tool.setup(dir.Path(), way, input);
            // Taken after the setup and before the run. Writing through either kind of link
            // changes the bytes read under the input's own name, so this one comparison serves all
            // three ways.
            const std::string before = Bytes(input);
            std::vector<fs::path> links;
            // Listed before the run: a link replaced by a plain file would not be found as a link
            // afterwards and would go unnoticed. The search is recursive because two of the rows
            // put the link in a subfolder.
            for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
                if (e.is_symlink()) links.push_back(e.path());
            const Ran r = Execute(dir.Path(), args);
            EXPECT_NE(r.code, 0) << r.output;
            EXPECT_NE(r.output.find(tool.refusal), std::string::npos) << r.output;
            // Compared inside EXPECT_TRUE, so that a failure prints the short text and not the
            // contents of two whole files.
            EXPECT_TRUE(Bytes(input) == before) << "the input changed";
            for (const fs::path& l : links) EXPECT_TRUE(fs::is_symlink(l)) << l << " replaced";
        }
    }
}

// An input that is a device or a pipe is told as what it is (none of them
// blocks on the pipe, which no one writes), never as a missing file.
TEST_F(OutputIsInput, DevicesAndPipesGivenAsInputsAreToldAsSuch) {
    mztest::TempFolder dir("tools-fifo-");
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
    // string.
    const auto fifo = [&](const std::string& name) {
        const fs::path p = dir.Path() / name;
        EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
        return p.string();
    };
    // Each pipe has the ending its program's input would have. Execute sets no time limit, so a
    // program that opened one for a blocking read would hang the test instead of failing it.
    const std::string obs = fifo("fifo.05o"), crx = fifo("fifo.crx"), dxf = fifo("fifo.dxf"), rw5 = fifo("fifo.rw5"),
                      wqa = fifo("fifo.wqa"), conf = fifo("fifo.conf");
    const std::string out = (dir.Path() / "out").string();
    // Each row is an argument vector and a piece of the message expected. The pipes and the two
    // devices differ in the words in brackets, so the kind of file has to be told correctly as
    // well.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{Bin("mzrtcm"), wqa, out}, "not a regular file (a FIFO)"},
        {{Bin("mzrtcm"), "/dev/null", out}, "not a regular file (a character device)"},
        {{Bin("mzprocess"), wqa, out + ".wqa"}, "not a regular file (a FIFO)"},
        {{Bin("mzprocess"), "--new", out + ".wqa", obs}, "not a regular file (a FIFO)"},
        {{Bin("mzbaseline"), obs, Data("rinex/07590920.05o"), Data("rinex/07590920.05n")}, "not a regular file (a FIFO)"},
        {{Bin("mzbaseline"), "--ppp", "/dev/zero", Data("rinex/07590920.05n")}, "not a regular file (a character device)"},
        {{Bin("mzqc"), obs}, "not a regular file (a FIFO)"},
        {{Bin("crx2rnx"), crx}, "not a regular file (a FIFO)"},
        {{Bin("cadconv"), dxf, out + ".dxf", "ACAD12", "DXF"}, "not a regular file (a FIFO)"},
        {{Bin("rw5convert"), rw5, "CS", dir.Path().string()}, "not a regular file (a FIFO)"},
        {{Bin("mzrtk"), "-c", conf}, "not a regular file (a FIFO)"},
    };
    for (const auto& [args, told] : rows) {
        // Reads args[1], so a row needs at least one argument after the program.
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Ran r = Execute(dir.Path(), args);
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.output.find(told), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("no such"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("not found"), std::string::npos) << r.output;
    }
}

}  // namespace
