// `qel lua --exports`: the Lua API reference, in Markdown, from the binding's registry: every
// class with its bases, members (with the Lua types of their arguments and results), hotfix
// slots and constants, the enumerations and the free functions that scripts can reach.
// docs/lua-api.md is this text (tests/app checks that it is up to date).
#pragma once

#include <cstdio>
#include <string>

namespace luabind {
class Registry;
}

namespace qel {

std::string ExportsReference(luabind::Registry& registry);

// Registers every export of qel lua in a new environment and prints its reference; exit status.
int PrintExportsReference(std::FILE* out);

}  // namespace qel
