// Registration of C++ types for Lua.
//
// Lua reaches a class as nested tables named after its namespace and class: Class<T>("QelGame.
// Logger") makes the global table QelGame.Logger (engine types use "Engine.<Name>"). Calling
// Class<T> again with the same type extends the class. On the class table:
//   QelGame.Cls(args) / QelGame.Cls.New(args)  constructors (overloads by count, then type)
//   QelGame.Cls.StaticMethod(args)             static methods and free functions
//   QelGame.Cls.X, QelGame.Cls.X = v           static properties and fields (read and write)
//   QelGame.Cls.__Hotfix0_Name = fn | nil      fills or clears a registered hotfix slot
//   QelGame.Cls.__Base_Name(self, ...)         base-call entry (also self:__Base_Name(...))
// On instances: obj:Method(args), obj.prop, obj.prop = v, obj.field, obj.event = fn.
// Base<B>() lets a derived userdata reach B's members and convert to B.
//
// Overloads: the same name registered again adds an overload. A call picks the overloads whose
// Lua argument count (self included; out parameters not counted) matches, then the first whose
// arguments all convert (register the narrower type first: int before double); failing that,
// overloads taking more arguments (the missing ones read as nil), then fewer (extras ignored).
//
// Events (.Event on an engine::Event<A...> member): `obj.e = fn` replaces every handler by fn,
// `obj.e = nil` clears, `obj.e = obj.e + fn` adds and `obj.e = obj.e - fn` removes (reading
// obj.e gives a handle with those operators and :Add(fn) / :Remove(fn)). On a Delegate or
// std::function member, .Event is a plain read/write field.
//
// Hotfix: .Hotfix(name, &T::Hotfix0_Name) takes any slot type with a nested `Function`
// (std::function<R(A...)>), Set(Function) and Clear(). The slot's function calls the Lua
// function protected under the environment lock with the slot's arguments (instance first for
// instance methods) and converts its result; a Lua error raises LuaException. Only registered
// names can be assigned: another "__Hotfix..." / "_c__Hotfix..." name raises a Lua error.
// Env::Dispose clears every slot filled from Lua.
//
// Base calls: .BaseCall("Name", fn) registers fn as __Base_Name. A member pointer dispatches
// virtually, so pass a callable that names the base explicitly:
//   .BaseCall("DoCreate", [](LoadingView& v) { v.BaseView::DoCreate(); })
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "luabind/Convert.h"

namespace luabind {

// What is registered, for the audit test.
struct ManifestMember {
  std::string name;
  // "ctor", "method", "static", "property", "staticProperty", "field", "staticField",
  // "event", "staticEvent", "hotfix", "baseCall", "constant", "metamethod", "function"
  std::string kind;
  bool readable = true;
  bool writable = false;
  // Per overload: result type then parameter types (C++ names).
  std::vector<std::vector<std::string>> overloads;
};
// One overload as a script sees it: the Lua types it takes (self not included) and returns.
struct LuaSignature {
  std::vector<std::string> params;
  std::vector<std::string> results;
};
struct ManifestClass {
  std::string name;  // dotted Lua name
  std::string cxxType;
  std::vector<std::string> bases;  // Lua names of registered bases
  std::vector<ManifestMember> members;
  std::vector<std::string> hotfixSlots;
  const ManifestMember* Find(const std::string& member) const;
  bool Has(const std::string& member) const { return Find(member) != nullptr; }
};
struct ManifestEnum {
  std::string name;
  std::vector<std::pair<std::string, std::int64_t>> values;
};
struct ManifestCallback {
  std::string cxxType;
  bool acceptsLuaFunctions;
};
struct Manifest {
  std::vector<ManifestClass> classes;
  std::vector<ManifestEnum> enums;
  // Free functions registered with Registry::Function on tables that are not classes.
  std::vector<std::pair<std::string, std::string>> functions;  // {table, name}
  std::vector<ManifestCallback> callbacks;  // callback types seen in registered members
  const ManifestClass* FindClass(const std::string& name) const;
};

namespace detail {
struct HotfixEntry {
  std::function<void(lua_State*, int)> fill;  // value at idx: function or nil
  std::function<void()> clear;
  // The slot function's result and parameter types, instance first (manifest).
  std::vector<std::string> (*typeNames)() = nullptr;
  // The Lua types the slot's function receives (the instance first) and returns.
  LuaSignature (*luaSignature)(lua_State*) = nullptr;
};
template <class Sig>
struct LuaSignatureOf;
template <class R, class... A>
struct LuaSignatureOf<R(A...)> {
  static LuaSignature Get(lua_State* L) {
    LuaSignature s{{LuaNameOf<A>(L)...}, {}};
    if constexpr (!std::is_void_v<R>) s.results.push_back(LuaNameOf<R>(L));
    return s;
  }
};
}  // namespace detail

class Registry;

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(Registry& r, detail::ClassInfo* cls) : r_(r), cls_(cls) {}

