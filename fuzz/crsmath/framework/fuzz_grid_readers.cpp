// Feeds arbitrary bytes to every grid reader as its file (the first byte
// picks the format) and converts a few points through the result.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "CSTransDigitalModel.h"
#include "CSTransNadcon.h"
#include "CSTransNtv2.h"
#include "CSTransTransDatRo.h"
#include "CSTransVelocityGrid.h"
#include "CSTransVertcon.h"

namespace {
// Writes the input to disk under the name a grid format expects, builds that format's model from
// the file, and pushes a fixed list of points through it. The folder is created once per process,
// named by process id so parallel runs do not share files. The converted values are ignored; the
// run only has to finish cleanly.
const std::filesystem::path& folder() {
    // Inside the working folder, which the fuzz runner makes and removes.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::current_path() / ("grids_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        // The models are given bare file names, so this path must be set before one is
        // constructed. Each case writes its file first, and that first use of the folder sets it.
        SpacialReferencing::CSTransBase::SetDataPathUtf8(d.string().c_str());
        return d;
    }();
    return dir;
}

void write(const std::string& name, const std::uint8_t* data, std::size_t size) {
    // Truncation keeps the tail of a longer earlier input out of this file, and the stream closes
    // on return, before the model opens it.
    std::ofstream out(folder() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void exercise(SpacialReferencing::CSTransBase& model) {
    // One list serves all the formats, so it mixes fractions such as 0.7 with coordinates of
    // 500000.
    const double points[][3] = {{0.7, 0.1, 10}, {0.0, 0.0, 0}, {-0.5, 3.0, 5}, {500000, 500000, 0}, {50, 50, 1}};
    for (const auto& p : points) {
        // Declared inside the loop, so a change made through the epoch pointers does not carry
        // over to the next point.
        double x, y, z, in = 2000, out = 2010;
        model.forward(p[0], p[1], p[2], &x, &y, &z);
        model.inverse(p[0], p[1], p[2], &x, &y, &z);
        model.forward_t(p[0], p[1], p[2], &in, &x, &y, &z, &out);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace SpacialReferencing;
    if (size < 2) return 0;
    // The remainder runs from 0 to 7: a first byte of 10 picks case 2, and 7 or 15 reaches the
    // default.
    const int kind = data[0] % 8;
    // Drops the selector, so the grid file starts at the second input byte.
    ++data, --size;
    switch (kind) {
        case 0: {
            write("f.gsb", data, size);
            CSTransNtv2 m("f.gsb");
            exercise(m);
            break;
        }
        case 1: {
            // The same bytes as both halves of a NADCON pair.
            write("f.las", data, size);
            write("f.los", data, size);
            CSTransNadcon m("f.los", "f.las");
            exercise(m);
            break;
        }
        case 2: {
            write("f.94", data, size);
            CSTransVertcon m("f.94");
            exercise(m);
            break;
        }
        case 3: {
            write("f.vel", data, size);
            CSTransVelocityGrid m("f.vel", 6378137, 1 / 298.257223563, 0, 6378137, 1 / 298.257223563, 0);
            exercise(m);
            break;
        }
        case 4: {
            write("f.dgm", data, size);
            CSTransGrid2dDigitalModel m("f.dgm");
            exercise(m);
            break;
        }
        case 5: {
            write("f.dgm", data, size);
            CSTransGeodetic2dDigitalModel m("f.dgm", 0.01, 0);
            exercise(m);
            break;
        }
        case 6: {
            write("f.geo", data, size);
            CSTransGeographic3dToGravityrelatedheightUs m("f.geo");
            exercise(m);
            break;
        }
        default: {
            write("f.grd", data, size);
            CSTransTransDatRo m("f.grd", 0, 0, 0, 0, 0, 0, 0, 0, 6378137, 1 / 298.257222101, 0);
            exercise(m);
            break;
        }
    }
    return 0;
}
