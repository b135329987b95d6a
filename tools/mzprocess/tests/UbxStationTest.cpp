// u-blox logs against a station logging on the whole second, through
// mzprocess --new and the processing, each beside the same files converted
// by RTKLIB's convbin (`-od -os`: Doppler and signal strength, as the
// import keeps them): the log's vector is the conversion's within 2 mm.
// - The Galway M8P base (tags 9 to 11 ms before the second) against the
//   station GLW1 (5 s, whole seconds), kept in ../shared: convbin reads the
//   log's UBX frames alone (within its interleaved RTCM 3 frames it loses
//   the UBX frames that follow a false frame start, 119 of 882 epochs).
// - The LEA-4T log of testdata against a station made of that receiver's
//   own epochs moved onto the whole second by their Doppler (a zero baseline).
// The RINEX the engine is given names the log's receiver "u-blox".
#include "MzRun.h"

#include "platform/Process.h"

#include <cstdint>
#include <cstdlib>
#include <iomanip>

using namespace mzrun;

namespace {

bool HaveConvbin() { return std::system("command -v convbin >/dev/null 2>&1") == 0; }

// The folder of the real files kept beside the repository (no licence to copy them in).
fs::path SharedData(const std::string& folder) {
    return fs::path(MZ_TESTDATA_DIR).parent_path().parent_path() / "shared" / "testdata" / folder;
}

// A shell command in folder, $0 the argument given.
int Shell(const fs::path& folder, const std::string& command, const std::string& argument = "sh") {
    int code = -1;
    platform::RunAndWait("/bin/sh", {"-c", command, argument}, platform::SW_HIDE, 120000, folder.string(), &code);
    return code;
}

// The UBX frames of a log whose checksums pass, in their order.
void UbxFramesOnly(const fs::path& from, const fs::path& to) {
    const std::string b = ReadText(from);
    std::string out;
    for (size_t i = 0; i + 8 <= b.size();) {
        const auto u = [&](size_t k) { return static_cast<uint8_t>(b[k]); };
        if (u(i) == 0xB5 && u(i + 1) == 0x62) {
            const size_t n = u(i + 4) | (u(i + 5) << 8);
            if (i + 8 + n <= b.size()) {
                uint8_t ca = 0, cb = 0;
                for (size_t k = i + 2; k < i + 6 + n; ++k)
                    ca = static_cast<uint8_t>(ca + u(k)), cb = static_cast<uint8_t>(cb + ca);
                if (ca == u(i + 6 + n) && cb == u(i + 7 + n)) {
                    out.append(b, i, 8 + n);
                    i += 8 + n;
                    continue;
                }
            }
        }
        ++i;
    }
    std::ofstream(to, std::ios::binary) << out;
}

// A RINEX 2.11 file of C1 L1 D1 S1 as a station logging on the whole
// second: each epoch moved there by each satellite's Doppler (the range
// and phase it gains over the move), under the marker name STAT.
void WholeSecondStation(const fs::path& from, const fs::path& to) {
    constexpr double kLambda = 299792458.0 / 1575.42e6;
    std::ifstream in(from);
    std::ofstream o(to);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("MARKER NAME") != std::string::npos) line = std::string("STAT").append(56, ' ') + "MARKER NAME";
        o << line << "\n";
        if (line.find("END OF HEADER") != std::string::npos) break;
    }
    const auto field = [](const std::string& l, size_t k) { return l.size() > k * 16 ? l.substr(k * 16, 14) : std::string(); };
    const auto blank = [](const std::string& f) { return f.find_first_not_of(' ') == std::string::npos; };
    while (std::getline(in, line) && line.size() >= 32) {
        const int sats = std::atoi(line.substr(29, 3).c_str());
        const double seconds = std::atof(line.substr(15, 11).c_str());
        const double whole = std::round(seconds), dt = whole - seconds;
        std::ostringstream e;
        e << line.substr(0, 15) << std::fixed << std::setprecision(7) << std::setw(11) << whole << line.substr(26);
        o << e.str() << "\n";
        for (int s = 0; s < sats && std::getline(in, line); ++s) {
            line.resize(std::max<size_t>(line.size(), 64), ' ');
            const std::string doppler = field(line, 2);
            if (!blank(doppler)) {
                const double d = std::atof(doppler.c_str());
                for (size_t k = 0; k < 2; ++k) {
                    const std::string f = field(line, k);
                    if (blank(f)) continue;
                    const double moved = std::atof(f.c_str()) - (k == 0 ? kLambda : 1.0) * d * dt;
                    std::ostringstream v;
                    v << std::fixed << std::setprecision(3) << std::setw(14) << moved;
                    line.replace(k * 16, 14, v.str());
                }
            }
            o << line.substr(0, line.find_last_not_of(' ') + 1) << "\n";
        }
    }
}

