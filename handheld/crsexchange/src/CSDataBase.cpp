/*
 * Holds one catalogue database for the whole process. The path is stored first, the first request
 * opens the database over it, and later requests return the same object until it is closed. A new
 * path therefore counts only after a close, which also ends every pointer handed out.
 */
#include "crsexchange/CSDataBase.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

namespace CoordinateSystemCommunication {
namespace {

// The process-wide path and holder; the holder is the database's only owner.
struct Holder {
    std::u16string path;
    boost::shared_ptr<CSDataBase> database;
};

Holder& State() {
    static Holder holder;
    return holder;
}

}  // namespace

CSDataBase::CSDataBase(std::u16string path) : db(std::make_unique<Database>(mutex, path, &log)) {}

CSDataBase::~CSDataBase() = default;

void SetCSDataBasePath(const char16_t* path) {
    if (path) State().path = path;
}

CSDataBase* GetCSDataBase() {
    Holder& state = State();
    if (!state.database) state.database = boost::make_shared<CSDataBase>(state.path);
    return state.database.get();
}

void CloseCSDataBase() { State().database.reset(); }

}  // namespace CoordinateSystemCommunication
