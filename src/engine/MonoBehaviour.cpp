/*
 * Drives behaviours through their lifecycle and runs their routines and timed calls from
 * process-wide lists. The MonoBehaviour methods put work into these lists, and the SceneOps phases
 * walk them and call back into the behaviours. SyncLifecycle decides when a behaviour is awoken,
 * enabled or disabled and queues its Start, which RunStarts delivers; the update phases skip
 * behaviours that have not started. The lists hold owners weakly, so each phase locks an entry and
 * checks it again before calling it. Callbacks may change the lists during a walk, which is why
 * the walks use indexes and mostly mark entries instead of erasing them.
 */
#include "engine/MonoBehaviour.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/Debug.h"
#include "engine/SceneOps.h"
#include "engine/Time.h"

namespace engine {
namespace detail {
namespace {

struct RoutineEntry {
  std::shared_ptr<RoutineRun> run;
  std::weak_ptr<MonoBehaviour> owner;
};

// Cancelling only sets the flag; RunInvokes erases the entry after its walk, so a call that
// cancels others does not shift the indexes. due is in game time, in seconds.
struct InvokeEntry {
  int id;
  std::weak_ptr<MonoBehaviour> owner;
  std::function<void()> fn;
  double due;
  double period;
  bool repeating;
  bool cancelled = false;
};

struct LifecycleState {
  std::vector<std::weak_ptr<MonoBehaviour>> behaviours;     // creation order
  std::vector<std::weak_ptr<MonoBehaviour>> pendingStarts;  // enabled, not yet started
  std::vector<RoutineEntry> routines;                       // start order
  std::vector<std::shared_ptr<InvokeEntry>> invokes;        // scheduling order
  int nextInvokeId = 1;
  bool steppingRoutines = false;
};

LifecycleState& State() {
  static LifecycleState s;
  return s;
}

bool OnActiveObject(const MonoBehaviour& mb) {
  auto go = mb.gameObject();
  return go && go->activeInHierarchy();
}

// An expired owner matches nothing, not even a null pointer.
bool SameOwner(const std::weak_ptr<MonoBehaviour>& w, const MonoBehaviour* mb) {
  auto p = w.lock();
  return p && p.get() == mb;
}

}  // namespace

// ---- lifecycle

void SceneOps::RegisterBehaviour(const std::shared_ptr<MonoBehaviour>& mb) { State().behaviours.push_back(mb); }

// A behaviour disabled and enabled again before its Start is queued twice; started_ makes the
// second entry a no-op in RunStarts.
void SceneOps::QueueStart(MonoBehaviour& mb) {
  State().pendingStarts.push_back(std::static_pointer_cast<MonoBehaviour>(mb.shared_from_this()));
}

void SceneOps::DisableForDestroy(MonoBehaviour& mb) {
  mb.StopAllCoroutines();
  if (mb.enableDelivered_) {
    // Cleared before the callback, so a nested sync or destroy does not deliver OnDisable twice.
    mb.enableDelivered_ = false;
    Safely([&] { mb.OnDisable(); });
  }
}

void SceneOps::RunStarts() {
  auto& list = State().pendingStarts;
  // Index walk: a Start may enable or add behaviours; they start in this same pass.
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto mb = list[i].lock();
    if (!mb || mb->IsDestroyed() || mb->started_ || !mb->enableDelivered_ || !mb->isActiveAndEnabled()) continue;
    // Set before the call, so a Start that throws is not run again.
    mb->started_ = true;
    Safely([&] { mb->Start(); });
  }
  // Entries skipped as disabled are dropped too; the next enabling queues them again because
  // started_ is still false.
  list.clear();
}

void SceneOps::RunUpdates(bool late) {
  auto& list = State().behaviours;
  // Index walk re-reading the size: behaviours added here are not started, so they wait.
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The locked pointer keeps the behaviour alive while its own callback runs, even if that
    // callback drops other references to it.
    auto mb = list[i].lock();
    if (!mb || mb->IsDestroyed() || !mb->started_ || !mb->enableDelivered_ || !mb->isActiveAndEnabled()) continue;
    if (late)
      Safely([&] { mb->LateUpdate(); });
    else
      Safely([&] { mb->Update(); });
  }
}

void SceneOps::RunFixedUpdates() {
  auto& list = State().behaviours;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto mb = list[i].lock();
    if (!mb || mb->IsDestroyed() || !mb->started_ || !mb->enableDelivered_ || !mb->isActiveAndEnabled()) continue;
    Safely([&] { mb->FixedUpdate(); });
  }
}

// Reaches awoken behaviours on active objects whether or not they are enabled or started, unlike
// the update phases.
void SceneOps::Broadcast(const std::function<void(MonoBehaviour&)>& fn) {
  auto& list = State().behaviours;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto mb = list[i].lock();
    if (!mb || mb->IsDestroyed() || !mb->awoken_ || !OnActiveObject(*mb)) continue;
    Safely([&] { fn(*mb); });
  }
}

