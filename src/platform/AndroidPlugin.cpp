/*
 * Each package-file read is one static Java call made on a shared class handle. AndroidHelper
 * fills that handle on first use under a mutex, and the readers then convert the Java result to a
 * C++ value.
 */
#include "platform/AndroidPlugin.h"

#include <mutex>

namespace QelGame {
namespace {

std::mutex& HelperMutex() {
  static std::mutex m;
  return m;
}

host::JClass& Helper() {
  static host::JClass helper;
  return helper;
}

}  // namespace

host::JClass AndroidPlugin::AndroidHelper() {
  std::lock_guard lock(HelperMutex());
  // Search and store happen under one lock, so two first callers cannot both search. If FindClass
  // throws, the handle stays empty and the next call tries again. The returned copy is made before
  // the lock is released.
  if (!Helper()) Helper() = host::Jvm::FindClass(kHelperClass);
  return Helper();
}

bool AndroidPlugin::IsAssetExists(const std::string& path) {
  return host::Jvm::CallStaticMethod(AndroidHelper(), "isAssetExists", "(Ljava/lang/String;)Z", path).asBoolean();
}

std::optional<std::string> AndroidPlugin::GetAssetString(const std::string& path) {
  return host::Jvm::CallStaticMethod(AndroidHelper(), "getAssetString", "(Ljava/lang/String;)Ljava/lang/String;", path)
      .asString();
}

// The signature's [B is a Java byte array; it must match the Java method exactly.
std::optional<std::vector<std::uint8_t>> AndroidPlugin::GetAssetBytes(const std::string& path) {
  auto bytes = host::Jvm::CallStaticMethod(AndroidHelper(), "getAssetBytes", "(Ljava/lang/String;)[B", path).asBytes();
  if (!bytes) return std::nullopt;
  return *bytes;
}

std::optional<std::string> AndroidPlugin::readByEmptyLines(const std::string& path, std::int32_t emptyLines) {
  return host::Jvm::CallStaticMethod(AndroidHelper(), "readByEmptyLines", "(Ljava/lang/String;I)Ljava/lang/String;",
                                     path, emptyLines)
      .asString();
}

void AndroidPlugin::ResetForTests() {
  std::lock_guard lock(HelperMutex());
  Helper().reset();
}

}  // namespace QelGame
