// A recorder for content tooling: while collecting mode is on, it notes every resource path
// that a bundle or raw-file loader resolves (with a note the scripts may supply) and writes the
// list to "file_list_{date}.txt" in the update folder on request. Collecting mode is off unless a
// script fills the slot of isCollectingMode; then nothing is recorded.
//
// Static; main thread only. Hotfix class.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Delegate.h"
#include "foundation/Hotfix.h"
#include "foundation/collections/Dictionary.h"

namespace QelGame {

class AssetCollector {
 public:
  // Supplies the note of a newly recorded path.
  using InfoProvider = engine::Delegate<std::string()>;

  struct TextValueRules {
    using Value = std::string;
    static Value Default() { return {}; }
    static bool Equals(const Value& stored, const Value& probe) { return stored == probe; }
    static std::string Text(const Value& v) { return v; }
  };
  // Path -> note, in the order recorded.
  using InfoDict = CustomGeneric::Dictionary<CustomGeneric::TextKeyRules, TextValueRules>;

  static inline bool enableCollecting = false;

  static bool isCollectingMode();
  static void SetLuaInfoProvider(const InfoProvider& provider);
  static void Collecting(const std::string& relativePath);
  static void EndCollecting();
  static void ClearCollection();

  // The recorded paths (null before the first one).
  static const InfoDict* assetInfoDict() { return _assetInfoDict.get(); }

  static inline HotfixSlot<bool()> Hotfix0_get_isCollectingMode;
  static inline HotfixSlot<void(const InfoProvider&)> Hotfix0_SetLuaInfoProvider;
  static inline HotfixSlot<void(const std::string&)> Hotfix0_Collecting;
  static inline HotfixSlot<void()> Hotfix0_EndCollecting;
  static inline HotfixSlot<void()> Hotfix0_ClearCollection;

 private:
  static inline std::unique_ptr<InfoDict> _assetInfoDict;
  static inline InfoProvider _luaInfoProvider;
  static inline bool _hasCheckedCollecting = false;
};

}  // namespace QelGame
