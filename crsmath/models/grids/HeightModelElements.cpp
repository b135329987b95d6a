// The TRANSFORM_LIST elements of the height models and the geoid adapter.
#include "TransformListReader.h"
#include "grids/CSTransGeographic3dGeoid.h"
#include "grids/CSTransGeographic3dToGravityrelatedheightEgm.h"
#include "grids/CSTransGeoidAdapter.h"
#include "grids/CSTransGridGeoid.h"
#include "grids/CSTransRomanianQgeoid.h"

namespace SpacialReferencing {

namespace {

// Makes the builder for a model whose constructor takes just the grid file name. The elements
// registered below differ only in Model and all read the same attribute, so a model that needs
// more attributes needs a builder of its own.
template <class Model>
ElementBuilder fromGeoidFile() {
    return [](const ElementAttributes& a) -> TransPtr { return std::make_unique<Model>(a.text("PAR_GEOID_MODEL_FILE")); };
}

const TransformElementRegistrar kHeightModels[] = {
    {"MDL_GRID_GEOID", fromGeoidFile<CSTransGridGeoid>()},
    {"MDL_GEOGRAPHIC3D_GEOID", fromGeoidFile<CSTransGeographic3dGeoid>()},
    {"MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM", fromGeoidFile<CSTransGeographic3dToGravityrelatedheightEgm>()},
    {"MDL_ROMANIAN_QGEOID", fromGeoidFile<CSTransRomanianQgeoid>()},
};

// The lambda runs for its side effect while static objects are initialised; the bool only gives
// that call a variable to belong to.
const bool kGeoidAdapter = [] {
    registerGeoidAdapter(GeoidAdapterHooks{[] { return TransPtr(std::make_unique<CSTransGeoidAdapter>()); },
                                           [](CSTransBase& adapter, TransPtr step, bool forward) {
                                               // A step offered to any other adapter type is not
                                               // added and is destroyed with the parameter.
                                               if (auto* geoid = dynamic_cast<CSTransGeoidAdapter*>(&adapter))
                                                   geoid->addChild(std::move(step), forward);
                                           }});
    return true;
}();

}  // namespace

}  // namespace SpacialReferencing
