// Vocabulary shared by the resource book and the loaders: where a file is, the path resolver a
// caller may hand a loader, and the extra arguments of a load request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Object.h"

namespace QelGame {

enum class EExistLocation : std::uint32_t {
  None = 0,            // neither listed nor present
  Local = 1,           // in the package only
  Update = 2,          // in the update folder
  LocalAndUpdate = 3,  // in both; the update folder's copy wins
  Server = 4,          // listed, on no root of the device: to be downloaded
};

// Resolves relativePath instead of the resource book: stores the path to read or download in
// fullPath and returns where the file is. Lua functions are refused (a script cannot stand in
// for the book's path rules).
using PathProvider = engine::Delegate<EExistLocation(const std::string& relativePath, std::string& fullPath)>;

// One element of a request's extra arguments; an absent position reads as std::monostate.
// Raw files and bundles: [0] key text, [1] PathProvider, [2] save path text. Assets: [0] asset
// type, [1] load-all flag. Instances: [0] asset type, [1] parent transform (an object).
using LoaderArg = std::variant<std::monostate, std::string, bool, PathProvider, const engine::TypeInfo*,
                               engine::ObjectPtr>;
using LoaderArgs = std::vector<LoaderArg>;

// Typed reads of one position; nullopt / null when absent or of another kind.
inline const LoaderArg* ArgAt(const std::optional<LoaderArgs>& args, std::size_t i) {
  return args && i < args->size() ? &(*args)[i] : nullptr;
}
inline std::optional<std::string> ArgText(const std::optional<LoaderArgs>& args, std::size_t i) {
  const LoaderArg* a = ArgAt(args, i);
  if (const auto* s = a ? std::get_if<std::string>(a) : nullptr) return *s;
  return std::nullopt;
}
inline std::optional<bool> ArgBool(const std::optional<LoaderArgs>& args, std::size_t i) {
  const LoaderArg* a = ArgAt(args, i);
  if (const auto* b = a ? std::get_if<bool>(a) : nullptr) return *b;
  return std::nullopt;
}
inline PathProvider ArgProvider(const std::optional<LoaderArgs>& args, std::size_t i) {
  const LoaderArg* a = ArgAt(args, i);
  if (const auto* p = a ? std::get_if<PathProvider>(a) : nullptr) return *p;
  return nullptr;
}
inline const engine::TypeInfo* ArgType(const std::optional<LoaderArgs>& args, std::size_t i) {
  const LoaderArg* a = ArgAt(args, i);
  if (const auto* t = a ? std::get_if<const engine::TypeInfo*>(a) : nullptr) return *t;
  return nullptr;
}
inline engine::ObjectPtr ArgObject(const std::optional<LoaderArgs>& args, std::size_t i) {
  const LoaderArg* a = ArgAt(args, i);
  if (const auto* o = a ? std::get_if<engine::ObjectPtr>(a) : nullptr) return *o;
  return nullptr;
}

}  // namespace QelGame
