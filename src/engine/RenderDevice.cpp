/*
 * Holds the one current render device and two separate name tables, for render work and for
 * keywords, so the same id can stand for different names in each.
 */
#include "engine/RenderDevice.h"

#include <deque>
#include <map>

#include "engine/RecordingDevice.h"

namespace engine {
namespace {

std::unique_ptr<RenderDevice>& Device() {
  static auto* d = new std::unique_ptr<RenderDevice>(std::make_unique<RecordingDevice>());  // never destroyed
  return *d;
}

// Interned names: ids from 1, "" is 0; references stay valid (a deque).
struct Names {
  // The transparent comparator lets find take a string_view, so looking up a known name builds no
  // string.
  std::map<std::string, int, std::less<>> ids;
  std::deque<std::string> names{""};
  int Id(std::string_view name) {
    if (name.empty()) return 0;
    if (auto it = ids.find(name); it != ids.end()) return it->second;
    // Taken before the append, so it equals the new entry's index: with only "" stored, the first
    // name gets 1.
    const int id = static_cast<int>(names.size());
    ids.emplace(std::string(name), id);
    names.emplace_back(name);
    return id;
  }
  const std::string& Name(int id) const {
    // Negative and unknown ids yield "" instead of indexing out of range.
    return id > 0 && static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)] : names[0];
  }
};

Names& RenderNames() {
  static auto* n = new Names;  // main thread only; never destroyed
  return *n;
}

Names& Keywords() {
  static auto* n = new Names;
  return *n;
}

}  // namespace

RenderDevice& CurrentRenderDevice() { return *Device(); }

void SetRenderDevice(std::unique_ptr<RenderDevice> device) {
  // The assignment destroys the previous device, so references obtained earlier from
  // CurrentRenderDevice dangle.
  Device() = device ? std::move(device) : std::make_unique<RecordingDevice>();
}

int RenderNameId(std::string_view name) { return RenderNames().Id(name); }
const std::string& RenderName(int id) { return RenderNames().Name(id); }
int KeywordId(std::string_view keyword) { return Keywords().Id(keyword); }
const std::string& KeywordName(int id) { return Keywords().Name(id); }

}  // namespace engine
