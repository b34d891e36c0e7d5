// The Lua binding's costs, each beside a reference doing the same work in the same program:
// - a call from Lua of an exported static method and of an exported instance method, beside a
//   bare lua_CFunction reached the same way (a table field; a method of the object's metatable);
// - a property read and write, and a method call, on a class with properties, beside a bare C
//   `__index` / `__newindex` of a userdata doing the same (check the object and the key);
// - with every export registered, as `qel lua` runs scripts: a loop of a Vector3 field read, a UI
//   property set and a method call, and a loop of `t.position` reads, beside the same loops
//   calling plain Lua functions on tables;
// - a new environment with every export registered, beside a new environment alone;
// - a C++ call of a method whose first statement is the hotfix slot check (slot empty), beside
//   the same body without the check;
// - taking a signed pack of 1,000 chunks into the chunk cache and requiring all of them, beside
//   luaL_loadbuffer of the same sources (the modules run and are recorded in package.loaded).
// Read the ratio of each pair of lines.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/exports/AllExports.h"
#include "foundation/Hotfix.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "native/LuaPack.h"
#include "native/PackSettings.h"
#include "native/Signing.h"
#include "native/vosklib.h"

namespace {

constexpr int kCallsPerRun = 1000;

struct Counter {
  std::int64_t total = 0;
  std::int64_t Add(std::int64_t v) { return total += v; }
  static std::int64_t Sum(std::int64_t a, std::int64_t b) { return a + b; }
};

// A class with a property: its instances' __index is a C function.
struct Gauge {
  std::int64_t level = 0;
  std::int64_t total = 0;
  std::int64_t get_level() const { return level; }
  void set_level(std::int64_t v) { level = v; }
  std::int64_t Add(std::int64_t v) { return total += v; }
};

// ---- the bare references

const char kBareCounterMeta[] = "bench.BareCounter";

int BareSum(lua_State* L) {
  const lua_Integer a = luaL_checkinteger(L, 1);
  const lua_Integer b = luaL_checkinteger(L, 2);
  lua_pushinteger(L, Counter::Sum(a, b));
  return 1;
}

int BareAdd(lua_State* L) {
  auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, kBareCounterMeta));
  lua_pushinteger(L, c->Add(luaL_checkinteger(L, 2)));
  return 1;
}

const char kBareGaugeMeta[] = "bench.BareGauge";

Gauge* CheckBareGauge(lua_State* L) { return *static_cast<Gauge**>(luaL_checkudata(L, 1, kBareGaugeMeta)); }

int BareGaugeAdd(lua_State* L) {
  Gauge* g = CheckBareGauge(L);
  lua_pushinteger(L, g->Add(luaL_checkinteger(L, 2)));
  return 1;
}

// The bare gauge's __index: the object and the key checked, then the property or the method.
int BareGaugeIndex(lua_State* L) {
  Gauge* g = CheckBareGauge(L);
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "level") == 0) {
    lua_pushinteger(L, g->get_level());
  } else if (std::strcmp(key, "Add") == 0) {
    lua_pushcfunction(L, &BareGaugeAdd);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int BareGaugeNewIndex(lua_State* L) {
  Gauge* g = CheckBareGauge(L);
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "level") != 0) return luaL_error(L, "no field %s", key);
  g->set_level(luaL_checkinteger(L, 3));
  return 0;
}

// An environment and loops compiled in it, each `for i = 1, N` over one kind of call.
class LoopHost {
 public:
  ~LoopHost() {
    for (int r : loops_) luaL_unref(env.L(), LUA_REGISTRYINDEX, r);
  }
  void Run(int which) {
    lua_State* L = env.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, loops_[which]);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
      fprintf(stderr, "%s\n", lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }

