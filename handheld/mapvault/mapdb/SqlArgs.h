// Statement arguments of the map database's one-shot statements (internal):
// an id (the null id as NULL), an integer, a real or a UTF-16 text.
#pragma once

#include "base/SqlBind.h"

#include <initializer_list>
#include <string>

namespace q7kdatabase::sql {

// A tagged value: kind tells BindArgs which one of id, i, d and t to read, and the others keep
// their defaults. The Of functions set the tag and its value together.
struct Arg {
    enum Kind { Id, Int, Real, Text } kind;
    int index;
    boost::uuids::uuid id{};
    int64_t i = 0;
    double d = 0.0;
    // Points at the caller's string, so that string must live until BindArgs has run.
    const std::u16string* t = nullptr;

    static Arg OfId(int index, const boost::uuids::uuid& v) {
        Arg a{Id, index};
        a.id = v;
        return a;
    }
    static Arg OfInt(int index, int64_t v) {
        Arg a{Int, index};
        a.i = v;
        return a;
    }
    static Arg OfReal(int index, double v) {
        Arg a{Real, index};
        a.d = v;
        return a;
    }
    static Arg OfText(int index, const std::u16string& v) {
        Arg a{Text, index};
        a.t = &v;
        return a;
    }
};

// Binds in list order and stops at the first code other than SQLITE_OK, with the earlier bindings
// left in place. An empty list gives SQLITE_OK. The statement is neither reset nor stepped here.
inline int BindArgs(sqlite3_stmt* s, std::initializer_list<Arg> args) {
    for (const Arg& a : args) {
        int rc = SQLITE_OK;
        switch (a.kind) {
            case Arg::Id:
                rc = BindId(s, a.index, a.id);
                break;
            case Arg::Int:
                rc = sqlite3_bind_int64(s, a.index, a.i);
                break;
            case Arg::Real:
                rc = sqlite3_bind_double(s, a.index, a.d);
                break;
            case Arg::Text:
                rc = BindText(s, a.index, *a.t);
                break;
        }
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace q7kdatabase::sql