void SceneOps::SendToObject(const GameObject& go, void (MonoBehaviour::*message)()) {
  for (int i = 0; i < go.componentCount(); ++i) {
    const std::shared_ptr<Component> c = ComponentAt(go, i);
    auto* mb = dynamic_cast<MonoBehaviour*>(c.get());
    // Activity is read again for each component, because an earlier message may have deactivated
    // the object.
    if (!mb || mb->IsDestroyed() || !mb->awoken_ || !mb->enableDelivered_ || !go.activeInHierarchy()) continue;
    Safely([&] { (mb->*message)(); });
  }
}

// Erasing shifts the indexes the walks above depend on, so this belongs between phases, not inside
// a callback.
void SceneOps::CompactBehaviours() {
  auto dead = [](const std::weak_ptr<MonoBehaviour>& w) {
    auto p = w.lock();
    return !p || p->IsDestroyed();
  };
  std::erase_if(State().behaviours, dead);
}

// ---- per-object routines

void SceneOps::AddRoutine(const std::shared_ptr<RoutineRun>& run, const std::shared_ptr<MonoBehaviour>& owner) {
  State().routines.push_back({run, owner});
}

void SceneOps::StopRoutinesOf(const MonoBehaviour* owner) {
  auto entries = State().routines;  // stopping may end frames whose locals start routines
  for (auto& e : entries)
    if (!e.run->finished() && SameOwner(e.owner, owner)) e.run->Stop();
}

void SceneOps::StepRoutines(RoutinePass pass) {
  auto& s = State();
  // A routine that triggers another pass must not nest: the inner pass would erase entries while
  // the outer one still walks them.
  if (s.steppingRoutines) return;
  s.steppingRoutines = true;
  // Count taken once: routines started during the pass already ran their first step.
  const std::size_t count = s.routines.size();
  for (std::size_t i = 0; i < count && i < s.routines.size(); ++i) {
    // A copy, because Resume may add routines and so move the vector's storage. The size test in
    // the loop covers a list cleared during the pass.
    auto e = s.routines[i];
    if (e.run->finished()) continue;
    auto owner = e.owner.lock();
    // Only an inactive object ends the routine; a behaviour that is merely disabled keeps its
    // routines running.
    if (!owner || owner->IsDestroyed() || !OnActiveObject(*owner)) {
      e.run->Stop();
      continue;
    }
    if (e.run->IsDue(pass)) e.run->Resume();
  }
  s.steppingRoutines = false;
  std::erase_if(s.routines, [](const RoutineEntry& e) { return e.run->finished(); });
}

void SceneOps::ClearRoutines() {
  // The list is emptied before anything is stopped, so code run by Stop does not meet half-cleared
  // entries.
  auto entries = std::move(State().routines);
  State().routines.clear();
  for (auto& e : entries) e.run->Stop();
}

// ---- timed calls

int SceneOps::AddInvoke(const std::shared_ptr<MonoBehaviour>& owner, std::function<void()> fn, float delay,
                        float period, bool repeating) {
  auto& s = State();
  int id = s.nextInvokeId;
  // Ids stay positive when they wrap, since -1 reports a refusal and a negative id means "all" in
  // CancelInvokes.
  s.nextInvokeId = s.nextInvokeId == INT_MAX ? 1 : s.nextInvokeId + 1;
  // Negative, infinite and NaN delays all become 0.
  double wait = std::isfinite(delay) && delay > 0 ? delay : 0.0;
  s.invokes.push_back(std::make_shared<InvokeEntry>(InvokeEntry{id, owner, std::move(fn), Time::time() + wait,
                                                                period, repeating}));
  return id;
}

void SceneOps::CancelInvokes(const MonoBehaviour* owner, int id) {
  for (auto& e : State().invokes)
    if ((id < 0 || e->id == id) && SameOwner(e->owner, owner)) e->cancelled = true;
}

bool SceneOps::HasInvoke(const MonoBehaviour* owner, int id) {
  for (auto& e : State().invokes)
    if (!e->cancelled && (id < 0 || e->id == id) && SameOwner(e->owner, owner)) return true;
  return false;
}

void SceneOps::RunInvokes() {
  auto& s = State();
  if (Time::timeScale() == 0) return;  // game time stands still: nothing falls due
  const double now = Time::time();
  // Count taken once: calls scheduled from inside a call wait for the next phase.
  const std::size_t count = s.invokes.size();
  for (std::size_t i = 0; i < count && i < s.invokes.size(); ++i) {
    auto e = s.invokes[i];
    if (e->cancelled) continue;
    auto owner = e->owner.lock();
    if (!owner || owner->IsDestroyed()) {
      e->cancelled = true;
      continue;
    }
    // The tolerance absorbs rounding: with due at 1.0, a clock at 0.9999995 already fires.
    if (now + 1e-6 < e->due) continue;
    if (e->repeating) {
      // At most one call a frame; after a long frame the next call comes one frame later, not
      // as a burst.
      e->due += e->period;
      // With due 1.0, period 0.5 and now 3.0, the sum 1.5 is raised to 3.0.
      if (e->due < now) e->due = now;
    } else {
      // Marked before the call, so IsInvoking is already false inside a one-shot callback.
      e->cancelled = true;
    }
    auto fn = e->fn;  // the call may cancel (and so release) its own entry
    Safely(fn);
  }
  std::erase_if(s.invokes, [](const auto& e) { return e->cancelled; });
}

