/*
 * Checks the ten static mode flags of EditorEnvironment as one snapshot. A table pairs nine
 * setters with the exact flag array each must leave behind. The flags persist between rounds, so
 * every round raises them all, calls one setter and then compares, which catches a flag left over
 * as well as one not raised. Zero is tested last, on the state left by the final row.
 */
#include "foundation/EditorEnvironment.h"

#include <gtest/gtest.h>

#include <array>

namespace QelGame {
namespace {

// Flags in declared order.
std::array<bool, 10> Flags() {
  using E = EditorEnvironment;
  // The order here fixes the column order of the case table, so the two must change together.
  return {E::isGame(),           E::isEngineEditor(),   E::isArtEditor(),     E::isArtEditorP1(),
          E::isArtEditorP2(),    E::isArtEditorP3(),    E::isDesignEditor(),  E::isDesignEditorP1(),
          E::isDesignEditorP2(), E::isDesignEditorP3()};
}

TEST(EditorEnvironmentTest, EachSetterClearsTheOthersFirst) {
  struct Case {
    void (*set)();
    std::array<bool, 10> flags;
  };
  // A P1 to P3 setter also raises its general flag: SetIsArtEditorP2 leaves index 2 (isArtEditor)
  // and index 4 (isArtEditorP2) on.
  const Case cases[] = {
      {&EditorEnvironment::SetIsGame, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {&EditorEnvironment::SetIsEngineEditor, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {&EditorEnvironment::SetIsArtEditorP1, {0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
      {&EditorEnvironment::SetIsArtEditorP2, {0, 0, 1, 0, 1, 0, 0, 0, 0, 0}},
      {&EditorEnvironment::SetIsArtEditorP3, {0, 0, 1, 0, 0, 1, 0, 0, 0, 0}},
      {&EditorEnvironment::SetIsDesignEditor, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {&EditorEnvironment::SetIsDesignEditorP1, {0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
      {&EditorEnvironment::SetIsDesignEditorP2, {0, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
      {&EditorEnvironment::SetIsDesignEditorP3, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Start from every flag set, so a setter that forgot to clear one shows.
    for (auto set : {&EditorEnvironment::set_isGame, &EditorEnvironment::set_isEngineEditor,
                     &EditorEnvironment::set_isArtEditor, &EditorEnvironment::set_isArtEditorP1,
                     &EditorEnvironment::set_isArtEditorP2, &EditorEnvironment::set_isArtEditorP3,
                     &EditorEnvironment::set_isDesignEditor, &EditorEnvironment::set_isDesignEditorP1,
                     &EditorEnvironment::set_isDesignEditorP2, &EditorEnvironment::set_isDesignEditorP3})
      set(true);
    cases[i].set();
    EXPECT_EQ(Flags(), cases[i].flags) << "case " << i;
  }
  EditorEnvironment::Zero();
  EXPECT_EQ(Flags(), (std::array<bool, 10>{}));
}

}  // namespace
}  // namespace QelGame
