// Lua exports of LateUpdateHelper (SetLateUpdateFunc) and AnyData (its eight fields, read by
// scripts). AutoClean and NonInstantiatable are not exported.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/SmallComponents.h"
#include "luabind/engine/EngineExports.h"

namespace QelGame {

void RegisterSmallComponentsExports(luabind::Registry& r) {
  r.Class<LateUpdateHelper>("QelGame.LateUpdateHelper")
      .Base<engine::MonoBehaviour>()
      .Method("SetLateUpdateFunc", &LateUpdateHelper::SetLateUpdateFunc);
  luabind::ExportComponentType<LateUpdateHelper>(r, "QelGame.LateUpdateHelper");

  r.Class<AnyData>("QelGame.AnyData")
      .Base<engine::MonoBehaviour>()
      .Field("intData", &AnyData::intData)
      .Field("boolData", &AnyData::boolData)
      .Field("floatData", &AnyData::floatData)
      .Field("stringData", &AnyData::stringData)
      .Field("intDatas", &AnyData::intDatas)
      .Field("boolDatas", &AnyData::boolDatas)
      .Field("floatDatas", &AnyData::floatDatas)
      .Field("stringDatas", &AnyData::stringDatas);
  luabind::ExportComponentType<AnyData>(r, "QelGame.AnyData");
}

}  // namespace QelGame
