// The raw-file loader: the bytes of one file (compiled-Lua packs, configuration tables, the
// lists, images, text). It resolves the path through the resource book or the caller's path
// provider, downloads a file that is only on a content host, waits for the load scheduler,
// reads the file whole and, when the request carries a key, decrypts and decompresses it.
// Its result is `rawData`, handed to byte callbacks and readable as text.
//
// The class also holds the synchronous reads and the decoders that the book and the front door
// use. Requests: args [0] key text, [1] PathProvider, [2] save path of a downloaded file.
//
// Main thread only. Hotfix class.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Texture.h"
#include "net/BaseNetworkTask.h"
#include "resources/BaseLoader.h"

namespace QelGame {

using Bytes = std::vector<std::uint8_t>;
// Loaded bytes are shared, never copied, between the loader and whoever receives them.
using BytesPtr = std::shared_ptr<const Bytes>;

// Text encodings of DecodeDataAsString.
enum class TextEncoding { UTF8, ASCII, Latin1, UTF16LE, UTF16BE };

class BinaryAssetLoader : public BaseLoader {
 public:
  QEL_TYPE(BinaryAssetLoader, "QelGame.BinaryAssetLoader", BaseLoader)

  // The result of a raw-file load; null on failure.
  using LoadBinaryAssetCallback = engine::Delegate<void(BytesPtr)>;

  BinaryAssetLoader();

  // ---- fields
  // The loaded bytes (decrypted when a key was given); null on failure and after disposal.
  BytesPtr rawData;

  // ---- properties
  std::string LOG_TAG() const override;
  // The download's progress while one is held, else 1 when completed, else 0.
  float progress() const override;
  // No error, bytes present, not ready to dispose.
  bool isSuccess() const override;
  BaseDownloadTaskPtr downloadTask() const;
  // rawData as UTF-8 text, made on first read and kept; null without bytes.
  std::optional<std::string> decodeAsUtf8String();
  // rawData decoded as an image into an ARGB32 texture, made on first read and kept until
  // disposal (which destroys it); null without bytes or for bytes that are no image.
  engine::Ref<engine::Texture2D> decodeAsTexture2D();

  // ---- overrides, in slot order (LOG_TAG, progress and isSuccess above)
  void Execute() override;
  // An object result carries no bytes: the load ends without any.
  void OnFinish(engine::Ref<engine::Object> result) override;
  void ClearAllCallbacks() override;
  void DoCallbackDelay() override;
  std::string GetCallbackDetails() override;
  void DoDispose() override;

  // ---- operations
  // The load task (frame-stepped; see the .cpp).
  engine::Routine Start();
  void AddCallback(const LoadBinaryAssetCallback& callback, bool asyncOnCompleted);
  bool RemoveCallback(const LoadBinaryAssetCallback& callback);
  void DoCallbacks(bool isOk, BytesPtr bytes);
  // Ends the load with these bytes (null: no bytes).
  void OnFinish(BytesPtr result);

  // ---- static reads and decoders
  // A new texture of the image (sized to it, not CPU-readable); null for null bytes, or with
  // the error "Can't load image data to the texture" when they are no image.
  static engine::Ref<engine::Texture2D> DecodeDataAsTexture2D(const BytesPtr& bytes, engine::TextureFormat format);
  static std::optional<std::string> DecodeDataAsUtf8String(const BytesPtr& bytes);
  static std::optional<std::string> DecodeDataAsString(const BytesPtr& bytes, TextEncoding encoding);
  // Synchronous read by the probing rule; never downloads.
  static BytesPtr LoadAssetData(const std::string& relativePath);
  static std::optional<std::string> LoadAssetString(const std::string& relativePath);
  static std::optional<std::string> LoadAssetString(const std::string& relativePath, TextEncoding encoding);
  static BytesPtr LoadAssetDataFromEncryptedZip(const std::string& path, const std::optional<std::string>& key);
  static std::optional<std::string> LoadAssetStringFromEncryptedZip(const std::string& path,
                                                                    const std::optional<std::string>& key);
  // The native library's decrypt-and-decompress; null (and an error line) on failure.
  static BytesPtr DecryptCompressedBuffer(const BytesPtr& bytes, const std::optional<std::string>& key);

