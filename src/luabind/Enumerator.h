// A Lua table acting as an enumerator, run as an engine routine.
//
// The table has MoveNext (a function called as t:MoveNext(), true while there is more) and
// Current (a value, or a function called as t:Current()); Reset is not used. After each
// successful MoveNext the routine waits according to Current:
//   nil                          one frame
//   a number                     that many scaled seconds (as WaitForSeconds)
//   Engine.WaitForSeconds(s)     s scaled seconds
//   Engine.WaitForEndOfFrame()   the end-of-frame phase
//   another enumerator table     until that enumerator has run to its end
//   anything else                one frame
// A Lua error in MoveNext raises LuaException inside the routine (the scheduler logs it and
// ends the routine); so does a disposed environment.
#pragma once

#include "engine/Routine.h"
#include "luabind/Convert.h"
#include "luabind/Env.h"

namespace luabind {

// The table at stack index `idx`; throws LuaException when it is not a table.
engine::Routine RoutineFromLuaEnumerator(Env& env, int idx);

}  // namespace luabind
