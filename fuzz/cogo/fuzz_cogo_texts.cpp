// Arbitrary texts through the library's readers: TRANSFORM_LIST definitions
// and ids of create_transformer and coordinate_system_info, ISO times of
// set_ref_time and the id and unit texts of the formatter, with positions of
// arbitrary components.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "cogo/cogo.h"

namespace {

// Calls destroy() on a library object at scope end, on early returns too. It is filled in place by
// braces; a copy would destroy the same object twice.
template <class T>
struct Own {
    T* p;
    ~Own() {
        // Lets a factory's null result be held without a check at the call.
        if (p) p->destroy();
    }
};

}  // namespace

// Cuts the input into texts and numbers, builds a transformer from the first three texts and
// passes the rest to the objects it hands out. Locals are destroyed in reverse order, so those
// objects go before the transformer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process, ahead of the first create_transformer call.
    static const bool pathSet = [] {
        cogo::COGOFactory::set_path(MZ_BINARY_DIR "/bin");
        return true;
    }();
    (void)pathSet;
    FuzzedDataProvider in(data, size);
    // The string may end before its maximum length, and c_str() below lets the library see it only
    // up to the first zero byte.
    const std::string definition = in.ConsumeRandomLengthString(4096);
    const std::string id = in.ConsumeRandomLengthString(64);
    const std::string epoch = in.ConsumeRandomLengthString(40);
    Own<cogo::IGridTransformer> t{cogo::COGOFactory::create_transformer(definition.c_str(), id.c_str(), epoch.c_str())};
    // Most of the calls below go through the transformer, so a refused definition ends the run
    // here.
    if (!t.p) return 0;
    const std::string infoId = in.ConsumeRandomLengthString(64);
    const std::string infoDefinition = in.ConsumeRandomLengthString(4096);
    Own<cogo::ICoordinateSystemInfo> info{t.p->coordinate_system_info(infoId.c_str(), infoDefinition.c_str())};
    const std::string time = in.ConsumeRandomLengthString(40);
    // The provider yields finite values over the whole double range, never NaN or infinity.
    const double c1 = in.ConsumeFloatingPoint<double>(), c2 = in.ConsumeFloatingPoint<double>();
    const double c3 = in.ConsumeFloatingPoint<double>();
    const std::string pointId = in.ConsumeRandomLengthString(64);
    Own<cogo::IPosition> p{t.p->create_point(c1, c2, c3, pointId.c_str())};
    p.p->set_ref_time(time.c_str());
    const std::string formatId = in.ConsumeRandomLengthString(64);
    const std::string unit = in.ConsumeRandomLengthString(32);
    Own<cogo::IPositionFormatter> f{t.p->position_formatter(formatId.c_str(), in.ConsumeBool(), in.ConsumeBool(),
                                                            in.ConsumeBool(), in.ConsumeIntegral<int>(), in.ConsumeBool(),
                                                            in.ConsumeFloatingPoint<double>(), unit.c_str())};
    f.p->set(p.p);
    double k[4];
    t.p->scale_factors_and_convergence(p.p, &k[0], &k[1], &k[2], &k[3]);
    t.p->convert(p.p, in.ConsumeRandomLengthString(64).c_str());
    double d[4], az[4], h[3] = {c3, 1, 1}, dx[6];
    // Both ends are the same point, which exercises the zero-length line.
    t.p->inverse_geodetic_problem(p.p, p.p, d, az, h, dx);
    // Reuses h as the call above left it; the integer ranges include both ends.
    Own<cogo::IPosition> end{t.p->direct_geodetic_problem(p.p, in.ConsumeFloatingPoint<double>(),
                                                          in.ConsumeIntegralInRange(-1, 4), in.ConsumeFloatingPoint<double>(),
                                                          in.ConsumeIntegralInRange(-1, 4), h, in.ConsumeIntegralInRange(-1, 3))};
    return 0;
}
