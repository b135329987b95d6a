// mzbaseline's command line both ways: a run written as arguments reads
// back as the same run, and a bad argument is refused with the engine's
// message for it.
#include "BaselineArguments.h"
#include "gnss/models/Satellites.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Every value of a run its command line states.
auto Stated(const mzb::BaselineRun& r) {
    // std::tie makes a tuple of references into the run, so the run has to outlive the tuple; both
    // callers compare two named locals within one expression. Comparing two such tuples compares
    // the values, doubles exactly.
    const mzb::BaselineOptions& o = r.Options;
    // A new option has to be added to this tie as well. Left out, a difference in it shows only in
    // the second check of the round trip, which compares the written words, and not at all where
    // ToArguments fails to write it.
    return std::tie(r.Files, r.Output, r.Stat, r.PcvFile, r.BaseAntennaType, r.RoverAntennaType, o.Frequencies, o.Systems,
                    o.ElevationMask, o.SnrMask, o.Troposphere, o.TropoModel, o.Iono, o.IonosphereSigmaPerKm, o.FailureRate,
                    o.RatioThreshold, o.MinSuccessRate, o.CodeCorrelation, o.MaxFixedSigma, o.StartTime, o.EndTime, o.HaveBase,
                    o.BaseX, o.BaseY, o.BaseZ, o.BaseUp, o.BaseEast, o.BaseNorth, o.RoverUp, o.RoverEast, o.RoverNorth,
                    o.Backward, o.Forward, o.FixAmbiguities, o.GlonassAr, o.Excluded, o.Kinematic, o.MaxFixedSigmaFew, o.Hold,
                    o.HoldAfter, o.MaxOutage, o.MaxAge);
}

// Words are put side by side without quotes, so a word with spaces in it, such as the rover
// antenna's name below, cannot be told from several. The result serves traces and layout checks;
// it is not a line to hand to a shell.
std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// Turns a letter and number into the engine's satellite number: for "G19" atoi reads 19 from the
// second character on and the letter G gives the system. atoi gives 0 where there are no digits,
// so the literals passed here must be well formed.
int Sat(const char* text) {
    return gnss::models::MakeSatNumber(std::atoi(text + 1), gnss::models::SystemLetterToIndex(std::string(text, 1), false));
}

