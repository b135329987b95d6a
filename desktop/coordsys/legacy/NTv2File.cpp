/*
 * Reads NTv2 grid shift files, interpolates shifts from them and keeps an index of the files in a
 * folder tree. A lookup goes from NTv2ShiftPoint to the cached TNTv2Folder, then through its files
 * in order until one both matches the datum pair and covers the point. Headers are checked when
 * the folder is scanned, node values are loaded at the first shift that needs them. Inside
 * TNTv2File latitudes and longitudes are in arc-seconds with west positive, while the free
 * functions take degrees with east positive. Datum151Step is separate from the grids and moves a
 * point through WGS84 instead.
 */
#include "coordsys/legacy/NTv2File.h"

#include "coordsys/legacy/LegacyTables.h"

#include "core/Folders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// Both the file header and each sub-grid header are 11 records of 16 bytes, 176 bytes in all. A
// header record is an 8-byte label followed by its value, so the value of record n starts at n *
// 16 + 8.
constexpr int kRecord = 16;
constexpr int kHeader = 11 * kRecord;
// Far more sub-grids or nodes than any published file holds.
constexpr int32_t kMaxSubGrids = 100000;

// Copying through a byte array avoids unaligned access. On a little-endian host the bytes are
// reversed for a swapped file, on a big-endian host for an ordinary one.
template <class T>
T Read(const unsigned char* p, bool swap) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, p, sizeof(T));
    // The format is little-endian; a swapped file is big-endian.
    const bool reverse = (std::endian::native == std::endian::little) == swap;
    if (reverse) std::reverse(b, b + sizeof(T));
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

