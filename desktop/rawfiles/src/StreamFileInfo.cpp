#include "rawfiles/StreamFileInfo.h"

#include "core/BaseObject.h"
#include "gnss/Epoch.h"
#include "gnss/models/Geodesy.h"

#include <sys/stat.h>

#include <ctime>
#include <mutex>

namespace qvx {

namespace {
std::mutex hookLock;
EpochPositionFunction& Hook() {
    static EpochPositionFunction f;
    return f;
}
}  // namespace

std::string StoredFileName(const RFileInfo& info, const std::string& extension) {
    return info.FileName.empty() ? info.ShortName + extension : info.FileName;
}

double FileDateTime(const std::string& path) {
    struct stat st {};
    std::tm local{};
    if (stat(path.c_str(), &st) == 0) {
        const time_t t = st.st_mtime;
        if (localtime_r(&t, &local))
            return (static_cast<double>(t) + static_cast<double>(local.tm_gmtoff)) / 86400.0 +
                   static_cast<double>(gnss::models::kUnixEpochDay);
    }
    return NowLocalDateTime();
}

void SetEpochPositionFunction(EpochPositionFunction f) {
    std::lock_guard<std::mutex> g(hookLock);
    Hook() = std::move(f);
}

void ComputeEpochPosition(TQVX_CustomEpoch& epoch) {
    EpochPositionFunction f;
    {
        std::lock_guard<std::mutex> g(hookLock);
        f = Hook();
    }
    if (f) {
        f(epoch);
        return;
    }
    // The epoch's own computation (its reader applied the settings); an epoch
    // without ephemerides or enough satellites keeps no computed position.
    epoch.TryComputePosition();
}

}  // namespace qvx
