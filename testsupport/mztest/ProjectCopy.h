// A fresh project for a test, benchmark or fuzz target: a copy of the
// generated template project (MZ_PROJECT_TEMPLATE, and of the parameter
// template MZ_PARAM_TEMPLATE where one is needed) at a path in the caller's
// own folder, opened as the program opens a project where the caller links
// the project database.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

// Targets that are not handed the template paths find them in the build's
// program folder, where the generator writes them.
#if !defined(MZ_PROJECT_TEMPLATE) && defined(MZ_BINARY_DIR)
#define MZ_PROJECT_TEMPLATE MZ_BINARY_DIR "/bin/ProjectTemplate.wqa"
#endif
#if !defined(MZ_PARAM_TEMPLATE) && defined(MZ_BINARY_DIR)
#define MZ_PARAM_TEMPLATE MZ_BINARY_DIR "/bin/paramclear.zqd"
#endif

#if __has_include("core/ProgramDatabase.h")
#include "core/ProgramDatabase.h"
#define MZTEST_OPENS_PROJECTS 1
#endif

namespace mztest {

// Copies a template file to `to`, replacing a file an earlier run left there;
// returns `to`. Raises std::filesystem::filesystem_error when it cannot.
inline std::filesystem::path CopyTemplate(const std::string& from, const std::filesystem::path& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    return to;
}

#ifdef MZTEST_OPENS_PROJECTS
// The copy of a template at `to`, opened.
inline std::unique_ptr<qvx::TXNV_Database> OpenTemplateCopy(const std::string& from, const std::filesystem::path& to) {
    return qvx::TXNV_Database::Create(CopyTemplate(from, to).string(), "");
}
#endif

#ifdef MZ_PROJECT_TEMPLATE
inline std::filesystem::path CopyProject(const std::filesystem::path& to) { return CopyTemplate(MZ_PROJECT_TEMPLATE, to); }
#ifdef MZTEST_OPENS_PROJECTS
inline std::unique_ptr<qvx::TXNV_Database> OpenProjectCopy(const std::filesystem::path& to) {
    return OpenTemplateCopy(MZ_PROJECT_TEMPLATE, to);
}
#endif
#endif

#ifdef MZ_PARAM_TEMPLATE
inline std::filesystem::path CopyParams(const std::filesystem::path& to) { return CopyTemplate(MZ_PARAM_TEMPLATE, to); }
#ifdef MZTEST_OPENS_PROJECTS
inline std::unique_ptr<qvx::TXNV_Database> OpenParamsCopy(const std::filesystem::path& to) {
    return OpenTemplateCopy(MZ_PARAM_TEMPLATE, to);
}
#endif
#endif

}  // namespace mztest
