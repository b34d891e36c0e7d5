// Fixture of the tests that misuse the whole surface from Lua: every subsystem's exports in one
// environment over a fresh engine and toolkit.
#pragma once

#include "app/exports/AllExports.h"
#include "core_fixture.h"
#include "foundation/Hotfix.h"
#include "ui/UIState.h"

namespace lbcore {

class ExportsTest : public LuaTest {
 protected:
  void SetUp() override {
    ui::ResetForTests();
    LuaTest::SetUp();
    QelGame::RegisterAllExports(reg());
  }
  void TearDown() override {
    ui::ResetForTests();  // objects holding Lua listeners go before the environment
    if (env) env->SetIgnoreDelegateRef(true);
    LuaTest::TearDown();
    QelGame::HotfixSlotBase::ClearAll();
  }
};

}  // namespace lbcore
