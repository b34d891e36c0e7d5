// What Lua reaches of models and effects: one registration function per exported class (each in
// its <Class>.lua.cpp beside the class) and the entry that runs them all.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Registers every export of src/models. Expects the render exports first.
void RegisterModelsExports(luabind::Registry& r);

void RegisterGPUSkinningNativeExports(luabind::Registry& r);

}  // namespace QelGame
