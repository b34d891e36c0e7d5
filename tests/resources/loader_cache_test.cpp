// The loader base and the loader cache: sharing by key, references, revival, the sweep on the
// game clock, one-shot callbacks, disposal in every state, and the clear.
#include "res_fixture.h"

namespace restest {
namespace {

using L = ScriptedLoader;
using State = BaseLoader::EState;

class LoaderCacheTest : public ResTest {
 protected:
  static std::shared_ptr<L> Get(const std::string& key, bool forceNew = false, int priority = 3) {
    return LoaderCache::AutoNew<L>("", key, priority, forceNew, std::nullopt);
  }
  // A callback that records what it received.
  struct Calls {
    std::vector<std::string> got;
    BaseLoader::LoadAssetCallback Record(const std::string& tag) {
      return [this, tag](engine::Ref<engine::Object> o) { got.push_back(tag + ":" + (o ? o->name() : "null")); };
    }
  };
};

TEST_F(LoaderCacheTest, KeysJoinBundleAndAssetPaths) {
  EXPECT_EQ(BaseLoader::GenerateKey("", ""), "");
  EXPECT_EQ(BaseLoader::GenerateKey("d3/a.ab", ""), "d3/a.ab");
  EXPECT_EQ(BaseLoader::GenerateKey("", "x.txt"), "x.txt");
  EXPECT_EQ(BaseLoader::GenerateKey("d3/a.ab", "x"), "d3/a.ab|x");
  EXPECT_EQ(LoaderCache::AutoNew<L>("", "", 1, false, std::nullopt), nullptr);
  EXPECT_TRUE(Logged("Not-support null or empty assetBundlePath and assetPath"));
}

TEST_F(LoaderCacheTest, OneKeyIsOneLoaderWithOneLoadAndForcedRequestsStayApart) {
  auto a = Get("k");
  auto b = Get("k");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(L::executions, 1);
  EXPECT_EQ(LoaderCache::GetRefCount<L>("k"), 2);
  EXPECT_EQ(a->priority(), 3);
  auto forced = Get("k", true, 0);
  EXPECT_NE(forced, a);
  EXPECT_TRUE(forced->isForceNew);
  EXPECT_EQ(forced->priority(), 7);  // normalised
  EXPECT_EQ(Get("k"), a);            // a forced loader is never found
  EXPECT_EQ(LoaderCache::GetCount<L>(), 1);
  EXPECT_EQ(L::executions, 2);
  EXPECT_EQ(a->costTime(), -1.0f);
  Frames(2);
  EXPECT_TRUE(a->isCompleted());
  EXPECT_TRUE(a->isSuccess());
  EXPECT_GE(a->costTime(), 0.0f);
}

TEST_F(LoaderCacheTest, ReleasedThenAskedAgainBeforeTheSweepIsRevivedWithItsResult) {
  auto a = Get("k");
  Frames(2);
  ASSERT_TRUE(a->isSuccess());
  const auto asset = a->resultObject;
  a->Release();
  EXPECT_TRUE(a->isReadyDisposed);
  EXPECT_TRUE(LoaderCache::IsInReleaseList(*a));
  EXPECT_EQ(Get("k"), a);
  EXPECT_FALSE(a->isReadyDisposed);
  EXPECT_FALSE(LoaderCache::IsInReleaseList(*a));
  EXPECT_EQ(a->resultObject, asset);
  EXPECT_EQ(L::executions, 1);
}

// Frames of 0.25 s (exact in binary): the first sweep falls due in the frame whose game time
// reaches the interval, and disposes a loader released before it.
void ExpectSweepAt(float interval) {
  EXPECT_EQ(LoaderCache::GcTimeInterval(), interval);
  auto a = LoaderCache::AutoNew<L>("", "k", 3, false, std::nullopt);
  engine::Engine::Step(0.25f);
  engine::Engine::Step(0.25f);
  ASSERT_TRUE(a->isCompleted());
  a->Release();
  const int dueFrame = static_cast<int>(interval / 0.25f);
  for (int frame = 3; frame < dueFrame; ++frame) {
    engine::Engine::Step(0.25f);
    ASSERT_FALSE(a->isDisposed) << "frame " << frame;
  }
  engine::Engine::Step(0.25f);
  EXPECT_TRUE(a->isDisposed);
  EXPECT_EQ(LoaderCache::lastGcTime(), interval);
  EXPECT_EQ(LoaderCache::GetCount<L>(), 0);
  EXPECT_NE(LoaderCache::AutoNew<L>("", "k", 3, false, std::nullopt), a);  // never handed out again
}

TEST_F(LoaderCacheTest, TheSweepRunsEveryThreeSecondsOfGameTime) { ExpectSweepAt(3.0f); }

TEST_F(LoaderCacheTest, TheSweepRunsEverySecondInADevelopmentBuild) {
  engine::Application::SetDevelopmentBuild(true);
  ExpectSweepAt(1.0f);
}

TEST_F(LoaderCacheTest, NoSweepFallsDueWhileTheGameClockStands) {
  auto a = Get("k");
  Frames(2);
  a->Release();
  engine::Time::set_timeScale(0);
  Frames(60);
  EXPECT_FALSE(a->isDisposed);
  engine::Time::set_timeScale(1);
  EXPECT_TRUE(FramesUntil([&] { return a->isDisposed; }, 40));
}

TEST_F(LoaderCacheTest, CallbacksRunOnceEachAtTheRightTime) {
  Calls calls;
  auto a = Get("k");
  a->AddCallback(calls.Record("before"), true);
  a->AddCallback(nullptr, true);
  Frames(2);
  EXPECT_EQ(calls.got, (std::vector<std::string>{"before:asset"}));
  // Finished: synchronous asks run inside the call, asynchronous ones on the next frame.
  a->AddCallback(calls.Record("sync"), false);
  EXPECT_EQ(calls.got.size(), 2u);
  a->AddCallback(calls.Record("async1"), true);
  a->AddCallback(calls.Record("async2"), true);
  EXPECT_EQ(calls.got.size(), 2u);
  Frame();
  EXPECT_EQ(calls.got, (std::vector<std::string>{"before:asset", "sync:asset", "async1:asset", "async2:asset"}));
  Frames(3);
  EXPECT_EQ(calls.got.size(), 4u);
  EXPECT_EQ(a->callbackCount(), 0u);
}

TEST_F(LoaderCacheTest, AFailingCallbackStopsTheRunAndTheListIsEmptied) {
  Calls calls;
  auto a = Get("k");
  a->AddCallback(calls.Record("first"), true);
  a->AddCallback([](engine::Ref<engine::Object>) { throw std::runtime_error("boom"); }, true);
  a->AddCallback(calls.Record("third"), true);
  TakeLogLines();
  Frames(2);
  EXPECT_EQ(calls.got, (std::vector<std::string>{"first:asset"}));
  EXPECT_TRUE(Logged("Exception: boom\nBaseLoader.DoCallbacks() error, key=k"));
  EXPECT_EQ(a->callbackCount(), 0u);
  EXPECT_TRUE(a->isSuccess());  // the loader itself is unchanged
}

TEST_F(LoaderCacheTest, ACallbackMayReleaseAndSweepItsOwnLoaderAndAddMore) {
  Calls calls;
  auto a = Get("k");
  std::weak_ptr<L> weak = a;
  a->AddCallback(
      [&](engine::Ref<engine::Object>) {
        auto self = weak.lock();
        self->AddCallback(calls.Record("added-during-run"), true);
        self->Release();
        LoaderCache::ForceGcCollect();  // disposes the loader while its callbacks run
      },
      true);
  a->AddCallback(calls.Record("second"), true);
  a = nullptr;
  Frames(3);
  EXPECT_EQ(calls.got, (std::vector<std::string>{"second:asset"}));  // the added one died with the loader
  EXPECT_TRUE(weak.expired());
}

TEST_F(LoaderCacheTest, ReferenceCountsOfForceReleaseAndPersistentLoaders) {
  auto a = Get("k");
  Get("k");
  Get("k");
  EXPECT_EQ(a->refCount, 3);
  a->ForceRelease();
  EXPECT_EQ(a->refCount, -1);
  EXPECT_TRUE(a->isReadyDisposed);
  // Asked for again before the sweep: the negative count is reported and it is not executed.
  TakeLogLines();
  EXPECT_EQ(Get("k"), a);
  const auto lines = TakeLogLines();
  EXPECT_EQ(CountLogged(lines, "Error RefCount from cache!"), 1);
  EXPECT_EQ(CountLogged(lines, "Error RefCount! k"), 1);

  auto p = Get("persistent");
  p->MarkAsPersistent();
  p->Release();
  EXPECT_EQ(p->refCount, 0);
  EXPECT_FALSE(p->isReadyDisposed);
  p->ForceRelease();  // drops the mark
  EXPECT_TRUE(p->isReadyDisposed);
  EXPECT_FALSE(p->GetIsPersistent());
}

TEST_F(LoaderCacheTest, DisposalBeforeTheReadCancelsWithGCAndTheTaskNeverComesBack) {
  Calls calls;
  auto a = Get("k");
  a->hold = true;
  a->useLocker = true;
  a->AddCallback(calls.Record("cb"), true);
  a->Release();
  LoaderCache::ForceGcCollect();  // disposed before its task stepped once
  EXPECT_TRUE(a->isDisposed);
  EXPECT_EQ(a->loadingState, State::Canceled);
  EXPECT_EQ(a->error, "GC");
  EXPECT_EQ(calls.got, (std::vector<std::string>{"cb:null"}));
  a->release = true;
  Frames(5);
  // Nothing was admitted, read or finished under the dead loader.
  EXPECT_EQ(a->loadingState, State::Canceled);
  EXPECT_EQ(a->uniqueKey(), "");
  EXPECT_EQ(LoaderPriority::s_loadLocker()->recordCount(), 0u);
  EXPECT_EQ(calls.got.size(), 1u);
  a->Execute();  // a script poking a disposed loader starts nothing
  EXPECT_EQ(L::executions, 1);
}

TEST_F(LoaderCacheTest, DisposalWhileLoadingWaitsForTheReadAndKeepsANewerLoaderOfTheKey) {
  Calls calls;
  auto old = Get("k");
  old->hold = true;
  old->useLocker = true;
  old->AddCallback(calls.Record("old"), true);
  Frames(2);
  ASSERT_EQ(old->loadingState, State::Loading);
  old->Release();
  LoaderCache::ForceGcCollect();
  EXPECT_FALSE(old->isDisposed);  // a read in flight is only unlinked
  EXPECT_EQ(old->loadingState, State::Loading);
  auto fresh = Get("k");
  EXPECT_NE(fresh, old);
  old->release = true;
  Frames(2);
  EXPECT_TRUE(old->isDisposed);
  EXPECT_EQ(old->error, std::nullopt);  // reset by the disposal that followed "GC"
  EXPECT_EQ(calls.got, (std::vector<std::string>{"old:null"}));
  EXPECT_EQ(LoaderCache::__GetLoader(L::StaticType(), "k"), fresh);
  EXPECT_EQ(LoaderPriority::s_loadLocker()->recordCount(), 0u);
}

TEST_F(LoaderCacheTest, ALoaderReleasedDuringASweepGoesInTheNextOne) {
  auto a = Get("a");
  auto b = Get("b");
  Frames(2);
  a->DisposeEvent.Add([&] { b->Release(); });
  a->Release();
  LoaderCache::ForceGcCollect();
  EXPECT_TRUE(a->isDisposed);
  EXPECT_FALSE(b->isDisposed);
  EXPECT_TRUE(b->isReadyDisposed);
  LoaderCache::ForceGcCollect();
  EXPECT_TRUE(b->isDisposed);
}

TEST_F(LoaderCacheTest, ALoaderRevivedByADisposalHookIsNotDisposedInThatSweep) {
  auto a = Get("a");
  auto b = Get("b");
  Frames(2);
  // The release list is walked from its last entry: b is disposed first and revives a.
  a->Release();
  b->Release();
  b->DisposeEvent.Add([&] { Get("a"); });
  LoaderCache::ForceGcCollect();
  EXPECT_TRUE(b->isDisposed);
  EXPECT_FALSE(a->isDisposed);
  EXPECT_EQ(a->refCount, 1);
}

TEST_F(LoaderCacheTest, AFailingDisposeHandlerDoesNotStopTheSweep) {
  auto a = Get("a");
  auto b = Get("b");
  a->DisposeEvent.Add([] { throw std::runtime_error("hook"); });
  a->Release();
  b->Release();
  LoaderCache::ForceGcCollect();
  EXPECT_TRUE(a->isDisposed);
  EXPECT_TRUE(b->isDisposed);
  auto c = Get("c");
  c->Release();
  LoaderCache::ForceGcCollect();  // the guard was cleared
  EXPECT_TRUE(c->isDisposed);
}

TEST_F(LoaderCacheTest, ClearDropsCallbacksCancelsRunningLoadersAndEmptiesTheMaps) {
  Calls calls;
  auto done = Get("done");
  auto waiting = Get("waiting");
  waiting->hold = true;
  auto persistent = Get("persistent");
  persistent->MarkAsPersistent();
  Frames(2);
  waiting->AddCallback(calls.Record("waiting"), true);
  auto forced = Get("forced", true);
  forced->hold = true;
  TakeLogLines();
  LoaderCache::ClearCaches();
  const auto lines = TakeLogLines();
  EXPECT_TRUE(calls.got.empty());  // dropped, never called
  for (const auto& l : {done, waiting, persistent}) EXPECT_TRUE(l->isDisposed);
  EXPECT_EQ(waiting->loadingState, State::Canceled);
  EXPECT_FALSE(forced->isDisposed);  // held by its owner, outside the maps
  EXPECT_EQ(LoaderCache::GetCount<L>(), 0);
  EXPECT_EQ(CountLogged(lines, ">> Type Test.ScriptedLoader 的加载器有3个正在被清除……"), 1);
  EXPECT_EQ(CountLogged(lines, "所有_unuseLoaders都已经清空了"), 1);
  auto again = Get("done");
  EXPECT_NE(again, done);
  EXPECT_EQ(L::executions, 5);
}

}  // namespace
}  // namespace restest
