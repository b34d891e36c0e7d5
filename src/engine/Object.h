// The object model shared by the engine stand-in, the collections and the Lua binding.
//
// ObjectBase: any object that can sit in a collection or cross into Lua. Identity equality and
//             hash by default; a type may define its own. Carries a type descriptor.
// Object:     an engine object (scene object, component, texture, ...). It can be destroyed;
//             a destroyed object stays in memory but reads as engine-null through Ref<T>.
// Ref<T>:     the only way to hold an engine object. Tests false and equals nullptr once the
//             object is destroyed; its memory stays valid for as long as a Ref holds it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

// A type descriptor: C++ has no reflection, so types that need names say them.
struct TypeInfo {
  const char* name;             // short name, "Timer"
  const char* fullName;         // with namespace, "QelGame.Timer"
  const TypeInfo* base;         // nullptr for the root

  bool IsSubclassOf(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == &other) return true;
    return false;
  }
};

// Declares a type's descriptor; place it in the public section of the class.
#define QEL_TYPE(Cls, FullName, Base)                                                  \
  static const ::engine::TypeInfo& StaticType() {                                      \
    static const ::engine::TypeInfo info{#Cls, FullName, &Base::StaticType()};         \
    return info;                                                                       \
  }                                                                                    \
  const ::engine::TypeInfo& GetType() const override { return StaticType(); }

class ObjectBase : public std::enable_shared_from_this<ObjectBase> {
 public:
  virtual ~ObjectBase() = default;

  static const TypeInfo& StaticType() {
    static const TypeInfo info{"Object", "System.Object", nullptr};
    return info;
  }
  virtual const TypeInfo& GetType() const { return StaticType(); }

  // Own equality and hash; identity unless a type defines them.
  virtual bool Equals(const ObjectBase* other) const { return this == other; }
  virtual std::size_t GetHashCode() const { return std::hash<const void*>{}(this); }
  virtual std::string ToString() const { return GetType().fullName; }
};

using ObjectPtr = std::shared_ptr<ObjectBase>;

// Equality of two possibly-null objects by the left one's own rule.
inline bool ObjectEquals(const ObjectBase* a, const ObjectBase* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->Equals(b);
}

enum class HideFlags : std::uint32_t {
  None = 0,
  HideInHierarchy = 1,
  HideInInspector = 2,
  DontSaveInEditor = 4,
  NotEditable = 8,
  DontSaveInBuild = 16,
  DontUnloadUnusedAsset = 32,
  DontSave = 52,
  HideAndDontSave = 61,
};

class Object : public ObjectBase {
 public:
  QEL_TYPE(Object, "Engine.Object", ObjectBase)

  Object();
  explicit Object(std::string name);
  // A copy (Instantiate) is a new object: fresh instance id, alive, same name and flags.
  Object(const Object& other);
  Object& operator=(const Object& other);
  ~Object() override;

  const std::string& name() const { return name_; }
  virtual void set_name(std::string value) { name_ = std::move(value); }
  int GetInstanceID() const { return instanceId_; }
  HideFlags hideFlags() const { return hideFlags_; }
  void set_hideFlags(HideFlags f) { hideFlags_ = f; }

  // True once destroyed (immediately, or at the end of the frame for a deferred destroy).
  bool IsDestroyed() const { return destroyed_; }
  bool IsAlive() const { return !destroyed_; }

  std::string ToString() const override;

 protected:
  // Called once when the object is destroyed, before it is marked; subclasses release here.
  virtual void OnObjectDestroy() {}
  // Renames in place (no allocation when the name fits its capacity), bypassing set_name.
  void AssignName(std::string_view name) { name_.assign(name.data(), name.size()); }

 private:
  friend void DestroyObjectNow(Object* obj);
  std::string name_;
  int instanceId_;
  HideFlags hideFlags_ = HideFlags::None;
  bool destroyed_ = false;
};

template <class T>
class Ref {
 public:
  using element_type = T;

  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(std::shared_ptr<T> p) : p_(std::move(p)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : p_(other.shared()) {}

  // Alive test: false for null and for destroyed objects.
  explicit operator bool() const { return p_ && !p_->IsDestroyed(); }
  bool IsNull() const { return !static_cast<bool>(*this); }

  // Access stays valid after destruction (the memory is kept); callers test first.
  T* operator->() const { return p_.get(); }
  T& operator*() const { return *p_; }
  T* get() const { return p_.get(); }
  const std::shared_ptr<T>& shared() const { return p_; }

  void reset() { p_.reset(); }

  friend bool operator==(const Ref& a, std::nullptr_t) { return a.IsNull(); }
  template <class U>
  friend bool operator==(const Ref& a, const Ref<U>& b) {
    // Engine rule: two engine-null references are equal; otherwise identity.
    if (a.IsNull() && b.IsNull()) return true;
    return static_cast<const void*>(a.p_.get()) == static_cast<const void*>(b.get());
  }

 private:
  std::shared_ptr<T> p_;
};

template <class T, class... Args>
Ref<T> New(Args&&... args) {
  return Ref<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

// The Ref of an object from inside it (the object must be owned by a shared pointer).
template <class T>
Ref<T> RefOf(T* self) {
  if (!self) return nullptr;
  return Ref<T>(std::static_pointer_cast<T>(self->shared_from_this()));
}

// The Ref of an object when a shared pointer owns it; null otherwise (or for null).
template <class T>
Ref<T> RefIfShared(const T* self) {
  if (!self) return nullptr;
  auto owner = const_cast<T*>(self)->weak_from_this().lock();
  return owner ? Ref<T>(std::shared_ptr<T>(owner, const_cast<T*>(self))) : nullptr;
}

// Checked downcast; null when the object is of another type.
template <class To, class From>
Ref<To> RefCast(const Ref<From>& from) {
  return Ref<To>(std::dynamic_pointer_cast<To>(from.shared()));
}

// Destroys at the end of the current frame (or of the next frame when called between frames);
// the object stays usable until then. Both forms do nothing on null or destroyed objects.
void Destroy(const Ref<Object>& obj);
// Destroys once `delaySeconds` of scaled time have passed, at the end of that frame.
void Destroy(const Ref<Object>& obj, float delaySeconds);
void DestroyImmediate(const Ref<Object>& obj);
// Keeps a root scene object (or the object of a component) across single-mode scene loads.
void DontDestroyOnLoad(const Ref<Object>& obj);

}  // namespace engine

template <class T>
struct std::hash<engine::Ref<T>> {
  std::size_t operator()(const engine::Ref<T>& r) const noexcept {
    return std::hash<const void*>{}(r.get());
  }
};
