#include "app/qel/LuaControl.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace qel {
namespace {

constexpr int kMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT;
constexpr int kMaxTracked = 256;  // nested resumes; Lua's C-stack limit is lower

std::atomic<int> g_signal{0};
std::atomic<lua_State*> g_state{nullptr};
pthread_t g_mainThread;
struct sigaction g_oldInt, g_oldTerm;
bool g_installed = false;
LuaControl::ExitFunction g_onExit = nullptr;

// The coroutines being resumed, innermost last (main thread only; read by the handler, which
// runs on the main thread too).
lua_State* g_running[kMaxTracked];
std::atomic<int> g_runningCount{0};

void Hook(lua_State* L, lua_Debug*) {
  if (g_signal.load(std::memory_order_relaxed) == 0) {
    lua_sethook(L, nullptr, 0, 0);
    return;
  }
  luaL_error(L, "interrupted");
}

void Arm(lua_State* L) { lua_sethook(L, &Hook, kMask, 1); }

extern "C" void OnSignal(int sig) {
  if (!pthread_equal(pthread_self(), g_mainThread)) {
    pthread_kill(g_mainThread, sig);  // Lua runs on the main thread: the hook is armed there
    return;
  }
  int none = 0;
  if (!g_signal.compare_exchange_strong(none, sig)) {
    std::signal(sig, SIG_DFL);  // a second one: as if no handler were installed
    std::raise(sig);
    return;
  }
  if (lua_State* L = g_state.load()) Arm(L);
  const int n = g_runningCount.load();
  for (int i = 0; i < n; ++i) Arm(g_running[i]);
}

// Around a resume: the coroutine is one an interrupt reaches while it runs.
struct Tracked {
  bool on = false;
  explicit Tracked(lua_State* co) {
    const int n = g_runningCount.load();
    if (!co || n >= kMaxTracked) return;
    g_running[n] = co;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_runningCount.store(n + 1);
    on = true;
    if (g_signal.load() != 0) Arm(co);
  }
  ~Tracked() {
    if (on) g_runningCount.fetch_sub(1);
  }
};

// Calls upvalue `fn` with the arguments, co running as a tracked coroutine; a Lua error passes on.
int CallTracked(lua_State* L, int fn, lua_State* co) {
  lua_pushvalue(L, lua_upvalueindex(fn));
  lua_insert(L, 1);
  int status;
  {
    Tracked tracked(co);
    status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  }
  if (status != LUA_OK) return lua_error(L);
  return lua_gettop(L);
}

// coroutine.resume(co, ...): the stock one (upvalue 1).
int Resume(lua_State* L) { return CallTracked(L, 1, lua_tothread(L, 1)); }

// The function coroutine.wrap returns: the stock one (upvalue 1) and its coroutine (upvalue 2).
int CallWrapped(lua_State* L) { return CallTracked(L, 1, lua_tothread(L, lua_upvalueindex(2))); }

// coroutine.wrap(f): the stock one (upvalue 1), whose function keeps its coroutine as its first
// upvalue.
int Wrap(lua_State* L) {
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 1, 1);
  if (!lua_getupvalue(L, 1, 1)) lua_pushnil(L);
  lua_pushcclosure(L, &CallWrapped, 2);
  return 1;
}

int Exit(lua_State* L) {
  int status = 0;
  if (lua_isboolean(L, 1)) {
    status = lua_toboolean(L, 1) ? 0 : 1;
  } else {
    const lua_Integer code = luaL_optinteger(L, 1, 0);
    status = code >= 0 && code <= 255 ? static_cast<int>(code) : 1;
  }
  if (g_onExit) g_onExit(status);
  std::_Exit(status);
}

// A userdata whose finaliser runs when its state closes: interrupts stop reaching it.
int OnClose(lua_State* L) {
  lua_State* main = static_cast<lua_State*>(*static_cast<void**>(lua_touserdata(L, 1)));
  lua_State* expected = main;
  g_state.compare_exchange_strong(expected, nullptr);
  return 0;
}

void Replace(lua_State* L, const char* library, const char* name, lua_CFunction fn) {
  lua_getglobal(L, library);
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, fn, 1);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

}  // namespace

void LuaControl::InstallSignals() {
  if (g_installed) return;
  g_mainThread = pthread_self();
  g_signal.store(0);
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_oldInt);
  sigaction(SIGTERM, &action, &g_oldTerm);
  g_installed = true;
}

void LuaControl::UninstallSignals() {
  if (!g_installed) return;
  sigaction(SIGINT, &g_oldInt, nullptr);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
  g_installed = false;
}

int LuaControl::signal() { return g_signal.load(); }

void LuaControl::Attach(lua_State* L, ExitFunction onExit) {
  g_onExit = onExit;
  Replace(L, "os", "exit", &Exit);
  Replace(L, "coroutine", "resume", &Resume);
  Replace(L, "coroutine", "wrap", &Wrap);
  lua_State* main = L;
  *static_cast<void**>(lua_newuserdatauv(L, sizeof(void*), 0)) = main;
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &OnClose);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  luaL_ref(L, LUA_REGISTRYINDEX);
  g_state.store(main);
  if (g_signal.load() != 0) Arm(main);
}

void LuaControl::Disarm() {
  if (lua_State* L = g_state.load()) lua_sethook(L, nullptr, 0, 0);
}

}  // namespace qel
