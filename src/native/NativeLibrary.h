#pragma once
// The native runtime library's entry points by name: what a platform loader of shared libraries
// would resolve with its symbol lookup. Covers every vosklib_ function and the luaopen_ openers.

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

}  // namespace native
