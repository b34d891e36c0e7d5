/*
 * Exercises the queue that carries host messages to engine handlers: Post stores a message, and
 * Engine::Step later runs the handler registered under the same object and method name. The tests
 * register lambdas that append to a vector in the fixture, post, step and compare, so both
 * delivery and order show in one value. Messages that cannot be delivered are observed through a
 * log capture. Engine and host are reset before each test, because handlers and queue are static
 * state that would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/HostMessages.h"
#include "engine/Threading.h"
#include "host/AndroidHost.h"

namespace engine {
namespace {

class HostMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::ResetForTests();
    host::AndroidHost::ResetForTests();
  }
  // Most handlers hold a pointer to the fixture, so they have to be dropped before it and got_ are
  // destroyed.
  void TearDown() override { Engine::ResetForTests(); }

  std::vector<std::string> got_;
};

TEST_F(HostMessagesTest, TypedHandlersReceiveTheirArgumentsInPostOrder) {
  HostMessages::Register("SDKManager", "QuickFixClient", [this] { got_.push_back("fix"); });
  HostMessages::Register("SDKManager", "OnLogin", [this](const std::string& t) { got_.push_back("login " + t); });
  // std::to_string prints a double with six decimals, so 0.5 arrives in got_ as "low 0.500000".
  HostMessages::Register("SDKManager", "OnLowMemery", [this](double d) { got_.push_back("low " + std::to_string(d)); });
  HostMessages::Register("SDKManager", "OnGeneralCallback", [this](std::int32_t type, const std::string& data) {
    got_.push_back("general " + std::to_string(type) + " " + data);
  });

  HostMessages::Post("SDKManager", "OnLogin", "ok");
  HostMessages::Post("SDKManager", "OnLowMemery", 0.5);
  HostMessages::Post("SDKManager", "OnGeneralCallback", 7, "{\"flag\":1}");
  HostMessages::Post("SDKManager", "QuickFixClient", "ignored");  // a no-argument handler takes any message
  EXPECT_TRUE(got_.empty());  // nothing runs inside Post
  Engine::Step(0.016f);
  // Order follows the posts, not the registrations: QuickFixClient was registered first but posted
  // last, so "fix" comes at the end.
  EXPECT_EQ(got_, (std::vector<std::string>{"login ok", "low 0.500000", "general 7 {\"flag\":1}", "fix"}));
  EXPECT_EQ(HostMessages::pendingCount(), 0u);
}

TEST_F(HostMessagesTest, UnknownTargetsAndMismatchedArgumentsAreLoggedAndDropped) {
  HostMessages::Register("SDKManager", "OnLowMemery", [this](double) { got_.push_back("low"); });
  // Opened before the posts, so a warning counts whether Post or Step raises it.
  Debug::Capture capture;
  HostMessages::Post("Nobody", "OnLogin", "x");
  HostMessages::Post("SDKManager", "OnNope", "x");
  HostMessages::Post("SDKManager", "OnLowMemery", "not a number");
  Engine::Step(0.016f);
  EXPECT_TRUE(got_.empty());
  // One warning for each dropped message: an unknown object, an unknown method on a known object,
  // and text for a handler that takes a double.
  EXPECT_EQ(capture.Count(LogType::Warning), 3u);
  EXPECT_TRUE(capture.Contains(LogType::Warning, "Nobody.OnLogin"));
  EXPECT_TRUE(capture.Contains(LogType::Warning, "SDKManager.OnLowMemery"));
}

TEST_F(HostMessagesTest, ThrowingHandlerIsLoggedAndTheDrainGoesOn) {
  HostMessages::Register("SDKManager", "OnInit", [](const std::string&) { throw std::runtime_error("bad answer"); });
  HostMessages::Register("SDKManager", "OnLogin", [this](const std::string& t) { got_.push_back(t); });
  Debug::Capture capture;
  HostMessages::Post("SDKManager", "OnInit", "1");
  HostMessages::Post("SDKManager", "OnLogin", "after");
  Engine::Step(0.016f);
  // The exception must stay inside Step, and the message queued behind the failing one must still
  // run in the same drain.
  EXPECT_EQ(got_, std::vector<std::string>{"after"});
  EXPECT_TRUE(capture.Contains(LogType::Exception, "bad answer"));
}

TEST_F(HostMessagesTest, UnregisteredObjectDropsItsQueuedMessages) {
  int id = HostMessages::Register("SDKManager", "OnLogin", [this](const std::string& t) { got_.push_back(t); });
  HostMessages::Post("SDKManager", "OnLogin", "late");
  // The message was queued while its handler existed. The handler is looked up when the queue
  // drains, so removing it in between leaves the message without a target, and it ends as one
  // warning.
  EXPECT_TRUE(HostMessages::Unregister(id));
  Debug::Capture capture;
  Engine::Step(0.016f);
  EXPECT_TRUE(got_.empty());
  EXPECT_EQ(capture.Count(LogType::Warning), 1u);

  // A stale id does not remove the handler registered after it.
  HostMessages::Register("SDKManager", "OnLogin", [this](const std::string& t) { got_.push_back(t); });
  EXPECT_FALSE(HostMessages::Unregister(id));
  EXPECT_TRUE(HostMessages::IsRegistered("SDKManager", "OnLogin"));
}

TEST_F(HostMessagesTest, HandlerMayUnregisterItselfAndPostForTheNextFrame) {
  // Declared before the registration because the lambda captures it by reference. The lambda first
  // runs in Step, by which time id holds the value Register returned.
  int id = 0;
  id = HostMessages::Register("SDKManager", "OnLogin", [&](const std::string& t) {
    got_.push_back(t);
    HostMessages::Unregister(id);
    HostMessages::Post("SDKManager", "OnLogout", "next");
  });
  HostMessages::Register("SDKManager", "OnLogout", [this](const std::string& t) { got_.push_back(t); });
  HostMessages::Post("SDKManager", "OnLogin", "first");
  Engine::Step(0.016f);
  // The OnLogout message posted during the drain waits for the next step, although its handler is
  // already registered. If it ran at once, a handler that keeps posting could hold the drain
  // forever.
  EXPECT_EQ(got_, std::vector<std::string>{"first"});
  Engine::Step(0.016f);
  EXPECT_EQ(got_, (std::vector<std::string>{"first", "next"}));
}

TEST_F(HostMessagesTest, PostFromAnotherThreadIsDeliveredOnTheMainThreadAtTheNextStep) {
  bool onMain = false;
  HostMessages::Register("SDKManager", "OnNetworkChanged", [&](const std::string& t) {
    onMain = IsMainThread();
    got_.push_back(t);
  });
  std::thread worker([] {
    for (int i = 0; i < 50; ++i) HostMessages::Post("SDKManager", "OnNetworkChanged", std::to_string(i));
    HostMessages::Drain();  // refused off the main thread
  });
  // Joining first means all 50 posts are queued before the checks. It also shows that got_ is
  // empty because the worker's own Drain ran nothing, not because the worker was slow.
  worker.join();
  EXPECT_TRUE(got_.empty());
  Engine::Step(0.016f);
  // A fatal assertion, since front() and back() below are undefined on an empty vector. All posts
  // come from one thread, so "0" first and "49" last is a fixed order.
  ASSERT_EQ(got_.size(), 50u);
  EXPECT_EQ(got_.front(), "0");
  EXPECT_EQ(got_.back(), "49");
  EXPECT_TRUE(onMain);
}

TEST_F(HostMessagesTest, HostAnswersReachTheAnswerObject) {
  HostMessages::Register("SDKManager", "OnPurchase", [this](const std::string& t) { got_.push_back(t); });
  HostMessages::Register("SDKManager", "OnLowMemery", [this](double d) { got_.push_back(std::to_string(d)); });
  HostMessages::Register("SDKManager", "OnGeneralCallback",
                         [this](std::int32_t type, const std::string& d) { got_.push_back(std::to_string(type) + d); });
  // The host calls name no target object, yet the handlers under "SDKManager" receive them, so
  // that name is part of the contract between both sides. They too wait for the step.
  host::AndroidHost::Deliver("OnPurchase", "{\"id\":1}");
  host::AndroidHost::DeliverLowMemery(2.0);
  host::AndroidHost::DeliverGeneralCallback(3, "x");
  Engine::Step(0.016f);
  EXPECT_EQ(got_, (std::vector<std::string>{"{\"id\":1}", "2.000000", "3x"}));
}

TEST_F(HostMessagesTest, ResetForTestsDropsQueueAndHandlers) {
  HostMessages::Register("SDKManager", "OnLogin", [this](const std::string& t) { got_.push_back(t); });
  HostMessages::Post("SDKManager", "OnLogin", "x");
  // No step has run, so the message is still queued when the reset discards it along with its
  // handler.
  Engine::ResetForTests();
  EXPECT_EQ(HostMessages::pendingCount(), 0u);
  EXPECT_FALSE(HostMessages::IsRegistered("SDKManager", "OnLogin"));
}

}  // namespace
}  // namespace engine
