// Builders of the simulated host's Java classes (private to src/host).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "host/HostConfig.h"
#include "host/Jvm.h"

namespace host::detail {

// What the bridge's answers read and change.
struct HostState {
  HostConfig config;
  std::set<std::int32_t> openedSensors;
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> failures;  // method -> class, message
};

// Runs `f` on the host state under its lock (f must not call back into AndroidHost).
void WithState(const std::function<void(HostState&)>& f);

// "com.qelworks.kvn.SdkApi" with the 54 bridge methods; answers read AndroidHost's state.
JClass MakeSdkApiClass();
// "com.qelworks.kvn.utils.ResourceLoader" with its four static methods.
JClass MakeResourceLoaderClass();

// A package-relative path as a file under `root`, or nullopt when refused: empty, absolute,
// holding a backslash, a NUL or a ".." component, or resolving outside the root.
std::optional<std::filesystem::path> ResolvePackagePath(const std::filesystem::path& root, std::string_view relative);

}  // namespace host::detail