// Names are fixed 8-byte fields padded with spaces or NULs; just the padding at the end is
// removed.
std::string Label(const unsigned char* p) {
    std::string s(reinterpret_cast<const char*>(p), 8);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// A prefix match without regard to case, so NAD27 matches a field padded with spaces, but also a
// longer name that begins with it. An empty name matches nothing.
bool NameMatches(std::string_view field, std::string_view name) {
    if (name.empty() || name.size() > field.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(field[i])) != std::toupper(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// True when all n bytes arrived. Nothing clears a failed stream, so after a short read further
// reads on it fail too.
bool ReadAt(std::ifstream& in, int64_t pos, unsigned char* buf, size_t n) {
    in.seekg(pos);
    in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
    return in.good() || static_cast<size_t>(in.gcount()) == n;
}

}  // namespace

// Fills info from the headers alone and checks that each sub-grid's nodes fit in the file, so
// LoadNodes can rely on the counts and offsets. On false, info may be partly filled and error says
// why.
bool TNTv2File::ReadHeaders(const std::string& path, NTv2FileInfo& info, std::string& error) {
    info = NTv2FileInfo{};
    info.Path = path;
    std::error_code ec;
    const auto size = static_cast<int64_t>(fs::file_size(path, ec));
    if (ec) {
        error = path + ": " + ec.message();
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    unsigned char h[kHeader];
    if (!in || size < kHeader || !ReadAt(in, 0, h, kHeader)) {
        error = path + ": too short for an NTv2 header";
        return false;
    }
    if (Label(h) != "NUM_OREC") {
        error = path + ": not an NTv2 file";
        return false;
    }
    // The value 11 doubles as the byte order mark: read in the wrong order it becomes 184549376,
    // so at most one of the two reads matches.
    const int32_t orec = Read<int32_t>(h + 8, false);
    if (orec == 11)
        info.Swapped = false;
    else if (Read<int32_t>(h + 8, true) == 11)
        info.Swapped = true;
    else {
        error = path + ": bad NUM_OREC";
        return false;
    }
    const bool sw = info.Swapped;
    const int32_t numFile = Read<int32_t>(h + 40, sw);
    if (numFile < 1 || numFile > kMaxSubGrids) {
        error = path + ": bad NUM_FILE";
        return false;
    }
    // Kept at the full 8 characters with their padding, which the prefix comparison in NameMatches
    // tolerates.
    info.SystemFrom = std::string(reinterpret_cast<const char*>(h + 88), 8);
    info.SystemTo = std::string(reinterpret_cast<const char*>(h + 104), 8);
    // Sub-grids follow one another without an index, so each position depends on the node count
    // before it. A first sub-grid at 176 with 6 nodes has its nodes at 352 and the next header at
    // 352 + 96 = 448.
    int64_t pos = kHeader;
    for (int32_t i = 0; i < numFile; ++i) {
        unsigned char s[kHeader];
        if (pos + kHeader > size || !ReadAt(in, pos, s, kHeader)) {
            error = path + ": sub-grid " + std::to_string(i + 1) + " past the end of the file";
            return false;
        }
        NTv2SubGrid g;
        g.Name = Label(s + 8);
        g.Parent = Label(s + 24);
        g.SLat = Read<double>(s + 72, sw);
        g.NLat = Read<double>(s + 88, sw);
        g.ELong = Read<double>(s + 104, sw);
        g.WLong = Read<double>(s + 120, sw);
        g.LatInc = Read<double>(s + 136, sw);
        g.LongInc = Read<double>(s + 152, sw);
        g.Count = Read<int32_t>(s + 168, sw);
        const bool finite = std::isfinite(g.SLat) && std::isfinite(g.NLat) && std::isfinite(g.ELong) && std::isfinite(g.WLong) &&
                            std::isfinite(g.LatInc) && std::isfinite(g.LongInc);
        // Longitudes grow to the west, so the west limit must be the larger one. Positive
        // increments are needed because the code below and Interpolate divide by them.
        if (!finite || g.LatInc <= 0 || g.LongInc <= 0 || g.NLat <= g.SLat || g.WLong <= g.ELong) {
            error = path + ": sub-grid " + g.Name + " has a bad extent";
            return false;
        }
        // The small term keeps a quotient such as 2.9999999999 from losing a column. An extent of
        // 3600 with an increment of 1200 gives 3 + 1 = 4 columns.
        const double cols = std::floor((g.WLong - g.ELong) / g.LongInc + 1e-9) + 1;
        const double rows = std::floor((g.NLat - g.SLat) / g.LatInc + 1e-9) + 1;
        // Two rows and two columns are the least that Interpolate can use. The cap of 1e9 nodes
        // also keeps the index 2 * k + 1 in LoadNodes within 32 bits.
        if (cols < 2 || rows < 2 || cols * rows > 1e9 || g.Count != static_cast<int64_t>(cols * rows)) {
            error = path + ": sub-grid " + g.Name + " node count does not match its extent";
            return false;
        }
        g.Columns = static_cast<int>(cols);
        g.Rows = static_cast<int>(rows);
        g.NodeOffset = pos + kHeader;
        pos = g.NodeOffset + static_cast<int64_t>(g.Count) * kRecord;
        if (pos > size) {
            error = path + ": sub-grid " + g.Name + " nodes past the end of the file";
            return false;
        }
        info.SubGrids.push_back(std::move(g));
    }
    return true;
}

bool TNTv2File::MatchesForward(std::string_view source, std::string_view target) const {
    return NameMatches(info_.SystemFrom, source) && NameMatches(info_.SystemTo, target);
}

// Loads the nodes of all sub-grids at once and remembers the outcome, so a failed file is not read
// again by this object. There is no lock here; NTv2ShiftPointIn holds one around Shift.
bool TNTv2File::LoadNodes() {
    if (loaded_) return true;
    if (loadFailed_) return false;
    std::ifstream in(info_.Path, std::ios::binary);
    std::vector<std::vector<float>> all;
    std::vector<unsigned char> buf;
    for (const NTv2SubGrid& g : info_.SubGrids) {
        buf.resize(static_cast<size_t>(g.Count) * kRecord);
        if (!in || !ReadAt(in, g.NodeOffset, buf.data(), buf.size())) {
            loadFailed_ = true;
            return false;
        }
        std::vector<float> s(static_cast<size_t>(g.Count) * 2);
        for (int32_t k = 0; k < g.Count; ++k) {
            // Of the 16 bytes of a node, the first two floats are kept, the latitude shift and the
            // longitude shift; the remaining 8 bytes are skipped.
            s[2 * k] = Read<float>(&buf[static_cast<size_t>(k) * kRecord], info_.Swapped);
            s[2 * k + 1] = Read<float>(&buf[static_cast<size_t>(k) * kRecord + 4], info_.Swapped);
        }
        all.push_back(std::move(s));
    }
    // Stored after the last sub-grid was read, so shifts_ is never left with part of a file.
    shifts_ = std::move(all);
    loaded_ = true;
    return true;
}

// Bilinear interpolation in one sub-grid. The point may lie outside: the cell is clamped but the
// fractions are not, so the edge cell is extrapolated. The inverse in Shift depends on this when
// an estimate steps over the border.
bool TNTv2File::Interpolate(int index, double lat, double lonW, double& dLat, double& dLonW) {
    if (!LoadNodes() || index < 0 || index >= static_cast<int>(info_.SubGrids.size())) return false;
    const NTv2SubGrid& g = info_.SubGrids[static_cast<size_t>(index)];
    if (!std::isfinite(lat) || !std::isfinite(lonW)) return false;
    // Cells of the last row or column (the north and west edges) use the
    // cell below or east of them, so that all four nodes exist.
    // Clamped as doubles: a point far outside must not overflow the cast.
    const int row = static_cast<int>(std::clamp(std::floor((lat - g.SLat) / g.LatInc), 0.0, g.Rows - 2.0));
    const int col = static_cast<int>(std::clamp(std::floor((lonW - g.ELong) / g.LongInc), 0.0, g.Columns - 2.0));
    const double fx = (lonW - (g.ELong + col * g.LongInc)) / g.LongInc;
    const double fy = (lat - (g.SLat + row * g.LatInc)) / g.LatInc;
    const std::vector<float>& s = shifts_[static_cast<size_t>(index)];
    // Nodes run from the south-east corner, west along a row, then north. With 4 columns, row 1
    // and column 2 give k = 6; the west neighbour is 7 and the two nodes to the north are 10 and
    // 11.
    const size_t k = static_cast<size_t>(row) * static_cast<size_t>(g.Columns) + static_cast<size_t>(col);
    const size_t c = static_cast<size_t>(g.Columns);
    for (int comp = 0; comp < 2; ++comp) {
        const double a = s[2 * k + comp], b = s[2 * (k + 1) + comp], cc = s[2 * (k + c) + comp], d = s[2 * (k + c + 1) + comp];
        const double v = a + (b - a) * fx + (cc - a) * fy + (a + d - b - cc) * fx * fy;
        (comp == 0 ? dLat : dLonW) = v;
    }
    return true;
}

// Searches from the last sub-grid to the first, so where extents overlap the one stored later
// wins. The limits are inclusive. The result is -1 when no sub-grid covers the point, or when the
// inverse search cannot load the nodes.
int TNTv2File::FindSubGrid(double lat, double lonW, bool inverse) {
    for (int i = static_cast<int>(info_.SubGrids.size()) - 1; i >= 0; --i) {
        const NTv2SubGrid& g = info_.SubGrids[static_cast<size_t>(i)];
        double s = g.SLat, n = g.NLat, e = g.ELong, w = g.WLong;
        // For the inverse, the point is in the target system, so the limits are moved there too,
        // using the shifts of the first node (south-east corner) and the last node (north-west
        // corner).
        if (inverse) {
            if (!LoadNodes()) return -1;
            const std::vector<float>& sh = shifts_[static_cast<size_t>(i)];
            const size_t last = static_cast<size_t>(g.Count) - 1;
            s += sh[0];
            e += sh[1];
            n += sh[2 * last];
            w += sh[2 * last + 1];
        }
        if (s <= lat && lat <= n && e <= lonW && lonW <= w) return i;
    }
    return -1;
}

// Changes lat and lonW in place, and only on success. The inverse stays in the sub-grid found at
// the start, so the iteration cannot jump between grids.
bool TNTv2File::Shift(bool forward, double& lat, double& lonW) {
    const int i = FindSubGrid(lat, lonW, !forward);
    if (i < 0) return false;
    double dLat = 0, dLon = 0;
    if (forward) {
        if (!Interpolate(i, lat, lonW, dLat, dLon)) return false;
        lat += dLat;
        lonW += dLon;
        return true;
    }
    // Fixed-point iteration of the forward shift; it converges within a few
    // steps on smooth grids, the bound keeps a bad grid from looping.
    const double lat0 = lat, lon0 = lonW;
    double la = lat0, lo = lon0;
    // With a constant shift of 0.5 and an input of 100, the first pass gives 99.5 and the second
    // gives 99.5 again, which ends the loop. If the bound is reached first, the last estimate is
    // returned as a success.
    for (int it = 0; it < 12; ++it) {
        if (!Interpolate(i, la, lo, dLat, dLon)) return false;
        const double nla = lat0 - dLat, nlo = lon0 - dLon;
        const bool done = std::fabs(nla - la) < 1e-10 && std::fabs(nlo - lo) < 1e-10;
        la = nla;
        lo = nlo;
        if (done) break;
    }
    lat = la;
    lonW = lo;
    return true;
}

// ---- folder cache ----

struct NTv2FolderCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<TNTv2Folder>> folders;

    static int64_t Stamp(const fs::path& p) {
        std::error_code ec;
        const auto t = fs::last_write_time(p, ec);
        return ec ? -1 : static_cast<int64_t>(t.time_since_epoch().count());
    }

    // A snapshot of the root and its sub-folders with their modification times. Adding, removing
    // or renaming a file changes the time of its folder, so comparing two snapshots shows whether
    // a new scan is needed. A root that is not a folder gives an empty list.
    static std::vector<std::pair<std::string, int64_t>> FolderTimes(const std::string& root) {
        std::vector<std::pair<std::string, int64_t>> list;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) return list;
        list.emplace_back(root, Stamp(root));
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec)) list.emplace_back(it->path().string(), Stamp(it->path()));
        // Sorting makes snapshots comparable whatever order the file system lists in. It also puts
        // the root first, since its path is a prefix of the others.
        std::sort(list.begin(), list.end());
        return list;
    }

    static std::shared_ptr<TNTv2Folder> Scan(const std::string& root, std::vector<std::pair<std::string, int64_t>> times) {
        auto folder = std::make_shared<TNTv2Folder>();
        folder->folderTimes_ = std::move(times);
        std::vector<std::string> files;
        std::error_code ec;
        // The folder's own files first, then each sub-folder's, in name order.
        for (const auto& [dir, stamp] : folder->folderTimes_) {
            std::vector<std::string> here;
            for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                std::string ext = it->path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
                if (ext == ".gsb" && it->is_regular_file(ec)) here.push_back(it->path().string());
            }
            std::sort(here.begin(), here.end());
            files.insert(files.end(), here.begin(), here.end());
        }
        for (const std::string& f : files) {
            NTv2FileInfo info;
            std::string error;
            // A file with bad headers leaves a message and does not stop the scan.
            if (TNTv2File::ReadHeaders(f, info, error))
                folder->files_.push_back(std::make_shared<TNTv2File>(std::move(info)));
            else
                folder->messages_.push_back(error);
        }
        return folder;
    }
};

