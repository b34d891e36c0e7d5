// The Lua environment: one Lua 5.4 state with the binding's searchers, its registry of exported
// types and the bookkeeping of Lua functions held by C++.
//
// Boundary rules (the Lua library is C and raises errors by longjmp):
// - every call from C++ into Lua is a lua_pcall under Lock(), with the message handler (the
//   traceback, or the function chosen by SetCustomerErrorFunc); a Lua error comes back as a C++
//   LuaException carrying the message and traceback;
// - every C function the binding registers runs its C++ work inside try/catch and raises the Lua
//   error only after that work's scope has ended, so C++ destructors always run.
// - a request for memory beyond the environment's limit, or one the system cannot meet, fails
//   as Lua's "not enough memory" (which pcall catches) while Lua code runs; inside the binding's
//   C++ bodies it never fails for the limit, so no memory error longjmps over a C++ frame.
// Lua runs on the main thread only.
#pragma once

#include <lua.hpp>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace luabind {

class Registry;

// A Lua error seen by C++, or a binding error (bad conversion, disposed environment, ...).
class LuaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // A Lua error that came back from a call into Lua; its text already ends in a traceback, so
  // raising it again in Lua adds neither a position nor a second traceback.
  static LuaException FromLua(const std::string& message) {
    LuaException e(message);
    e.fromLua_ = true;
    return e;
  }
  bool fromLua() const { return fromLua_; }

 private:
  bool fromLua_ = false;
};

namespace detail {
struct Heap;
struct Hub;
struct Warnings;
}

class Env {
 public:
  // File loader: module name -> chunk text, or nothing when this loader does not have it.
  using Loader = std::function<std::optional<std::string>(const std::string& name)>;
  // A chunk with the file it was read from ("" when it comes from no file). With a file, the
  // chunk is named "@" + file and `require` gives the file as its second result, as the stock
  // searchers do; without one, "@" + the module name and the module name.
  struct Source {
    std::string text;
    std::string file;
  };
  using SourceLoader = std::function<std::optional<Source>(const std::string& name)>;
  // Receives Lua's warnings (warn(), errors in finalisers), one whole message each.
  using WarningHandler = std::function<void(const std::string& message)>;

  // New state, standard libraries, searchers inserted into package.searchers at 2 (built-in
  // modules), 3 (file loaders), 4 and at the end (engine-side sources; empty here), and the
  // binding's core types (Engine.Vector2/3/4, Engine.Quaternion, Engine.Color, Engine.Rect,
  // Engine.Matrix4x4, Engine.WaitForSeconds, Engine.WaitForEndOfFrame) and `luabind.IsNull`.
  Env();
  // Closes the state when it was not disposed (clears the slots filled from Lua). Destroying an
  // environment while a call into it is running is a fault of the owner: it aborts the process
  // rather than close the state under a running Lua frame (Dispose refuses instead).
  ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  lua_State* L() const { return L_; }
  // The environment that owns a state (or one of its coroutines); null for foreign states.
  static Env* From(lua_State* L);
  Registry& registry() { return *registry_; }

  // Runs Lua text (binary chunks are refused) under the chunk name. A Lua error raises
  // LuaException (message + traceback).
  void DoString(std::string_view chunk, std::string_view chunkName = "chunk");
  // The same, with `args` handed to the chunk as its `...`.
  void DoString(std::string_view chunk, std::string_view chunkName, const std::vector<std::string>& args);

  // Per frame: releases the Lua references of C++ holders that died (on any thread).
  void Tick();
  void FullGc();
  // Forgets the cache that maps Lua functions to their bridges; bridges held by C++ stay usable.
  void ClearDelegateBridges();

  // Refused with LuaException while a call into Lua is running (the state is never closed under
  // a running Lua frame), and while C++ still holds Lua functions (delegates, event handlers)
  // unless SetIgnoreDelegateRef(true): the holders are then reported as warnings and disposal
  // goes on. Disposal clears every hotfix slot filled from Lua and invalidates every bridge:
  // calling one afterwards raises LuaException. The finalizers the close runs cannot call into
  // C++ (each such call is a Lua error, reported as a warning): no slot is filled again, no object
  // made, no frame stepped. A second Dispose does nothing.
  void Dispose();
  // True while a call into Lua is running.
  bool inCall() const;
  bool disposed() const { return L_ == nullptr; }

  void AddLoader(Loader loader);
  void AddSourceLoader(SourceLoader loader);
  // For code that must come only from the searchers the owner installs (signed packs): removes
  // from package.searchers the searchers over package.path and package.cpath (text files and
  // native libraries), and removes package.loadlib, io.popen and os.execute. The binding's own
  // searchers and the ones inserted by others stay; a script cannot bring the removed ones back.
  void RemoveFileCodeAndShell();
  // Where warn() goes; by default the engine log as warnings. "@off" and "@on" switch warnings
  // off and on, as in the stock interpreter; they start on.
  void SetWarningHandler(WarningHandler handler);
  // A module found by `require name` before the file loaders; the opener gets the name.
  void AddBuildin(std::string name, lua_CFunction opener);

  // Uses the global function of that name as message handler of later protected calls; when no
  // such function exists, logs "get {0} fail!" and keeps the current handler.
  void SetCustomerErrorFunc(const std::string& globalName);
  void SetIgnoreDelegateRef(bool ignore);
  bool ignoreDelegateRef() const;

  // Bytes Lua may hold: a request of Lua code beyond it raises "not enough memory". The default
  // is kDefaultMemoryLimit, or QEL_LUA_MEMORY_LIMIT of the process environment when it is set
  // (bytes, or a number followed by K, M or G).
  static constexpr std::size_t kDefaultMemoryLimit = std::size_t{2} << 30;
  void SetMemoryLimit(std::size_t bytes);
  std::size_t memoryLimit() const;
  std::size_t memoryInUse() const;

  // Held around every call into Lua; recursive.
  std::recursive_mutex& Lock();

  // Calls the global function `fn` without arguments. Returns its first result when that is a
  // boolean, else defaultValue; a missing function returns defaultValue and sets *found false.
  // A Lua error raises LuaException.
  bool CallGlobalBool(const std::string& fn, bool defaultValue, bool* found = nullptr);

  // Lua functions currently held by C++ delegates and event handlers (hotfix slots not counted).
  std::size_t heldFunctionCount() const;

  // ---- binding internals (used by the templates of Convert.h / Registry.h)
  const std::shared_ptr<detail::Hub>& hub() const { return hub_; }

 private:
  void Close();

  std::unique_ptr<detail::Heap> heap_;  // outlives the state
  lua_State* L_ = nullptr;
  std::shared_ptr<detail::Hub> hub_;
  std::unique_ptr<std::vector<SourceLoader>> loaders_;
  std::array<lua_CFunction, 2> nativeSearchers_{};  // the Lua library's package.cpath searchers
  std::unique_ptr<detail::Warnings> warnings_;
  std::unique_ptr<Registry> registry_;
};

}  // namespace luabind