 protected:
  void Loop(const std::string& body) {
    const std::string code = "local N = " + std::to_string(kCallsPerRun) + " return function() " + body + " end";
    lua_State* L = env.L();
    luaL_loadstring(L, code.c_str());
    lua_call(L, 0, 1);
    loops_.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  luabind::Env env;

 private:
  std::vector<int> loops_;
};

// Counter and Gauge exported, a bare twin of each, and the loops.
class CallBench : public LoopHost {
 public:
  CallBench() {
    env.registry()
        .Class<Counter>("Bench.Counter")
        .Ctor<>()
        .Method("Add", &Counter::Add)
        .StaticMethod("Sum", &Counter::Sum);
    env.registry()
        .Class<Gauge>("Bench.Gauge")
        .Ctor<>()
        .Property("level", &Gauge::get_level, &Gauge::set_level)
        .Method("Add", &Gauge::Add);
    lua_State* L = env.L();
    // Bare.Sum, and a bare counter whose metatable's __index table holds Add.
    lua_newtable(L);
    lua_pushcfunction(L, &BareSum);
    lua_setfield(L, -2, "Sum");
    lua_setglobal(L, "Bare");
    *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = &bareCounter;
    luaL_newmetatable(L, kBareCounterMeta);
    lua_newtable(L);
    lua_pushcfunction(L, &BareAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "bareCounter");
    *static_cast<Gauge**>(lua_newuserdatauv(L, sizeof(Gauge*), 0)) = &bareGauge;
    luaL_newmetatable(L, kBareGaugeMeta);
    lua_pushcfunction(L, &BareGaugeIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &BareGaugeNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "bareGauge");
    env.DoString("counter = Bench.Counter() gauge = Bench.Gauge()");
    Loop("local f = Bench.Counter.Sum for i = 1, N do f(i, 1) end");
    Loop("local f = Bare.Sum for i = 1, N do f(i, 1) end");
    Loop("local c = counter for i = 1, N do c:Add(1) end");
    Loop("local c = bareCounter for i = 1, N do c:Add(1) end");
    Loop("local g, x = gauge for i = 1, N do x = g.level end");
    Loop("local g, x = bareGauge for i = 1, N do x = g.level end");
    Loop("local g = gauge for i = 1, N do g.level = i end");
    Loop("local g = bareGauge for i = 1, N do g.level = i end");
    Loop("local g = gauge for i = 1, N do g:Add(1) end");
    Loop("local g = bareGauge for i = 1, N do g:Add(1) end");
  }