namespace {
// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
NTv2FolderCache& Cache() {
    static NTv2FolderCache cache;
    return cache;
}
}  // namespace

std::shared_ptr<TNTv2Folder> TNTv2Folder::Get(const std::string& folder) {
    NTv2FolderCache& cache = Cache();
    auto times = NTv2FolderCache::FolderTimes(folder);
    // The scan runs under the lock, so threads asking for the same stale folder do not scan it
    // twice. Callers still holding the replaced tree keep it alive through their shared_ptr.
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto& slot = cache.folders[folder];
    if (!slot || slot->folderTimes_ != times) slot = NTv2FolderCache::Scan(folder, std::move(times));
    return slot;
}

// Shifts a point in degrees. A file for the opposite pair serves as well, through its inverse. On
// failure lon and lat are unchanged, and error, which may be null, tells a missing grid from a
// point outside the grids found.
bool NTv2ShiftPointIn(const std::string& folder, std::string_view source, std::string_view target, double& lon, double& lat,
                      std::string* error) {
    const auto tree = TNTv2Folder::Get(folder);
    bool related = false;
    static std::mutex nodesMutex;  // node arrays load lazily
    for (const auto& file : tree->Files()) {
        const bool forward = file->MatchesForward(source, target);
        if (!forward && !file->MatchesForward(target, source)) continue;
        related = true;
        // Degrees to arc-seconds, with the sign of the longitude turned to west positive: -100.5
        // becomes 361800.
        double la = lat * 3600.0, lo = -lon * 3600.0;
        bool ok;
        {
            // Cached files are shared between callers, so one mutex for all files covers both the
            // loading and the use of their nodes.
            std::lock_guard<std::mutex> lock(nodesMutex);
            ok = file->Shift(forward, la, lo);
        }
        if (ok) {
            lat = la / 3600.0;
            lon = -lo / 3600.0;
            return true;
        }
    }
    if (error) {
        *error = related ? "The point lies outside the NTv2 grids from " + std::string(source) + " to " + std::string(target)
                         : "No NTv2 grid from " + std::string(source) + " to " + std::string(target) + " in " + folder;
    }
    return false;
}

