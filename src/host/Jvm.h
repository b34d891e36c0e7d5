// A small model of the Java host the Android bridge talks to, with a JNI-like call API.
//
// Classes are found by name; a class holds static fields and methods found by name AND JNI
// descriptor ("(Ljava/lang/String;I)Ljava/lang/String;"). Values are JValue: void, null,
// String, int, long, float, boolean, byte[] or an object. Arguments are checked against the
// descriptor (no silent conversions: pass int32_t for I, int64_t for J, float for F, bool for Z).
//
// Everything Java would raise is thrown as host::JavaException: a missing class
// (NoClassDefFoundError), field (NoSuchFieldError) or method (NoSuchMethodError), a null
// receiver (NullPointerException), arguments that do not fit the descriptor
// (IllegalArgumentException), a wrong value kind read (ClassCastException), or an exception
// thrown by the host method itself. Thread-safe; no lock is held while a host method runs.
//
// The process-wide registry starts with the simulated Android host installed (AndroidHost.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

namespace java {
inline constexpr const char* kNoClassDefFoundError = "java.lang.NoClassDefFoundError";
inline constexpr const char* kNoSuchFieldError = "java.lang.NoSuchFieldError";
inline constexpr const char* kNoSuchMethodError = "java.lang.NoSuchMethodError";
inline constexpr const char* kNullPointerException = "java.lang.NullPointerException";
inline constexpr const char* kIllegalArgumentException = "java.lang.IllegalArgumentException";
inline constexpr const char* kClassCastException = "java.lang.ClassCastException";
inline constexpr const char* kRuntimeException = "java.lang.RuntimeException";
inline constexpr const char* kOutOfMemoryError = "java.lang.OutOfMemoryError";
}  // namespace java

// A Java exception seen from C++. what() is "<javaClass>: <message>".
class JavaException : public std::runtime_error {
 public:
  JavaException(std::string javaClass, const std::string& message);
  const std::string& javaClass() const { return javaClass_; }
  const std::string& message() const { return message_; }

 private:
  std::string javaClass_;
  std::string message_;
};

using JBytes = std::vector<std::uint8_t>;
class JClassBase;
class JObjectBase;
using JClass = std::shared_ptr<JClassBase>;
// A null JObject is Java null.
using JObject = std::shared_ptr<JObjectBase>;

class JValue {
 public:
  enum class Kind { Void, Null, String, Int, Long, Float, Boolean, Bytes, Object };

  JValue() = default;  // void
  JValue(std::string s) : v_(std::move(s)) {}
  JValue(const char* s);  // nullptr gives null
  JValue(std::optional<std::string> s);  // nullopt gives null
  JValue(std::int32_t i) : v_(i) {}
  JValue(std::int64_t j) : v_(j) {}
  JValue(float f) : v_(f) {}
  JValue(bool z) : v_(z) {}
  JValue(JBytes bytes);
  JValue(std::shared_ptr<const JBytes> bytes);  // null gives null
  JValue(JObject object);  // null gives null

  static JValue Null() { return JValue(Tag::Null); }
  static JValue Int(std::int32_t i) { return JValue(i); }
  static JValue Long(std::int64_t j) { return JValue(j); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isVoid() const { return kind() == Kind::Void; }
  bool isNull() const { return kind() == Kind::Null; }

  // Each throws ClassCastException when the value is of another kind.
  std::optional<std::string> asString() const;  // String, or nullopt for null
  std::int32_t asInt() const;
  std::int64_t asLong() const;
  float asFloat() const;
  bool asBoolean() const;
  std::shared_ptr<const JBytes> asBytes() const;  // byte[], or null for null
  JObject asObject() const;                       // object, or null for null

  // For logs and tests: "\"text\"", "null", "5", "5L", "1.5f", "true", "byte[3]", "void".
  std::string ToString() const;
  bool operator==(const JValue& other) const;

 private:
  enum class Tag { Null };
  explicit JValue(Tag) : v_(NullValue{}) {}
  struct NullValue {
    bool operator==(const NullValue&) const = default;
  };
  std::variant<std::monostate, NullValue, std::string, std::int32_t, std::int64_t, float, bool,
               std::shared_ptr<const JBytes>, JObject>
      v_;
};

// A host method. `self` is the receiver (null for static methods); `args` already match the
// descriptor. It returns a value of the descriptor's result kind, or throws JavaException.
using JMethod = std::function<JValue(const JObject& self, const std::vector<JValue>& args)>;

// A Java class: name, static fields, instance and static methods. Built by the host.
class JClassBase {
 public:
  explicit JClassBase(std::string name);
  static JClass Create(std::string name) { return std::make_shared<JClassBase>(std::move(name)); }

  const std::string& name() const { return name_; }
  // A malformed descriptor throws std::invalid_argument. A method of the same name and
  // descriptor is replaced.
  void AddMethod(std::string_view name, std::string_view descriptor, JMethod method);
  void AddStaticMethod(std::string_view name, std::string_view descriptor, JMethod method);
  void SetStaticField(std::string_view name, JValue value);
  std::optional<JValue> FindStaticField(std::string_view name) const;
  bool HasMethod(std::string_view name, std::string_view descriptor) const;
  bool HasStaticMethod(std::string_view name, std::string_view descriptor) const;
  // The method of that name and descriptor, or null.
  std::shared_ptr<const JMethod> Find(bool isStatic, std::string_view name, std::string_view descriptor) const;

 private:

  std::string name_;
  mutable std::mutex mutex_;
  std::map<std::string, JValue, std::less<>> fields_;
  std::map<std::string, std::shared_ptr<const JMethod>, std::less<>> methods_;  // "name descriptor"
  std::map<std::string, std::shared_ptr<const JMethod>, std::less<>> staticMethods_;
};

// An instance of a Java class; instance methods are looked up in its class.
class JObjectBase {
 public:
  explicit JObjectBase(JClass cls) : class_(std::move(cls)) {}
  virtual ~JObjectBase() = default;
  const JClass& getClass() const { return class_; }

 private:
  JClass class_;
};

// The JNI-like entry points.
class Jvm {
 public:
  // Throws NoClassDefFoundError.
  static JClass FindClass(std::string_view name);
  static bool HasClass(std::string_view name);

  // Throws NoSuchFieldError; a null class throws NullPointerException.
  static JValue GetStaticField(const JClass& cls, std::string_view name);
  // The field's object, or null when it holds null. Another kind throws ClassCastException.
  static JObject GetStaticObjectField(const JClass& cls, std::string_view name);

  // obj.name(args...) with the method of that name and descriptor in obj's class.
  template <class... A>
  static JValue CallMethod(const JObject& obj, std::string_view name, std::string_view descriptor, A&&... args) {
    return CallMethodA(obj, name, descriptor, {JValue(std::forward<A>(args))...});
  }
  static JValue CallMethodA(const JObject& obj, std::string_view name, std::string_view descriptor,
                            const std::vector<JValue>& args);

  // cls.name(args...) with the static method of that name and descriptor.
  template <class... A>
  static JValue CallStaticMethod(const JClass& cls, std::string_view name, std::string_view descriptor, A&&... args) {
    return CallStaticMethodA(cls, name, descriptor, {JValue(std::forward<A>(args))...});
  }
  static JValue CallStaticMethodA(const JClass& cls, std::string_view name, std::string_view descriptor,
                                  const std::vector<JValue>& args);

  // Registry of the host's classes. A class of the same name is replaced.
  static void RegisterClass(JClass cls);
  static bool UnregisterClass(std::string_view name);
};

}  // namespace host
