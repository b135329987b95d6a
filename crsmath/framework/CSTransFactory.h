// Entry points that turn a TRANSFORM_LIST text into a transformation object
// (the chain of its selected TRANSFORM) and destroy objects the library made.
// The catalogue side of the factory (CRS database queries) joins this class.
#pragma once

#include "CSTransBase.h"

namespace SpacialReferencing {

class CSTransFactory {
 public:
  // The chain of the selected TRANSFORM with reference count 0, owned by the
  // caller; null when the text has none. Never throws.
  static CSTransBase* createUtf8(const char* text) noexcept;
  // The same for a UTF-16 text (null when it is not valid UTF-16).
  static CSTransBase* create(const char16_t* text) noexcept;
  // Deletes an object made by the library; null is ignored.
  static void destroy(CSTransBase* object) noexcept;
};

}  // namespace SpacialReferencing
