#include "geophysics/HtdpTables.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "geophysics/TextFields.h"

namespace SpacialReferencing {

// Bounds, cell counts and base positions of the ten velocity grids.
const std::array<HtdpGridGeometry, kHtdpGridCount> kHtdpGrids = {{
    {238.2, 239.49, 35.8, 36.79, 129, 99, 0},
    {239.0, 246.0, 31.0, 36.0, 112, 80, 39000},
    {235.0, 241.0, 36.0, 40.0, 96, 64, 66459},
    {235.0, 238.0, 40.0, 49.0, 48, 144, 85374},
    {235.0, 260.0, 31.0, 49.0, 100, 72, 106689},
    {250.0, 294.0, 24.0, 50.0, 88, 52, 128808},
    {210.0, 220.0, 56.5, 63.0, 40, 26, 142959},
    {198.0, 216.75, 53.25, 65.75, 75, 50, 146280},
    {218.0, 230.0, 54.0, 64.0, 48, 40, 157908},
    {190.0, 230.0, 56.0, 73.0, 160, 68, 163935},
}};

namespace {

constexpr double kRadiansPerDegree = 3600 / (648000 / M_PI);

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The next line that is neither empty nor a comment, split into fields;
    // false at the end of the text.
    bool next() {
        while (!text_.empty()) {
            const std::size_t end = text_.find('\n');
            std::string_view line = text_.substr(0, end);
            text_ = end == std::string_view::npos ? std::string_view() : text_.substr(end + 1);
            ++line_;
            splitFields(line, fields_);
            if (!fields_.empty() && fields_[0][0] != '#') return true;
        }
        fields_.clear();
        ++line_;
        return false;
    }

    std::size_t size() const { return fields_.size(); }
    bool is(std::string_view keyword, std::size_t count) const { return fields_.size() == count && fields_[0] == keyword; }
    bool number(std::size_t i, double& value) const { return i < fields_.size() && fieldNumber(fields_[i], value); }
    bool integer(std::size_t i, int& value) const { return i < fields_.size() && fieldInteger(fields_[i], value); }
    // The next line holds exactly count numbers.
    bool numbers(double* values, std::size_t count) {
        if (!next() || size() != count) return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!number(i, values[i])) return false;
        return true;
    }
    int line() const { return line_; }

private:
    std::string_view text_;
    std::vector<std::string_view> fields_;
    int line_ = 0;
};

std::shared_ptr<const HtdpTables> refuse(const Reader& reader, std::string* error, const std::string& what) {
    lineError(error, reader.line(), what);
    return nullptr;
}

std::mutex gTablesMutex;
bool gTablesLoaded = false;
std::shared_ptr<const HtdpTables> gTables;

}  // namespace

