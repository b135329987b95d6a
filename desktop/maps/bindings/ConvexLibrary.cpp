// libconvex_library.so: the volume of the convex hull of 3-D points, over
// qhull's reentrant library. Never throws across the C interface.
extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" __attribute__((visibility("default"))) double CountVolumeOfConvex(const double* xyz, int32_t n) {
    if (!xyz || n < 4) return 0.0;  // fewer than four points span no volume
    std::vector<coordT> pts(xyz, xyz + 3 * static_cast<size_t>(n));
    for (coordT v : pts)
        if (!std::isfinite(v)) return 0.0;
    // Hull around the centroid: Earth-centred metres lose digits in qhull's
    // plane equations otherwise.
    double c[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) c[k] += pts[3 * static_cast<size_t>(i) + static_cast<size_t>(k)] / n;
    for (int32_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) pts[3 * static_cast<size_t>(i) + static_cast<size_t>(k)] -= c[k];
    FILE* quiet = std::fopen("/dev/null", "w");
    qhT qh_qh;
    qhT* qh = &qh_qh;
    qh_zero(qh, quiet);
    char options[] = "qhull Qt";
    double volume = 0.0;
    // Flat or degenerate sets make qhull report an error: their volume is 0.
    if (qh_new_qhull(qh, 3, n, pts.data(), False, options, nullptr, quiet) == 0) {
        qh_getarea(qh, qh->facet_list);
        volume = qh->totvol;
    }
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
    if (quiet) std::fclose(quiet);
    return std::isfinite(volume) ? volume : 0.0;
}
