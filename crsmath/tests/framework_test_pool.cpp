// A small stand-in for the library's pool of mapped grid files, so that the
// grid readers can be tested on their own: files are read into memory once
// per name and counted like the pool counts them.
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "GridFile.h"

namespace {

struct Entry {
  std::vector<unsigned char> bytes;
  int refs = 0;
};
std::mutex lock;
std::map<std::string, Entry> files;

bool open(const char* key, const char* folders, const char* name) {
  std::lock_guard guard(lock);
  if (auto it = files.find(key); it != files.end()) {
    ++it->second.refs;
    return true;
  }
  std::string list = folders;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    const std::string folder = list.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::ifstream in(folder + "/" + name, std::ios::binary);
    if (!in) continue;
    Entry e;
    e.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (e.bytes.empty()) return false;
    e.refs = 1;
    files[key] = std::move(e);
    return true;
  }
  return false;
}
const void* data(const char* key) {
  std::lock_guard guard(lock);
  auto it = files.find(key);
  return it == files.end() ? nullptr : it->second.bytes.data();
}
std::uint64_t size(const char* key) {
  std::lock_guard guard(lock);
  auto it = files.find(key);
  return it == files.end() ? 0 : it->second.bytes.size();
}
bool release(const char* key) {
  std::lock_guard guard(lock);
  auto it = files.find(key);
  if (it == files.end()) return false;
  if (--it->second.refs <= 0) files.erase(it);
  return true;
}

const bool installed = [] {
  SpacialReferencing::GridFilePool pool;
  pool.open = open, pool.data = data, pool.size = size, pool.release = release;
  SpacialReferencing::setGridFilePool(pool);
  return true;
}();

}  // namespace

namespace crsmath_test {
int pooledFileCount() {
  std::lock_guard guard(lock);
  return static_cast<int>(files.size());
}
}  // namespace crsmath_test
