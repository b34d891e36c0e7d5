/*
 * Registers the toolkit's exports, with EventDispatcher's step ahead of the display and object
 * classes built on it.
 */
#include "luabind/ui/UIExports.h"

namespace luabind {

void RegisterUIExports(Registry& r) {
  detail::RegisterUIEnums(r);
  detail::RegisterUIEventExports(r);
  detail::RegisterUIDisplayExports(r);
  detail::RegisterUIObjectExports(r);
  detail::RegisterUIPackageExports(r);
  detail::RegisterUIPoolExports(r);
}

}  // namespace luabind
