/*
 * Keeps one mode active at a time by clearing the shared static flags before raising those of the
 * new mode.
 */
#include "foundation/EditorEnvironment.h"

namespace QelGame {

// Every Set operation relies on this list: a flag left out of it would survive a change of mode.
void EditorEnvironment::Zero() {
  s_isGame = false;
  s_isEngineEditor = false;
  s_isArtEditor = false;
  s_isArtEditorP1 = false;
  s_isArtEditorP2 = false;
  s_isArtEditorP3 = false;
  s_isDesignEditor = false;
  s_isDesignEditorP1 = false;
  s_isDesignEditorP2 = false;
  s_isDesignEditorP3 = false;
}

void EditorEnvironment::SetIsGame() {
  Zero();
  s_isGame = true;
}

void EditorEnvironment::SetIsEngineEditor() {
  Zero();
  s_isEngineEditor = true;
}

void EditorEnvironment::SetIsArtEditorP1() {
  Zero();
  s_isArtEditor = true;
  s_isArtEditorP1 = true;
}

void EditorEnvironment::SetIsArtEditorP2() {
  Zero();
  s_isArtEditor = true;
  s_isArtEditorP2 = true;
}

void EditorEnvironment::SetIsArtEditorP3() {
  Zero();
  s_isArtEditor = true;
  s_isArtEditorP3 = true;
}

// Selects the design editor with no phase, so the three phase flags stay false; the art editor is
// entered through a phase.
void EditorEnvironment::SetIsDesignEditor() {
  Zero();
  s_isDesignEditor = true;
}

void EditorEnvironment::SetIsDesignEditorP1() {
  Zero();
  s_isDesignEditor = true;
  s_isDesignEditorP1 = true;
}

void EditorEnvironment::SetIsDesignEditorP2() {
  Zero();
  s_isDesignEditor = true;
  s_isDesignEditorP2 = true;
}

void EditorEnvironment::SetIsDesignEditorP3() {
  Zero();
  s_isDesignEditor = true;
  s_isDesignEditorP3 = true;
}

}  // namespace QelGame
