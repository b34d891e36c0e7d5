// Lua exports of the bone routines' managed side: only what takes no buffer or handle, that is
// GPUSkinningNative.DLLName and the half conversion.
#include <string>

#include "luabind/Registry.h"
#include "models/GPUSKinningHalf2Float.h"
#include "models/GPUSkinningNative.h"
#include "models/ModelsExports.h"

namespace QelGame {

void RegisterGPUSkinningNativeExports(luabind::Registry& r) {
  r.Class<GPUSkinningNative>("QelGame.GPUSkinningNative").Constant("DLLName", std::string(GPUSkinningNative::DLLName));
  r.Class<GPUSKinningHalf2Float>("QelGame.GPUSKinningHalf2Float")
      .StaticMethod("Convert", &GPUSKinningHalf2Float::Convert);
}

}  // namespace QelGame