struct Vector {
    double dx = 0, dy = 0, dz = 0;
    int epochs = 0, fixed = 0;
    std::string baseReceiver, roverReceiver;  // REC # / TYPE / VERS type field of the engine's RINEX
};

// The receiver type of the first observation file in a folder of the work.
std::string ReceiverTypeIn(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() < 4 || name.back() != 'o') continue;
        std::ifstream in(e.path());
        for (std::string l; std::getline(in, l);)
            if (l.find("REC # / TYPE / VERS") != std::string::npos) {
                std::string type = l.substr(20, 20);
                type.erase(type.find_last_not_of(' ') + 1);
                return type;
            }
    }
    return "(no observation file)";
}

// mzprocess --new of the files, the station's record sets held at its
// position, processed; the one vector's solution.
Vector Process(const fs::path& dir, const std::string& tag, const std::vector<std::string>& files, const std::string& station,
               const double position[3]) {
    const fs::path project = dir / (tag + ".wqa"), out = dir / (tag + "-out.wqa");
    std::vector<std::string> argv{Program(), "--new", project.string()};
    argv.insert(argv.end(), files.begin(), files.end());
    const Result made = Exec(dir, argv);
    EXPECT_EQ(made.Code, 0) << made.Out << made.Err;
    EXPECT_EQ(made.Summary(), "2 record sets, 2 sites, 1 vectors") << made.Out;
    const Result held = Exec(dir, {Program(), "--set-site", project.string(), station, "--position", std::to_string(position[0]),
                                   std::to_string(position[1]), std::to_string(position[2])});
    EXPECT_EQ(held.Code, 0) << held.Out << held.Err;
    const Result r = Exec(dir, {Program(), project.string(), out.string(), "--keep-work"});
    EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
    Vector v;
    auto db = Open(out);
    EXPECT_EQ(Value(*db, "SELECT Count (*) FROM Solution"), 1) << r.Out;
    v.dx = Value(*db, "SELECT dX FROM Solution");
    v.dy = Value(*db, "SELECT dY FROM Solution");
    v.dz = Value(*db, "SELECT dZ FROM Solution");
    v.epochs = static_cast<int>(Value(*db, "SELECT EpochCount FROM Solution"));
    v.fixed = static_cast<int>(Value(*db, "SELECT Count (*) FROM Solution WHERE NumFixed > 0"));
    const auto w = r.Out.find("work: ");
    if (w != std::string::npos) {
        const fs::path work = r.Out.substr(w + 6, r.Out.find('\n', w) - w - 6);
        v.baseReceiver = ReceiverTypeIn(work / "v1" / "base");
        v.roverReceiver = ReceiverTypeIn(work / "v1" / "rover");
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    return v;
}

double Apart(const Vector& a, const Vector& b) { return std::hypot(a.dx - b.dx, a.dy - b.dy, a.dz - b.dz); }

}  // namespace

