// What Lua reaches of the foundation: one registration function per exported class (each in
// its <Class>.lua.cpp beside the class) and the entry that runs them all.
//
// Not exported: Timer, ConsoleWindow, XConsoleHelper, Memory, AutoClean, NonInstantiatable,
// ProfilerWatcher, the CustomGeneric collections, and the manager life cycle (Initialize, Tick,
// Clear, Destroy) of every IManager.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Registers every foundation export. Expects the engine exports to be registered first
// (luabind::RegisterEngineExports), since extension methods extend engine classes.
void RegisterFoundationExports(luabind::Registry& r);

void RegisterLoggerExports(luabind::Registry& r);
void RegisterXFileExports(luabind::Registry& r);
void RegisterXDirectoryExports(luabind::Registry& r);
void RegisterXPathExports(luabind::Registry& r);
void RegisterXPlayerPrefsExports(luabind::Registry& r);
void RegisterXFileToolsExports(luabind::Registry& r);
void RegisterXFolderToolsExports(luabind::Registry& r);
void RegisterXStringToolsExports(luabind::Registry& r);
void RegisterZipUtilExports(luabind::Registry& r);
// GameObjectExtensions, ObjectExtensions, TweenerExtensions, XGameObjectTools, XMiscTools.
void RegisterGameObjectExtensionsExports(luabind::Registry& r);
// LateUpdateHelper and AnyData.
void RegisterSmallComponentsExports(luabind::Registry& r);
void RegisterEditorEnvironmentExports(luabind::Registry& r);
void RegisterOriginInfoExports(luabind::Registry& r);
// BezierUtils and BezierMove.
void RegisterBezierExports(luabind::Registry& r);
void RegisterXStringExports(luabind::Registry& r);

}  // namespace QelGame