  std::size_t byteCallbackCount() const { return _callbackList.size(); }

  static inline HotfixSlot<void(BinaryAssetLoader*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::string(const BinaryAssetLoader*)> Hotfix0_get_LOG_TAG;
  static inline HotfixSlot<float(const BinaryAssetLoader*)> Hotfix0_get_progress;
  static inline HotfixSlot<bool(const BinaryAssetLoader*)> Hotfix0_get_isSuccess;
  static inline HotfixSlot<BaseDownloadTaskPtr(const BinaryAssetLoader*)> Hotfix0_get_downloadTask;
  static inline HotfixSlot<std::optional<std::string>(BinaryAssetLoader*)> Hotfix0_get_decodeAsUtf8String;
  static inline HotfixSlot<engine::Ref<engine::Texture2D>(BinaryAssetLoader*)> Hotfix0_get_decodeAsTexture2D;
  static inline HotfixSlot<engine::Ref<engine::Texture2D>(const BytesPtr&, engine::TextureFormat)>
      Hotfix0_DecodeDataAsTexture2D;
  static inline HotfixSlot<void(BinaryAssetLoader*)> Hotfix0_Execute;
  static inline HotfixSlot<engine::Routine(BinaryAssetLoader*)> Hotfix0_Start;
  static inline HotfixSlot<void(BinaryAssetLoader*, const LoadBinaryAssetCallback&, bool)> Hotfix0_AddCallback;
  static inline HotfixSlot<bool(BinaryAssetLoader*, const LoadBinaryAssetCallback&)> Hotfix0_RemoveCallback;
  static inline HotfixSlot<void(BinaryAssetLoader*)> Hotfix0_ClearAllCallbacks;
  static inline HotfixSlot<void(BinaryAssetLoader*, bool, BytesPtr)> Hotfix0_DoCallbacks;
  static inline HotfixSlot<void(BinaryAssetLoader*)> Hotfix0_DoCallbackDelay;
  static inline HotfixSlot<std::string(BinaryAssetLoader*)> Hotfix0_GetCallbackDetails;
  static inline HotfixSlot<void(BinaryAssetLoader*, BytesPtr)> Hotfix0_OnFinish;
  // The base's OnFinish(object), which ends the load without bytes.
  static inline HotfixSlot<void(BinaryAssetLoader*, engine::Ref<engine::Object>)> Hotfix1_OnFinish;
  static inline HotfixSlot<void(BinaryAssetLoader*)> Hotfix0_DoDispose;
  static inline HotfixSlot<std::optional<std::string>(const BytesPtr&)> Hotfix0_DecodeDataAsUtf8String;
  static inline HotfixSlot<std::optional<std::string>(const BytesPtr&, TextEncoding)> Hotfix0_DecodeDataAsString;
  static inline HotfixSlot<BytesPtr(const std::string&)> Hotfix0_LoadAssetData;
  static inline HotfixSlot<std::optional<std::string>(const std::string&)> Hotfix0_LoadAssetString;
  static inline HotfixSlot<std::optional<std::string>(const std::string&, TextEncoding)> Hotfix1_LoadAssetString;
  static inline HotfixSlot<BytesPtr(const std::string&, const std::optional<std::string>&)>
      Hotfix0_LoadAssetDataFromEncryptedZip;
  static inline HotfixSlot<std::optional<std::string>(const std::string&, const std::optional<std::string>&)>
      Hotfix0_LoadAssetStringFromEncryptedZip;
  static inline HotfixSlot<BytesPtr(const BytesPtr&, const std::optional<std::string>&)>
      Hotfix0_DecryptCompressedBuffer;

 private:
  void RunCtorHotfix();
  static engine::Routine LoadTask(std::shared_ptr<BinaryAssetLoader> self);
  void OnDownloadReport(const HttpResultPtr& dict);

  engine::Ref<engine::Texture2D> m_texture2D;
  std::optional<std::string> m_utf8String;
  BaseDownloadTaskPtr m_downloadTask;
  // The full path a finished download reported ("saveFilePath").
  std::optional<std::string> m_downloadedPath;
  std::vector<LoadBinaryAssetCallback> _callbackList;
};

using BinaryAssetLoaderPtr = std::shared_ptr<BinaryAssetLoader>;

}  // namespace QelGame
