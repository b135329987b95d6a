// NTv2 grid shifts (".gsb", Canadian National Transformation version 2)
// between named geodetic systems for the legacy converter: HARN and NAD83,
// ATS77 and NAD83. Files are found in the per-user grid-shift folder and its
// sub-folders; their headers are read once and kept per folder until the
// folder changes. Shifts are bilinear in arc-seconds like PROJ's hgridshift;
// the inverse iterates to well below 1e-6 arc-second.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

class TQVX_Datum;

struct NTv2SubGrid {
    std::string Name, Parent;
    // Arc-seconds, longitudes positive west.
    double SLat = 0, NLat = 0, ELong = 0, WLong = 0, LatInc = 0, LongInc = 0;
    int32_t Count = 0;
    int Columns = 0, Rows = 0;
    int64_t NodeOffset = 0;  // file position of the first node
};

// One file's headers; its node shifts are read on first use.
struct NTv2FileInfo {
    std::string Path;
    std::string SystemFrom, SystemTo;
    bool Swapped = false;
    std::vector<NTv2SubGrid> SubGrids;
};

class TNTv2File {
public:
    // Reads and checks the headers; false with a message for a file that is
    // not NTv2, is short, or whose counts or extents do not fit it.
    static bool ReadHeaders(const std::string& path, NTv2FileInfo& info, std::string& error);

    explicit TNTv2File(NTv2FileInfo info) : info_(std::move(info)) {}
    const NTv2FileInfo& Info() const { return info_; }

    // Source and target names match the file's systems (the first letters of
    // the 8-character field, as many as the name has, without regard to case).
    bool MatchesForward(std::string_view source, std::string_view target) const;
    bool Matches(std::string_view source, std::string_view target) const {
        return MatchesForward(source, target) || MatchesForward(target, source);
    }

    // Index of the sub-grid used for a point (the last one holding it, so a
    // child wins over its parent), or -1. lat and lon in arc-seconds, lon
    // positive west; inverse widens the extent by its edge shifts.
    int FindSubGrid(double lat, double lonW, bool inverse);
    // Shifts (arc-seconds, longitude positive west) at the point; false when
    // the nodes cannot be read.
    bool Interpolate(int subGrid, double lat, double lonW, double& dLat, double& dLonW);

    // The point moved forward (file's from-system to its to-system) or back.
    bool Shift(bool forward, double& lat, double& lonW);

private:
    bool LoadNodes();
    NTv2FileInfo info_;
    bool loaded_ = false, loadFailed_ = false;
    std::vector<std::vector<float>> shifts_;  // per sub-grid: lat, lon a node
};

// The .gsb files of a folder tree with their headers, rebuilt when a folder
// of the tree changes; files that cannot be used are left out with a
// message each. Shared by the whole process (guarded).
class TNTv2Folder {
public:
    static std::shared_ptr<TNTv2Folder> Get(const std::string& folder);
    std::vector<std::shared_ptr<TNTv2File>> Files() const { return files_; }
    const std::vector<std::string>& Messages() const { return messages_; }

private:
    friend struct NTv2FolderCache;
    std::vector<std::shared_ptr<TNTv2File>> files_;
    std::vector<std::string> messages_;
    std::vector<std::pair<std::string, int64_t>> folderTimes_;
};

// Moves (lon, lat) in degrees, east positive, from the source system into
// the target system with the first file that relates them and has a
// sub-grid holding the point. False, point unchanged, when no file or
// sub-grid applies, with the reason in error.
bool NTv2ShiftPoint(std::string_view source, std::string_view target, double& lon, double& lat, std::string* error = nullptr);
bool NTv2ShiftPointIn(const std::string& folder, std::string_view source, std::string_view target, double& lon, double& lat,
                      std::string* error = nullptr);

// Carries (lon, lat in degrees, h) between datum d and datum 151 of d's
// database through the earth-centred seven-parameter step.
void Datum151Step(const TQVX_Datum& d, bool toward151, double& lon, double& h, double& lat);

}  // namespace qvx
