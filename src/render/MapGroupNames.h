// Names of a map's group objects, and the sub-group lookup the scripts fill while building a map.
// Main thread; no hotfix slots.
#pragma once

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"

namespace QelGame {

struct MapGroupNames {
  static inline const std::string BaseInfo = "BaseInfo";
  static inline const std::string RuntimeBatch = "RuntimeBatch";
  static inline const std::string RuntimeBatchStay = "RuntimeBatchStay";
  static inline const std::string DelayLoad = "DelayLoad";
  static inline const std::string FakeShadow = "FakeShadow";
  static inline const std::string Lightmaps = "Lightmaps";
  static inline const std::string LightmapsLD = "LightmapsLD";
  // "Group{0}" with i.
  static std::string GetGroupName(int i) { return "Group" + std::to_string(i); }
};

// Parallel lists: the sub-group object of each number. No behaviour.
class MapSubGroupsFinder : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapSubGroupsFinder, "QelGame.MapSubGroupsFinder", engine::MonoBehaviour)
  std::vector<int> keys;
  std::vector<engine::Ref<engine::GameObject>> values;
};

}  // namespace QelGame
