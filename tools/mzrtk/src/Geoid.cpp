/*
 * Looks up geoid heights in a grid that the constructor loads once through the coordinate library;
 * a failed load leaves the object usable, without a model.
 */
#include "Geoid.h"

#include "CSTransBase.h"
#include "grids/CSTransGeographic3dToGravityrelatedheightEgm.h"
#include "platform/ShellFolders.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace mzrtk {

namespace {
constexpr const char* kGridFile = "WW15MGH.DAC";
}

Geoid::Geoid() {
    using SpacialReferencing::CSTransBase;
    const char* folder = CSTransBase::GetDataPathUtf8();
    if (!folder || !*folder) CSTransBase::SetDataPathUtf8((platform::ProgramDir() / "GeoData").string().c_str());
    where_ = std::string(CSTransBase::GetDataPathUtf8()) + "/" + kGridFile;
    auto m = std::make_unique<SpacialReferencing::CSTransGeographic3dToGravityrelatedheightEgm>(kGridFile);
    if (m->isValid()) model_ = std::move(m);
}

// Defined here, where the model's class is complete: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
Geoid::~Geoid() = default;

double Geoid::Separation(double latitude, double longitude) const {
    if (!model_) return std::numeric_limits<double>::quiet_NaN();
    const double deg = std::numbers::pi / 180;
    return model_->geoidHeight(latitude * deg, longitude * deg);
}

}  // namespace mzrtk