  template <class B>
  ClassBuilder& Base();

  // make_shared<T>(Args...); pushed as the class (engine objects through their Ref).
  template <class... Args>
  ClassBuilder& Ctor();
  // A factory callable returning std::shared_ptr<T>, engine::Ref<T> or T.
  template <class F>
  ClassBuilder& CtorWith(F factory);

  // Member function pointer, or any callable whose first parameter is the instance
  // (T&, const T&, T*, std::shared_ptr<T>, engine::Ref<T>).
  template <class F, class Policy = NoPolicy>
  ClassBuilder& Method(const std::string& name, F f, Policy = {});
  // Extension methods: a free function taking the instance first; called as obj:Name(...).
  template <class F, class Policy = NoPolicy>
  ClassBuilder& ExtensionMethod(const std::string& name, F f, Policy p = {}) {
    return Method(name, std::move(f), p);
  }
  template <class F, class Policy = NoPolicy>
  ClassBuilder& StaticMethod(const std::string& name, F f, Policy = {});
  // Lua metamethods on instances ("__add", "__eq", "__tostring", ...), arguments as Lua passes
  // them; overloads allowed (Vector3 * number and number * Vector3).
  template <class F>
  ClassBuilder& MetaMethod(const std::string& name, F f);

  // Getter: member pointer or callable taking the instance; setter likewise (optional).
  template <class G>
  ClassBuilder& Property(const std::string& name, G getter);
  template <class G, class S>
  ClassBuilder& Property(const std::string& name, G getter, S setter);
  template <class G>
  ClassBuilder& StaticProperty(const std::string& name, G getter);
  template <class G, class S>
  ClassBuilder& StaticProperty(const std::string& name, G getter, S setter);

  // Data members (std::atomic<V> read with load and written with store; const: read-only).
  template <class M>
  ClassBuilder& Field(const std::string& name, M T::*member);
  template <class M>
  ClassBuilder& StaticField(const std::string& name, M* variable);

  template <class M>
  ClassBuilder& Event(const std::string& name, M T::*member);
  template <class M>
  ClassBuilder& StaticEvent(const std::string& name, M* variable);

  template <class Slot>
  ClassBuilder& Hotfix(const std::string& slotName, Slot* slot);

  template <class F>
  ClassBuilder& BaseCall(const std::string& name, F f);

  template <class V>
  ClassBuilder& Constant(const std::string& name, const V& value);

  detail::ClassInfo* info() const { return cls_; }

 private:
  using Self = detail::SelfPolicy<NoPolicy>;
  Registry& r_;
  detail::ClassInfo* cls_;
};

class Registry {
 public:
  explicit Registry(Env& env);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  template <class T>
  ClassBuilder<T> Class(const std::string& dottedName) {
    return ClassBuilder<T>(*this, DeclareClass(detail::OpsOf<T>(), dottedName));
  }

