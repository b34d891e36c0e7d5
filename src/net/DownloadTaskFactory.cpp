/*
 * Keeps one table from kind name to creator; making a task is a lookup followed by a call, and an
 * unknown kind gives null.
 */
#include "net/DownloadTaskFactory.h"

#include <map>

namespace QelGame {
namespace {
// The function-local static is built on first use, so registration during static initialisation
// finds it ready. The transparent comparator lets find take a string_view.
std::map<std::string, DownloadTaskFactory::Creator, std::less<>>& Creators() {
  static std::map<std::string, DownloadTaskFactory::Creator, std::less<>> creators;
  return creators;
}
}  // namespace

DownloadTaskFactory::Creator DownloadTaskFactory::Register(std::string_view kind, Creator creator) {
  auto& all = Creators();
  auto it = all.find(kind);
  Creator previous = it != all.end() ? it->second : nullptr;
  if (creator)
    all[std::string(kind)] = std::move(creator);
  else if (it != all.end())
    all.erase(it);
  return previous;
}

bool DownloadTaskFactory::IsRegistered(std::string_view kind) { return Creators().count(kind) > 0; }

BaseDownloadTaskPtr DownloadTaskFactory::Create(std::string_view kind, const DownloadTaskCreateArgs& args) {
  auto& all = Creators();
  auto it = all.find(kind);
  if (it == all.end()) return nullptr;
  Creator creator = it->second;  // a creator may register kinds itself
  return creator(args);
}

}  // namespace QelGame
