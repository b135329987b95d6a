#include "records/ObjectAttributes.h"

namespace q7kdatabase {

DBRes ObjectAttributes::Add(const ObjectAttribute& a) {
    return map_.emplace(a.Name, a.Data).second ? dbres::Ok : dbres::NameNotUnique;
}

DBRes ObjectAttributes::Update(const ObjectAttribute& a) {
    map_.insert_or_assign(a.Name, a.Data);
    return dbres::Ok;
}

DBRes ObjectAttributes::Delete(const std::u16string& name) {
    map_.erase(name);
    return dbres::Ok;
}

DBRes ObjectAttributes::GetCur(ObjectAttribute& out) const {
    if (!cursor_) return dbres::NotFound;
    auto it = map_.find(*cursor_);
    if (it == map_.end()) return dbres::NotFound;
    out.SetName(it->first);
    switch (it->second.DataType) {
        case AttrDouble:
            out.SetValue(it->second.Double);
            return dbres::Ok;
        case AttrInt:
            out.SetValue(it->second.Int);
            return dbres::Ok;
        case AttrText:
            out.SetValue(it->second.Text);
            return dbres::Ok;
        default:
            return dbres::Failure;
    }
}

DBRes ObjectAttributes::Get(const std::u16string& name, ObjectAttribute& out) {
    if (map_.find(name) == map_.end()) {
        cursor_.reset();
        return dbres::NotFound;
    }
    cursor_ = name;
    return GetCur(out);
}

DBRes ObjectAttributes::GetFirst(ObjectAttribute& out) {
    if (map_.empty()) {
        cursor_.reset();
        return dbres::NotFound;
    }
    cursor_ = map_.begin()->first;
    return GetCur(out);
}

DBRes ObjectAttributes::GetNext(ObjectAttribute& out) {
    if (!cursor_ || map_.find(*cursor_) == map_.end()) {
        cursor_.reset();
        return dbres::NotFound;
    }
    auto it = map_.upper_bound(*cursor_);
    if (it == map_.end()) {
        cursor_.reset();
        return dbres::NotFound;
    }
    cursor_ = it->first;
    return GetCur(out);
}

}  // namespace q7kdatabase