TEST(mzprocessUbx, M8pBaseAgainstAWholeSecondStationAsItsConvbinConversion) {
    const fs::path galway = SharedData("lowcost-m8p-galway-run2");
    if (!fs::exists(galway / "base-20181004-1452.ubx.gz"))
        GTEST_SKIP() << "the Galway files are kept in ../shared/testdata, absent here";
    if (!HaveConvbin()) GTEST_SKIP() << "convbin (Debian rtklib) not installed";
    mztest::IsolatedFolder dir("mzprocess-ubx-");
    const std::string log = (galway / "base-20181004-1452.ubx.gz").string();
    ASSERT_EQ(Shell(dir.Path(), "gzip -dc \"$0\" > whole.ubx", log), 0);
    UbxFramesOnly(dir.Path() / "whole.ubx", dir.Path() / "base.ubx");
    ASSERT_EQ(Shell(dir.Path(), "convbin -r ubx -od -os -o base.obs -n base.nav base.ubx >/dev/null 2>&1"), 0);
    const std::string glw1 = (galway / "glw1277p.18o.gz").string();
    const std::vector<std::string> station{glw1, (galway / "glw1277p.18n.gz").string(), (galway / "glw1277p.18g.gz").string()};
    const double held[3] = {3774050.9626, -601852.6734, 5089350.3688};  // GLW1's header position

    std::vector<std::string> files{log};
    files.insert(files.end(), station.begin(), station.end());
    const Vector ours = Process(dir.Path(), "log", files, glw1, held);
    files = {(dir.Path() / "base.obs").string(), (dir.Path() / "base.nav").string()};
    files.insert(files.end(), station.begin(), station.end());
    const Vector theirs = Process(dir.Path(), "convbin", files, glw1, held);

    EXPECT_GT(ours.epochs, 200);
    EXPECT_EQ(ours.epochs, theirs.epochs);
    EXPECT_EQ(ours.fixed, theirs.fixed);
    EXPECT_LT(Apart(ours, theirs), 0.002);
    // rnx2rtkp's fixed base (testdata README) seen from GLW1
    const Vector rnx2rtkp{held[0] - 3774088.4478, held[1] + 601663.4426, held[2] - 5089318.3742};
    std::printf("M8P base - GLW1: %.4f %.4f %.4f, the conversion's %.4f %.4f %.4f (%.2f mm apart), %.3f m from rnx2rtkp's\n",
                ours.dx, ours.dy, ours.dz, theirs.dx, theirs.dy, theirs.dz, Apart(ours, theirs) * 1000, Apart(ours, rnx2rtkp));
    EXPECT_EQ(ours.baseReceiver, "u-blox");
    EXPECT_EQ(theirs.baseReceiver, "");  // convbin names no receiver
    EXPECT_EQ(ours.roverReceiver, "LEICA GR30");
}

TEST(mzprocessUbx, Lea4tLogAgainstAWholeSecondStationAsItsConvbinConversion) {
    mztest::IsolatedFolder dir("mzprocess-ubx-");
    const std::string data = MZ_TESTDATA_DIR;
    const fs::path station = dir.Path() / "stat1470.08o";
    WholeSecondStation(Rinex("ubx_20080526.08o"), station);
    const double held[3] = {-3869309.8278, 3436565.4776, 3717365.8937};  // convbin's header position
    const Vector ours = Process(dir.Path(), "log", {data + "/ubx/ubx_20080526.ubx", Rinex("ubx_20080526.08n"), station.string()},
                                station.string(), held);
    const Vector theirs = Process(dir.Path(), "convbin", {Rinex("ubx_20080526.08o"), Rinex("ubx_20080526.08n"), station.string()},
                                  station.string(), held);
    EXPECT_EQ(ours.fixed, 1);
    EXPECT_EQ(theirs.fixed, 1);
    EXPECT_GE(ours.epochs, 230);
    EXPECT_LT(std::hypot(ours.dx, ours.dy, ours.dz), 0.002);
    EXPECT_LT(Apart(ours, theirs), 0.002);
    // the log, five epochs longer than the station, is the vector's base
    EXPECT_EQ(ours.baseReceiver, "u-blox");
    EXPECT_EQ(ours.roverReceiver, "");
}
