// PROJ's objects held by unique_ptr, each freed by its own PROJ call, for the
// library code that asks PROJ directly (the CRS description, the road from a
// global frame to a national datum). Include only where PROJ is linked.
#pragma once

#include <proj.h>

#include <memory>

namespace qvx::proj {

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
struct ListDeleter {
    void operator()(PJ_OBJ_LIST* l) const { proj_list_destroy(l); }
};
struct OperationFactoryDeleter {
    void operator()(PJ_OPERATION_FACTORY_CONTEXT* f) const { proj_operation_factory_context_destroy(f); }
};

using Context = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using Pj = std::unique_ptr<PJ, PjDeleter>;
using List = std::unique_ptr<PJ_OBJ_LIST, ListDeleter>;
using OperationFactory = std::unique_ptr<PJ_OPERATION_FACTORY_CONTEXT, OperationFactoryDeleter>;

}  // namespace qvx::proj
