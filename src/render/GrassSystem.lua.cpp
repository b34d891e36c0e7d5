// Lua exports of grass: the instance records, drawers (settings, SetDrawState and their state
// read-only), the system's statics and registration, and the immediate drawer.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "render/GrassSystem.h"
#include "render/RenderExports.h"
#include "render/RuntimeGrassDisplayLit.h"

namespace QelGame {

// Registers each type under the name its class gives in QEL_TYPE. GrassGroup also gets a
// constructor, so a script can create a record, fill it and put it in a drawer's group.
void RegisterGrassSystemExports(luabind::Registry& r) {
  // The two lists are set separately and the shorter one counts: 10 colours with 8 matrices
  // describe 8 instances.
  r.Class<GrassGroup>("QelGame.GrassGroup")
      .Ctor<>()
      .Field("colors", &GrassGroup::colors)
      .Field("worldMatrices", &GrassGroup::worldMatrices);

  using D = GrassDrawer;
  // The key commnadAdded keeps the spelling of the C++ member; renaming it here would break
  // scripts that read it.
  r.Class<D>("QelGame.GrassDrawer")
      .Base<engine::MonoBehaviour>()
      .Field("mesh", &D::mesh)
      .Field("material", &D::material)
      .Field("position", &D::position)
      .Field("radius", &D::radius)
      .Field("group", &D::group)
      .Property("isVisible", &D::isVisible)
      .Property("commnadAdded", &D::commnadAdded)
      .Method("SetDrawState", &D::SetDrawState);
  luabind::ExportComponentType<D>(r, "QelGame.GrassDrawer");

  using S = GrassSystem;
  // The three static fields are shared by the whole system, so a script that changes one changes
  // it for every drawer.
  r.Class<S>("QelGame.GrassSystem")
      .Base<engine::MonoBehaviour>()
      .StaticField("MaxCullingDistance", &S::MaxCullingDistance)
      .StaticField("MaxDisplayDistance", &S::MaxDisplayDistance)
      .StaticField("DistanceBaseToMover", &S::DistanceBaseToMover)
      .StaticProperty("instance", &S::instance)
      .StaticMethod("Add", &S::Add)
      .StaticMethod("Remove", &S::Remove);
  luabind::ExportComponentType<S>(r, "QelGame.GrassSystem");

  using L = RuntimeGrassDisplayLit;
  // This MaxDisplayDistance is the static of RuntimeGrassDisplayLit; writing it leaves the one in
  // GrassSystem alone.
  r.Class<L>("QelGame.RuntimeGrassDisplayLit")
      .Base<engine::MonoBehaviour>()
      .StaticField("MaxDisplayDistance", &L::MaxDisplayDistance)
      .Field("mesh", &L::mesh)
      .Field("material", &L::material)
      .Field("culling", &L::culling)
      .Field("position", &L::position)
      .Field("radius", &L::radius)
      .Field("groups", &L::groups);
  luabind::ExportComponentType<L>(r, "QelGame.RuntimeGrassDisplayLit");
}

}  // namespace QelGame
