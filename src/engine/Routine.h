// Per-frame routines: the engine's one coroutine type and what a routine may wait for.
//
// A coroutine function returns engine::Routine and is handed to a scheduler: a behaviour's
// StartCoroutine (first step inside the call) or the TaskScheduler (first step at its next
// update). Inside, a routine waits with:
//   co_await NextFrame{};                 one frame
//   WaitForSeconds w(s); co_await w;      scaled seconds (reusable; below 0.001 s one frame)
//   co_await WaitForSecondsRealtime(s);   unscaled seconds
//   co_await WaitForEndOfFrame{};         the end-of-frame phase of this frame
//   co_await WaitUntil(pred);             until pred() is true (checked now, then once a frame)
//   co_await std::move(child);            runs another routine at once; resumes when it ends
//   co_await taskHandle;                  until a scheduler task ends (TaskScheduler.h)
// An exception a child does not catch rethrows in its parent at the co_await; one that leaves
// the outermost routine ends the chain and is written to the engine log. Main thread only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class Routine;

namespace detail {

enum class WaitKind { None, NextFrame, Seconds, RealSeconds, EndOfFrame, Until, Run };
// Which scheduler pass asks: behaviour routines after Update, their end-of-frame pass, or tasks
// (where an end-of-frame wait is one frame).
enum class RoutinePass { Routines, EndOfFrame, Tasks };

// One running routine chain: owns the outermost coroutine frame and records what the innermost
// one waits for. Schedulers hold it by shared_ptr; handles observe it.
class RoutineRun : public std::enable_shared_from_this<RoutineRun> {
 public:
  using Frame = std::coroutine_handle<>;

  explicit RoutineRun(Routine&& r);
  ~RoutineRun();
  RoutineRun(const RoutineRun&) = delete;
  RoutineRun& operator=(const RoutineRun&) = delete;

  // Runs the chain up to its next wait. Exceptions are logged and end the run.
  void Resume();
  // Ends the run; the frames are freed now, or as soon as the running step returns.
  void Stop();
  bool finished() const { return finished_; }
  bool running() const { return executing_; }

  // Whether the wait is over for this pass. A throwing predicate is logged and ends the run.
  bool IsDue(RoutinePass pass);

  // ---- set by awaiters
  void WaitFrames();
  void WaitSeconds(double seconds);
  void WaitRealSeconds(double seconds);
  void WaitEndOfFrame();
  void WaitUntil(std::function<bool()> predicate);
  void WaitRun(std::shared_ptr<RoutineRun> other);
  void SetCurrent(Frame f) { current_ = f; }
  // The run the innermost frame waits on (scheduler tasks), for stop-propagation.
  const std::shared_ptr<RoutineRun>& waitingOn() const { return waitRun_; }

  // Opaque tag of the scheduler that owns the run (a behaviour, or the task scheduler).
  const void* owner = nullptr;

 private:
  void DestroyFrames();
  void Finish();

  std::coroutine_handle<> root_;
  Frame current_;
  bool executing_ = false;
  bool checking_ = false;  // the wait's predicate is running
  bool finished_ = false;
  bool stopRequested_ = false;
  WaitKind wait_ = WaitKind::None;
  std::int32_t waitFrame_ = 0;
  std::uint64_t waitEndOfFramePass_ = 0;
  double deadline_ = 0;
  std::function<bool()> predicate_;
  std::shared_ptr<RoutineRun> waitRun_;
};

// Counts end-of-frame passes so a routine that waits during one pass resumes at the next.
std::uint64_t EndOfFramePass();
void BeginEndOfFramePass();
void ResetRoutineClocks();

// Reports the exception being handled to the engine log (std or not).
void LogCurrentException();

}  // namespace detail

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    detail::RoutineRun* run = nullptr;  // the chain this frame belongs to
    std::coroutine_handle<> parent;     // the frame awaiting this one, if a child
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  // False once handed to a scheduler or awaited (or default-constructed).
  bool valid() const { return static_cast<bool>(h_); }
  explicit operator bool() const { return valid(); }

  // A routine that calls step() once a frame (the first call at its first step) until it
  // returns false; for workers written as plain step functions (or made by scripts).
  static Routine FromSteps(std::function<bool()> step);

  // co_await std::move(child): the child starts at once; the parent resumes when it ends.
  struct ChildAwaiter {
    Handle child;
    ~ChildAwaiter() {
      if (child) child.destroy();
    }
    ChildAwaiter(Handle c) : child(c) {}
    ChildAwaiter(ChildAwaiter&& o) noexcept : child(std::exchange(o.child, {})) {}
    bool await_ready() const noexcept { return !child; }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() {
      if (child && child.promise().error) std::rethrow_exception(child.promise().error);
    }
  };
  ChildAwaiter operator co_await() && { return ChildAwaiter(std::exchange(h_, {})); }

  Handle release() { return std::exchange(h_, {}); }

 private:
  explicit Routine(Handle h) : h_(h) {}
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

// ---- awaitables (usable only inside engine::Routine coroutines)

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { h.promise().run->WaitFrames(); }
  void await_resume() const noexcept {}
};

class WaitForSeconds {
 public:
  explicit WaitForSeconds(float seconds) : seconds_(seconds) {}
  float seconds() const { return seconds_; }
  void set_seconds(float s) { seconds_ = s; }

  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { h.promise().run->WaitSeconds(seconds_); }
  void await_resume() const noexcept {}

 private:
  float seconds_;
};

class WaitForSecondsRealtime {
 public:
  explicit WaitForSecondsRealtime(float seconds) : seconds_(seconds) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { h.promise().run->WaitRealSeconds(seconds_); }
  void await_resume() const noexcept {}

 private:
  float seconds_;
};

struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { h.promise().run->WaitEndOfFrame(); }
  void await_resume() const noexcept {}
};

class WaitUntil {
 public:
  explicit WaitUntil(std::function<bool()> predicate) : predicate_(std::move(predicate)) {}
  // A missing predicate never holds the routine.
  bool await_ready() const { return !predicate_ || predicate_(); }
  void await_suspend(Routine::Handle h) const { h.promise().run->WaitUntil(predicate_); }
  void await_resume() const noexcept {}

 private:
  std::function<bool()> predicate_;
};

// Observes a routine started on a behaviour; safe to keep after the routine or its owner ended.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(const std::shared_ptr<detail::RoutineRun>& run) : run_(run), set_(run != nullptr) {}

  // True for a handle that never referred to a routine (a refused start).
  bool empty() const { return !set_; }
  // True while the routine has not ended.
  bool IsRunning() const {
    auto r = run_.lock();
    return r && !r->finished();
  }
  bool IsDone() const { return !IsRunning(); }
  std::shared_ptr<detail::RoutineRun> run() const { return run_.lock(); }

  friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) {
    return !a.run_.owner_before(b.run_) && !b.run_.owner_before(a.run_);
  }

 private:
  std::weak_ptr<detail::RoutineRun> run_;
  bool set_ = false;
};

}  // namespace engine