  // An enumeration scripts read: a table of integer fields.
  void Enum(const std::string& dottedName, std::initializer_list<std::pair<const char*, std::int64_t>> values);
  // A free function as field `name` of the (nested) table `dottedTable`, made when missing.
  template <class F, class Policy = NoPolicy>
  void Function(const std::string& dottedTable, const std::string& name, F f, Policy = {}) {
    AddFunction(dottedTable, name, detail::MakeOverloadOf<Policy>(L_, std::move(f)));
  }

  // Runs `registerAll` (registrations only through this registry, its lambdas holding nothing
  // of one environment), made once per process: the first environment that runs it right after
  // its construction keeps what it registered, and every later one takes the same classes,
  // members and overloads, making only its own Lua tables and functions. Anywhere else (a
  // registry that registered something of its own first) it simply runs `registerAll`.
  void RegisterShared(void (*registerAll)(Registry&));
  // Runs `apply` on this environment's state now and on every environment taking a shared
  // registration that ran it: registration work on Lua values outside the registry's own.
  void PerState(std::function<void(lua_State*)> apply);

  // Everything registered so far (the audit test reads it).
  luabind::Manifest Manifest() const;
  // The overloads of a member of the Manifest's class as Lua sees them, one per overload (the
  // reference of `qel lua --exports`); empty for constants and members without typed overloads.
  // A free function of the Manifest is asked for with its table as the class name.
  std::vector<LuaSignature> LuaSignatures(const ManifestClass& cls, const ManifestMember& member) const;

  Env& env() { return env_; }
  lua_State* L() const { return L_; }

  // ---- used by ClassBuilder (non-template core)
  detail::ClassInfo* DeclareClass(const detail::TypeOps& ops, const std::string& dottedName);
  void AddBase(detail::ClassInfo* cls, detail::ClassInfo* base, void* (*upcast)(void*));
  void AddCtor(detail::ClassInfo* cls, std::unique_ptr<detail::Overload> o);
  void AddMethod(detail::ClassInfo* cls, const std::string& name, std::unique_ptr<detail::Overload> o,
                 const char* kind);
  void AddStatic(detail::ClassInfo* cls, const std::string& name, std::unique_ptr<detail::Overload> o,
                 const char* kind);
  void AddMeta(detail::ClassInfo* cls, const std::string& name, std::unique_ptr<detail::Overload> o);
  void AddAccessor(detail::ClassInfo* cls, const std::string& name, bool isStatic, const char* kind,
                   std::unique_ptr<detail::Overload> getter, std::unique_ptr<detail::Overload> setter);
  void AddHotfix(detail::ClassInfo* cls, const std::string& slotName, detail::HotfixEntry entry);
  // `push` pushes the constant's value (once per environment).
  void AddConstant(detail::ClassInfo* cls, const std::string& name, std::function<void(lua_State*)> push);
  void AddFunction(const std::string& dottedTable, const std::string& name, std::unique_ptr<detail::Overload> o);
  void NoteCallback(const std::string& cxxType, bool acceptsLua);
  // The same by typeid name (demangled when the manifest is read).
  void NoteMangledCallback(const char* mangled, bool acceptsLua);
  // The class of a C++ type (made unnamed on first use), and the most derived registered class
  // of an object (null when none fits).
  detail::ClassInfo* ClassOf(const detail::TypeOps& ops);
  detail::ClassInfo* MostDerived(engine::ObjectBase* obj, void** asCls);
  // Before the first instance of a class is pushed: makes its flattened tables.
  void Flatten(detail::ClassInfo* cls);

  // Env::Dispose: clears every hotfix slot filled from Lua.
  void ClearHotfixSlots();
  // The environment's registry reference of a shared group's closure or handle.
  int& SharedGroupRef(int index, bool handle);
  // Env: the environment's own registrations are done (RegisterShared can share from here).
  void MarkBaseline();

 private:
  // The flattened lookup tables (methods, getters, setters) of a class and of every class
  // deriving from it, for one name or for all.
  void SetFlat(detail::ClassInfo* cls, const std::string& name);
  void Refresh(detail::ClassInfo* cls, const std::string& name);
  void RefreshAll(detail::ClassInfo* cls);
  // The class's members to change (a copy of frozen ones), and a group to add overloads to.
  detail::ClassMembers& Own(detail::ClassInfo* cls);
  detail::MethodGroup* OwnGroup(detail::MethodGroup*& g);
  void Changed();
  struct Snapshot;
  void Freeze();
  void Attach(const std::shared_ptr<const Snapshot>& s);
  void DeclareInState(detail::ClassInfo* cls, const std::string& dottedName);