 private:
  Counter bareCounter;
  Gauge bareGauge;
};

void RunCalls(benchmark::State& state, int which) {
  CallBench bench;
  for (auto _ : state) bench.Run(which);
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_LuaCallsExportedStatic(benchmark::State& s) { RunCalls(s, 0); }
void BM_LuaCallsBareStatic(benchmark::State& s) { RunCalls(s, 1); }
void BM_LuaCallsExportedMethod(benchmark::State& s) { RunCalls(s, 2); }
void BM_LuaCallsBareMethod(benchmark::State& s) { RunCalls(s, 3); }
BENCHMARK(BM_LuaCallsExportedStatic);
BENCHMARK(BM_LuaCallsBareStatic);
BENCHMARK(BM_LuaCallsExportedMethod);
BENCHMARK(BM_LuaCallsBareMethod);

void BM_LuaReadsExportedProperty(benchmark::State& s) { RunCalls(s, 4); }
void BM_LuaReadsBareIndex(benchmark::State& s) { RunCalls(s, 5); }
void BM_LuaWritesExportedProperty(benchmark::State& s) { RunCalls(s, 6); }
void BM_LuaWritesBareNewIndex(benchmark::State& s) { RunCalls(s, 7); }
void BM_LuaCallsMethodOfClassWithProperties(benchmark::State& s) { RunCalls(s, 8); }
void BM_LuaCallsMethodThroughBareIndex(benchmark::State& s) { RunCalls(s, 9); }
BENCHMARK(BM_LuaReadsExportedProperty);
BENCHMARK(BM_LuaReadsBareIndex);
BENCHMARK(BM_LuaWritesExportedProperty);
BENCHMARK(BM_LuaWritesBareNewIndex);
BENCHMARK(BM_LuaCallsMethodOfClassWithProperties);
BENCHMARK(BM_LuaCallsMethodThroughBareIndex);

// ---- with every export registered, as `qel lua` runs a script

class ScriptBench : public LoopHost {
 public:
  ScriptBench() {
    QelGame::RegisterAllExports(env.registry());
    env.DoString(R"(
      v = Engine.Vector3(1, 2, 3)
      ui = Gavix.GObject()
      t = Engine.GameObject("bench").transform
      pv = {x = 1, y = 2, z = 3}
      pui = {alpha = 1, x = 0, y = 0}
      pt = {position = pv}
      function getX(p) return p.x end
      function setAlpha(o, a) o.alpha = a end
      function setXY(o, x, y) o.x = x o.y = y end
      function getPosition(o) return o.position end
    )");
    Loop("local v, o, x = v, ui for i = 1, N do x = v.x o.alpha = 0.5 o:SetXY(i, 1) end");
    Loop("local v, o, x = pv, pui for i = 1, N do x = getX(v) setAlpha(o, 0.5) setXY(o, i, 1) end");
    Loop("local t, p = t for i = 1, N do p = t.position end");
    Loop("local t, p = pt for i = 1, N do p = getPosition(t) end");
  }
};

void RunScript(benchmark::State& state, int which) {
  static ScriptBench* bench = new ScriptBench;  // kept: the exports' singletons outlive it
  for (auto _ : state) bench->Run(which);
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_ScriptValueFieldUiSetAndMethod(benchmark::State& s) { RunScript(s, 0); }
void BM_ScriptPlainLuaFunctions(benchmark::State& s) { RunScript(s, 1); }
void BM_ScriptTransformPosition(benchmark::State& s) { RunScript(s, 2); }
void BM_ScriptPlainLuaCall(benchmark::State& s) { RunScript(s, 3); }
BENCHMARK(BM_ScriptValueFieldUiSetAndMethod);
BENCHMARK(BM_ScriptPlainLuaFunctions);
BENCHMARK(BM_ScriptTransformPosition);
BENCHMARK(BM_ScriptPlainLuaCall);

// ---- the hotfix slot check on a C++ call

class Probe {
 public:
  static inline QelGame::HotfixSlot<std::int64_t(Probe*, std::int64_t)> Hotfix0_Add;
  [[gnu::noinline]] std::int64_t Add(std::int64_t v) {
    QEL_HOTFIX(Hotfix0_Add, this, v);
    return total += v;
  }
  [[gnu::noinline]] std::int64_t AddUnchecked(std::int64_t v) { return total += v; }
  std::int64_t total = 0;
};

void BM_CppCallHotfixChecked(benchmark::State& state) {
  Probe p;
  std::int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(p.Add(++i));
}
void BM_CppCallUnchecked(benchmark::State& state) {
  Probe p;
  std::int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(p.AddUnchecked(++i));
}
BENCHMARK(BM_CppCallHotfixChecked);
BENCHMARK(BM_CppCallUnchecked);

// ---- registration of every export

void BM_NewEnvWithEveryExport(benchmark::State& state) {
  for (auto _ : state) {
    luabind::Env env;
    QelGame::RegisterAllExports(env.registry());
  }
}
void BM_NewEnvAlone(benchmark::State& state) {
  for (auto _ : state) {
    luabind::Env env;
    benchmark::DoNotOptimize(env.L());
  }
}
BENCHMARK(BM_NewEnvWithEveryExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewEnvAlone)->Unit(benchmark::kMillisecond);

// ---- 1,000 modules: a signed pack through the chunk cache, or the sources loaded one by one

constexpr int kModules = 1000;

std::string ModuleSource(int i) {
  return "local M = {id = " + std::to_string(i) +
         "}\nfunction M.scale(x) return x * M.id end\nfunction M.name() return 'module " + std::to_string(i) +
         "' end\nreturn M\n";
}

struct PackFixture {
  std::vector<std::string> sources;
  std::vector<uint8_t> pack;
  PackFixture() {
    const auto keys = native::GenerateEd25519KeyPair();
    native::PackSettings::SetPublicKey(keys->publicKey);
    native::LuaPackWriter writer;
    for (int i = 0; i < kModules; ++i) {
      sources.push_back(ModuleSource(i));
      std::string bytecode, error;
      native::CompileLuaChunk(sources.back(), "@m" + std::to_string(i) + ".lua", bytecode, error);
      writer.AddChunk("m" + std::to_string(i), std::move(bytecode));
    }
    pack = writer.Write("s1.txt", keys->privateKey);
  }
};
const PackFixture& Packs() {
  static const PackFixture f;
  return f;
}

const char kRequireAll[] = "for i = 0, 999 do require('m' .. i) end";

void BM_PackIntoCacheAndRequire(benchmark::State& state) {
  const PackFixture& f = Packs();
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    int32_t taken = 0;
    vosklib_LuaCache cache = vosklib_getOrCreateLuaCache();
    vosklib_addLuacZip(cache, "s1.txt", f.pack.data(), static_cast<int32_t>(f.pack.size()), "", &taken);
    vosklib_initLuaSearcher(L, 2);
    if (luaL_dostring(L, kRequireAll) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    vosklib_destroyLuaCache();
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}

void BM_LoadBufferOfTheSources(benchmark::State& state) {
  const PackFixture& f = Packs();
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    for (int i = 0; i < kModules; ++i) {
      const std::string name = "m" + std::to_string(i);
      const std::string& src = f.sources[i];
      if (luaL_loadbuffer(L, src.data(), src.size(), ("@" + name + ".lua").c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        break;
      }
      lua_call(L, 0, 1);
      lua_setfield(L, -2, name.c_str());
    }
    lua_close(L);
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}
BENCHMARK(BM_PackIntoCacheAndRequire)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBufferOfTheSources)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
