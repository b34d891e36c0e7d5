// Lua exports of the load scheduler: FixTaskPriority and the three setters of LoaderPriority.
// The lockers are not reachable; their class tables carry only their hotfix slots.
#include "luabind/Registry.h"
#include "resources/LoaderPriority.h"
#include "resources/ResourceExports.h"

namespace QelGame {

// Adds four class tables to the registry. Script calls enter through LoaderPriority's static
// functions, which forward to the lockers, so replacing a locker's slot also affects calls made
// through LoaderPriority.
void RegisterLoaderPriorityExports(luabind::Registry& r) {
  using P = LoaderPriority;
  // A setter passes the slot here first and then the locker's slot; SetBlockHighTaskQueue passes a
  // third, that of set_blockHighTaskQueue. Tick and Clear appear only as slots: a script can
  // replace them but has no method here to call them.
  r.Class<P>("QelGame.LoaderPriority")
      .StaticMethod("FixTaskPriority", &P::FixTaskPriority)
      .StaticMethod("SetMaxLoaderEachFrame", &P::SetMaxLoaderEachFrame)
      .StaticMethod("SetBlockHighTaskQueue", &P::SetBlockHighTaskQueue)
      .StaticMethod("SetMaxInstanceSecondsEachFrame", &P::SetMaxInstanceSecondsEachFrame)
      .Hotfix("__Hotfix0_FixTaskPriority", &P::Hotfix0_FixTaskPriority)
      .Hotfix("__Hotfix0_SetMaxLoaderEachFrame", &P::Hotfix0_SetMaxLoaderEachFrame)
      .Hotfix("__Hotfix0_SetBlockHighTaskQueue", &P::Hotfix0_SetBlockHighTaskQueue)
      .Hotfix("__Hotfix0_SetMaxInstanceSecondsEachFrame", &P::Hotfix0_SetMaxInstanceSecondsEachFrame)
      .Hotfix("__Hotfix0_Tick", &P::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &P::Hotfix0_Clear);

  // Neither derived locker overrides Clear, so this one slot serves both. The Tick slot serves the
  // load locker only, because InstancePriorityLocker overrides Tick without calling the base.
  r.Class<BasePriorityLocker>("QelGame.BasePriorityLocker")
      .Hotfix("_c__Hotfix0_ctor", &BasePriorityLocker::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_Clear", &BasePriorityLocker::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Tick", &BasePriorityLocker::Hotfix0_Tick);
  using LL = LoadPriorityLocker;
  // The constructor slot is the derived class's own member, which hides the base's; a slot that is
  // not declared in the class would resolve to the one shared with the base.
  r.Class<LL>("QelGame.LoadPriorityLocker")
      .Hotfix("_c__Hotfix0_ctor", &LL::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_blockHighTaskQueue", &LL::Hotfix0_get_blockHighTaskQueue)
      .Hotfix("__Hotfix0_set_blockHighTaskQueue", &LL::Hotfix0_set_blockHighTaskQueue)
      .Hotfix("__Hotfix0_OnLoaderStart", &LL::Hotfix0_OnLoaderStart)
      .Hotfix("__Hotfix0_OnLoaderFinish", &LL::Hotfix0_OnLoaderFinish)
      .Hotfix("__Hotfix0_IsEnabled", &LL::Hotfix0_IsEnabled)
      .Hotfix("__Hotfix0_SetMaxLoaderEachFrame", &LL::Hotfix0_SetMaxLoaderEachFrame)
      .Hotfix("__Hotfix0_SetBlockHighTaskQueue", &LL::Hotfix0_SetBlockHighTaskQueue)
      .Hotfix("__Hotfix0_Sweep", &LL::Hotfix0_Sweep);
  using IL = InstancePriorityLocker;
  // This Tick slot guards the reset of the frame's time budget, so a replacement has to zero
  // totalSeconds itself or IsEnabled keeps counting earlier frames.
  r.Class<IL>("QelGame.InstancePriorityLocker")
      .Hotfix("_c__Hotfix0_ctor", &IL::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_OnLoaderStart", &IL::Hotfix0_OnLoaderStart)
      .Hotfix("__Hotfix0_OnLoaderFinish", &IL::Hotfix0_OnLoaderFinish)
      .Hotfix("__Hotfix0_IsEnabled", &IL::Hotfix0_IsEnabled)
      .Hotfix("__Hotfix0_Tick", &IL::Hotfix0_Tick)
      .Hotfix("__Hotfix0_SetMaxInstanceSecondsEachFrame", &IL::Hotfix0_SetMaxInstanceSecondsEachFrame);
}

}  // namespace QelGame