// Each row starts from a default run, applies its edits in order, and goes through ToArguments and
// ParseArguments. Later edits override earlier ones, so a row can take the whole vector and change
// a few settings of it.
TEST(BaselineArguments, RunsReadBackAsWritten) {
    using Edit = std::function<void(mzb::BaselineRun&)>;
    // mzprocess's vector: its files, outputs, mark, antennas and settings.
    const Edit vector = [](mzb::BaselineRun& r) {
        r.Files = {"rover/3040092a.05o", "base/0759092a.05o", "base/0759092a.05n", "igs13171.sp3"};
        r.Output = "fwd.pos", r.Stat = "fwd.pos.stat";
        // The rover antenna's name holds a run of four spaces. It has to stay one element of the
        // argument list and come back with its spaces uncollapsed.
        r.PcvFile = "antennas.pcv", r.BaseAntennaType = "TRM29659.00", r.RoverAntennaType = "ASH701945E_M    SCIS";
        auto& o = r.Options;
        // Frequencies 0 stands for the automatic bands, which the command line spells "-f auto".
        o.ElevationMask = 12, o.Frequencies = 0, o.RatioThreshold = 3, o.HaveBase = true;
        o.BaseX = -3976219.0335, o.BaseY = 3382372.4575, o.BaseZ = 3652512.5338;
        o.BaseUp = 1.2345, o.RoverUp = 0.0815, o.RoverEast = -0.002, o.RoverNorth = 0.0031;
        o.TropoModel = "VORN", o.Iono = mzb::Ionosphere::Off, o.Systems = "GR";
    };
    const struct {
        const char* name;
        std::vector<Edit> edits;
    } rows[] = {
        {"the defaults", {[](mzb::BaselineRun& r) {
             // Even a run of defaults needs its three files: with two, ParseArguments refuses the
             // line and shows the usage.
             r.Files = {"r.obs", "b.obs", "b.nav"};
         }}},
        {"mzprocess's static forward run", {vector}},
        {"its kinematic backward run",
         {vector, [](mzb::BaselineRun& r) { r.Options.Kinematic = r.Options.Backward = true, r.Output = "bwd.pos"; }}},
        {"float, L1, a signal mask, no troposphere",
         {vector,
          [](mzb::BaselineRun& r) {
              auto& o = r.Options;
              // These settings replace the vector's, among them TropoModel, VORN before. The model
              // is compared even with the troposphere off, so the run read back must hold SAAS
              // here.
              o.FixAmbiguities = false, o.Frequencies = 1, o.SnrMask = 35, o.Troposphere = false, o.TropoModel = "SAAS";
              o.Systems = "GREC", o.Iono = mzb::Ionosphere::Auto;
          }}},
        {"values finer than the options' usual decimals",
         {vector,
          [](mzb::BaselineRun& r) {
              auto& o = r.Options;
              // The mask is usually written to one decimal, the ratio to two and lengths to four.
              // So cut, 12.345678901234 would read back as 12.3 and 2.0000001 as 2.00, and the
              // exact comparison would fail: the writer has to give more digits where a value
              // needs them.
              o.ElevationMask = 12.345678901234, o.RatioThreshold = 2.0000001, o.BaseX = -3976219.03351234567;
              // At four decimals 1e-7 would become 0.0000 and the offset would be lost.
              o.BaseNorth = 1e-7, o.SnrMask = 27.25, o.Frequencies = 2;
          }}},
        {"every other option", {[](mzb::BaselineRun& r) {
             r.Files = {"r.obs", "b.obs", "b.nav"};
             auto& o = r.Options;
             // The half second in the start time checks that a fraction survives the way through
             // date and clock fields; the end is the last whole second of a year.
             o.StartTime = mzb::GpsSecondsOf(2005, 4, 2, 8, 30, 15.5), o.EndTime = mzb::GpsSecondsOf(2005, 12, 31, 23, 59, 59);
             o.Iono = mzb::Ionosphere::Weighted, o.IonosphereSigmaPerKm = 0.0025, o.MinSuccessRate = 0.999;
             // Zero is a legal value of CodeCorrelation, as it is of MaxOutage below, and must
             // come back as zero rather than as an option not given.
             o.FailureRate = 0.001, o.CodeCorrelation = 0, o.MaxFixedSigma = 0.08, o.MaxFixedSigmaFew = 0.045;
             // One satellite of each system the engine takes, so every letter is written and read
             // once.
             o.Excluded = {Sat("G19"), Sat("R17"), Sat("E05"), Sat("C30")};
             o.GlonassAr = mzb::BaselineOptions::GlonassFixing::On, o.Kinematic = o.Forward = o.Hold = true;
             o.HoldAfter = 25, o.MaxOutage = 0, o.MaxAge = 12.5, o.TropoModel = "NEIL";
         }}},
        {"held at the default count, GLONASS float", {[](mzb::BaselineRun& r) {
             r.Files = {"r.obs", "b.obs", "b.nav"};
             auto& o = r.Options;
             // HoldAfter is left alone here, unlike the row above with its 25, so holding is
             // stated without a count of the row's own.
             o.Kinematic = o.Forward = o.Hold = true, o.GlonassAr = mzb::BaselineOptions::GlonassFixing::Off;
         }}},
    };
    for (const auto& row : rows) {
        mzb::BaselineRun run;
        for (const Edit& e : row.edits) e(run);
        const std::vector<std::string> args = mzb::ToArguments(run);
        // The trace carries the whole command line, since the comparison of the tuples below
        // reports only that they differ and not in which value.
        SCOPED_TRACE(std::string(row.name) + ": " + Joined(args));
        const mzb::ParsedArguments back = mzb::ParseArguments(args);
        // A failed parse ends the test here, with the parser's message, before the run it returned
        // is looked at.
        ASSERT_EQ(back.What, mzb::ParsedArguments::Outcome::Run) << back.Error;
        EXPECT_TRUE(Stated(back.Run) == Stated(run));
        // Writing the parsed run again must give the same words in the same order, so the text is
        // stable as well as the values.
        EXPECT_EQ(mzb::ToArguments(back.Run), args);
    }
}