  struct Impl;
  Env& env_;
  lua_State* L_;
  std::unique_ptr<Impl> impl_;
};

// ---- event handles (the value read from an engine::Event member)

namespace detail {
struct EventHandle {
  std::function<void(lua_State*, int)> add, remove, assign;  // value at idx
  const void* event = nullptr;                               // identity of the event
  std::shared_ptr<void> keep;                                // the owning object
};
// Registers the handle class on first use.
void EnsureEventHandleClass(Registry& r);

template <class M>
struct IsEngineEvent : std::false_type {};
template <class... A>
struct IsEngineEvent<engine::Event<A...>> : std::true_type {};

template <class M>
struct Atomic {
  static constexpr bool value = false;
  using V = M;
};
template <class V0>
struct Atomic<std::atomic<V0>> {
  static constexpr bool value = true;
  using V = V0;
};

// Handle of one engine::Event: Lua values at idx converted to its handler type.
template <class Ev>
std::shared_ptr<EventHandle> MakeEventHandle(Ev* ev, std::shared_ptr<void> keep) {
  using H = typename Ev::Handler;
  auto h = std::make_shared<EventHandle>();
  h->event = ev;
  h->keep = std::move(keep);
  h->add = [ev](lua_State* L, int idx) {
    H d;
    if (!Converter<H>::Get(L, idx, d)) throw LuaException("event handler must be a function");
    ev->Add(std::move(d));
  };
  h->remove = [ev](lua_State* L, int idx) {
    H d;
    if (!Converter<H>::Get(L, idx, d)) throw LuaException("event handler must be a function");
    ev->Remove(d);
  };
  h->assign = [ev](lua_State* L, int idx) {
    H d;
    if (!Converter<H>::Get(L, idx, d)) throw LuaException("event value must be a function or nil");
    ev->Clear();
    ev->Add(std::move(d));
  };
  return h;
}
// Assigning to an event: a handle of the same event (after + / -) is already applied.
void AssignEvent(lua_State* L, int idx, const EventHandle& target);
}  // namespace detail

// ---- ClassBuilder implementation

