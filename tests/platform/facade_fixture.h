// Shared fixture of the facade, bridge and registry tests: a clean engine, a fresh simulated
// Android host, the facade's static state and upward hooks reset, the framework logger at
// information level with its lines taken from the console queue.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/CrashReport.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Hotfix.h"
#include "foundation/Logger.h"
#include "host/AndroidHost.h"
#include "host/NativeLog.h"
#include "platform/PlatformHooks.h"
#include "platform/SDKManager.h"

namespace platformtest {

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    engine::Engine::ResetForTests();
    QelGame::SDKManager::ResetForTests();
    QelGame::PlatformHooks::ResetForTests();
    QelGame::HotfixSlotBase::ClearAll();
    host::AndroidHost::ResetForTests();
    host::NativeLog::Clear();
    engine::CrashReport::ResetForTests();
    QelGame::Logger::ResetForTests();
    QelGame::ConsoleWindow::ResetForTests();
    QelGame::Logger::set_logLevel(QelGame::LogLevel::Info);
  }

  // The facade component on the object the host addresses ("SDKManager"), created as the
  // start scene would (its creation runs at once).
  static engine::Ref<QelGame::SDKManager> MakeFacade() {
    auto go = engine::GameObject::Create(host::AndroidHost::config().answerObject);
    return go->AddComponent<QelGame::SDKManager>();
  }

  static void Frame() { engine::Engine::Step(0.02f); }

  static host::HostCallLog& Calls() { return host::AndroidHost::callLog(); }

  // The framework's log lines since the last call, oldest first.
  static std::vector<std::string> TakeLogLines() {
    std::deque<QelGame::ConsoleLogQueue::LogData> queued;
    QelGame::ConsoleWindow::logQueue().TakeAll(queued);
    std::vector<std::string> lines;
    for (auto& d : queued) lines.push_back(d.msg);
    return lines;
  }

  static bool LoggedLine(const std::string& text) {
    for (const auto& l : TakeLogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace platformtest
