// What the library sets up when it is loaded: the World Magnetic Models, then
// the constants of the crustal-motion model, in that order. The crustal-motion
// tables file is read on first use, so loading always succeeds.
#include "geophysics/HtdpModel.h"
#include "geophysics/WorldMagneticModel.h"

namespace SpacialReferencing {
namespace {

struct LibraryEntry {
    LibraryEntry() {
        WorldMagneticModel::forDate(0);
        htdpSetUpModel();
    }
};

const LibraryEntry kLibraryEntry;

}  // namespace
}  // namespace SpacialReferencing
