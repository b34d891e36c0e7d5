/*
 * Advances a frame clock once per frame and answers wall-clock and sleep calls between frames.
 * BeginFrame computes the frame values and stores them in atomics, which the getters load without
 * a lock. Wall-clock calls look for an injected function under the mutex, run it after release,
 * and fall back to the system clock when the slot is empty. The two halves meet in SteadyMillis:
 * BeginFrame records it and realtimeSinceStartupNow measures progress from that mark. DateTime
 * turns calendar fields into ticks and back by integer day arithmetic.
 */
#include "engine/Time.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {
namespace {

constexpr std::int64_t kTicksPerMs = 10'000;
constexpr std::int64_t kTicksPerSecond = 1000 * kTicksPerMs;
constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
constexpr std::int64_t kDaysFrom0001To1970 = 719'162;
constexpr float kDefaultFixedDelta = 0.02f;
constexpr std::size_t kSleepLogMax = 1024;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithms).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years run from March here, so a leap day is the last day of its year and needs no special
  // case. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 - 719468 = 0.
  y -= m <= 2;
  // Integer division truncates toward zero, so negative years are shifted first to round down:
  // year -1 gives era -1, which keeps yoe within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: day 0 becomes 719468, then era 4, doe 135080, yoe 369, doy 306 and mp
// 10, which is 1 January; the final month test moves the year from 1969 to 1970.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days passed so far before dividing by 365. On the last day of an era,
  // 146096 - 100 + 4 - 1 = 145999 still gives year 399; without the last term it would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

DateTime FromTm(const std::tm& tm, int ms) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

struct WallNow {
  std::time_t seconds;
  std::int64_t subSecondTicks;
};

WallNow RealWallNow() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(since).count();
  std::int64_t secs = ticks / kTicksPerSecond, rest = ticks % kTicksPerSecond;
  // Before 1970 the remainder is negative. Borrowing a second keeps it in 0..9,999,999: tick -1
  // becomes second -1 with 9,999,999 ticks.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --secs;
  }
  return {static_cast<std::time_t>(secs), rest};
}

// The date and the optional sub-millisecond ticks (0..9999) come from one clock sample, so
// LocalTicks can add them without straddling two readings.
DateTime RealLocal(std::int64_t* subMsTicks = nullptr) {
  const WallNow now = RealWallNow();
  std::tm tm{};
  localtime_r(&now.seconds, &tm);
  if (subMsTicks) *subMsTicks = now.subSecondTicks % kTicksPerMs;
  return FromTm(tm, static_cast<int>(now.subSecondTicks / kTicksPerMs));
}

DateTime RealUtc() {
  const WallNow now = RealWallNow();
  std::tm tm{};
  gmtime_r(&now.seconds, &tm);
  return FromTm(tm, static_cast<int>(now.subSecondTicks / kTicksPerMs));
}

std::int64_t RealSteady() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Frame clock: written by the main thread in BeginFrame, read anywhere.
struct FrameClock {
  std::atomic<std::int32_t> frameCount{0};
  std::atomic<float> deltaTime{0}, unscaledDeltaTime{0};
  std::atomic<float> timeScale{1}, fixedDeltaTime{kDefaultFixedDelta};
  // Running totals are doubles because a float total would stall: from 524,288 s on, floats lie
  // 0.0625 apart and adding 0.016 changes nothing.
  std::atomic<double> time{0}, unscaledTime{0}, realtime{0};
  // A plain integer, unlike its atomic neighbours, so realtimeSinceStartupNow, which reads it,
  // must stay on the thread that runs BeginFrame.
  std::int64_t frameSteadyStart = 0;  // main thread
};
FrameClock g_frame;

// Injected clocks; a call copies the function out, so it never runs under the lock.
struct Clocks {
  std::mutex mutex;
  std::shared_ptr<const std::function<DateTime()>> local, utc;
  std::shared_ptr<const std::function<std::int64_t()>> steady;
  std::shared_ptr<const std::function<void(int)>> sleeper;
  std::vector<int> sleepLog;
};
Clocks& C() {
  static Clocks clocks;
  return clocks;
}

// The returned pointer shares ownership, so a function in use survives its replacement by another
// thread, and it may call back into Time without deadlocking on the mutex.
template <class F>
std::shared_ptr<const F> Load(const std::shared_ptr<const F>& slot) {
  std::lock_guard lock(C().mutex);
  return slot;
}

