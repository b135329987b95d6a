// The three calls of the old PROJ 4 API that the legacy coordinate converter
// uses, over PROJ 9: a definition text becomes a PROJ 9 operation on the same
// text, and pj_transform runs the inverse of the source definition and the
// forward of the target one. Latitude/longitude in radians, projected
// coordinates in the definition's own unit (+units=), heights untouched.
// No datum step is made here: the converter shifts datums itself.
#pragma once

namespace proj4 {

struct ProjContext;  // one PROJ 9 context; not shared between threads
struct ProjHandle;   // one initialised definition
using projCtx = ProjContext*;
using projPJ = ProjHandle*;

projCtx pj_ctx_alloc();
void pj_ctx_free(projCtx ctx);

// nullptr when PROJ rejects the text (pj_errno tells why). A handle made on
// a context must be freed before that context.
projPJ pj_init_plus_ctx(projCtx ctx, const char* definition);
// The same on a context of the handle's own.
projPJ pj_init_plus(const char* definition);
void pj_free(projPJ pj);

// True for a "+proj=latlong" (or longlat, lonlat, latlon) definition.
bool pj_is_latlong(projPJ pj);

// Converts count points, every offset-th element (offset 0 or 1: packed);
// z may be nullptr. Returns 0, or a non-zero error code when a handle is
// missing or a point could not be converted (that point then holds
// HUGE_VAL; the others are converted).
int pj_transform(projPJ src, projPJ dst, long count, int offset, double* x, double* y, double* z);

// The last error of the calling thread's last failed call, and its text.
int pj_errno();
const char* pj_strerrno(int code);

}  // namespace proj4
