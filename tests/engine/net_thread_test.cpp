// The web request on the transport's network thread: body bytes are handled there, a request
// goes out without waiting for a frame, what the thread learns is seen only in a network phase,
// and an abort or dispose at any moment leaves no file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/Engine.h"
#include "engine/NetTransport.h"
#include "engine/WebRequest.h"
#include "engine/net_test_server.h"

namespace {

using engine::WebRequest;
using engine::WebRequestResult;
using nettest::Pattern;

class NetThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }

  // Waits up to capMs of wall time, without stepping frames, for pred.
  static bool WaitFor(const std::function<bool()>& pred, int capMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  nettest::TestServer server;
  nettest::TempDir dir;
};

// Records the thread of each hook.
class ThreadRecorder : public engine::DownloadHandlerBuffer {
 public:
  std::thread::id receiveThread, completeThread;
  int receives = 0;

 protected:
  bool Receive(const std::uint8_t* bytes, std::size_t n) override {
    receiveThread = std::this_thread::get_id();
    ++receives;
    return DownloadHandlerBuffer::Receive(bytes, n);
  }
  bool Complete() override {
    completeThread = std::this_thread::get_id();
    return true;
  }
};

TEST_F(NetThreadTest, BodyBytesArriveOffTheMainThreadAndCompletionOnIt) {
  auto r = WebRequest::Get(server.Url("/bytes/300000"));
  auto h = std::make_shared<ThreadRecorder>();
  r->set_downloadHandler(h);
  r->SendWebRequest();
  ASSERT_TRUE(nettest::StepUntil([&] { return r->isDone(); }));
  EXPECT_EQ(r->result(), WebRequestResult::Success);
  EXPECT_GT(h->receives, 0);
  EXPECT_NE(h->receiveThread, std::this_thread::get_id());
  EXPECT_EQ(h->completeThread, std::this_thread::get_id());
  EXPECT_TRUE(h->text() == Pattern(300000));
}

// The request reaches the server with no frame stepped after the send; its end is seen at the
// next network phase, and not before it.
TEST_F(NetThreadTest, RequestGoesOutAtOnceAndItsEndIsSeenAtTheNextNetworkPhase) {
  engine::Engine::Step(0.016f);
  auto r = WebRequest::Get(server.Url("/ok"));
  r->SendWebRequest();
  ASSERT_TRUE(WaitFor([&] { return server.hits("/ok") == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the answer is in by now
  EXPECT_FALSE(r->isDone());
  bool doneAtNetworkPhase = false;
  engine::Engine::AddPhaseHook(engine::EnginePhase::NetworkPoll, [&] { doneAtNetworkPhase = r->isDone(); });
  engine::Engine::Step(0.016f);
  EXPECT_TRUE(doneAtNetworkPhase);
  EXPECT_EQ(r->downloadHandler()->text(), "hello world");
}

// Progress changes only in a network phase: two reads in one frame agree.
TEST_F(NetThreadTest, ProgressHoldsStillBetweenNetworkPhases) {
  auto r = WebRequest::Get(server.Url("/slow/400000"));
  r->SendWebRequest();
  bool moved = false;
  ASSERT_TRUE(nettest::StepUntil([&] {
    const float before = r->downloadProgress();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_EQ(r->downloadProgress(), before);
    moved = moved || (before > 0 && before < 1);
    return r->isDone();
  }));
  EXPECT_TRUE(moved);
}

// An abort at any moment of a file download (before the body, while the network thread writes,
// after the thread has finished but before a frame saw it) leaves no file behind, also later.
TEST_F(NetThreadTest, AbortOrDisposeAtAnyMomentLeavesNoFile) {
  enum class When { AtOnce, FirstBytes, HalfWay, FinishedUnseen };
  for (When when : {When::AtOnce, When::FirstBytes, When::HalfWay, When::FinishedUnseen}) {
    for (bool dispose : {false, true}) {
      SCOPED_TRACE(static_cast<int>(when) * 2 + dispose);
      const std::string path = dir.File("abort/" + std::to_string(static_cast<int>(when)) + (dispose ? "d" : "a"));
      auto r = WebRequest::Get(server.Url(when == When::FinishedUnseen ? "/bytes/500000" : "/slow/400000"));
      auto handler = std::make_shared<engine::DownloadHandlerFile>(path);
      handler->set_removeFileOnAbort(true);
      r->set_downloadHandler(handler);
      bool called = false;
      r->SendWebRequest()->set_completed([&](engine::WebRequestAsyncOperation&) { called = true; });
      switch (when) {
        case When::AtOnce: break;
        case When::FirstBytes: ASSERT_TRUE(WaitFor([&] { return handler->writtenBytes() > 0; })); break;
        case When::HalfWay: ASSERT_TRUE(WaitFor([&] { return handler->writtenBytes() > 200000; })); break;
        case When::FinishedUnseen:
          ASSERT_TRUE(WaitFor([&] { return handler->writtenBytes() == 500000; }));
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          break;
      }
      if (dispose)
        r->Dispose();
      else
        r->Abort();
      EXPECT_TRUE(r->isDone());
      EXPECT_EQ(r->result(), WebRequestResult::ConnectionError);
      EXPECT_TRUE(called);
      EXPECT_FALSE(std::filesystem::exists(path));
      engine::Engine::StepFrames(3, 0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      engine::Engine::StepFrames(2, 0.016f);
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
  EXPECT_EQ(engine::NetTransport::activeTransfers(), 0);
}

// A file:// URL that names no regular file (a folder, a pipe) fails without blocking anything.
TEST_F(NetThreadTest, FileUrlOfAPipeOrFolderFails) {
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir.path().string()}) {
    auto r = WebRequest::Get("file://" + path);
    r->SendWebRequest();
    engine::Engine::Step(0.016f);
    ASSERT_TRUE(r->isDone()) << path;
    EXPECT_EQ(r->result(), WebRequestResult::ConnectionError);
  }
}

}  // namespace
