// Shared fixture of the effect scripts' tests: the effect fixture with a Lua environment holding
// every export, globals pushed from C++ and chunks run with their error kept.
#pragma once

#include <memory>
#include <string>

#include "LuaChunk.h"
#include "app/exports/AllExports.h"
#include "effect_fixture.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"

namespace modeltest {

class EffectScriptTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
  }
  void TearDown() override {
    env->SetIgnoreDelegateRef(true);
    engine::Engine::ResetForTests();  // the callbacks held by objects go before the environment
    env.reset();
    EffectTest::TearDown();
  }
  void Push(const char* name, const Ref<engine::GameObject>& go) {
    luabind::Converter<Ref<engine::GameObject>>::Push(env->L(), go);
    lua_setglobal(env->L(), name);
  }
  // Runs the chunk; false (with the error in `error`) when it raised.
  bool Run(const std::string& code) { return luatest::RunChunk(*env, code, "effect_test", error); }

  std::unique_ptr<luabind::Env> env;
  std::string error;
};

}  // namespace modeltest
