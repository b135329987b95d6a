#include "utils/TempFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace utils {

fs::path MakeTempFolder(const fs::path& parent, std::string_view prefix, std::error_code& ec) noexcept {
    ec.clear();
    if (prefix.find('/') != std::string_view::npos) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    try {
        std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            ec.assign(errno, std::generic_category());
            return {};
        }
        return fs::path(pattern);
    } catch (const std::bad_alloc&) {
        ec = std::make_error_code(std::errc::not_enough_memory);
        return {};
    }
}

fs::path MakeTempFolder(const fs::path& parent, std::string_view prefix) {
    std::error_code ec;
    fs::path made = MakeTempFolder(parent, prefix, ec);
    if (ec)
        throw std::system_error(ec, "cannot make a temporary folder " + (parent / (std::string(prefix) + "XXXXXX")).string());
    return made;
}

TempFolder::TempFolder(const fs::path& parent, std::string_view prefix) : path_(MakeTempFolder(parent, prefix)) {}

TempFolder::~TempFolder() {
    if (keep_) return;
    std::error_code ec;
    Remove(ec);
}

TempFolder::TempFolder(TempFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), keep_(std::exchange(other.keep_, false)) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        if (!keep_) {
            std::error_code ec;
            Remove(ec);
        }
        path_ = std::exchange(other.path_, {});
        keep_ = std::exchange(other.keep_, false);
    }
    return *this;
}

bool TempFolder::Remove(std::error_code& ec) noexcept {
    ec.clear();
    if (path_.empty()) return true;
    fs::remove_all(path_, ec);
    if (ec) return false;
    path_.clear();
    return true;
}

}  // namespace utils