// The layout mzprocess has always started the engine with: each option's
// usual decimals, the mark and offsets to 0.1 mm.
TEST(BaselineArguments, NumbersInTheEnginesDecimals) {
    mzb::BaselineRun run;
    run.Files = {"r.obs", "b.obs", "b.nav"};
    run.Output = "bwd.pos", run.Stat = "bwd.pos.stat";
    auto& o = run.Options;
    o.ElevationMask = 15, o.RatioThreshold = 3, o.HaveBase = true, o.BaseX = -3978241.8405, o.BaseY = 3382840.9871;
    o.BaseZ = 3649902.0754, o.RoverUp = 1.5, o.SnrMask = 35, o.Kinematic = o.Backward = true;
    // Settings the run leaves alone are written too: "-f 2", "--iono auto" and "--systems G" are
    // the defaults, and the base antenna's zero offsets appear in full. RoverUp, 1.5, is the first
    // of the three rover offsets.
    EXPECT_EQ(Joined(mzb::ToArguments(run)),
              "r.obs b.obs b.nav -m 15.0 -f 2 -v 3.00 -r -3978241.8405 3382840.9871 3649902.0754 --base-antenna 0.0000 "
              "0.0000 0.0000 --rover-antenna 1.5000 0.0000 0.0000 -o bwd.pos --stat bwd.pos.stat --snr-mask 35.0 "
              "--iono auto --systems G --kinematic --backward");
}

TEST(BaselineArguments, BadArgumentsRefusedInTheEnginesWords) {
    // Apart from the last row, each gives three files before its bad option, so the refusal comes
    // from the option and not from the count of files. A value that is no number and one out of
    // range have different messages: "-m x" against "-m 91". NaN counts as a bad value; it would
    // slip through a plain test for less than 1.
    const struct {
        std::vector<std::string> args;
        const char* error;
        // The usage is shown for an unknown option or too few files; a known option with a bad
        // value gets its message alone.
        bool usage;
    } rows[] = {
        {{"r", "b", "n", "-o"}, "-o needs 1 value(s)", false},
        {{"r", "b", "n", "-r", "1", "2"}, "-r needs 3 value(s)", false},
        {{"r", "b", "n", "-ts", "2005/4/2"}, "-ts needs 2 value(s)", false},
        {{"r", "b", "n", "-m", "x"}, "bad value for -m", false},
        {{"r", "b", "n", "-m", "91"}, "the mask is 0 to 90 degrees", false},
        {{"r", "b", "n", "-f", "3"}, "-f is 1, 2 or auto", false},
        {{"r", "b", "n", "-v", "nan"}, "bad value for -v", false},
        {{"r", "b", "n", "-v", "0.5"}, "the ratio threshold is at least 1", false},
        {{"r", "b", "n", "-te", "2005/13/2", "0:0:0"}, "bad time for -te (Y/M/D H:M:S)", false},
        {{"r", "b", "n", "-r", "1", "inf", "3"}, "bad base position", false},
        {{"r", "b", "n", "--rover-antenna", "0", "0", "101"}, "bad antenna offsets for --rover-antenna (m, at most 100)", false},
        {{"r", "b", "n", "--snr-mask", "61"}, "--snr-mask is 0 (none) to 60 dB-Hz", false},
        {{"r", "b", "n", "--min-success", "1"}, "--min-success is a probability from 0 to below 1", false},
        {{"r", "b", "n", "--failure-rate", "0.2"}, "--failure-rate is a probability from 0 (off) to 0.1", false},
        {{"r", "b", "n", "--code-correlation", "-0.1"}, "--code-correlation is from 0 (white code) to below 1", false},
        {{"r", "b", "n", "--max-fixed-sigma", "0"}, "--max-fixed-sigma is a positive length in metres", false},
        {{"r", "b", "n", "--max-fixed-sigma-few", "-1"}, "--max-fixed-sigma-few is a positive length in metres", false},
        {{"r", "b", "n", "--systems", "GJ"}, "--systems takes the letters G, R, E and C", false},
        {{"r", "b", "n", "--exclude", "G19,X3"}, "--exclude takes satellites as G19,R17 (not 'X3')", false},
        {{"r", "b", "n", "--glonass-ar", "yes"}, "--glonass-ar takes auto, on or off", false},
        {{"r", "b", "n", "--hold", "0"}, "--hold takes a count of fixes from 1 to 1000", false},
        {{"r", "b", "n", "--max-outage", "1.5"}, "--max-outage takes a count of epochs from 0", false},
        {{"r", "b", "n", "--max-age", "3601"}, "--max-age takes seconds from 0 to 3600", false},
        {{"r", "b", "n", "--iono", "on"}, "--iono is off, weighted or auto", false},
        {{"r", "b", "n", "--iono-sigma", "0"}, "--iono-sigma is from above 0 to 100 mm per km", false},
        {{"r", "b", "n", "--tropo", "XXXX"},
         "--tropo takes VORN, ZERO, SMPL, GCAT, MOPS, GDGN, NWBR, SAAS, NEIL or BRNS, not XXXX",
         false},
        {{"r", "b", "n", "--frequencies", "2"}, "unknown option --frequencies", true},
        {{"r", "b"}, "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Joined(row.args));
        const mzb::ParsedArguments p = mzb::ParseArguments(row.args);
        EXPECT_EQ(p.What, mzb::ParsedArguments::Outcome::Refused);
        EXPECT_EQ(p.Error, row.error);
        EXPECT_EQ(p.ShowUsage, row.usage);
    }
    // Help is answered although one file is too few for a run, so asking for it must win over the
    // count of files.
    EXPECT_EQ(mzb::ParseArguments({"r", "-h"}).What, mzb::ParsedArguments::Outcome::Help);
    // "-f auto" and a bare --hold before the files.
    const mzb::ParsedArguments p = mzb::ParseArguments({"--hold", "r", "b", "n", "-f", "auto"});
    ASSERT_EQ(p.What, mzb::ParsedArguments::Outcome::Run);
    // The word after the bare --hold is "r", which is no count, so it has to stay the first file
    // instead of being taken as the option's value.
    EXPECT_EQ(p.Run.Files, (std::vector<std::string>{"r", "b", "n"}));
    EXPECT_EQ(p.Run.Options.Frequencies, 0);
    EXPECT_TRUE(p.Run.Options.Hold);
    EXPECT_EQ(p.Run.Options.HoldAfter, 10);
}

// The program itself: the message on standard error, exit status 2.
TEST(BaselineArguments, ProgramRefusesWithStatusTwo) {
    const std::string err = testing::TempDir() + "mzbaseline-arguments.err";
    // The shell sends standard error to the file, and timeout ends a program that hangs. timeout
    // passes on the program's own exit status when it finishes in time and gives 124 when it does
    // not, so a hang cannot pass for a refusal.
    const std::string cmd = "timeout 60 " + std::string(MZ_BINARY_DIR) + "/bin/mzbaseline r b n -m 91 2>" + err;
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code: WEXITSTATUS has a meaning only once
    // WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::FILE* f = std::fopen(err.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // The buffer starts zeroed because a failed read does not stop the test: the comparison below
    // then sees an empty string, not stray memory.
    char line[256] = {};
    EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    std::remove(err.c_str());
    // The program puts its name before the parser's message, which is the one the table above
    // expects for "-m 91". fgets keeps the line's end, hence the newline.
    EXPECT_STREQ(line, "mzbaseline: the mask is 0 to 90 degrees\n");
}

}  // namespace

