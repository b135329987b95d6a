#include "GridFile.h"

#include "CSTransBase.h"

namespace SpacialReferencing {

bool isBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

void GridFile::close() {
    file_.reset();
    data_ = nullptr;
    size_ = 0;
}

GridFile GridFile::open(const std::string& name) noexcept try {
    GridFile f;
    if (!isBareFileName(name)) return f;
    const std::string folders = CSTransBase::GetDataPathUtf8();
    if (folders.empty()) return f;
    f.file_ = DMFilePool::Acquire(name, folders, name);
    f.name_ = name;
    f.data_ = f.file_.data();
    f.size_ = f.file_.size();
    if (!f.data_ || f.size_ == 0) f.close();
    return f;
} catch (...) {
    return {};
}

GridFile GridFile::reopen() const noexcept try {
    GridFile f;
    if (!data_) return f;
    f.file_ = file_.share();
    f.name_ = name_;
    f.data_ = f.file_.data();
    f.size_ = f.file_.size();
    if (!f.data_ || f.size_ == 0) f.close();
    return f;
} catch (...) {
    return {};
}

}  // namespace SpacialReferencing
