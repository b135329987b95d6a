#include "GridFile.h"

#include <mutex>
#include <utility>

#include "CSTransBase.h"

namespace SpacialReferencing {

namespace {
std::mutex& poolLock() {
  static std::mutex lock;
  return lock;
}
GridFilePool& currentPool() {
  static GridFilePool pool;
  return pool;
}
GridFilePool pool() {
  std::lock_guard guard(poolLock());
  return currentPool();
}
}  // namespace

GridFilePool setGridFilePool(const GridFilePool& next) {
  std::lock_guard guard(poolLock());
  return std::exchange(currentPool(), next);
}

bool isBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

GridFile::GridFile(GridFile&& other) noexcept
    : name_(std::move(other.name_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

GridFile& GridFile::operator=(GridFile&& other) noexcept {
  if (this != &other) {
    close();
    name_ = std::move(other.name_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

GridFile::~GridFile() { close(); }

void GridFile::close() {
  if (data_) {
    const auto p = pool();
    if (p.release) p.release(name_.c_str());
  }
  data_ = nullptr;
  size_ = 0;
}

GridFile GridFile::open(const std::string& name) {
  if (!isBareFileName(name)) return {};
  const std::string folders = CSTransBase::GetDataPathUtf8();
  if (folders.empty()) return {};
  GridFile f;
  const auto p = pool();
  if (!p.open || !p.data || !p.size || !p.release) return f;
  if (!p.open(name.c_str(), folders.c_str(), name.c_str())) return f;
  f.name_ = name;
  f.data_ = static_cast<const std::uint8_t*>(p.data(name.c_str()));
  f.size_ = p.size(name.c_str());
  if (!f.data_ || f.size_ == 0) {
    p.release(name.c_str());
    f.data_ = nullptr;
    f.size_ = 0;
  }
  return f;
}

GridFile GridFile::reopen() const {
  GridFile f;
  if (!data_) return f;
  const auto p = pool();
  if (!p.open || !p.open(name_.c_str(), "", "")) return f;
  f.name_ = name_;
  f.data_ = static_cast<const std::uint8_t*>(p.data(name_.c_str()));
  f.size_ = p.size(name_.c_str());
  if (!f.data_ || f.size_ == 0) {
    p.release(name_.c_str());
    f.data_ = nullptr;
    f.size_ = 0;
  }
  return f;
}

}  // namespace SpacialReferencing
