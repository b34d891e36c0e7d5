// Shared fixture of the small platform classes' tests: a clean engine, device facts and
// built-in resources, and the framework logger at information level with its lines captured
// from the console queue.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/Device.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"

namespace platformtest {

class MiscTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    engine::Engine::ResetForTests();
    engine::ResetDeviceForTests();
    engine::Resources::ResetForTests();
    QelGame::Logger::ResetForTests();
    QelGame::ConsoleWindow::ResetForTests();
    QelGame::Logger::set_logLevel(QelGame::LogLevel::Info);
  }

  // The framework's log lines since the last call, oldest first.
  static std::vector<std::string> TakeLogLines() {
    std::deque<QelGame::ConsoleLogQueue::LogData> queued;
    QelGame::ConsoleWindow::logQueue().TakeAll(queued);
    std::vector<std::string> lines;
    for (auto& d : queued) lines.push_back(d.msg);
    return lines;
  }

  static engine::NetworkInterface Interface(std::string name, std::string description, engine::NetworkInterfaceType type,
                                            engine::OperationalStatus status, std::vector<std::uint8_t> mac) {
    return engine::NetworkInterface{std::move(name), std::move(description), type, status, std::move(mac)};
  }
};

}  // namespace platformtest
