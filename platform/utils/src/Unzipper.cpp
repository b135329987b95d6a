#include "utils/Unzipper.h"
#include "utils/Text.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace microzip {

namespace fs = std::filesystem;

namespace {

// The Unix file type of an entry written on a Unix host; 0 when the entry
// says none (other hosts, or no mode given).
std::uint32_t UnixType(zip_t* za, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX) return 0;
    return (attributes >> 16) & 0170000;
}

constexpr std::uint32_t kRegular = 0100000, kDirectory = 0040000, kLink = 0120000;

// An entry named in a message: its name from the archive's bytes, with no
// control the terminal or log it reaches would run, and cut when long.
std::string Entry(std::string_view name) { return "entry " + text::Printable(name, 200); }

}  // namespace

bool Unzipper::IsSafeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() > 1 && name[1] == ':') return false;
    // Windows tools store either separator; both split components here.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

int Unzipper::Unzip(const std::string& archive, const std::string& folder, int conflictAction) {
    return Unzip(archive, folder, conflictAction, Limits{});
}

namespace {

// An archive opened and checked: its entries' names ('/' separated), and
// the bound on what it may unpack to.
struct Checked {
    std::unique_ptr<zip_t, decltype(&zip_close)> za{nullptr, &zip_close};
    std::vector<std::string> names;
    std::uint64_t bound = UINT64_MAX;
    std::string pastBound;  // the reason when the bound is passed
};

int Fail(Unzipper::Report& r, int rc, std::string why) {
    r.Refused = std::move(why);
    return rc;
}

int Open(const std::string& archive, const Unzipper::Limits& limits, Unzipper::Report& r, Checked& c) {
    std::error_code sizeError;
    const std::uint64_t archiveBytes = fs::file_size(archive, sizeError);
    // The bound on the total: the absolute one, and the ratio's beyond 1 MiB.
    c.bound = limits.maxTotalBytes ? limits.maxTotalBytes : UINT64_MAX;
    c.pastBound = "its entries unpack to more than " + std::to_string(c.bound) + " bytes";
    if (limits.maxRatio && !sizeError && archiveBytes <= (UINT64_MAX >> 1) / limits.maxRatio) {
        const std::uint64_t ratioBound = std::max<std::uint64_t>(archiveBytes * limits.maxRatio, 1u << 20);
        if (ratioBound < c.bound) {
            c.bound = ratioBound;
            c.pastBound = "its entries unpack to more than " + std::to_string(limits.maxRatio) + " times its size";
        }
    }
    int error = 0;
    c.za.reset(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    if (!c.za) return Fail(r, 1, "not a zip archive that can be read");
    zip_t* za = c.za.get();
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) return Fail(r, 1, "not a zip archive that can be read");
    if (limits.maxEntries && static_cast<std::uint64_t>(count) > limits.maxEntries)
        return Fail(r, 3, "its " + std::to_string(count) + " entries pass the limit of " + std::to_string(limits.maxEntries));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
        if (!n) return Fail(r, 1, "the name of entry " + std::to_string(i + 1) + " cannot be read");
        if (!Unzipper::IsSafeEntryName(n)) return Fail(r, 2, Entry(n) + " escapes the folder");
        // a link could lead a later entry out of the folder; devices and pipes are no data
        const std::uint32_t type = UnixType(za, static_cast<zip_uint64_t>(i));
        if (type == kLink) return Fail(r, 2, Entry(n) + " is a link");
        if (type != 0 && type != kRegular && type != kDirectory) return Fail(r, 2, Entry(n) + " is neither a file nor a folder");
        std::string name(n);
        for (char& ch : name)
            if (ch == '\\') ch = '/';
        c.names.push_back(name);
    }
    // What the entries declare is checked before anything is written; what
    // they really unpack to is counted as it is written.
    std::uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) declared += st.size;
        if (declared > c.bound) return Fail(r, 3, c.pastBound);
        if (limits.held && limits.held->Of() && declared > limits.held->Of()->Left())
            return Fail(r, 3, "its entries unpack to more than what is left of " + limits.held->Of()->Text());
    }
    return 0;
}

}  // namespace

int Unzipper::Check(const std::string& archive, const Limits& limits, Report* report) {
    Report local;
    Report& r = report ? *report : local;
    r = Report{};
    Checked c;
    return Open(archive, limits, r, c);
}

int Unzipper::Unzip(const std::string& archive, const std::string& folder, int conflictAction, const Limits& limits,
                    Report* report) {
    Report local;
    Report& r = report ? *report : local;
    r = Report{};
    Checked c;
    if (const int rc = Open(archive, limits, r, c); rc != 0) return rc;
    // What a refused archive wrote goes back to the budget (the caller removes it).
    struct GiveBack {
        const Limits& limits;
        Report& r;
        bool done = false;
        ~GiveBack() {
            if (!done && limits.held) limits.held->Give(r.Written);
        }
    } giveBack{limits, r};
    zip_t* za = c.za.get();
    const std::vector<std::string>& names = c.names;
    std::uint64_t written = 0;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Fail(r, 1, "the folder " + folder + " cannot be made");
    std::vector<char> buffer(64 * 1024);
    std::set<std::string> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        const fs::path target = fs::path(folder) / names[i];
        if (names[i].back() == '/') {
            fs::create_directories(target, ec);
            if (ec) return Fail(r, 1, Entry(names[i]) + " cannot be written");
            continue;
        }
        const bool again = !seen.insert(names[i]).second;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return Fail(r, 1, Entry(names[i]) + " cannot be written");
        if (conflictAction == 1 && fs::exists(target)) {
            r.Skipped.push_back(Entry(names[i]) + " skipped: " +
                                (again ? "the archive holds a second entry of that name; the first was kept"
                                       : "the folder holds a file of that name"));
            continue;
        }
        if (again)
            r.Skipped.push_back("entry " + names[i] +
                                " skipped: the archive holds a second entry of that name, which replaced it");
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(za, i, 0), &zip_fclose);
        if (!in) return Fail(r, 1, Entry(names[i]) + " cannot be read (" + zip_strerror(za) + ")");
        std::unique_ptr<FILE, decltype(&fclose)> out(std::fopen(target.c_str(), "wb"), &fclose);
        if (!out) return Fail(r, 1, Entry(names[i]) + " cannot be written");
        zip_int64_t got;
        while ((got = zip_fread(in.get(), buffer.data(), buffer.size())) > 0) {
            if ((written += static_cast<std::uint64_t>(got)) > c.bound) return Fail(r, 3, c.pastBound);
            if (limits.held && !limits.held->Take(static_cast<std::uint64_t>(got)))
                return Fail(r, 3, "unpacking it passes " + limits.held->Of()->Text());
            r.Written += static_cast<std::uint64_t>(got);
            if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out.get()) != static_cast<size_t>(got))
                return Fail(r, 1, Entry(names[i]) + " cannot be written");
        }
        if (got < 0) return Fail(r, 1, Entry(names[i]) + " cannot be read (" + zip_file_strerror(in.get()) + ")");
        if (!again) ++r.Files;
    }
    giveBack.done = true;
    return 0;
}

}  // namespace microzip
