// Stored callbacks that replace or clear their own holder while they run: each runs to its end on
// its own captures, and the holder keeps what the callback left in it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "engine/Delegate.h"
#include "engine/Tween.h"

using namespace engine;
using testing::ElementsAre;

namespace {

using Body = std::function<void()>;

// One holder: `set` puts a callback that runs `body` in it (an empty body clears it), `run` drives
// the holder once (the callback runs when one is there).
struct Holder {
  const char* name;
  std::function<void(const Body& body)> set;
  std::function<void()> run;
};

class CallbackHolders : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Tween::ResetForTests();
    host = GameObject::Create("host")->AddComponent<MonoBehaviour>();
  }
  void TearDown() override {
    Tween::ResetForTests();
    EngineTest::TearDown();
  }

  std::vector<Holder> Holders() {
    return {
        {"a delegate in a field",
         [this](const Body& body) { delegate = body ? Delegate<void()>([body] { body(); }) : nullptr; },
         [this] {
           if (delegate) delegate();
         }},
        {"a tween's own ease",
         [this](const Body& body) {
           if (!tween) tween = Tween::To([](float) {}, 0, 1, 10);
           if (body)
             tween->SetEase([body](float, float, float, float) {
               body();
               return 0.0f;
             });
           else
             tween->SetEase(EaseFunction{});
         },
         [] { Tween::StepAll(0.1f); }},
        {"a routine's wait-until predicate (a new routine replaces it, a stop clears it)",
         [this](const Body& body) {
           host->StopCoroutine(routine);
           routine = {};
           if (!body) return;
           // The check at the wait itself calls nothing.
           std::function<bool()> predicate = [first = std::make_shared<bool>(true), body] {
             if (std::exchange(*first, false)) return false;
             body();
             return false;
           };
           routine = host->StartCoroutine([](std::function<bool()>* p) -> Routine {
             co_await WaitUntil(std::move(*p));
           }(&predicate));
         },
         [] { Frame(); }},
    };
  }

  Ref<MonoBehaviour> host;
  Delegate<void()> delegate;
  std::shared_ptr<Tweener> tween;
  RoutineHandle routine;
};

TEST_F(CallbackHolders, ACallbackThatReplacesThenClearsItselfRunsToItsEnd) {
  for (const Holder& h : Holders()) {
    SCOPED_TRACE(h.name);
    std::vector<std::string> runs;
    const auto tag = std::make_shared<std::string>("first");
    h.set([&, tag] {
      h.set([&] {
        runs.push_back("second");
        h.set(nullptr);
        runs.push_back("second ended");
      });
      runs.push_back(*tag);
    });
    h.run();
    h.run();
    h.run();
    EXPECT_THAT(runs, ElementsAre("first", "second", "second ended"));
  }
}

}  // namespace
