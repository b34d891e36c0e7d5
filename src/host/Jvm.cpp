/*
 * Imitates the part of a Java VM that native code calls: a registry of classes by name, static
 * fields, and methods found by name and JNI descriptor. A call goes from Jvm to Invoke, which
 * finds the method in its class, checks the arguments against the parsed descriptor, runs the C++
 * function and checks its answer. Failed lookups and mismatched types surface as JavaException
 * with the matching Java class name. Name lookups in the registry first make sure the simulated
 * host is installed, while registering and unregistering do not, because the installation itself
 * uses them.
 */
#include "host/Jvm.h"

#include <fmt/format.h>

#include "host/AndroidHost.h"

namespace host {
namespace {

// ---- descriptors

enum class JType { Void, Boolean, Int, Long, Float, String, Bytes, Object };

struct Signature {
  std::vector<JType> params;
  JType result = JType::Void;
};

// One field type at `pos`; advances `pos`. Nullopt when malformed.
std::optional<JType> ParseType(std::string_view d, std::size_t& pos, bool allowVoid) {
  if (pos >= d.size()) return std::nullopt;
  char c = d[pos++];
  switch (c) {
    // Void is valid only as a result, so "(V)V" and "[V" are malformed.
    case 'V': return allowVoid ? std::optional(JType::Void) : std::nullopt;
    case 'Z': return JType::Boolean;
    case 'I': return JType::Int;
    case 'J': return JType::Long;
    case 'F': return JType::Float;
    case 'B': case 'C': case 'S': case 'D': return JType::Object;  // not used by the host; kept opaque
    case 'L': {
      // In "Ljava/lang/String;" pos is 1 and the semicolon is at 17, so the name is the 16
      // characters between them and pos moves on to 18. "L;" has an empty name and is refused.
      std::size_t end = d.find(';', pos);
      if (end == std::string_view::npos || end == pos) return std::nullopt;
      std::string_view cls = d.substr(pos, end - pos);
      pos = end + 1;
      return cls == "java/lang/String" ? JType::String : JType::Object;
    }
    case '[': {
      std::size_t start = pos;
      auto elem = ParseType(d, pos, false);
      if (!elem) return std::nullopt;
      // The recursive call moves pos past the element type, and the text it covered decides the
      // result. "[B" covers "B" and is Bytes; "[[B" covers "[B" and is a plain Object, as is "[I".
      return d.substr(start, pos - start) == "B" ? JType::Bytes : JType::Object;
    }
    default: return std::nullopt;
  }
}

// Parses a whole descriptor: "(Ljava/lang/String;I)V" gives the parameters String and Int and the
// result Void. Nullopt when any part is malformed.
std::optional<Signature> ParseSignature(std::string_view d) {
  if (d.empty() || d[0] != '(') return std::nullopt;
  Signature sig;
  std::size_t pos = 1;
  while (pos < d.size() && d[pos] != ')') {
    auto t = ParseType(d, pos, false);
    if (!t) return std::nullopt;
    sig.params.push_back(*t);
  }
  if (pos >= d.size()) return std::nullopt;
  ++pos;  // ')'
  auto r = ParseType(d, pos, true);
  // The result must end the text, so "(I)VV" is refused: pos is 4 and the size 5.
  if (!r || pos != d.size()) return std::nullopt;
  sig.result = *r;
  return sig;
}

// Kinds must match exactly, with no widening: an Int does not fit a Long parameter. Null fits the
// reference types String, Bytes and Object, but no primitive.
bool Fits(JType type, JValue::Kind kind) {
  using K = JValue::Kind;
  switch (type) {
    case JType::Void: return kind == K::Void;
    case JType::Boolean: return kind == K::Boolean;
    case JType::Int: return kind == K::Int;
    case JType::Long: return kind == K::Long;
    case JType::Float: return kind == K::Float;
    case JType::String: return kind == K::String || kind == K::Null;
    case JType::Bytes: return kind == K::Bytes || kind == K::Null;
    case JType::Object: return kind == K::Object || kind == K::Null;
  }
  return false;
}

// The descriptor is part of the key, so overloads of one name are separate entries, and a lookup
// must repeat the registered descriptor character for character.
std::string MethodKey(std::string_view name, std::string_view descriptor) {
  return fmt::format("{} {}", name, descriptor);
}

// ---- the class registry

struct Registry {
  // The transparent std::less<> lets find take a string_view without building a std::string.
  std::mutex mutex;
  std::map<std::string, JClass, std::less<>> classes;
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

// The simulated Android host is present from the start of the process.
void EnsureHostInstalled() { AndroidHost::EnsureInstalled(); }

// Shared by instance and static calls; `self` is null for a static one. Only `cls` itself is
// searched, with no superclass lookup. Exceptions thrown by the method pass through to the caller.
JValue Invoke(const JClass& cls, const JObject& self, bool isStatic, std::string_view name,
              std::string_view descriptor, const std::vector<JValue>& args) {
  auto method = cls->Find(isStatic, name, descriptor);
  if (!method)
    throw JavaException(java::kNoSuchMethodError,
                        fmt::format("{}{}.{}{}", isStatic ? "static " : "", cls->name(), name, descriptor));
  // Can be dereferenced unchecked: Find succeeded, so this same text passed ParseSignature when
  // the method was added.
  auto sig = ParseSignature(descriptor);  // registered descriptors are valid
  // Has to precede the loop below, which indexes params by argument position.
  if (args.size() != sig->params.size())
    throw JavaException(java::kIllegalArgumentException,
                        fmt::format("{}{}: {} arguments given", name, descriptor, args.size()));
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!Fits(sig->params[i], args[i].kind()))
      throw JavaException(java::kIllegalArgumentException,
                          fmt::format("{}{}: argument {} is {}", name, descriptor, i, args[i].ToString()));
  // Runs without the class lock, so a method may look up or add methods itself. The shared pointer
  // from Find keeps it alive even if it is replaced meanwhile.
  JValue result = (*method)(self, args);
  if (!Fits(sig->result, result.kind()))
    throw JavaException(java::kClassCastException,
                        fmt::format("{}{} answered {}", name, descriptor, result.ToString()));
  return result;
}

}  // namespace

// ---- JavaException

JavaException::JavaException(std::string javaClass, const std::string& message)
    : std::runtime_error(javaClass + ": " + message), javaClass_(std::move(javaClass)), message_(message) {}

// ---- JValue

JValue::JValue(const char* s) {
  // A null pointer becomes a Java null; building a std::string from it would be undefined
  // behaviour.
  if (s) v_ = std::string(s);
  else v_ = NullValue{};
}

JValue::JValue(std::optional<std::string> s) {
  if (s) v_ = std::move(*s);
  else v_ = NullValue{};
}

// The bytes sit behind a shared pointer to const, so copies of the value share one array.
JValue::JValue(JBytes bytes) : v_(std::make_shared<const JBytes>(std::move(bytes))) {}

JValue::JValue(std::shared_ptr<const JBytes> bytes) {
  if (bytes) v_ = std::move(bytes);
  else v_ = NullValue{};
}

JValue::JValue(JObject object) {
  if (object) v_ = std::move(object);
  else v_ = NullValue{};
}

namespace {
[[noreturn]] void BadCast(const JValue& v, const char* wanted) {
  throw JavaException(java::kClassCastException, fmt::format("{} is not {}", v.ToString(), wanted));
}
}  // namespace

// A Java null comes back as nullopt, distinct from an empty String. A value of any other kind
// throws ClassCastException.
std::optional<std::string> JValue::asString() const {
  if (isNull()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  BadCast(*this, "a String");
}

// As with the other primitive getters, there is no conversion: a Long throws even when its number
// would fit, and so does null.
std::int32_t JValue::asInt() const {
  if (auto* p = std::get_if<std::int32_t>(&v_)) return *p;
  BadCast(*this, "an int");
}

std::int64_t JValue::asLong() const {
  if (auto* p = std::get_if<std::int64_t>(&v_)) return *p;
  BadCast(*this, "a long");
}

float JValue::asFloat() const {
  if (auto* p = std::get_if<float>(&v_)) return *p;
  BadCast(*this, "a float");
}

bool JValue::asBoolean() const {
  if (auto* p = std::get_if<bool>(&v_)) return *p;
  BadCast(*this, "a boolean");
}

std::shared_ptr<const JBytes> JValue::asBytes() const {
  if (isNull()) return nullptr;
  if (auto* p = std::get_if<std::shared_ptr<const JBytes>>(&v_)) return *p;
  BadCast(*this, "a byte[]");
}

JObject JValue::asObject() const {
  if (isNull()) return nullptr;
  if (auto* p = std::get_if<JObject>(&v_)) return *p;
  BadCast(*this, "an object");
}

// The text for error messages, with marks that tell kinds apart: 5 is an Int, 5L a Long, "5" in
// quotes a String. A byte array shows only its length.
std::string JValue::ToString() const {
  switch (kind()) {
    case Kind::Void: return "void";
    case Kind::Null: return "null";
    case Kind::String: return fmt::format("\"{}\"", std::get<std::string>(v_));
    case Kind::Int: return fmt::format("{}", std::get<std::int32_t>(v_));
    case Kind::Long: return fmt::format("{}L", std::get<std::int64_t>(v_));
    case Kind::Float: return fmt::format("{}f", std::get<float>(v_));
    case Kind::Boolean: return std::get<bool>(v_) ? "true" : "false";
    case Kind::Bytes: return fmt::format("byte[{}]", std::get<std::shared_ptr<const JBytes>>(v_)->size());
    case Kind::Object: return fmt::format("{}@object", std::get<JObject>(v_)->getClass()->name());
  }
  return "?";
}

bool JValue::operator==(const JValue& other) const {
  if (kind() != other.kind()) return false;
  // Alternative 7 is the shared byte array. Its contents are compared, since comparing the
  // variants would compare pointers and call equal arrays different.
  if (kind() == Kind::Bytes) return *std::get<7>(v_) == *std::get<7>(other.v_);
  // Objects are equal here only when both values point to the same instance.
  return v_ == other.v_;
}

// ---- JClassBase

JClassBase::JClassBase(std::string name) : name_(std::move(name)) {}

// Refuses a malformed descriptor before touching the table, which Invoke relies on. Adding the
// same name and descriptor again replaces the earlier method.
void JClassBase::AddMethod(std::string_view name, std::string_view descriptor, JMethod method) {
  if (!ParseSignature(descriptor))
    throw std::invalid_argument(fmt::format("malformed descriptor {} of {}", descriptor, name));
  std::lock_guard lock(mutex_);
  methods_[MethodKey(name, descriptor)] = std::make_shared<const JMethod>(std::move(method));
}

// Kept in a table of its own, so a static and an instance method may share name and descriptor
// without clashing.
void JClassBase::AddStaticMethod(std::string_view name, std::string_view descriptor, JMethod method) {
  if (!ParseSignature(descriptor))
    throw std::invalid_argument(fmt::format("malformed descriptor {} of {}", descriptor, name));
  std::lock_guard lock(mutex_);
  staticMethods_[MethodKey(name, descriptor)] = std::make_shared<const JMethod>(std::move(method));
}

// Creates the field if needed. No type is declared for it, so a later value may be of another
// kind.
void JClassBase::SetStaticField(std::string_view name, JValue value) {
  std::lock_guard lock(mutex_);
  fields_.insert_or_assign(std::string(name), std::move(value));
}

// Nullopt means there is no such field; a field that holds null comes back as a JValue of kind
// Null.
std::optional<JValue> JClassBase::FindStaticField(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = fields_.find(name);
  if (it == fields_.end()) return std::nullopt;
  return it->second;
}

bool JClassBase::HasMethod(std::string_view name, std::string_view descriptor) const {
  return Find(false, name, descriptor) != nullptr;
}

bool JClassBase::HasStaticMethod(std::string_view name, std::string_view descriptor) const {
  return Find(true, name, descriptor) != nullptr;
}

// Hands out a shared pointer rather than a reference, so the result outlives the lock and any
// later replacement in the table.
std::shared_ptr<const JMethod> JClassBase::Find(bool isStatic, std::string_view name,
                                                std::string_view descriptor) const {
  std::lock_guard lock(mutex_);
  auto& table = isStatic ? staticMethods_ : methods_;
  auto it = table.find(MethodKey(name, descriptor));
  return it == table.end() ? nullptr : it->second;
}

// ---- Jvm

JClass Jvm::FindClass(std::string_view name) {
  // Must come before the registry lock: a first install registers its classes through
  // RegisterClass, which takes the same mutex.
  EnsureHostInstalled();
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  if (it == r.classes.end()) throw JavaException(java::kNoClassDefFoundError, std::string(name));
  return it->second;
}

bool Jvm::HasClass(std::string_view name) {
  EnsureHostInstalled();
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.classes.find(name) != r.classes.end();
}

// A null class and an unknown field throw different Java errors; a field holding null is a normal
// answer.
JValue Jvm::GetStaticField(const JClass& cls, std::string_view name) {
  if (!cls) throw JavaException(java::kNullPointerException, fmt::format("static field {} of a null class", name));
  auto value = cls->FindStaticField(name);
  if (!value) throw JavaException(java::kNoSuchFieldError, fmt::format("{}.{}", cls->name(), name));
  return *value;
}

// A null field gives nullptr, while a String or a primitive in the field throws
// ClassCastException.
JObject Jvm::GetStaticObjectField(const JClass& cls, std::string_view name) {
  return GetStaticField(cls, name).asObject();
}

JValue Jvm::CallMethodA(const JObject& obj, std::string_view name, std::string_view descriptor,
                        const std::vector<JValue>& args) {
  // This is where a null sdkApi shows up: GetStaticObjectField hands it over quietly, and the
  // first call on it throws.
  if (!obj)
    throw JavaException(java::kNullPointerException, fmt::format("{}{} called on null", name, descriptor));
  return Invoke(obj->getClass(), obj, false, name, descriptor, args);
}

JValue Jvm::CallStaticMethodA(const JClass& cls, std::string_view name, std::string_view descriptor,
                              const std::vector<JValue>& args) {
  if (!cls)
    throw JavaException(java::kNullPointerException, fmt::format("static {}{} of a null class", name, descriptor));
  return Invoke(cls, nullptr, true, name, descriptor, args);
}

// A class of the same name is replaced for later lookups, while callers that already hold the old
// JClass keep using it. Calling EnsureHostInstalled here would deadlock, as the first install
// calls this with its own lock held.
void Jvm::RegisterClass(JClass cls) {
  if (!cls) return;
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.classes.insert_or_assign(cls->name(), std::move(cls));
}

// Returns whether the class was registered. Holders of its JClass can still call it; only lookups
// by name stop finding it.
bool Jvm::UnregisterClass(std::string_view name) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  if (it == r.classes.end()) return false;
  r.classes.erase(it);
  return true;
}

}  // namespace host
