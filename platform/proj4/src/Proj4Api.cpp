#include "proj4/Proj4Api.h"

#include <proj.h>

#include <cmath>
#include <cstring>
#include <string>

namespace proj4 {

struct ProjContext {
    PJ_CONTEXT* ctx = nullptr;
};

struct ProjHandle {
    PJ_CONTEXT* ctx = nullptr;
    bool ownsContext = false;
    PJ* pj = nullptr;
    bool latlong = false;
};

namespace {

thread_local int lastError = 0;
// Codes of our own, below PROJ's: a missing handle, a text that is no
// coordinate operation.
constexpr int kNoHandle = -1000;
constexpr int kNotAnOperation = -1001;

bool IsLatLongText(const char* text) {
    // The projection name is the value of the first "+proj=" item.
    const char* p = std::strstr(text, "proj=");
    if (!p) return false;
    p += 5;
    size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '+') ++n;
    const std::string name(p, n);
    return name == "latlong" || name == "longlat" || name == "lonlat" || name == "latlon";
}

}  // namespace

projCtx pj_ctx_alloc() {
    PJ_CONTEXT* ctx = proj_context_create();
    if (!ctx) return nullptr;
    // Definitions hold everything they need: never look for grids or the network.
    proj_context_set_enable_network(ctx, 0);
    proj_log_level(ctx, PJ_LOG_NONE);
    auto* c = new ProjContext;
    c->ctx = ctx;
    return c;
}

void pj_ctx_free(projCtx ctx) {
    if (!ctx) return;
    proj_context_destroy(ctx->ctx);
    delete ctx;
}

static projPJ InitOn(PJ_CONTEXT* ctx, bool owns, const char* definition) {
    if (!definition || !*definition) {
        lastError = kNotAnOperation;
        if (owns) proj_context_destroy(ctx);
        return nullptr;
    }
    PJ* pj = proj_create(ctx, definition);
    if (!pj) {
        lastError = proj_context_errno(ctx);
        if (lastError == 0) lastError = kNotAnOperation;
        if (owns) proj_context_destroy(ctx);
        return nullptr;
    }
    const PJ_TYPE type = proj_get_type(pj);
    const bool operation = type == PJ_TYPE_CONVERSION || type == PJ_TYPE_TRANSFORMATION ||
                           type == PJ_TYPE_CONCATENATED_OPERATION || type == PJ_TYPE_OTHER_COORDINATE_OPERATION;
    if (!operation) {
        proj_destroy(pj);
        lastError = kNotAnOperation;
        if (owns) proj_context_destroy(ctx);
        return nullptr;
    }
    auto* h = new ProjHandle;
    h->ctx = ctx;
    h->ownsContext = owns;
    h->pj = pj;
    h->latlong = IsLatLongText(definition);
    return h;
}

projPJ pj_init_plus_ctx(projCtx ctx, const char* definition) {
    if (!ctx) {
        lastError = kNoHandle;
        return nullptr;
    }
    return InitOn(ctx->ctx, false, definition);
}

projPJ pj_init_plus(const char* definition) {
    PJ_CONTEXT* ctx = proj_context_create();
    if (!ctx) {
        lastError = kNoHandle;
        return nullptr;
    }
    proj_context_set_enable_network(ctx, 0);
    proj_log_level(ctx, PJ_LOG_NONE);
    return InitOn(ctx, true, definition);
}

void pj_free(projPJ pj) {
    if (!pj) return;
    proj_destroy(pj->pj);
    if (pj->ownsContext) proj_context_destroy(pj->ctx);
    delete pj;
}

bool pj_is_latlong(projPJ pj) { return pj && pj->latlong; }

namespace {

// proj_trans hands back an error left from before when it adds none of its
// own, so a failed point's error is cleared before the next; only then, as
// a reset costs a call (and errno's address) a point.
inline void ClearError(PJ* pj) {
    if (proj_errno(pj) != 0) proj_errno_reset(pj);
}

}  // namespace

int pj_transform(projPJ src, projPJ dst, long count, int offset, double* x, double* y, double* z) {
    if (!src || !dst || !x || !y) {
        lastError = kNoHandle;
        return kNoHandle;
    }
    const long step = offset < 1 ? 1 : offset;
    int result = 0;
    for (long i = 0; i < count; ++i) {
        const long k = i * step;
        PJ_COORD c = proj_coord(x[k], y[k], z ? z[k] : 0.0, 0.0);
        bool ok = std::isfinite(c.v[0]) && std::isfinite(c.v[1]);
        if (ok && !src->latlong) {
            ClearError(src->pj);
            c = proj_trans(src->pj, PJ_INV, c);
            ok = proj_errno(src->pj) == 0 && std::isfinite(c.v[0]) && std::isfinite(c.v[1]);
            if (!ok) result = proj_errno(src->pj) ? proj_errno(src->pj) : kNotAnOperation;
        }
        if (ok && !dst->latlong) {
            ClearError(dst->pj);
            c = proj_trans(dst->pj, PJ_FWD, c);
            ok = proj_errno(dst->pj) == 0 && std::isfinite(c.v[0]) && std::isfinite(c.v[1]);
            if (!ok) result = proj_errno(dst->pj) ? proj_errno(dst->pj) : kNotAnOperation;
        }
        if (!ok) {
            if (result == 0) result = kNotAnOperation;
            x[k] = y[k] = HUGE_VAL;
            continue;
        }
        x[k] = c.v[0];
        y[k] = c.v[1];
        // Projections leave the height alone; keep it bit for bit.
    }
    if (result) lastError = result;
    return result;
}

int pj_errno() { return lastError; }

const char* pj_strerrno(int code) {
    if (code == kNoHandle) return "no initialised definition";
    if (code == kNotAnOperation) return "not a coordinate operation or no definition";
    return proj_context_errno_string(nullptr, code);
}

}  // namespace proj4
