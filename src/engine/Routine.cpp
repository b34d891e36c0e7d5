/*
 * Drives a coroutine chain from one wait to the next. An awaitable records its wait through a Wait
 * method, a scheduler asks IsDue, and Resume clears the wait and runs the innermost frame.
 * Awaiting a child moves current_ down and the child's end moves it back up, while root_ stays on
 * the outermost frame.
 */
#include "engine/Routine.h"

#include <string>
#include <utility>

#include "engine/Debug.h"
#include "engine/Time.h"

namespace engine {
namespace detail {
namespace {

std::uint64_t g_endOfFramePass = 0;

// Accumulated frame times may fall a hair short of a deadline made from the same steps.
constexpr double kTimeSlack = 1e-6;

Routine::Handle AsRoutine(std::coroutine_handle<> h) { return Routine::Handle::from_address(h.address()); }

}  // namespace

std::uint64_t EndOfFramePass() { return g_endOfFramePass; }
void BeginEndOfFramePass() { ++g_endOfFramePass; }
void ResetRoutineClocks() { g_endOfFramePass = 0; }

// Call only inside a catch handler: the bare throw rethrows the current exception to find its
// type, and with none active it terminates the program.
void LogCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    Debug::LogException(e);
  } catch (...) {
    Debug::Write(LogType::Exception, "Exception: unknown exception");
  }
}

RoutineRun::RoutineRun(Routine&& r) {
  auto h = r.release();
  root_ = h;
  current_ = h;
  if (h)
    h.promise().run = this;
  else
    finished_ = true;
}

RoutineRun::~RoutineRun() { DestroyFrames(); }

void RoutineRun::DestroyFrames() {
  if (!root_) return;
  // Cleared first: locals destroyed with the frames may call back into this run.
  auto root = std::exchange(root_, {});
  current_ = {};
  // Frees nested children too, since each ChildAwaiter lives in its parent's frame and destroys
  // its child.
  root.destroy();
}

void RoutineRun::Finish() {
  finished_ = true;
  wait_ = WaitKind::None;
  predicate_ = nullptr;
  waitRun_.reset();
  // While a step or predicate is on the stack its frame must survive, so Resume or IsDue frees the
  // frames once that call returns.
  if (!executing_ && !checking_) DestroyFrames();
}

void RoutineRun::Stop() {
  if (finished_) {
    if (!executing_ && !checking_) DestroyFrames();
    return;
  }
  Finish();
}

void RoutineRun::Resume() {
  if (finished_ || !current_ || executing_) return;
  auto self = shared_from_this();  // a step may drop the scheduler's reference
  // Cleared before the step, because the step itself records the next wait.
  wait_ = WaitKind::None;
  predicate_ = nullptr;
  waitRun_.reset();
  executing_ = true;
  current_.resume();
  executing_ = false;
  auto root = AsRoutine(root_);
  // A finished root stays suspended at its final suspend point, so done() and the stored error can
  // still be read before Finish frees the frame.
  if (root && root.done()) {
    if (auto error = root.promise().error) {
      try {
        std::rethrow_exception(error);
      } catch (...) {
        LogCurrentException();
      }
    }
    Finish();
  } else if (finished_) {
    DestroyFrames();  // stopped during the step
  }
}

bool RoutineRun::IsDue(RoutinePass pass) {
  if (finished_) return false;
  // A wait set in frame 10 is not later until frame 11, so a second pass in frame 10 cannot resume
  // it.
  const bool later = Time::frameCount() > waitFrame_;
  switch (wait_) {
    case WaitKind::None:
      return pass != RoutinePass::EndOfFrame;
    case WaitKind::NextFrame:
      return pass != RoutinePass::EndOfFrame && later;
    case WaitKind::Seconds:
      return pass != RoutinePass::EndOfFrame && later && Time::time() + kTimeSlack >= deadline_;
    case WaitKind::RealSeconds:
      return pass != RoutinePass::EndOfFrame && later &&
             Time::realtimeSinceStartupAsDouble() + kTimeSlack >= deadline_;
    case WaitKind::EndOfFrame:
      if (pass == RoutinePass::Tasks) return later;
      // Compares passes, not frames: a wait set during Update with the count at 7 is due when this
      // frame's pass makes it 8, while one set during pass 8 holds until pass 9.
      return pass == RoutinePass::EndOfFrame && EndOfFramePass() > waitEndOfFramePass_;
    case WaitKind::Until: {
      if (pass == RoutinePass::EndOfFrame || !later) return false;
      // Held for the call, frames included: the predicate may stop this run, which empties the
      // field and frees the frames its captures may point into. Both go once it returned.
      std::function<bool()> predicate = std::exchange(predicate_, nullptr);
      checking_ = true;
      bool due = false;
      bool failed = false;
      try {
        due = predicate();
      } catch (...) {
        LogCurrentException();
        failed = true;
      }
      checking_ = false;
      if (failed) Stop();
      if (finished_) {
        if (!executing_) DestroyFrames();
        return false;
      }
      // Put back only if the run still waits on a predicate and the call installed no new one.
      if (wait_ == WaitKind::Until && !predicate_) predicate_ = std::move(predicate);
      return due;
    }
    case WaitKind::Run:
      return pass != RoutinePass::EndOfFrame && later && (!waitRun_ || waitRun_->finished());
  }
  return false;
}

void RoutineRun::WaitFrames() {
  wait_ = WaitKind::NextFrame;
  waitFrame_ = Time::frameCount();
}

void RoutineRun::WaitSeconds(double seconds) {
  WaitFrames();
  // Shorter waits keep the NextFrame kind set above. Otherwise, 0.5 s from time 2.0 gives deadline
  // 2.5, which kTimeSlack lets a clock reading of 2.4999995 meet.
  if (seconds >= 0.001) {
    wait_ = WaitKind::Seconds;
    deadline_ = Time::time() + seconds;
  }
}

void RoutineRun::WaitRealSeconds(double seconds) {
  WaitFrames();
  if (seconds >= 0.001) {
    wait_ = WaitKind::RealSeconds;
    deadline_ = Time::realtimeSinceStartupAsDouble() + seconds;
  }
}

void RoutineRun::WaitEndOfFrame() {
  WaitFrames();
  wait_ = WaitKind::EndOfFrame;
  waitEndOfFramePass_ = EndOfFramePass();
}

void RoutineRun::WaitUntil(std::function<bool()> predicate) {
  WaitFrames();
  wait_ = WaitKind::Until;
  predicate_ = std::move(predicate);
}

void RoutineRun::WaitRun(std::shared_ptr<RoutineRun> other) {
  WaitFrames();
  wait_ = WaitKind::Run;
  waitRun_ = std::move(other);
}

}  // namespace detail

// A child hands control straight back to its parent within the same Resume. The outermost routine
// has no parent, so the no-op handle returns control to Resume.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& p = h.promise();
  if (p.parent) {
    p.run->SetCurrent(p.parent);
    return p.parent;
  }
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
  auto& cp = child.promise();
  // The child shares its parent's run, so waits made at any depth land in the one record that
  // IsDue reads.
  cp.run = parent.promise().run;
  cp.parent = parent;
  cp.run->SetCurrent(child);
  return child;
}

Routine Routine::FromSteps(std::function<bool()> step) {
  while (step && step()) co_await NextFrame{};
}

}  // namespace engine
