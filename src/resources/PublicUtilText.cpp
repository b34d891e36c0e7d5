// PublicUtil: text and process helpers.
#include <openssl/rand.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/Device.h"
#include "resources/PublicUtil.h"
#include "ui/GComponent.h"

namespace QelGame {

// Builds an id from "test", the device identifier and a random number, with no separators. Throws
// when the secure source fails, so no id is ever made from the zero that bits starts with.
std::string PublicUtil::RandomAccountId() {
  QEL_HOTFIX(Hotfix0_RandomAccountId);
  std::uint32_t bits = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&bits), sizeof bits) != 1)
    throw std::runtime_error("PublicUtil.RandomAccountId: the secure random source failed");
  // Clearing the top bit keeps the number within 0 to 2147483647; 0x80000005, for example, becomes
  // 5.
  const std::uint32_t nonNegative = bits & 0x7fffffffu;
  return "test" + engine::SystemInfo::deviceUniqueIdentifier() + std::to_string(nonNegative);
}

std::string PublicUtil::RandomChineseName(std::int32_t count) {
  QEL_HOTFIX(Hotfix0_RandomChineseName, count);
  if (count <= 0) return {};
  std::mt19937 generator{std::random_device{}()};
  // Both ends are included, and each value in the range takes exactly three UTF-8 bytes, which is
  // why count * 3 bytes are reserved.
  std::uniform_int_distribution<std::uint32_t> unit(0x4E00, 0x9FA4);
  std::string out;
  out.reserve(static_cast<std::size_t>(count) * 3);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t c = unit(generator);  // three UTF-8 bytes: 1110xxxx 10xxxxxx 10xxxxxx
    // For 0x4E00 the three bytes come out as 0xE4, 0xB8, 0x80.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::int32_t PublicUtil::GetProcessAmount() {
  QEL_HOTFIX(Hotfix0_GetProcessAmount);
  const std::string own = engine::Application::processName();
  const auto names = engine::Application::runningProcessNames();
  // Compares whole names, so this process counts itself whenever the list includes it.
  return static_cast<std::int32_t>(std::count(names.begin(), names.end(), own));
}

std::optional<std::string> PublicUtil::GetGComponentUniquePath(const std::shared_ptr<ui::GComponent>& com) {
  QEL_HOTFIX(Hotfix0_GetGComponentUniquePath, com);
  if (!com) return std::nullopt;
  std::vector<std::shared_ptr<ui::GComponent>> ancestors;
  // Collects from the nearest parent up to the root; the loop below walks the list backwards to
  // put the root first, as in "root/panel/button". A component without a parent yields just its
  // own name.
  for (auto p = com->parent(); p; p = p->parent()) ancestors.push_back(p);
  std::string path;
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    path += (*it)->name();
    path += '/';
  }
  path += com->name();
  return path;
}

std::string PublicUtil::StringReplace(const std::string& str, const std::string& src, const std::string& dst) {
  QEL_HOTFIX(Hotfix0_StringReplace, str, src, dst);
  // An empty src would be found at every position without moving from forward, and the loop would
  // never end.
  if (src.empty()) throw std::invalid_argument("PublicUtil.StringReplace: src must not be empty");
  std::string out;
  std::size_t from = 0;
  // Searches str and never out, so inserted text is not replaced again: "aaa" with "aa" replaced
  // by "a" gives "aa".
  for (std::size_t at = str.find(src); at != std::string::npos; at = str.find(src, from)) {
    out.append(str, from, at - from);
    out += dst;
    from = at + src.size();
  }
  out.append(str, from, std::string::npos);
  return out;
}

}  // namespace QelGame
