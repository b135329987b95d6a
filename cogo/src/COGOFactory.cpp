// The entry point: the data folder shared with the coordinate library and
// the making of transformers.
#include <mutex>
#include <string>

#include "CSTransBase.h"
#include "CalendarTime.h"
#include "GridTransformer.h"

namespace cogo {
namespace {

// The coordinate library keeps one folder for the process; it is read and
// set here under one lock, and each caller gets its own copy of the text.
std::mutex& PathLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

const char* COGOFactory::path() {
    thread_local std::string copy;
    std::lock_guard guard(PathLock());
    const char* p = SpacialReferencing::CSTransBase::GetDataPathUtf8();
    copy = p ? p : "";
    return copy.c_str();
}

void COGOFactory::set_path(const char* folder) {
    std::lock_guard guard(PathLock());
    try {
        SpacialReferencing::CSTransBase::SetDataPathUtf8(folder ? folder : "");
    } catch (...) {
    }
}

IGridTransformer* COGOFactory::create_transformer(const char* definition, const char* id, const char* epoch) {
    try {
        double year = 0;
        if (epoch && *epoch) {
            cogo_types::CalendarTime t = cogo_types::ParseIso(epoch);
            if (t.year == 0) t = cogo_types::kInvalidTime;
            year = cogo_types::DecimalYear(t);
        }
        return new cogo_impl::GridTransformer(definition ? definition : "", cogo_impl::ParseUuid(id), year);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace cogo