template <class T>
template <class B>
ClassBuilder<T>& ClassBuilder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>, "Base<B>: B must be a base of T");
  r_.AddBase(cls_, detail::ClassFor<B>(r_.L()),
             [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
  return *this;
}

template <class T>
template <class... Args>
ClassBuilder<T>& ClassBuilder<T>::Ctor() {
  r_.AddCtor(cls_, detail::MakeOverloadOf(r_.L(), [](Args... a) -> std::shared_ptr<T> {
               if constexpr (std::is_constructible_v<T, Args...>)
                 return std::make_shared<T>(std::forward<Args>(a)...);
               else  // an aggregate, for compilers without parenthesised aggregate initialisation
                 return std::make_shared<T>(T{std::forward<Args>(a)...});
             }));
  return *this;
}

template <class T>
template <class F>
ClassBuilder<T>& ClassBuilder<T>::CtorWith(F factory) {
  r_.AddCtor(cls_, detail::MakeOverloadOf(r_.L(), std::move(factory)));
  return *this;
}

template <class T>
template <class F, class Policy>
ClassBuilder<T>& ClassBuilder<T>::Method(const std::string& name, F f, Policy) {
  r_.AddMethod(cls_, name, detail::MakeOverloadOf<detail::SelfPolicy<Policy>>(r_.L(), std::move(f)), "method");
  return *this;
}

template <class T>
template <class F, class Policy>
ClassBuilder<T>& ClassBuilder<T>::StaticMethod(const std::string& name, F f, Policy) {
  r_.AddStatic(cls_, name, detail::MakeOverloadOf<Policy>(r_.L(), std::move(f)), "static");
  return *this;
}

template <class T>
template <class F>
ClassBuilder<T>& ClassBuilder<T>::MetaMethod(const std::string& name, F f) {
  r_.AddMeta(cls_, name, detail::MakeOverloadOf(r_.L(), std::move(f)));
  return *this;
}

template <class T>
template <class G>
ClassBuilder<T>& ClassBuilder<T>::Property(const std::string& name, G getter) {
  r_.AddAccessor(cls_, name, false, "property", detail::MakeOverloadOf<Self>(r_.L(), std::move(getter)), nullptr);
  return *this;
}
template <class T>
template <class G, class S>
ClassBuilder<T>& ClassBuilder<T>::Property(const std::string& name, G getter, S setter) {
  r_.AddAccessor(cls_, name, false, "property", detail::MakeOverloadOf<Self>(r_.L(), std::move(getter)),
                 detail::MakeOverloadOf<Self>(r_.L(), std::move(setter)));
  return *this;
}
template <class T>
template <class G>
ClassBuilder<T>& ClassBuilder<T>::StaticProperty(const std::string& name, G getter) {
  r_.AddAccessor(cls_, name, true, "staticProperty", detail::MakeOverloadOf(r_.L(), std::move(getter)), nullptr);
  return *this;
}
template <class T>
template <class G, class S>
ClassBuilder<T>& ClassBuilder<T>::StaticProperty(const std::string& name, G getter, S setter) {
  r_.AddAccessor(cls_, name, true, "staticProperty", detail::MakeOverloadOf(r_.L(), std::move(getter)),
                 detail::MakeOverloadOf(r_.L(), std::move(setter)));
  return *this;
}

template <class T>
template <class M>
ClassBuilder<T>& ClassBuilder<T>::Field(const std::string& name, M T::*member) {
  using A = detail::Atomic<std::remove_cv_t<M>>;
  using V = typename A::V;
  std::unique_ptr<detail::Overload> get, set;
  if constexpr (A::value) {
    get = detail::MakeOverloadOf<Self>(r_.L(), [member](const T& s) -> V { return (s.*member).load(); });
    set = detail::MakeOverloadOf<Self>(r_.L(), [member](T& s, V v) { (s.*member).store(v); });
  } else {
    get = detail::MakeOverloadOf<Self>(r_.L(), [member](const T& s) -> const V& { return s.*member; });
    if constexpr (!std::is_const_v<M>)
      set = detail::MakeOverloadOf<Self>(r_.L(), [member](T& s, const V& v) { s.*member = v; });
  }
  r_.AddAccessor(cls_, name, false, "field", std::move(get), std::move(set));
  return *this;
}

template <class T>
template <class M>
ClassBuilder<T>& ClassBuilder<T>::StaticField(const std::string& name, M* variable) {
  using A = detail::Atomic<std::remove_cv_t<M>>;
  using V = typename A::V;
  std::unique_ptr<detail::Overload> get, set;
  if constexpr (A::value) {
    get = detail::MakeOverloadOf(r_.L(), [variable]() -> V { return variable->load(); });
    set = detail::MakeOverloadOf(r_.L(), [variable](V v) { variable->store(v); });
  } else {
    get = detail::MakeOverloadOf(r_.L(), [variable]() -> const V& { return *variable; });
    if constexpr (!std::is_const_v<M>)
      set = detail::MakeOverloadOf(r_.L(), [variable](const V& v) { *variable = v; });
  }
  r_.AddAccessor(cls_, name, true, "staticField", std::move(get), std::move(set));
  return *this;
}

template <class T>
template <class M>
ClassBuilder<T>& ClassBuilder<T>::Event(const std::string& name, M T::*member) {
  if constexpr (detail::IsEngineEvent<M>::value) {
    detail::EnsureEventHandleClass(r_);
    detail::NoteType<typename M::Handler>(r_.L());
    // Custom overloads: the handle keeps the owning object of the box alive.
    struct Getter final : detail::Overload {
      M T::*member;
      explicit Getter(M T::*m) : member(m) { reads = 1; }
      int TryCall(lua_State* L, int base, int& failedArg) override {
        T* self = nullptr;
        if (!Converter<T*>::Get(L, base, self) || !self) {
          failedArg = 1;
          return -1;
        }
        detail::Box* b = detail::ToBox(L, base);
        Converter<std::shared_ptr<detail::EventHandle>>::Push(L, detail::MakeEventHandle(&(self->*member), b->owner));
        return 1;
      }
    };
    struct Setter final : detail::Overload {
      M T::*member;
      explicit Setter(M T::*m) : member(m) { reads = 2; }
      int TryCall(lua_State* L, int base, int& failedArg) override {
        T* self = nullptr;
        if (!Converter<T*>::Get(L, base, self) || !self) {
          failedArg = 1;
          return -1;
        }
        detail::AssignEvent(L, base + 1, *detail::MakeEventHandle(&(self->*member), nullptr));
        return 0;
      }
    };
    auto get = std::make_unique<Getter>(member);
    auto set = std::make_unique<Setter>(member);
    r_.AddAccessor(cls_, name, false, "event", std::move(get), std::move(set));
  } else {
    Field(name, member);
  }
  return *this;
}

template <class T>
template <class M>
ClassBuilder<T>& ClassBuilder<T>::StaticEvent(const std::string& name, M* variable) {
  if constexpr (detail::IsEngineEvent<M>::value) {
    detail::EnsureEventHandleClass(r_);
    detail::NoteType<typename M::Handler>(r_.L());
    auto get = detail::MakeOverloadOf(r_.L(), [variable]() -> std::shared_ptr<detail::EventHandle> {
      return detail::MakeEventHandle(variable, nullptr);
    });
    struct Setter final : detail::Overload {
      M* variable;
      explicit Setter(M* v) : variable(v) { reads = 1; }
      int TryCall(lua_State* L, int base, int&) override {
        detail::AssignEvent(L, base, *detail::MakeEventHandle(variable, nullptr));
        return 0;
      }
    };
    r_.AddAccessor(cls_, name, true, "staticEvent", std::move(get), std::make_unique<Setter>(variable));
  } else {
    StaticField(name, variable);
  }
  return *this;
}

template <class T>
template <class Slot>
ClassBuilder<T>& ClassBuilder<T>::Hotfix(const std::string& slotName, Slot* slot) {
  using Fn = typename Slot::Function;
  detail::HotfixEntry e;
  e.fill = [slot](lua_State* L, int idx) {
    if (detail::IsNil(L, idx)) {
      slot->Clear();
      return;
    }
    if (lua_type(L, idx) != LUA_TFUNCTION) throw LuaException("a hotfix slot takes a function or nil");
    Fn fn = detail::MakeBridge<typename detail::FunctionSig<Fn>::type>(
        detail::HoldFunction(L, idx, detail::HoldKind::Hotfix, typeid(Slot).name()));
    slot->Set(std::move(fn));
  };
  e.clear = [slot] { slot->Clear(); };
  e.typeNames = &detail::SigTypes<typename detail::FunctionSig<Fn>::type>::Names;
  e.luaSignature = &detail::LuaSignatureOf<typename detail::FunctionSig<Fn>::type>::Get;
  r_.AddHotfix(cls_, slotName, std::move(e));
  return *this;
}

template <class T>
template <class F>
ClassBuilder<T>& ClassBuilder<T>::BaseCall(const std::string& name, F f) {
  r_.AddMethod(cls_, "__Base_" + name, detail::MakeOverloadOf<detail::SelfPolicy<NoPolicy>>(r_.L(), std::move(f)),
               "baseCall");
  return *this;
}

template <class T>
template <class V>
ClassBuilder<T>& ClassBuilder<T>::Constant(const std::string& name, const V& value) {
  r_.AddConstant(cls_, name, [value](lua_State* L) { Converter<V>::Push(L, value); });
  return *this;
}

}  // namespace luabind
