// Writes the EGM96 15-minute geoid grid in its published 16-bit form
// (WW15MGH.DAC: 721 rows from 90°N to 90°S, 1440 columns east from 0°,
// big-endian signed centimetres) from PROJ's egm96_15.gtx, so that the
// coordinate library's EGM96 model finds the grid it reads in GeoData.
//   egm96_grid <egm96_15.gtx> <WW15MGH.DAC>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

double BeDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "egm96_grid: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: egm96_grid <egm96_15.gtx> <WW15MGH.DAC>");
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> gtx((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (gtx.size() < 40) return Fail(std::string("cannot read ") + argv[1]);
    // GTX header: south latitude, west longitude, latitude step, longitude
    // step (degrees, doubles), rows, columns (int32), all big-endian.
    const double south = BeDouble(&gtx[0]), west = BeDouble(&gtx[8]);
    const double dLat = BeDouble(&gtx[16]), dLon = BeDouble(&gtx[24]);
    const int32_t rows = static_cast<int32_t>(Be32(&gtx[32])), cols = static_cast<int32_t>(Be32(&gtx[36]));
    if (rows != 721 || cols != 1440 || std::fabs(south + 90) > 1e-9 || std::fabs(dLat - 0.25) > 1e-12 ||
        std::fabs(dLon - 0.25) > 1e-12 || gtx.size() != 40 + size_t(rows) * cols * 4)
        return Fail(std::string(argv[1]) + " is not the EGM96 15-minute grid");
    auto at = [&](int rowFromSouth, int col) {
        const uint32_t bits = Be32(&gtx[40 + (size_t(rowFromSouth) * cols + col) * 4]);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    // column of longitude 0 in the GTX grid
    const long zeroCol = std::lround(-west / dLon);
    std::vector<uint8_t> out(size_t(rows) * cols * 2);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            const float n = at(rows - 1 - i, static_cast<int>(((j + zeroCol) % cols + cols) % cols));
            if (!std::isfinite(n) || std::fabs(n) > 300) return Fail("undulation out of range in the grid");
            const auto cm = static_cast<int16_t>(std::lround(n * 100.0));
            const auto u = static_cast<uint16_t>(cm);
            out[(size_t(i) * cols + j) * 2] = static_cast<uint8_t>(u >> 8);
            out[(size_t(i) * cols + j) * 2 + 1] = static_cast<uint8_t>(u & 0xFF);
        }
    }
    // written beside and renamed, so a failed run leaves no half file
    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path());
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!o.flush()) return Fail("cannot write " + tmp);
    }
    std::error_code ec;
    std::filesystem::rename(tmp, argv[2], ec);
    if (ec) return Fail("cannot rename " + tmp + ": " + ec.message());
    return 0;
}
