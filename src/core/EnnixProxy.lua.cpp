// Lua exports of EnnixProxy: every operation and overload, and every hotfix slot. Reads return
// x, y, z as three results.
#include "core/CoreExports.h"
#include "core/EnnixProxy.h"
#include "luabind/Registry.h"

namespace QelGame {

// Ties each operation to the name scripts call. Overloaded operations are registered several times
// under one name, once for each signature, and a static_cast picks the function because the bare
// address of an overloaded name is ambiguous. The aliases G and T stand for the exact const
// reference parameter types; a cast to a signature that no overload has does not compile. A new
// operation needs both a StaticMethod entry and a Hotfix entry here, or scripts can neither call
// it nor replace it through this table.
void RegisterEnnixProxyExports(luabind::Registry& r) {
  using P = EnnixProxy;
  using engine::Quaternion;
  using engine::Vector3;
  using G = const P::GameObjectRef&;
  using T = const P::TransformRef&;
  // The chain lists the callable operations first and then the slots. A slot's script name is its
  // C++ name with two leading underscores, and the digit selects the overload:
  // __Hotfix2_TransformLookAt replaces the form that takes a transform and three floats for a
  // point, while __Hotfix0_TransformLookAt replaces the one that takes a target transform. A digit
  // bound to the wrong slot would make a script replace a different overload than it meant to. The
  // slots are static members, so each is passed by address and scripts and C++ share the same
  // object.
  r.Class<P>("QelGame.EnnixProxy")
      .StaticMethod("SetGameObjectLocalPosition", &P::SetGameObjectLocalPosition)
      .StaticMethod("SetTransformLocalPosition", &P::SetTransformLocalPosition)
      .StaticMethod("SetGameObjectGlobalPosition", &P::SetGameObjectGlobalPosition)
      .StaticMethod("SetTransformGlobalPosition", &P::SetTransformGlobalPosition)
      .StaticMethod("SetGameObjectPosition", &P::SetGameObjectPosition)
      .StaticMethod("SetTransformPosition", &P::SetTransformPosition)
      .StaticMethod("SetGameObjectLocalScale", &P::SetGameObjectLocalScale)
      .StaticMethod("SetTransformLocalScale", &P::SetTransformLocalScale)
      .StaticMethod("SetGameObjectLocalEulerAngles", &P::SetGameObjectLocalEulerAngles)
      .StaticMethod("SetTransformLocalEulerAngles", &P::SetTransformLocalEulerAngles)
      .StaticMethod("SetGameObjectLocalRotation", static_cast<void (*)(G, float, float, float, float)>(
                                                      &P::SetGameObjectLocalRotation))
      .StaticMethod("SetGameObjectLocalRotation",
                    static_cast<void (*)(G, Quaternion)>(&P::SetGameObjectLocalRotation))
      .StaticMethod("SetTransformLocalRotation",
                    static_cast<void (*)(T, float, float, float, float)>(&P::SetTransformLocalRotation))
      .StaticMethod("SetTransformLocalRotation", static_cast<void (*)(T, Quaternion)>(&P::SetTransformLocalRotation))
      .StaticMethod("SetGameObjectRotation",
                    static_cast<void (*)(G, float, float, float, float)>(&P::SetGameObjectRotation))
      .StaticMethod("SetGameObjectRotation", static_cast<void (*)(G, Quaternion)>(&P::SetGameObjectRotation))
      .StaticMethod("SetTransformRotation",
                    static_cast<void (*)(T, float, float, float, float)>(&P::SetTransformRotation))
      .StaticMethod("SetTransformRotation", static_cast<void (*)(T, Quaternion)>(&P::SetTransformRotation))
      .StaticMethod("SetTransformLocalPositionAndRotation",
                    static_cast<void (*)(T, float, float, float, float, float, float, float)>(
                        &P::SetTransformLocalPositionAndRotation))
      .StaticMethod("SetTransformLocalPositionAndRotation",
                    static_cast<void (*)(T, Vector3, Quaternion)>(&P::SetTransformLocalPositionAndRotation))
      .StaticMethod("SetTransformPositionAndRotation",
                    static_cast<void (*)(T, float, float, float, float, float, float, float)>(
                        &P::SetTransformPositionAndRotation))
      .StaticMethod("SetTransformPositionAndRotation",
                    static_cast<void (*)(T, Vector3, Quaternion)>(&P::SetTransformPositionAndRotation))
      .StaticMethod("TransformRotate", static_cast<void (*)(T, float, float, float, float)>(&P::TransformRotate))
      .StaticMethod("TransformRotate", static_cast<void (*)(T, Vector3, float)>(&P::TransformRotate))
      .StaticMethod("TransformLookAt", static_cast<void (*)(T, T)>(&P::TransformLookAt))
      .StaticMethod("TransformLookAt", static_cast<void (*)(T, T, float, float, float)>(&P::TransformLookAt))
      .StaticMethod("TransformLookAt", static_cast<void (*)(T, float, float, float)>(&P::TransformLookAt))
      .StaticMethod("TransformLookAt",
                    static_cast<void (*)(T, float, float, float, float, float, float)>(&P::TransformLookAt))
      .StaticMethod("GetTransformLocalPosition", &P::GetTransformLocalPosition)
      .StaticMethod("GetTransformGlobalPosition", &P::GetTransformGlobalPosition)
      .StaticMethod("GetTransformLocalScale", &P::GetTransformLocalScale)
      .StaticMethod("GetTransformLocalEulerAngles", &P::GetTransformLocalEulerAngles)
      .StaticMethod("TransformDirection", &P::TransformDirection)
      .StaticMethod("TransformPoint", &P::TransformPoint)
      .StaticMethod("TransformVector", &P::TransformVector)
      .StaticMethod("InverseTransformDirection", &P::InverseTransformDirection)
      .StaticMethod("InverseTransformPoint", &P::InverseTransformPoint)
      .StaticMethod("InverseTransformVector", &P::InverseTransformVector)
      .StaticMethod("GetOrAddComponent", &P::GetOrAddComponent)
      .Hotfix("__Hotfix0_SetGameObjectLocalPosition", &P::Hotfix0_SetGameObjectLocalPosition)
      .Hotfix("__Hotfix0_SetTransformLocalPosition", &P::Hotfix0_SetTransformLocalPosition)
      .Hotfix("__Hotfix0_SetGameObjectGlobalPosition", &P::Hotfix0_SetGameObjectGlobalPosition)
      .Hotfix("__Hotfix0_SetTransformGlobalPosition", &P::Hotfix0_SetTransformGlobalPosition)
      .Hotfix("__Hotfix0_SetGameObjectPosition", &P::Hotfix0_SetGameObjectPosition)
      .Hotfix("__Hotfix0_SetTransformPosition", &P::Hotfix0_SetTransformPosition)
      .Hotfix("__Hotfix0_SetGameObjectLocalScale", &P::Hotfix0_SetGameObjectLocalScale)
      .Hotfix("__Hotfix0_SetTransformLocalScale", &P::Hotfix0_SetTransformLocalScale)
      .Hotfix("__Hotfix0_SetGameObjectLocalEulerAngles", &P::Hotfix0_SetGameObjectLocalEulerAngles)
      .Hotfix("__Hotfix0_SetTransformLocalEulerAngles", &P::Hotfix0_SetTransformLocalEulerAngles)
      .Hotfix("__Hotfix0_SetGameObjectLocalRotation", &P::Hotfix0_SetGameObjectLocalRotation)
      .Hotfix("__Hotfix1_SetGameObjectLocalRotation", &P::Hotfix1_SetGameObjectLocalRotation)
      .Hotfix("__Hotfix0_SetTransformLocalRotation", &P::Hotfix0_SetTransformLocalRotation)
      .Hotfix("__Hotfix1_SetTransformLocalRotation", &P::Hotfix1_SetTransformLocalRotation)
      .Hotfix("__Hotfix0_SetGameObjectRotation", &P::Hotfix0_SetGameObjectRotation)
      .Hotfix("__Hotfix1_SetGameObjectRotation", &P::Hotfix1_SetGameObjectRotation)
      .Hotfix("__Hotfix0_SetTransformRotation", &P::Hotfix0_SetTransformRotation)
      .Hotfix("__Hotfix1_SetTransformRotation", &P::Hotfix1_SetTransformRotation)
      .Hotfix("__Hotfix0_SetTransformLocalPositionAndRotation", &P::Hotfix0_SetTransformLocalPositionAndRotation)
      .Hotfix("__Hotfix1_SetTransformLocalPositionAndRotation", &P::Hotfix1_SetTransformLocalPositionAndRotation)
      .Hotfix("__Hotfix0_SetTransformPositionAndRotation", &P::Hotfix0_SetTransformPositionAndRotation)
      .Hotfix("__Hotfix1_SetTransformPositionAndRotation", &P::Hotfix1_SetTransformPositionAndRotation)
      .Hotfix("__Hotfix0_TransformRotate", &P::Hotfix0_TransformRotate)
      .Hotfix("__Hotfix1_TransformRotate", &P::Hotfix1_TransformRotate)
      .Hotfix("__Hotfix0_TransformLookAt", &P::Hotfix0_TransformLookAt)
      .Hotfix("__Hotfix1_TransformLookAt", &P::Hotfix1_TransformLookAt)
      .Hotfix("__Hotfix2_TransformLookAt", &P::Hotfix2_TransformLookAt)
      .Hotfix("__Hotfix3_TransformLookAt", &P::Hotfix3_TransformLookAt)
      .Hotfix("__Hotfix0_GetTransformLocalPosition", &P::Hotfix0_GetTransformLocalPosition)
      .Hotfix("__Hotfix0_GetTransformGlobalPosition", &P::Hotfix0_GetTransformGlobalPosition)
      .Hotfix("__Hotfix0_GetTransformLocalScale", &P::Hotfix0_GetTransformLocalScale)
      .Hotfix("__Hotfix0_GetTransformLocalEulerAngles", &P::Hotfix0_GetTransformLocalEulerAngles)
      .Hotfix("__Hotfix0_TransformDirection", &P::Hotfix0_TransformDirection)
      .Hotfix("__Hotfix0_TransformPoint", &P::Hotfix0_TransformPoint)
      .Hotfix("__Hotfix0_TransformVector", &P::Hotfix0_TransformVector)
      .Hotfix("__Hotfix0_InverseTransformDirection", &P::Hotfix0_InverseTransformDirection)
      .Hotfix("__Hotfix0_InverseTransformPoint", &P::Hotfix0_InverseTransformPoint)
      .Hotfix("__Hotfix0_InverseTransformVector", &P::Hotfix0_InverseTransformVector)
      .Hotfix("__Hotfix0_GetOrAddComponent", &P::Hotfix0_GetOrAddComponent);
}

}  // namespace QelGame
