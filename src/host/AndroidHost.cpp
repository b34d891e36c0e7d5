/*
 * Keeps the simulated host's process-wide state and puts its three Java classes into the Jvm
 * registry. A single Host, built on first use, holds the answers, the call log, the current bridge
 * object and the locks. SetConfig, UpdateConfig and SetMethodFailure install the defaults first,
 * so a later implicit install cannot wipe their change. Readers copy what they need under the
 * state lock, and the Deliver functions post messages to the configured answer object.
 */
#include "host/AndroidHost.h"

#include <atomic>

#include "engine/Application.h"
#include "engine/HostMessages.h"
#include "host/detail/HostClasses.h"

namespace host {
namespace {

// Where both locks are needed, installMutex is taken first and stateMutex inside it; the reverse
// order could deadlock with Install.
struct Host {
  std::mutex stateMutex;  // guards state
  detail::HostState state;

  std::mutex installMutex;  // guards the classes below and install order
  std::atomic<bool> everInstalled{false};
  JClass baseActivity;
  JObject bridge;

  HostCallLog log;
};

Host& H() {
  static Host h;
  return h;
}

// The caller must hold installMutex. Jvm::RegisterClass does not call EnsureInstalled, so
// registering from here does not try to take that lock again.
void InstallLocked(Host& h, HostConfig config) {
  {
    std::lock_guard lock(h.stateMutex);
    h.state = detail::HostState{std::move(config), {}, {}};
  }
  h.log.Clear();
  auto sdkApiClass = detail::MakeSdkApiClass();
  h.bridge = std::make_shared<JObjectBase>(sdkApiClass);
  h.baseActivity = JClassBase::Create(kBaseActivityClass);
  // Filled before the class is registered, so a lookup that finds the new class also finds its
  // bridge.
  h.baseActivity->SetStaticField(kSdkApiField, JValue(h.bridge));
  Jvm::RegisterClass(h.baseActivity);
  Jvm::RegisterClass(sdkApiClass);
  Jvm::RegisterClass(detail::MakeResourceLoaderClass());
  // Stored last: during the first install, EnsureInstalled's unlocked check must not see true
  // before the classes can be found.
  h.everInstalled.store(true);
}

}  // namespace

namespace detail {
// `f` runs with stateMutex held. The mutex is not recursive, so `f` must not reach WithState
// again, directly or through AndroidHost.
void WithState(const std::function<void(HostState&)>& f) {
  auto& h = H();
  std::lock_guard lock(h.stateMutex);
  f(h.state);
}
}  // namespace detail

// ---- HostCallLog

void HostCallLog::Record(HostCall call) {
  std::lock_guard lock(mutex_);
  // A full log drops its oldest tenth at once, so the vector is shifted once per 1000 calls rather
  // than on each one: at 10000 entries 1000 go, and the push leaves 9001.
  if (calls_.size() >= kCapacity) calls_.erase(calls_.begin(), calls_.begin() + kCapacity / 10);
  calls_.push_back(std::move(call));
}

std::vector<HostCall> HostCallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<HostCall> HostCallLog::CallsTo(std::string_view method) const {
  std::lock_guard lock(mutex_);
  std::vector<HostCall> out;
  for (const auto& c : calls_)
    if (c.method == method) out.push_back(c);
  return out;
}

std::size_t HostCallLog::Count(std::string_view method) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& c : calls_) n += c.method == method;
  return n;
}

// Searches from the newest entry back and returns a copy, which stays valid when the log is
// trimmed or cleared.
std::optional<HostCall> HostCallLog::Last(std::string_view method) const {
  std::lock_guard lock(mutex_);
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->method == method) return *it;
  return std::nullopt;
}

void HostCallLog::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// ---- AndroidHost

void AndroidHost::Install(HostConfig config) {
  auto& h = H();
  std::lock_guard lock(h.installMutex);
  InstallLocked(h, std::move(config));
}

void AndroidHost::EnsureInstalled() {
  auto& h = H();
  if (h.everInstalled.load()) return;
  std::lock_guard lock(h.installMutex);
  // Checked again under the lock: another thread may have installed or uninstalled while this one
  // waited, and a second install would discard that.
  if (!h.everInstalled.load()) InstallLocked(h, {});
}

void AndroidHost::Uninstall() {
  auto& h = H();
  std::lock_guard lock(h.installMutex);
  h.everInstalled.store(true);  // stays uninstalled until Install
  Jvm::UnregisterClass(kBaseActivityClass);
  Jvm::UnregisterClass(kSdkApiClass);
  Jvm::UnregisterClass(kResourceLoaderClass);
}

void AndroidHost::SetSdkApiNull(bool null) {
  // Must come before installMutex is taken, because EnsureInstalled may lock it itself.
  EnsureInstalled();
  auto& h = H();
  std::lock_guard lock(h.installMutex);
  h.baseActivity->SetStaticField(kSdkApiField, null ? JValue::Null() : JValue(h.bridge));
}

HostConfig AndroidHost::config() {
  HostConfig copy;
  detail::WithState([&](detail::HostState& s) { copy = s.config; });
  return copy;
}

// Changes made before the first install are kept: the install with defaults happens first.
void AndroidHost::SetConfig(HostConfig config) {
  EnsureInstalled();
  detail::WithState([&](detail::HostState& s) { s.config = std::move(config); });
}

void AndroidHost::UpdateConfig(const std::function<void(HostConfig&)>& change) {
  EnsureInstalled();
  detail::WithState([&](detail::HostState& s) { change(s.config); });
}

HostCallLog& AndroidHost::callLog() { return H().log; }

void AndroidHost::SetMethodFailure(const std::string& method, const std::string& javaClass,
                                   const std::string& message) {
  EnsureInstalled();
  detail::WithState([&](detail::HostState& s) { s.failures[method] = {javaClass, message}; });
}

void AndroidHost::ClearMethodFailures() {
  detail::WithState([](detail::HostState& s) { s.failures.clear(); });
}

std::string AndroidHost::packageRoot() {
  std::string root;
  detail::WithState([&](detail::HostState& s) { root = s.config.packageRoot; });
  return root.empty() ? engine::Application::streamingAssetsPath() : root;
}

namespace {
// Copies the name out, so that Post runs without the state lock.
std::string AnswerObject() {
  std::string name;
  detail::WithState([&](detail::HostState& s) { name = s.config.answerObject; });
  return name;
}
}  // namespace

void AndroidHost::Deliver(const std::string& method, const std::string& text) {
  engine::HostMessages::Post(AnswerObject(), method, engine::HostMessages::Argument(text));
}

void AndroidHost::DeliverLowMemery(double level) {
  engine::HostMessages::Post(AnswerObject(), "OnLowMemery", engine::HostMessages::Argument(level));
}

void AndroidHost::DeliverGeneralCallback(std::int32_t type, const std::string& data) {
  engine::HostMessages::Post(AnswerObject(), "OnGeneralCallback", type, data);
}

void AndroidHost::ResetForTests() { Install(); }

}  // namespace host
