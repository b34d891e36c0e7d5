// The cloud object-storage agent the facade would drive. This configuration has no
// implementation: the facade's agent reference stays empty and every agent operation of the
// facade has no effect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Delegate.h"

namespace QelGame {

class ICloud {
 public:
  // (success, two texts, an int32 code), as the agent reports a transfer.
  using TransferCallback = engine::Delegate<void(bool, const std::string&, const std::string&, std::int32_t)>;
  using StateCallback = engine::Delegate<void(const std::string&, const std::string&, const std::string&)>;

  virtual ~ICloud() = default;

  // Declared in slot order.
  virtual void Update() = 0;
  virtual void RegisterUploadDownloadCallback(TransferCallback upload, TransferCallback download) = 0;
  virtual void RegisterState(StateCallback callback) = 0;
  virtual void InitOssClient(const std::string& key, const std::string& secret, const std::string& endPoint,
                             const std::string& bucket, const std::string& region) = 0;
  virtual void UploadPhoto() = 0;
  virtual void UploadFileWithParams(const std::string& filePath, const std::string& key, const std::string& oldKey,
                                    bool needVarify) = 0;
  virtual void DownloadFile(const std::string& filePath, const std::string& key) = 0;
  virtual void DeleteFile(const std::string& key, const std::string& localPath) = 0;
  virtual std::vector<std::string> ShowAllObjects() = 0;
  virtual void EnableVarify(bool bol, const std::string& sceneStr) = 0;
  virtual void ResetSDK() = 0;
  virtual void ClearCallbacks() = 0;
  virtual void SetUploadParams(const std::string& path, const std::string& key, const std::string& oldKey) = 0;
  virtual void SetUploadPath(const std::string& path) = 0;
};

}  // namespace QelGame
