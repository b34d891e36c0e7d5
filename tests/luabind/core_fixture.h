// Shared fixture of the binding core tests: a fresh engine and environment per test, and a few
// C++ classes to export.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "engine/Delegate.h"
#include "engine/Engine.h"
#include "engine/Object.h"
#include "luabind/Convert.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"

namespace lbcore {

class LuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    env = std::make_unique<luabind::Env>();
  }
  void TearDown() override {
    env.reset();
    engine::Engine::ResetForTests();
  }
  luabind::Registry& reg() { return env->registry(); }
  void Run(const std::string& code) { env->DoString(code); }

  // Value of a Lua expression converted to T (fails the test when it does not convert).
  template <class T>
  T Eval(const std::string& expr) {
    Run("__result = " + expr);
    lua_State* L = env->L();
    lua_getglobal(L, "__result");
    T out{};
    const bool ok = luabind::Converter<T>::Get(L, -1, out);
    lua_pop(L, 1);
    EXPECT_TRUE(ok) << "not convertible: " << expr;
    return out;
  }
  // Message of the LuaException the code raises ("" when none).
  std::string ErrorOf(const std::string& code) {
    try {
      Run(code);
    } catch (const luabind::LuaException& e) {
      return e.what();
    }
    return "";
  }

  std::unique_ptr<luabind::Env> env;
};

// An engine object for engine-null tests.
class Thing : public engine::Object {
 public:
  QEL_TYPE(Thing, "Test.Thing", engine::Object)
  explicit Thing(std::string n = "thing") : engine::Object(std::move(n)) {}
  int hits = 0;
  void Hit() { ++hits; }
};

class BigThing : public Thing {
 public:
  QEL_TYPE(BigThing, "Test.BigThing", Thing)
  using Thing::Thing;
  int size = 7;
};

// Counts live instances, to prove C++ locals are destroyed on error paths.
struct Tracker {
  static inline std::atomic<int> alive{0};
  Tracker() { ++alive; }
  Tracker(const Tracker&) { ++alive; }
  ~Tracker() { --alive; }
};

}  // namespace lbcore
