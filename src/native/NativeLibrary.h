#pragma once
// The native libraries' entry points by name: what a platform loader of shared libraries would
// resolve with its symbol lookup. The runtime library covers every vosklib_ function and the
// luaopen_ openers; the navigation library "RecastGame" its ten entry points (native/RecastGame.h).
// Both are linked into the program, so nothing is ever opened from a folder a download can write.

#include <span>
#include <string_view>

namespace native {

struct EntryPoint {
  const char* name;  // the exported symbol name, e.g. "vosklib_addLuacZip"
  void* address;     // the function; cast back to its declared type before calling
};

// Every entry point of the library.
std::span<const EntryPoint> EntryPoints();

// The entry point of that name, or null when the library has none.
void* FindEntryPoint(std::string_view name);

// The entry point of that name in the library of that name ("RecastGame"); null when either is unknown.
void* FindEntryPoint(std::string_view library, std::string_view name);

}  // namespace native