std::shared_ptr<const HtdpTables> htdpParseTables(std::string_view text, std::string* error) {
    auto tables = std::make_shared<HtdpTables>();
    Reader in(text);
    int value = 0;
    if (!in.next() || !in.is("HTDP-TABLES", 2) || !in.integer(1, value) || value != 1)
        return refuse(in, error, "expected \"HTDP-TABLES 1\"");

    if (!in.next() || !in.is("REGIONS", 2) || !in.integer(1, value) || value != kHtdpRegionCount)
        return refuse(in, error, "expected \"REGIONS 17\"");
    for (int r = 0; r < kHtdpRegionCount; ++r) {
        int number = 0, count = 0;
        if (!in.next() || !in.is("REGION", 3) || !in.integer(1, number) || number != r + 1 || !in.integer(2, count))
            return refuse(in, error, "expected \"REGION " + std::to_string(r + 1) + " <vertices>\"");
        if (count != kHtdpRegionVertices[r])
            return refuse(
                in, error,
                "region " + std::to_string(r + 1) + " must have " + std::to_string(kHtdpRegionVertices[r]) + " vertices");
        auto& vertices = tables->regions[r];
        vertices.resize(count);
        for (auto& v : vertices) {
            double ll[2];
            // The plate outlines close over the poles and past 0 and 360 degrees.
            if (!in.numbers(ll, 2) || std::fabs(ll[0]) > 91 || ll[1] < -360 || ll[1] > 720)
                return refuse(in, error, "expected a vertex \"latitude east-longitude\" in degrees");
            v = {ll[0] * kRadiansPerDegree, ll[1] * kRadiansPerDegree};
        }
    }

    int events = 0, patches = 0;
    if (!in.next() || !in.is("EVENTS", 3) || !in.integer(1, events) || !in.integer(2, patches) || events != kHtdpEventCount ||
        patches != kHtdpPatchCount)
        return refuse(in, error, "expected \"EVENTS 30 2195\"");
    int nextPatch = 0;
    for (int k = 0; k < events; ++k) {
        HtdpEvent e{};
        int number = 0;
        if (!in.next() || !in.is("EVENT", 8) || !in.integer(1, number) || number != k + 1 || !in.number(2, e.lat) ||
            !in.number(3, e.lonW) || !in.number(4, e.radius) || !in.integer(5, e.time) || !in.integer(6, e.firstPatch) ||
            !in.integer(7, e.patchCount))
            return refuse(in, error, "expected \"EVENT " + std::to_string(k + 1) + "\" and seven numbers");
        if (e.firstPatch != nextPatch + 1 || e.patchCount < 1 || e.firstPatch - 1 + e.patchCount > patches || e.radius < 0 ||
            e.time < 0)
            return refuse(in, error, "event " + std::to_string(k + 1) + " does not follow the patches of the one before");
        e.firstPatch -= 1;
        nextPatch = e.firstPatch + e.patchCount;
        tables->events.push_back(e);
    }
    if (nextPatch != patches) return refuse(in, error, "the events do not use all 2195 patches");
    tables->patches.resize(patches);
    for (int p = 0; p < patches; ++p) {
        HtdpPatch& q = tables->patches[p];
        double* fields[] = {&q.strike, &q.halfLength, &q.lat, &q.lonW, &q.strikeSlip, &q.dipSlip, &q.dip, &q.depth, &q.width};
        int number = 0;
        bool ok = in.next() && in.is("PATCH", 11) && in.integer(1, number) && number == p + 1;
        for (int i = 0; ok && i < 9; ++i) ok = in.number(2 + i, *fields[i]);
        if (!ok) return refuse(in, error, "expected \"PATCH " + std::to_string(p + 1) + "\" and nine numbers");
    }

    HtdpGridGeometry& ps = tables->postSeismic;
    if (!in.next() || !in.is("POSTSEISMIC", 8) || !in.number(1, ps.west) || !in.number(2, ps.east) || !in.number(3, ps.south) ||
        !in.number(4, ps.north) || !in.integer(5, ps.nx) || !in.integer(6, ps.ny) || !in.integer(7, tables->postSeismicEventTime))
        return refuse(in, error, "expected \"POSTSEISMIC west east south north nx ny event\"");
    if (ps.nx != kHtdpPostSeismicNx || ps.ny != kHtdpPostSeismicNy || !(ps.east > ps.west) || !(ps.north > ps.south))
        return refuse(in, error, "the post-seismic grid must have 121 x 49 nodes over a proper area");
    tables->postSeismicValues.resize(3 * (ps.nx + 1) * (ps.ny + 1));
    for (std::size_t i = 0; i < tables->postSeismicValues.size(); i += 3)
        if (!in.numbers(&tables->postSeismicValues[i], 3))
            return refuse(in, error, "expected a post-seismic node \"north east up\"");

    if (!in.next()) return refuse(in, error, "\"END\" is missing");
    if (in.is("VELOCITY-GRIDS", 2)) {
        if (!in.integer(1, value) || value != kHtdpGridValueCount) return refuse(in, error, "expected \"VELOCITY-GRIDS 197262\"");
        tables->gridValues.resize(kHtdpGridValueCount);
        for (std::size_t i = 0; i < tables->gridValues.size(); i += 3)
            if (!in.numbers(&tables->gridValues[i], 3)) return refuse(in, error, "expected a grid node \"north east up\"");
        if (!in.next()) return refuse(in, error, "\"END\" is missing");
    }
    if (!in.is("END", 1)) return refuse(in, error, "expected \"END\"");
    if (in.next()) return refuse(in, error, "text after \"END\"");
    return tables;
}

std::shared_ptr<const HtdpTables> htdpReadTablesFile(const std::string& path, std::string* error) {
    std::string reason;
    std::shared_ptr<const HtdpTables> tables;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot be opened";
    } else {
        std::stringstream text;
        text << in.rdbuf();
        tables = htdpParseTables(text.str(), &reason);
    }
    if (!tables) {
        std::fprintf(stderr, "crsmath: HTDP tables file '%s' refused: %s; crustal motion is not available\n", path.c_str(),
                     reason.c_str());
        if (error) *error = reason;
    }
    return tables;
}

std::string htdpDefaultTablesPath() {
    Dl_info info{};
    std::string folder;
    if (dladdr(reinterpret_cast<void*>(&htdpDefaultTablesPath), &info) && info.dli_fname) {
        folder = info.dli_fname;
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    }
    return (folder.empty() ? std::string(".") : folder) + "/GeoData/HtdpTables.txt";
}

std::shared_ptr<const HtdpTables> htdpTables() {
    std::lock_guard lock(gTablesMutex);
    if (!gTablesLoaded) {
        gTablesLoaded = true;
        gTables = htdpReadTablesFile(htdpDefaultTablesPath(), nullptr);
    }
    return gTables;
}

void htdpUseTables(std::shared_ptr<const HtdpTables> tables) {
    std::lock_guard lock(gTablesMutex);
    gTablesLoaded = true;
    gTables = std::move(tables);
}

}  // namespace SpacialReferencing
