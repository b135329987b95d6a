// Test data kept beside the repository rather than in it (files whose
// licence does not let them be copied here): ../shared/testdata from the
// repository's root, or the folder MZ_SHARED_TESTDATA names (a work tree
// checked out elsewhere). Tests that read it skip, with the reason, where
// it is absent.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace mztest {

inline std::filesystem::path SharedTestdata() {
    if (const char* dir = std::getenv("MZ_SHARED_TESTDATA"); dir && *dir) return dir;
    return std::filesystem::path(MZ_SOURCE_DIR).parent_path() / "shared" / "testdata";
}

}  // namespace mztest
