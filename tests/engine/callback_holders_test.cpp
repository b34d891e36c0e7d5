// Stored callbacks that replace or clear their own holder while they run: each runs to its end on
// its own captures, and the holder keeps what the callback left in it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CallbackHolders.h"
#include "EngineFixture.h"
#include "engine/Delegate.h"
#include "engine/Tween.h"

using namespace engine;

namespace {

using callbacktest::Body;
using callbacktest::Holder;

// The holders under test are members, so a callback can reach its own holder through the fixture
// while it runs.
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

  // A holder is a name, a setter that installs a body or clears when the body is empty, and a
  // runner. The lambdas capture this, so the list must not outlive the fixture.
  std::vector<Holder> Holders() {
    return {
        {"a delegate in a field",
         [this](const Body& body) { delegate = body ? Delegate<void()>([body] { body(); }) : nullptr; },
         [this] {
           if (delegate) delegate();
         }},
        {"a tween's own ease",
         [this](const Body& body) {
           // Made once, so a later set changes the ease of the very tween that may be running it.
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
           // The stop needs the old handle, so it comes before the reset.
           host->StopCoroutine(routine);
           routine = {};
           if (!body) return;
           // The check at the wait itself calls nothing.
           std::function<bool()> predicate = [first = std::make_shared<bool>(true), body] {
             // The flag is shared, so copies of the predicate agree on which check came first.
             if (std::exchange(*first, false)) return false;
             body();
             return false;
           };
           // p points to a local, so the routine has to reach its co_await and move the predicate
           // out before this setter returns.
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
  callbacktest::ExpectEachRunsToItsEnd(Holders());
}

}  // namespace
