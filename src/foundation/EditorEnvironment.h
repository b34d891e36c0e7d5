// Which kind of run this is: the game, the engine editor, or one of the authoring modes.
// Scripts choose the mode at start through the Set operations; code tests the flags.
// Main thread only.
#pragma once

namespace QelGame {

class EditorEnvironment {
 public:
  static bool isGame() { return s_isGame; }
  static bool isEngineEditor() { return s_isEngineEditor; }
  static bool isArtEditor() { return s_isArtEditor; }
  static bool isArtEditorP1() { return s_isArtEditorP1; }
  static bool isArtEditorP2() { return s_isArtEditorP2; }
  static bool isArtEditorP3() { return s_isArtEditorP3; }
  static bool isDesignEditor() { return s_isDesignEditor; }
  static bool isDesignEditorP1() { return s_isDesignEditorP1; }
  static bool isDesignEditorP2() { return s_isDesignEditorP2; }
  static bool isDesignEditorP3() { return s_isDesignEditorP3; }

  static void set_isGame(bool v) { s_isGame = v; }
  static void set_isEngineEditor(bool v) { s_isEngineEditor = v; }
  static void set_isArtEditor(bool v) { s_isArtEditor = v; }
  static void set_isArtEditorP1(bool v) { s_isArtEditorP1 = v; }
  static void set_isArtEditorP2(bool v) { s_isArtEditorP2 = v; }
  static void set_isArtEditorP3(bool v) { s_isArtEditorP3 = v; }
  static void set_isDesignEditor(bool v) { s_isDesignEditor = v; }
  static void set_isDesignEditorP1(bool v) { s_isDesignEditorP1 = v; }
  static void set_isDesignEditorP2(bool v) { s_isDesignEditorP2 = v; }
  static void set_isDesignEditorP3(bool v) { s_isDesignEditorP3 = v; }

  // All ten flags false.
  static void Zero();
  // Each clears every flag first, then sets its own; an art-editor phase also sets isArtEditor,
  // a design-editor phase also sets isDesignEditor.
  static void SetIsGame();
  static void SetIsEngineEditor();
  static void SetIsArtEditorP1();
  static void SetIsArtEditorP2();
  static void SetIsArtEditorP3();
  static void SetIsDesignEditor();
  static void SetIsDesignEditorP1();
  static void SetIsDesignEditorP2();
  static void SetIsDesignEditorP3();

 private:
  static inline bool s_isGame = false;
  static inline bool s_isEngineEditor = false;
  static inline bool s_isArtEditor = false;
  static inline bool s_isArtEditorP1 = false;
  static inline bool s_isArtEditorP2 = false;
  static inline bool s_isArtEditorP3 = false;
  static inline bool s_isDesignEditor = false;
  static inline bool s_isDesignEditorP1 = false;
  static inline bool s_isDesignEditorP2 = false;
  static inline bool s_isDesignEditorP3 = false;
};

}  // namespace QelGame