namespace {

// Every value of a receiver's run its command line states.
auto Stated(const mzb::PppRun& r) {
    // This overload is picked by the run's type. As with the vector's, a new receiver option has
    // to join the tie for its value to be compared.
    const mzb::PppOptions& o = r.Options;
    return std::tie(r.Files, r.Output, r.PcvFile, o.Systems, o.ElevationMask, o.Kinematic, o.ForwardOnly, o.StartTime, o.EndTime,
                    o.TropoMapping);
}

TEST(PppArguments, RunsReadBackAsWritten) {
    using Edit = std::function<void(mzb::PppRun&)>;
    // mzprocess's receiver alone: its files, products and calibration.
    const Edit receiver = [](mzb::PppRun& r) {
        // The order of the files is part of the comparison, so observations, navigation, orbits
        // and clocks must come back in the places given here.
        r.Files = {"rover/ESBC177a.20o", "rover/ESBC177a.20n", "/data/GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz",
                   "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz"};
        r.PcvFile = "antennas.pcv", r.Output = "ppp.pos";
    };
    const struct {
        const char* name;
        std::vector<Edit> edits;
    } rows[] = {
        {"the defaults", {[](mzb::PppRun& r) {
             // Two files are enough for a receiver alone, where a vector needs three; a single one
             // is refused.
             r.Files = {"r.obs", "r.sp3"};
         }}},
        {"mzprocess's static receiver", {receiver}},
        {"its kinematic receiver", {receiver, [](mzb::PppRun& r) { r.Options.Kinematic = true; }}},
        {"every other option",
         {receiver,
          [](mzb::PppRun& r) {
              auto& o = r.Options;
              o.Kinematic = o.ForwardOnly = true, o.ElevationMask = 7.25, o.Systems = "GREC";
              o.TropoMapping = mzb::PppOptions::Mapping::Gmf;
              o.StartTime = mzb::GpsSecondsOf(2020, 6, 25, 0, 0, 30), o.EndTime = mzb::GpsSecondsOf(2020, 6, 25, 23, 59, 30.5);
              // Takes back the output name the receiver edit set, so this row also covers a run
              // that names none.
              r.Output.clear();
          }}},
    };
    for (const auto& row : rows) {
        mzb::PppRun run;
        for (const Edit& e : row.edits) e(run);
        const std::vector<std::string> args = mzb::ToArguments(run);
        SCOPED_TRACE(std::string(row.name) + ": " + Joined(args));
        const mzb::ParsedPppArguments back = mzb::ParsePppArguments(args);
        ASSERT_EQ(back.What, mzb::ParsedPppArguments::Outcome::Run) << back.Error;
        EXPECT_TRUE(Stated(back.Run) == Stated(run));
        EXPECT_EQ(mzb::ToArguments(back.Run), args);
    }
    // mzprocess's layout: the files, then --kinematic, --pcv and -o.
    mzb::PppRun run;
    // The same edit serves outside the table, on a fresh run, so the layout checked here is that
    // of the kinematic row.
    receiver(run);
    run.Options.Kinematic = true;
    EXPECT_EQ(Joined(mzb::ToArguments(run)),
              "rover/ESBC177a.20o rover/ESBC177a.20n /data/GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz "
              "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz --kinematic --pcv antennas.pcv -o ppp.pos");
    // --antex names a file among the others, in its place.
    const mzb::ParsedPppArguments antex = mzb::ParsePppArguments({"o", "--antex", "a.atx", "n"});
    ASSERT_EQ(antex.What, mzb::ParsedPppArguments::Outcome::Run);
    // The file given with --antex stands between "o" and "n", as on the command line: it is
    // neither moved to the end nor kept apart from the other files.
    EXPECT_EQ(antex.Run.Files, (std::vector<std::string>{"o", "a.atx", "n"}));
}

TEST(PppArguments, BadArgumentsRefusedInTheEnginesWords) {
    // The receiver's parser has its own wording: a missing value is "needs a value" without a
    // count, "-m x" gets the message of the range, and "-ts" with a date but no time is a bad
    // time, where the vector's parser says it needs 2 values.
    const struct {
        std::vector<std::string> args;
        const char* error;
        bool usage;
    } rows[] = {
        {{"o", "n", "-o"}, "-o needs a value", false},
        {{"o", "n", "--pcv"}, "--pcv needs a value", false},
        {{"o", "n", "--antex"}, "--antex needs a value", false},
        {{"o", "n", "-m", "x"}, "the mask is 0 to 90 degrees", false},
        {{"o", "n", "-m", "-1"}, "the mask is 0 to 90 degrees", false},
        {{"o", "n", "--systems", ""}, "--systems takes the letters G, R, E and C", false},
        {{"o", "n", "--mapping", "vmf"}, "--mapping takes niell or gmf", false},
        {{"o", "n", "--mapping"}, "--mapping needs a value", false},
        {{"o", "n", "-ts", "2020/6/25"}, "bad time for -ts (Y/M/D H:M:S)", false},
        {{"o", "n", "-te", "2020/13/25", "0:0:0"}, "bad time for -te (Y/M/D H:M:S)", false},
        {{"o", "n", "--frequencies", "2"}, "unknown option --frequencies", true},
        {{"o"}, "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Joined(row.args));
        const mzb::ParsedPppArguments p = mzb::ParsePppArguments(row.args);
        EXPECT_EQ(p.What, mzb::ParsedPppArguments::Outcome::Refused);
        // The message is compared in full, so a change of wording in the parser has to be made in
        // this table too.
        EXPECT_EQ(p.Error, row.error);
        EXPECT_EQ(p.ShowUsage, row.usage);
    }
    // As for the vector, help comes before the count of files: "o" alone would be refused.
    EXPECT_EQ(mzb::ParsePppArguments({"o", "--help"}).What, mzb::ParsedPppArguments::Outcome::Help);
}

}  // namespace
