#include "rawfiles/StreamFileInfo.h"

#include "gnss/Epoch.h"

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
