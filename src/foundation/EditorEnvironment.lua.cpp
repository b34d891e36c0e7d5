// Lua exports of EditorEnvironment: the ten flags read-only, the nine Set operations.
#include "foundation/EditorEnvironment.h"
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"

namespace QelGame {

// Hands over the getters but neither the set_ accessors nor Zero, so through these exports a
// script changes the mode as a whole and cannot raise a phase flag without its general one.
void RegisterEditorEnvironmentExports(luabind::Registry& r) {
  using E = EditorEnvironment;
  // The quoted names are what scripts use, so renaming one breaks the scripts that read or call
  // it, even if the C++ member keeps its name. A flag or mode added to the class stays invisible
  // to Lua until it gets an entry here.
  r.Class<E>("QelGame.EditorEnvironment")
      .StaticProperty("isGame", &E::isGame)
      .StaticProperty("isEngineEditor", &E::isEngineEditor)
      .StaticProperty("isArtEditor", &E::isArtEditor)
      .StaticProperty("isArtEditorP1", &E::isArtEditorP1)
      .StaticProperty("isArtEditorP2", &E::isArtEditorP2)
      .StaticProperty("isArtEditorP3", &E::isArtEditorP3)
      .StaticProperty("isDesignEditor", &E::isDesignEditor)
      .StaticProperty("isDesignEditorP1", &E::isDesignEditorP1)
      .StaticProperty("isDesignEditorP2", &E::isDesignEditorP2)
      .StaticProperty("isDesignEditorP3", &E::isDesignEditorP3)
      .StaticMethod("SetIsGame", &E::SetIsGame)
      .StaticMethod("SetIsEngineEditor", &E::SetIsEngineEditor)
      .StaticMethod("SetIsArtEditorP1", &E::SetIsArtEditorP1)
      .StaticMethod("SetIsArtEditorP2", &E::SetIsArtEditorP2)
      .StaticMethod("SetIsArtEditorP3", &E::SetIsArtEditorP3)
      .StaticMethod("SetIsDesignEditor", &E::SetIsDesignEditor)
      .StaticMethod("SetIsDesignEditorP1", &E::SetIsDesignEditorP1)
      .StaticMethod("SetIsDesignEditorP2", &E::SetIsDesignEditorP2)
      .StaticMethod("SetIsDesignEditorP3", &E::SetIsDesignEditorP3);
}

}  // namespace QelGame
