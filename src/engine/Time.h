// Engine clocks: the frame clock advanced by the frame loop, and wall clocks that tests can replace.
//
// Frame values (frameCount, deltas, times) change only in BeginFrame, so they hold one value for
// the whole frame. They are atomics: worker threads may read them (log lines carry the frame).
// Wall clocks may be read from any thread; installing a clock is for tests, between frames.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct DateTime {
  int year = 1, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;

  // 100-ns ticks since 0001-01-01 00:00:00 of the proleptic Gregorian calendar.
  std::int64_t Ticks() const;
  static DateTime FromTicks(std::int64_t ticks);
  // 0 = Sunday.
  int DayOfWeek() const;
  // "yyyy-MM-dd HH:mm:ss.fff"
  std::string ToString() const;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Time {
 public:
  // ---- frame clock (main thread writes, any thread reads)
  static std::int32_t frameCount();
  // Scaled delta of the current frame.
  static float deltaTime();
  static float unscaledDeltaTime();
  // Scaled seconds since start-up.
  static double time();
  static double unscaledTime();
  // Unscaled seconds since start-up, as of the start of the current frame.
  static float realtimeSinceStartup();
  static double realtimeSinceStartupAsDouble();
  // Real time now (main thread): realtimeSinceStartup plus the steady clock's progress since the
  // frame began, so it grows with the work of the frame (a scripted steady clock scripts it).
  static double realtimeSinceStartupNow();
  static float timeScale();
  // Negative or NaN values are taken as 0 (the clock never runs backwards).
  static void set_timeScale(float scale);
  static float fixedDeltaTime();
  static void set_fixedDeltaTime(float dt);

  // ---- wall clocks (any thread)
  static DateTime LocalNow();
  static DateTime UtcNow();
  static std::int64_t SteadyMillis();
  // Local time in 100-ns ticks (DateTime::Ticks of LocalNow, finer when the real clock is used).
  static std::int64_t LocalTicks();
  // nullptr restores the real clock.
  static void SetLocalClock(std::function<DateTime()> clock);
  static void SetUtcClock(std::function<DateTime()> clock);
  static void SetSteadyClock(std::function<std::int64_t()> clock);

  // ---- blocking main-thread sleep (recorded; a test may replace the sleeper)
  static void Sleep(int milliseconds);
  static void SetSleeper(std::function<void(int)> sleeper);
  static std::vector<int> sleepLog();

  // ---- frame loop only
  // One frame: frameCount + 1, scaled delta = dt * timeScale, time += scaled, realtime += dt.
  // Negative or NaN dt counts as 0.
  static void BeginFrame(float dt);
  // Frame clock to zero, timeScale 1, fixed step 0.02, real clocks and sleeper restored, log cleared.
  static void ResetForTests();
};

}  // namespace engine
