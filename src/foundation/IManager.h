// The manager contract. GameManager is the only driver: Initialize once in the manager start
// step, Tick once per frame from the first frame on (so also before Initialize), Clear on
// relaunch and restart (twice per relaunch), Destroy at quit.
#pragma once

namespace QelGame {

class IManager {
 public:
  virtual void Initialize() = 0;
  virtual void Tick() = 0;
  virtual void Clear() = 0;
  virtual void Destroy() = 0;

 protected:
  ~IManager() = default;
};

}  // namespace QelGame
