// The toolkit's process-wide state in one place, so a reset for tests reaches all of it.
// Internal to src/ui.
#pragma once

#include <cstdint>
#include <memory>

namespace ui {

class Stage;
class GRoot;

namespace detail {

struct UIStateData {
  std::shared_ptr<Stage> stage;
  std::shared_ptr<GRoot> root;
  std::uint64_t nextObjectId = 1;
  int constructDepth = 0;  // components being built inside components
};

// Made on first use and never freed, so no UI object outlives the engine at process exit.
UIStateData& State();

}  // namespace detail

// Disposes the stage, the UI root, every package, the object pool, fonts and settings, and
// restores the factory, the configuration and the defaults. Tests call it around each case,
// with the engine's own reset after it.
void ResetForTests();

}  // namespace ui
