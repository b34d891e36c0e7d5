// A Lua environment with the engine and platform exports, over the facade fixture. The
// facade's static state is reset before the environment closes, so no registry slot outlives
// the Lua functions it holds.
#pragma once

#include <memory>

#include "facade_fixture.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "platform/PlatformExports.h"

namespace platformtest {

class LuaFacadeTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    env_ = std::make_unique<luabind::Env>();
    luabind::RegisterEngineExports(env_->registry());
    QelGame::RegisterPlatformExports(env_->registry());
  }
  void TearDown() override {
    FacadeTest::Reset();
    env_.reset();
    FacadeTest::TearDown();
  }
  void Lua(std::string_view chunk) { env_->DoString(chunk, "test"); }
  luabind::Env& env() { return *env_; }

 private:
  std::unique_ptr<luabind::Env> env_;
};

}  // namespace platformtest
