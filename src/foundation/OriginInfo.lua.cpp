// Lua exports of OriginInfo: the Get operations return the found flag and the value
// (local ok, v = info:GetNumber("speed")), the Set operations, the authored keys and values,
// and the fields of UnionValue.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/OriginInfo.h"
#include "luabind/engine/EngineExports.h"

namespace QelGame {

void RegisterOriginInfoExports(luabind::Registry& r) {
  using U = OriginInfo::UnionValue;
  r.Class<U>("QelGame.OriginInfo.UnionValue")
      .Ctor<>()
      .Field("intValue", &U::intValue)
      .Field("stringValue", &U::stringValue)
      .Field("vectorValue", &U::vectorValue);

  r.Class<OriginInfo>("QelGame.OriginInfo")
      .Base<engine::MonoBehaviour>()
      .Field("keys", &OriginInfo::keys)
      .Field("values", &OriginInfo::values)
      .Method("GetNumber", &OriginInfo::GetNumber)
      .Method("GetInt", &OriginInfo::GetInt)
      .Method("GetBool", &OriginInfo::GetBool)
      .Method("GetString", &OriginInfo::GetString)
      .Method("GetVector", &OriginInfo::GetVector)
      .Method("SetNumber", &OriginInfo::SetNumber)
      .Method("SetInt", &OriginInfo::SetInt)
      .Method("SetBool", &OriginInfo::SetBool)
      .Method("SetString", &OriginInfo::SetString)
      .Method("SetVector", &OriginInfo::SetVector);
  luabind::ExportComponentType<OriginInfo>(r, "QelGame.OriginInfo");
}

}  // namespace QelGame