void SceneOps::ClearInvokes() { State().invokes.clear(); }

void SceneOps::ResetAll() {
  auto& s = State();
  // Routines go first, because frames ended here may still schedule calls or queue starts, which
  // the following lines remove.
  ClearRoutines();
  ClearInvokes();
  s.behaviours.clear();
  s.pendingStarts.clear();
  s.nextInvokeId = 1;
}

}  // namespace detail

using detail::SceneOps;

// Compares the wanted state with the delivered one, so repeated calls without a change deliver
// nothing.
void MonoBehaviour::SyncLifecycle() {
  if (IsDestroyed() || detail::IsBeingDestroyed(this)) return;
  auto go = gameObject();
  if (!go || detail::IsBeingDestroyed(go.get())) return;
  if (!go->activeInHierarchy()) StopAllCoroutines();
  if (go->activeInHierarchy() && !awoken_) {
    // Set before Awake, so a nested sync cannot run Awake twice.
    awoken_ = true;
    detail::Safely([&] { Awake(); });
    if (IsDestroyed()) return;
  }
  // Worked out after Awake, which may have disabled the behaviour or deactivated its object.
  bool shouldEnable = awoken_ && enabled() && go->activeInHierarchy();
  if (shouldEnable && !enableDelivered_) {
    enableDelivered_ = true;
    if (!started_) SceneOps::QueueStart(*this);
    detail::Safely([&] { OnEnable(); });
  } else if (!shouldEnable && enableDelivered_) {
    enableDelivered_ = false;
    detail::Safely([&] { OnDisable(); });
  }
}

void MonoBehaviour::OnComponentDestroy() {
  SceneOps::DisableForDestroy(*this);
  CancelInvoke();
  if (awoken_) detail::Safely([&] { OnDestroy(); });
  // OnDestroy cannot start anything new (refused while destroying), but stop what it left.
  StopAllCoroutines();
  CancelInvoke();
}

RoutineHandle MonoBehaviour::StartCoroutine(Routine routine) {
  auto go = gameObject();
  if (IsDestroyed() || detail::IsBeingDestroyed(this) || !go || detail::IsBeingDestroyed(go.get())) {
    Debug::LogError("Coroutine couldn't be started because the behaviour is destroyed.");
    return {};
  }
  if (!go->activeInHierarchy()) {
    Debug::LogError("Coroutine couldn't be started because the game object '" + go->name() + "' is inactive!");
    return {};
  }
  if (!routine) return {};
  auto run = std::make_shared<detail::RoutineRun>(std::move(routine));
  run->owner = this;
  // Registered before the first step, so StopAllCoroutines called from within that step finds it.
  SceneOps::AddRoutine(run, std::static_pointer_cast<MonoBehaviour>(shared_from_this()));
  run->Resume();
  return RoutineHandle(run);
}

void MonoBehaviour::StopCoroutine(const RoutineHandle& handle) {
  auto run = handle.run();
  // A handle that belongs to another behaviour is ignored.
  if (run && run->owner == this) run->Stop();
}

void MonoBehaviour::StopAllCoroutines() { SceneOps::StopRoutinesOf(this); }

int MonoBehaviour::InvokeRepeating(std::function<void()> fn, float delay, float period) {
  // Written as a negation so that NaN is refused as well.
  if (!(period > 0)) {
    Debug::LogError("InvokeRepeating: the period must be greater than 0.");
    return -1;
  }
  if (!fn || IsDestroyed() || detail::IsBeingDestroyed(this)) return -1;
  return SceneOps::AddInvoke(std::static_pointer_cast<MonoBehaviour>(shared_from_this()), std::move(fn), delay,
                             period, true);
}

int MonoBehaviour::Invoke(std::function<void()> fn, float delay) {
  if (!fn || IsDestroyed() || detail::IsBeingDestroyed(this)) return -1;
  return SceneOps::AddInvoke(std::static_pointer_cast<MonoBehaviour>(shared_from_this()), std::move(fn), delay, 0,
                             false);
}

void MonoBehaviour::CancelInvoke() { SceneOps::CancelInvokes(this, -1); }
void MonoBehaviour::CancelInvoke(int id) {
  // Ignoring negative ids keeps the -1 of a refused Invoke from cancelling every call of this
  // behaviour.
  if (id >= 0) SceneOps::CancelInvokes(this, id);
}
bool MonoBehaviour::IsInvoking() const { return SceneOps::HasInvoke(this, -1); }
bool MonoBehaviour::IsInvoking(int id) const { return id >= 0 && SceneOps::HasInvoke(this, id); }

}  // namespace engine