bool NTv2ShiftPoint(std::string_view source, std::string_view target, double& lon, double& lat, std::string* error) {
    return NTv2ShiftPointIn(GetGridShiftDir(), source, target, lon, lat, error);
}

// Moves a point between datum d and datum 151 in either direction, changing lon, h and lat in
// place. The position becomes geocentric on the source ellipsoid, passes through WGS84 and returns
// to angles on the target ellipsoid, so the height changes as well.
void Datum151Step(const TQVX_Datum& d, bool toward151, double& lon, double& h, double& lat) {
    TQVX_Datum d151(d.Database());
    d151.Load(151, "Datum");
    const TQVX_Datum& from = toward151 ? d : d151;
    const TQVX_Datum& to = toward151 ? d151 : d;
    Vec3 xyz{};
    const EllipsoidAxes ef = from.Ellipsoid.Axes(), et = to.Ellipsoid.Axes();
    BLHToXYZ(lat, lon, h, &ef, xyz[0], xyz[1], xyz[2]);
    const Vec3 moved = to.FromWGS84(from.ToWGS84(xyz));
    XYZToBLH(moved[0], moved[1], moved[2], &et, lat, lon, h);
    // For example, 270 becomes -90.
    if (lon > 180) lon -= 360;  // the settings may ask for 0..360
}

}  // namespace qvx