template <class F>
void Store(std::shared_ptr<const F>& slot, F fn) {
  // An empty function is stored as a null slot, which the readers take as a request for the real
  // clock or sleep.
  auto next = fn ? std::make_shared<const F>(std::move(fn)) : nullptr;
  std::lock_guard lock(C().mutex);
  slot = std::move(next);
}

// Infinity is turned into 0 along with NaN and negatives, since one infinite step would spoil the
// running totals for good.
float Sanitize(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

}  // namespace

// ---------------------------------------------------------------- DateTime

std::int64_t DateTime::Ticks() const {
  // Fields are not range-checked but simply summed, so hour 24 yields midnight of the next day.
  // 1970-01-01 00:00:00.001 gives 719,162 days of ticks plus 10,000.
  const std::int64_t days = DaysFromCivil(year, month, day) + kDaysFrom0001To1970;
  const std::int64_t secs = (std::int64_t{hour} * 60 + minute) * 60 + second;
  return days * kTicksPerDay + secs * kTicksPerSecond + std::int64_t{millisecond} * kTicksPerMs;
}

DateTime DateTime::FromTicks(std::int64_t ticks) {
  // Ticks below zero become 0001-01-01, which also keeps the remainders below from going negative.
  // Ticks finer than a millisecond are dropped, so a round trip through Ticks can lose up to
  // 9,999.
  if (ticks < 0) ticks = 0;
  DateTime dt;
  CivilFromDays(ticks / kTicksPerDay - kDaysFrom0001To1970, dt.year, dt.month, dt.day);
  std::int64_t rest = ticks % kTicksPerDay;
  dt.hour = static_cast<int>(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  dt.minute = static_cast<int>(rest / (60 * kTicksPerSecond));
  rest %= 60 * kTicksPerSecond;
  dt.second = static_cast<int>(rest / kTicksPerSecond);
  dt.millisecond = static_cast<int>(rest % kTicksPerSecond / kTicksPerMs);
  return dt;
}

int DateTime::DayOfWeek() const {
  const std::int64_t days = DaysFromCivil(year, month, day);  // 1970-01-01 was a Thursday
  // The second + 7 and % 7 handle dates before 1970, where % is negative: 1969-12-27 is day -5,
  // (-5 + 4) % 7 = -1, and the result is 6, Saturday.
  return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

std::string DateTime::ToString() const {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", year, month, day, hour, minute, second, millisecond);
}

// ---------------------------------------------------------------- frame clock

std::int32_t Time::frameCount() { return g_frame.frameCount.load(std::memory_order_relaxed); }
float Time::deltaTime() { return g_frame.deltaTime.load(std::memory_order_relaxed); }
float Time::unscaledDeltaTime() { return g_frame.unscaledDeltaTime.load(std::memory_order_relaxed); }
double Time::time() { return g_frame.time.load(std::memory_order_relaxed); }
double Time::unscaledTime() { return g_frame.unscaledTime.load(std::memory_order_relaxed); }
float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() { return g_frame.realtime.load(std::memory_order_relaxed); }
double Time::realtimeSinceStartupNow() {
  // Clamped because a steady clock installed during the frame may read less than the recorded
  // start. With realtime 12.0, a start of 5000 and a reading of 5250, the result is 12.25.
  const std::int64_t progress = std::max<std::int64_t>(0, SteadyMillis() - g_frame.frameSteadyStart);
  return realtimeSinceStartupAsDouble() + static_cast<double>(progress) / 1000.0;
}
float Time::timeScale() { return g_frame.timeScale.load(std::memory_order_relaxed); }
// Takes effect at the next BeginFrame; the current frame's deltaTime is already stored.
void Time::set_timeScale(float scale) { g_frame.timeScale.store(Sanitize(scale), std::memory_order_relaxed); }
float Time::fixedDeltaTime() { return g_frame.fixedDeltaTime.load(std::memory_order_relaxed); }
void Time::set_fixedDeltaTime(float dt) {
  // A zero step would make the fixed-step loop spin.
  g_frame.fixedDeltaTime.store(Sanitize(dt) > 0 ? dt : kDefaultFixedDelta, std::memory_order_relaxed);
}

// With dt 0.5 and timeScale 0.5, time grows by 0.25 while unscaledTime and realtime grow by 0.5.
// The totals are loaded and then stored, not added atomically, so there must be a single writer. A
// worker reading during the call may see the new frameCount beside the old time.
void Time::BeginFrame(float dt) {
  dt = Sanitize(dt);
  const float scaled = dt * timeScale();
  // Wraps instead of overflowing after 2^31 frames.
  const auto next = static_cast<std::uint32_t>(frameCount()) + 1u;
  g_frame.frameCount.store(static_cast<std::int32_t>(next), std::memory_order_relaxed);
  g_frame.unscaledDeltaTime.store(dt, std::memory_order_relaxed);
  g_frame.deltaTime.store(scaled, std::memory_order_relaxed);
  g_frame.time.store(time() + scaled, std::memory_order_relaxed);
  g_frame.unscaledTime.store(unscaledTime() + dt, std::memory_order_relaxed);
  g_frame.realtime.store(realtimeSinceStartupAsDouble() + dt, std::memory_order_relaxed);
  g_frame.frameSteadyStart = SteadyMillis();
}

void Time::ResetForTests() {
  g_frame.frameCount.store(0);
  g_frame.deltaTime.store(0);
  g_frame.unscaledDeltaTime.store(0);
  g_frame.timeScale.store(1);
  g_frame.fixedDeltaTime.store(kDefaultFixedDelta);
  g_frame.time.store(0);
  g_frame.unscaledTime.store(0);
  g_frame.realtime.store(0);
  SetLocalClock(nullptr);
  SetUtcClock(nullptr);
  SetSteadyClock(nullptr);
  // Must follow SetSteadyClock(nullptr): a start taken from a scripted clock would make no sense
  // against the real one.
  g_frame.frameSteadyStart = SteadyMillis();
  SetSleeper(nullptr);
  // Locked after the setters, because each of them takes this same non-recursive mutex.
  std::lock_guard lock(C().mutex);
  C().sleepLog.clear();
}

// ---------------------------------------------------------------- wall clocks

DateTime Time::LocalNow() {
  if (auto clock = Load(C().local)) return (*clock)();
  return RealLocal();
}

DateTime Time::UtcNow() {
  if (auto clock = Load(C().utc)) return (*clock)();
  return RealUtc();
}

std::int64_t Time::SteadyMillis() {
  if (auto clock = Load(C().steady)) return (*clock)();
  return RealSteady();
}

std::int64_t Time::LocalTicks() {
  if (auto clock = Load(C().local)) return (*clock)().Ticks();
  std::int64_t subMs = 0;
  const DateTime now = RealLocal(&subMs);
  // An injected clock yields whole milliseconds, the real one keeps the rest: 12,345 ticks into a
  // second is 1 ms in the DateTime plus 2,345 here.
  return now.Ticks() + subMs;
}

void Time::SetLocalClock(std::function<DateTime()> clock) { Store(C().local, std::move(clock)); }
void Time::SetUtcClock(std::function<DateTime()> clock) { Store(C().utc, std::move(clock)); }
void Time::SetSteadyClock(std::function<std::int64_t()> clock) { Store(C().steady, std::move(clock)); }

// ---------------------------------------------------------------- sleep

void Time::Sleep(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  std::shared_ptr<const std::function<void(int)>> sleeper;
  {
    std::lock_guard lock(C().mutex);
    // Bounded: a long run sleeps every frame.
    auto& log = C().sleepLog;
    // Drops the oldest 512 entries in one go, so the shift of the vector happens once per 512
    // sleeps and not on every call.
    if (log.size() >= kSleepLogMax) log.erase(log.begin(), log.begin() + kSleepLogMax / 2);
    log.push_back(milliseconds);
    // Copied directly, since Load would lock the mutex again. The sleep itself runs after release,
    // so other threads can read clocks meanwhile.
    sleeper = C().sleeper;
  }
  if (sleeper)
    (*sleeper)(milliseconds);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Time::SetSleeper(std::function<void(int)> sleeper) { Store(C().sleeper, std::move(sleeper)); }

std::vector<int> Time::sleepLog() {
  std::lock_guard lock(C().mutex);
  return C().sleepLog;
}

}  // namespace engine
