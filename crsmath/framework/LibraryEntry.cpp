// What the library sets up when it is loaded. The crustal-motion (HTDP) and
// magnetic models are not part of this build yet: a TRANSFORM_LIST naming
// MDL_HTDP must build no chain rather than one that silently skips the step.
#include <stdexcept>

#include "TransformListReader.h"

namespace SpacialReferencing {
namespace {

const TransformElementRegistrar kUnavailableHtdp{
    "MDL_HTDP", [](const ElementAttributes&) -> TransPtr {
      throw std::runtime_error("the HTDP crustal-motion model is not available");
    }};

}  // namespace
}  // namespace SpacialReferencing
