#include "mainwindow/MainFormRoutines.h"
#include "utils/Text.h"

#include "core/Format.h"
#include "core/VariantConversions.h"
#include "utils/DurableReplace.h"

#include <pugixml.hpp>
#include <sqlbridge/ReadOnlyFile.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qvx {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

TStartRequest ParseCommandLine(const std::vector<std::string>& args) {
    TStartRequest r;
    if (args.empty()) return r;
    r.path = args[0];
    if (args.size() == 1) {
        r.kind = TStartRequest::OpenProject;
        return r;
    }
    const std::string second = text::ToUpperAscii(args[1]);
    if (second == "/P" || second == "/L")
        r.kind = TStartRequest::OpenProject;
    else if (second == "/UPDAPSCFG")
        r.kind = TStartRequest::StoreApsConfig;
    else
        r.kind = TStartRequest::Nothing;
    return r;
}

void AddRecentProject(std::vector<std::string>& list, const std::string& pathIn) {
    // The path is often one of the list's own entries: copy it before erasing.
    const std::string path = pathIn;
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > kMaxRecentProjects) list.resize(kMaxRecentProjects);
}

std::string ShortenRecentCaption(const std::string& path, const std::function<bool(const std::string&)>& fits) {
    size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    const std::string folder = path.substr(0, cut), file = path.substr(cut);
    const std::string ellipsis = std::string("...") + (cut > 0 ? path[cut - 1] : '/');
    // Ends of the folder's leading parts, each with its separator; the first
    // part (after a leading separator) always stays.
    std::vector<size_t> ends;
    for (size_t i = 1; i < folder.size(); ++i)
        if (IsSeparator(folder[i])) ends.push_back(i + 1);
    if (fits(path) || ends.size() < 2) return path;
    for (size_t k = ends.size() - 1; k-- > 0;) {
        const std::string caption = folder.substr(0, ends[k]) + ellipsis + file;
        if (fits(caption) || k == 0) return caption;
    }
    return path;
}

TSizeIndicator DatabaseSizeIndicator(int64_t fileSize) {
    TSizeIndicator s;
    s.fraction = static_cast<double>(std::max<int64_t>(fileSize, 0)) / 2147483647.9999999999;
    if (s.fraction <= 0.5) {
        s.level = TSizeIndicator::Green;
        s.hint = "< 1Gb";
    } else if (s.fraction <= 0.75) {
        s.level = TSizeIndicator::Yellow;
        s.hint = "< 1.5Gb";
    } else {
        s.level = TSizeIndicator::Red;
        s.hint = "> 1.5Gb";
    }
    return s;
}

std::string ProcessedProjectPath(const std::string& sentProject, const std::string& downloadedFile, double localDateTime) {
    std::string name = fs::path(sentProject).stem().string();
    const size_t n = name.size();
    if (n > 14 && name[n - 14] == '_' && name[n - 5] == '_' && name[n - 11] == '.' && name[n - 8] == '.') name.resize(n - 14);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(localDateTime, y, mo, d, h, mi, s, ms);
    const std::string stamp = WideFormatDot("%.2d.%.2d.%.2d_%.2d%.2d", y % 100, mo, d, h, mi);
    return (fs::path(downloadedFile).parent_path() / (name + "_" + stamp + ".wqa")).string();
}

bool TakeProcessedProject(const std::string& downloadedFile, const std::string& target, std::string* error) {
    std::error_code ec;
    if (durable::MoveIntoPlace(downloadedFile, target, ec, true)) return true;
    if (error)
        *error = ec == std::errc::file_exists ? "File " + target + " already exists"
                                              : "Can't rename " + downloadedFile + " to " + target;
    return false;
}

bool IsApsConfiguration(std::string_view bytes) {
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8)) return false;
    for (pugi::xml_node lists : doc.child("Parametrs").children("SiteSystems"))
        for (pugi::xml_node s : lists.children("SiteSystem"))
            if (*s.attribute("Name").value() && *s.attribute("Host").value() && *s.attribute("DirFiles").value() &&
                *s.attribute("FilesNames").value())
                return true;
    return false;
}

bool StoreApsConfig(const std::string& file, const std::string& commonDataDir, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("Can't open " + file);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    if (!IsApsConfiguration(bytes)) return fail(file + " is not a reference-station configuration");
    const fs::path target = fs::path(commonDataDir) / "aps.cfg";
    std::error_code ec;
    if (!durable::ReplaceFileContents(target, bytes, ec)) return fail("Can't write " + target.string());
    return true;
}

bool CheckOutsideProject(const std::string& path, int knownVersion, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // A file from outside runs none of its own schema code while it is checked.
    const sqlbridge::ReadOnlyFile file(path, sqlbridge::ReadOnlyFile::Origin::Outside);
    if (!file) return fail("Can't open " + path);
    sqlite3* db = file.Handle();
    auto single = [&](const char* sql, std::string& value) {
        sqlbridge::Statement st(db, sql);
        const bool ok = st.Row();
        if (ok) value = st.Text(0);
        return ok;
    };
    std::string integrity, version;
    const bool intact = single("PRAGMA integrity_check", integrity) && integrity == "ok";
    const bool versioned = intact && single("SELECT num FROM Version ORDER BY 1 DESC LIMIT 1", version);
    if (!intact) return fail(path + " is damaged");
    if (!versioned) return fail(path + " is not a project");
    char* end = nullptr;
    const long v = std::strtol(version.c_str(), &end, 10);
    if (version.empty() || *end != '\0' || v < 0) return fail(path + " is not a project");
    if (v > knownVersion) return fail(path + " was written by a newer program");
    return true;
}

bool IsSafeFileStem(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return IsSeparator(c) || c == ':' || c == '\0'; });
}

std::string ShownSeparator(const std::string& stored) { return stored == "\t" ? "Tab" : stored; }

std::string StoredSeparator(const std::string& shown) { return text::ToUpperAscii(shown) == "TAB" ? "\t" : shown; }

}  // namespace qvx
