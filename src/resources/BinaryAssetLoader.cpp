/*
 * Loads one file's bytes in a frame-stepped coroutine and offers synchronous reads and decoders
 * beside it. Execute schedules the coroutine, which finds the file, downloads it if needed, waits
 * for admission, reads and perhaps decrypts it. Unless the loader is disposed on the way, each
 * outcome goes through OnFinish(BytesPtr), which settles rawData and the state before running
 * callbacks. The download callback and the coroutine meet only through m_downloadTask,
 * m_downloadedPath and error. The static functions touch no loader state and report failure as
 * null.
 */
#include "resources/BinaryAssetLoader.h"

#include <exception>
#include <limits>
#include <utility>

#include "engine/Application.h"
#include "engine/Time.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "foundation/XStringTools.h"
#include "native/vosklib.h"
#include "net/DownloadHelper.h"
#include "platform/AndroidPlugin.h"
#include "resources/AssetCollector.h"
#include "resources/ResourceFileBook.h"

namespace QelGame {

namespace {
// Selects the reader for Local files: assets packaged inside an Android app are not ordinary files
// on disk, so the plugin has to fetch them.
bool IsAndroid() { return engine::Application::platform() == engine::RuntimePlatform::Android; }

// Keeps failure and emptiness apart: no value becomes a null pointer, while a zero-length file
// becomes a non-null pointer to zero bytes and so still counts as loaded in isSuccess().
BytesPtr ToBytes(std::optional<std::vector<std::uint8_t>> bytes) {
  if (!bytes) return nullptr;
  return std::make_shared<const Bytes>(std::move(*bytes));
}

}  // namespace

BinaryAssetLoader::BinaryAssetLoader() { RunCtorHotfix(); }

void BinaryAssetLoader::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

// ---- properties

std::string BinaryAssetLoader::LOG_TAG() const {
  QEL_HOTFIX(Hotfix0_get_LOG_TAG, this);
  return "BinaryAssetLoader";
}

float BinaryAssetLoader::progress() const {
  QEL_HOTFIX(Hotfix0_get_progress, this);
  if (m_downloadTask) return m_downloadTask->progress();
  return isCompleted() ? 1.0f : 0.0f;
}

// The rawData test is what catches failed reads and failed decryption, since LoadTask sets no
// error for those.
bool BinaryAssetLoader::isSuccess() const {
  QEL_HOTFIX(Hotfix0_get_isSuccess, this);
  return !hasError() && rawData != nullptr && !isReadyDisposed;
}

BaseDownloadTaskPtr BinaryAssetLoader::downloadTask() const {
  QEL_HOTFIX(Hotfix0_get_downloadTask, this);
  return m_downloadTask;
}

// Before the load ends nothing is cached, so a later call still decodes. Once made, the text is
// kept until DoDispose, even if rawData is replaced.
std::optional<std::string> BinaryAssetLoader::decodeAsUtf8String() {
  QEL_HOTFIX(Hotfix0_get_decodeAsUtf8String, this);
  if (!m_utf8String && rawData) m_utf8String = DecodeDataAsUtf8String(rawData);
  return m_utf8String;
}

// The loader owns the texture and DoDispose destroys it, so callers must not use it beyond the
// loader's life. A failed decode is not remembered: each further read tries again and logs again.
engine::Ref<engine::Texture2D> BinaryAssetLoader::decodeAsTexture2D() {
  QEL_HOTFIX(Hotfix0_get_decodeAsTexture2D, this);
  if (!m_texture2D && rawData) m_texture2D = DecodeDataAsTexture2D(rawData, engine::TextureFormat::ARGB32);
  return m_texture2D;
}

// ---- the load

void BinaryAssetLoader::Execute() {
  QEL_HOTFIX(Hotfix0_Execute, this);
  // Once only: the task's first step (which leaves Init) runs at the scheduler's next pass, and
  // a disposed loader is reset to Init but never loads again.
  if (loadingState != EState::Init || isDisposed || !m_task.empty()) return;
  m_task = engine::TaskScheduler::Start(Start());
}

// Hands a shared pointer to a static coroutine because parameters are copied into the coroutine
// frame; a member coroutine would keep only a raw this.
engine::Routine BinaryAssetLoader::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  return LoadTask(std::static_pointer_cast<BinaryAssetLoader>(Self()));
}

// The task holds its loader, so `self` outlives every wait. After each wait a disposed loader
// ends the task untouched; a released one ends with "GC".
engine::Routine BinaryAssetLoader::LoadTask(std::shared_ptr<BinaryAssetLoader> self) {
  if (!self || self->isDisposed) co_return;
  BinaryAssetLoader& l = *self;
  l.loadingState = EState::Start;
  const auto key = ArgText(l.args, 0);
  const PathProvider provider = ArgProvider(l.args, 1);
  const auto savePath = ArgText(l.args, 2);

  std::string fullPath;
  EExistLocation location = provider ? provider(l.assetPath, fullPath)
                                     : ResourceFileBook::instance()->GetAssetFullPath(l.assetPath, fullPath);
  if (l.isDisposed) co_return;  // a provider may release everything
  if (location == EExistLocation::None) {
    Logger::LogWarningFormat("{0} does not exist in both client and server ({1})", l.assetPath, fullPath);
    // Set before OnFinish, because the callbacks run inside it and isSuccess() reads error.
    l.error = ErrorType::NotFound;
    l.OnFinish(BytesPtr());
    co_return;
  }
  AssetCollector::Collecting(l.assetPath);

  if (location == EExistLocation::Server) {
    l.loadingState = EState::Downloading;
    std::optional<std::string> md5;
    std::int32_t size = 0;
    // If the book gives no path, the path found above is requested instead. A missing md5 is
    // passed on as empty text.
    const std::string md5Path =
        ResourceFileBook::instance()->GetFileMd5PathAndSize(l.assetPath, md5, size).value_or(fullPath);
    // Weak, so that a download still in flight does not keep the loader alive; a report that
    // arrives after the loader is gone is dropped.
    std::weak_ptr<BinaryAssetLoader> weak = self;
    // Cleared before the request, so a path found after the wait can only come from this download.
    l.m_downloadedPath.reset();
    l.m_downloadTask = DownloadHelper::DownloadFileAuto(
        l.priority(), l.assetPath, md5Path, md5.value_or(""), size,
        HttpCallback([weak](HttpResultPtr dict) {
          if (auto s = weak.lock()) s->OnDownloadReport(dict);
        }),
        savePath);
    if (!l.m_downloadTask) {
      l.error = "cant_start_downloading";
      Logger::LogErrorFormat("{0} 下载任务无法启动", md5Path);
      l.OnFinish(BytesPtr());
      co_return;
    }
    // The pointer is tested again every frame because OnDownloadReport sets it to null between
    // frames, which also ends the wait.
    while (l.m_downloadTask && !l.m_downloadTask->isDone()) {
      co_await engine::NextFrame{};
      if (l.StopsAfterWait()) co_return;
    }
    l.set_hasDownloaded(true);
    if (!l.m_downloadedPath) {
      Logger::LogErrorFormat("Downloading binary asset {0} failed coz no newSaveFilePath", md5Path);
      l.OnFinish(BytesPtr());
      co_return;
    }
    fullPath = *l.m_downloadedPath;
    Logger::LogFormat("Loading binary asset {0} from {1} after downloading...", l.assetPath, fullPath);
    // From here the file counts as an installed one: it is read through XFile on Android too, and
    // failure to read or decrypt it makes the book set it aside.
    location = EExistLocation::Update;
    ResourceFileBook::instance()->Add(savePath.value_or(md5Path));
  }

  // Admission; a file just downloaded is read in this frame without waiting.
  const EState previous = l.loadingState;
  if (previous != EState::Downloading) {
    while (!LoaderPriority::s_loadLocker()->IsEnabled(l)) {
      co_await engine::NextFrame{};
      if (l.StopsAfterWait()) co_return;
    }
  }
  l.loadingState = EState::Loading;
  // The counterpart is OnLoaderFinish in OnFinish. That call is also made for loads that end
  // before this line, such as NotFound, so the locker must accept a finish without a start.
  LoaderPriority::s_loadLocker()->OnLoaderStart(l);
  if (previous != EState::Downloading) {
    co_await engine::NextFrame{};
    if (l.isDisposed) co_return;
  }
  // A release during the wait saves reading the file. OnFinish sees the same flag and disposes the
  // loader after its callbacks.
  if (l.isReadyDisposed) {
    l.error = ErrorType::GC;
    l.OnFinish(BytesPtr());
    co_return;
  }

  BytesPtr bytes;
  try {
    if (location == EExistLocation::Local && IsAndroid())
      bytes = ToBytes(AndroidPlugin::GetAssetBytes(fullPath));
    else
      bytes = ToBytes(XFile::ReadAllBytes(fullPath));
  } catch (const std::exception& e) {
    // bytes stays null, so the load still ends through OnFinish and waiting callbacks are
    // answered.
    Logger::LogException(e);
  }
  if (!bytes)
    Logger::LogErrorFormat("Loading binary asset {0} failed", l.assetPath);
  else if (key && !key->empty())
    bytes = DecryptCompressedBuffer(bytes, key);
  // A damaged installed file would be refused at every launch: its next use downloads it.
  if (!bytes && location == EExistLocation::Update) ResourceFileBook::instance()->SetAsideDamagedFile(l.assetPath);
  l.OnFinish(std::move(bytes));
}

// Runs from the download's callback, not in the coroutine, and only leaves results for LoadTask to
// pick up. A null report still ends the wait, and without a path LoadTask then finishes with no
// bytes. A saved path takes precedence over an error entry.
void BinaryAssetLoader::OnDownloadReport(const HttpResultPtr& dict) {
  m_downloadTask = nullptr;
  if (!dict) return;
  if (auto path = dict->GetString(BaseDownloadTask::SAVE_FILE_PATH_KEY)) {
    m_downloadedPath = std::move(path);
  } else if (dict->ContainsKey("error")) {
    // An error entry without text is stored as empty text rather than null, so error is set either
    // way.
    error = dict->GetString("error").value_or("");
    Logger::LogErrorFormat("Dwonloading binary failed with an error: '{0}'", error.value_or(""));
  } else {
    Logger::LogErrorFormat("Downloading {0} failed with an unknown error",
                           ResourceFileBook::instance()->GetFileMd5Path(assetPath).value_or(assetPath));
  }
}

void BinaryAssetLoader::OnFinish(engine::Ref<engine::Object> result) {
  QEL_HOTFIX(Hotfix1_OnFinish, this, result);
  OnFinish(BytesPtr());
}

void BinaryAssetLoader::OnFinish(BytesPtr result) {
  QEL_HOTFIX(Hotfix0_OnFinish, this, result);
  // A callback or Dispose may drop the last outside reference, and members are still read after
  // them.
  auto keep = Self();
  LoaderPriority::s_loadLocker()->OnLoaderFinish(*this);
  rawData = std::move(result);
  m_finishTime = engine::Time::realtimeSinceStartup();
  set_progress(1);
  loadingState = EState::Finished;
  // Released while loading: isSuccess() is false because of this flag, so callbacks receive null
  // even if the bytes arrived. Disposal waits until they have run.
  if (isReadyDisposed) {
    error = ErrorType::GC;
    DoCallbacks(isSuccess(), nullptr);
    Verbose("[{0}] OnFinish时，isReadyDisposed=true, {1}");
    Dispose();
  } else {
    DoCallbacks(isSuccess(), rawData);
  }
  // m_finishTime was taken before the callbacks, so their own running time is not counted. With
  // m_initTime 10.0 and m_finishTime 10.25 the line reports 250 ms.
  if (enableLoaderLog && m_finishTime - m_initTime > 0.2f)
    Logger::LogWarningFormat("{0} 加载用了 {1}ms", assetPath,
                             static_cast<std::int64_t>((m_finishTime - m_initTime) * 1000.0f));
}

// ---- callbacks

void BinaryAssetLoader::AddCallback(const LoadBinaryAssetCallback& callback, bool asyncOnCompleted) {
  QEL_HOTFIX(Hotfix0_AddCallback, this, callback, asyncOnCompleted);
  // The value is passed as a function reading rawData, so a callback served later gets what the
  // loader holds at that moment.
  AddOneShot(_callbackList, callback, asyncOnCompleted, [this] { return rawData; },
             [](BaseLoader& l) { l.DoCallbackDelay(); });
}

bool BinaryAssetLoader::RemoveCallback(const LoadBinaryAssetCallback& callback) {
  QEL_HOTFIX(Hotfix0_RemoveCallback, this, callback);
  return RemoveFirst(_callbackList, callback);
}

void BinaryAssetLoader::ClearAllCallbacks() {
  QEL_HOTFIX(Hotfix0_ClearAllCallbacks, this);
  // The base keeps its own callbacks apart from the byte callbacks, so both have to be cleared.
  BaseLoader::ClearAllCallbacks();
  _callbackList.clear();
}

void BinaryAssetLoader::DoCallbacks(bool isOk, BytesPtr bytes) {
  QEL_HOTFIX(Hotfix0_DoCallbacks, this, isOk, bytes);
  // A failed load yields null whatever bytes were passed. The local copy keeps the data alive for
  // the remaining callbacks if one of them disposes the loader.
  const BytesPtr value = isOk ? bytes : nullptr;
  RunOneShots(_callbackList, [&] { return value; }, "BinaryAssetLoader.DoCallbacks()");
}

void BinaryAssetLoader::DoCallbackDelay() {
  QEL_HOTFIX(Hotfix0_DoCallbackDelay, this);
  RunOneShots(_callbackList, [this] { return rawData; }, "BinaryAssetLoader.DoCallbackDelay()");
}

std::string BinaryAssetLoader::GetCallbackDetails() {
  QEL_HOTFIX(Hotfix0_GetCallbackDetails, this);
  return BaseLoader::GetCallbackDetails() + ", _callbackList.Count = " + std::to_string(_callbackList.size());
}

void BinaryAssetLoader::DoDispose() {
  QEL_HOTFIX(Hotfix0_DoDispose, this);
  // The member is emptied before the helper is called, so nothing reached from there finds the
  // task still held. A Canceled loader takes the path that does not abort the transfer.
  if (auto task = std::move(m_downloadTask)) {
    m_downloadTask = nullptr;
    if (loadingState == EState::Canceled)
      DownloadHelper::CancelButNotAbortDownloadTask(task);
    else
      DownloadHelper::DisposeDownloadTask(task);
  }
  // Drops only this loader's share; a BytesPtr already given to a callback stays valid.
  rawData = nullptr;
  if (m_texture2D) engine::Destroy(m_texture2D);
  m_texture2D = nullptr;
  m_utf8String.reset();
  // Runs last, so the Canceled test above sees the state before the base cleanup can change it.
  BaseLoader::DoDispose();
}

// ---- static reads and decoders

engine::Ref<engine::Texture2D> BinaryAssetLoader::DecodeDataAsTexture2D(const BytesPtr& bytes,
                                                                         engine::TextureFormat format) {
  QEL_HOTFIX(Hotfix0_DecodeDataAsTexture2D, bytes, format);
  if (!bytes) return nullptr;
  // The 2 by 2 size is a placeholder that LoadImage replaces with the image's own.
  auto texture = engine::Texture2D::Create(2, 2, format, false);
  if (!texture || !texture->LoadImage(*bytes, true)) {
    Logger::LogError("Can't load image data to the texture");
    if (texture) engine::DestroyImmediate(texture);
    return nullptr;
  }
  return texture;
}

// Copies the bytes without checking them, so a leading byte order mark stays in the text.
std::optional<std::string> BinaryAssetLoader::DecodeDataAsUtf8String(const BytesPtr& bytes) {
  QEL_HOTFIX(Hotfix0_DecodeDataAsUtf8String, bytes);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> BinaryAssetLoader::DecodeDataAsString(const BytesPtr& bytes, TextEncoding encoding) {
  QEL_HOTFIX(Hotfix0_DecodeDataAsString, bytes, encoding);
  if (!bytes) return std::nullopt;
  const Bytes& b = *bytes;
  switch (encoding) {
    case TextEncoding::UTF8:
      return std::string(b.begin(), b.end());
    case TextEncoding::ASCII: {
      std::string s(b.begin(), b.end());
      // Works per byte, not per character: the two bytes C3 A9 become two question marks.
      for (char& c : s)
        if (static_cast<unsigned char>(c) > 0x7f) c = '?';
      return s;
    }
    case TextEncoding::Latin1: {
      // Widens each byte to one UTF-16 unit, as Latin-1 codes equal the first 256 code points: E9
      // becomes U+00E9, then C3 A9 in UTF-8.
      std::u16string u(b.begin(), b.end());
      return Utf16::ToUtf8(u);
    }
    case TextEncoding::UTF16LE:
    case TextEncoding::UTF16BE: {
      std::u16string u;
      u.reserve(b.size() / 2);
      const bool le = encoding == TextEncoding::UTF16LE;
      // Bytes 41 00 give U+0041 in little-endian order, and 00 41 give the same in big-endian. An
      // odd last byte has no partner: three bytes yield one unit plus U+FFFD.
      for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        u.push_back(static_cast<char16_t>(le ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1])));
      if (b.size() % 2) u.push_back(u'\uFFFD');
      return Utf16::ToUtf8(u);
    }
  }
  return std::nullopt;
}

BytesPtr BinaryAssetLoader::LoadAssetData(const std::string& relativePath) {
  QEL_HOTFIX(Hotfix0_LoadAssetData, relativePath);
  try {
    auto book = ResourceFileBook::instance();
    std::string fullPath;
    switch (book->GetAssetFullPathFully(relativePath, fullPath)) {
      case EExistLocation::Server:
        Logger::LogWarningFormat("不能用同步的方法加载服务器上的文件： {0}", relativePath);
        return nullptr;
      case EExistLocation::Local:
        return IsAndroid() ? ToBytes(AndroidPlugin::GetAssetBytes(fullPath)) : ToBytes(XFile::ReadAllBytes(fullPath));
      case EExistLocation::Update:
      case EExistLocation::LocalAndUpdate:
        return ToBytes(XFile::ReadAllBytes(fullPath));
      case EExistLocation::None:
        // Only this case leaves the switch for the warning below; the others return.
        break;
    }
    Logger::LogWarningFormat("{0}不存在", relativePath);
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
  return nullptr;
}

std::optional<std::string> BinaryAssetLoader::LoadAssetString(const std::string& relativePath) {
  QEL_HOTFIX(Hotfix0_LoadAssetString, relativePath);
  return DecodeDataAsUtf8String(LoadAssetData(relativePath));
}

std::optional<std::string> BinaryAssetLoader::LoadAssetString(const std::string& relativePath, TextEncoding encoding) {
  QEL_HOTFIX(Hotfix1_LoadAssetString, relativePath, encoding);
  return DecodeDataAsString(LoadAssetData(relativePath), encoding);
}

BytesPtr BinaryAssetLoader::LoadAssetDataFromEncryptedZip(const std::string& path, const std::optional<std::string>& key) {
  QEL_HOTFIX(Hotfix0_LoadAssetDataFromEncryptedZip, path, key);
  // A failed read passes through as null, because DecryptCompressedBuffer returns null for null
  // input.
  return DecryptCompressedBuffer(LoadAssetData(path), key);
}

std::optional<std::string> BinaryAssetLoader::LoadAssetStringFromEncryptedZip(const std::string& path,
                                                                             const std::optional<std::string>& key) {
  QEL_HOTFIX(Hotfix0_LoadAssetStringFromEncryptedZip, path, key);
  return DecodeDataAsUtf8String(LoadAssetDataFromEncryptedZip(path, key));
}

BytesPtr BinaryAssetLoader::DecryptCompressedBuffer(const BytesPtr& bytes, const std::optional<std::string>& key) {
  QEL_HOTFIX(Hotfix0_DecryptCompressedBuffer, bytes, key);
  if (!bytes) return nullptr;
  const std::size_t n = bytes->size();
  // The library takes a signed 32-bit length; 2147483648 bytes would turn negative in the cast
  // below.
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    Logger::LogErrorFormat("vosklib_decryptZippedBuffer failed, errorCode = {0}, src bytes length={1}",
                           static_cast<std::int32_t>(VOSKLIB_ERROR_INVALID_ARGUMENT), n);
    return nullptr;
  }
  std::uint8_t* out = nullptr;
  std::int32_t outSize = 0;
  const std::string k = key.value_or("");
  const std::int32_t code =
      vosklib_decryptZippedBuffer(bytes->data(), static_cast<std::int32_t>(n), k.c_str(), &out, &outSize);
  if (code != 0) {
    Logger::LogErrorFormat("vosklib_decryptZippedBuffer failed, errorCode = {0}, src bytes length={1}", code, n);
    return nullptr;
  }
  if (!out) {
    Logger::LogErrorFormat("vosklib_decryptZippedBuffer failed, outBuffer is IntPtr.Zero, src bytes length={0}", n);
    return nullptr;
  }
  // Copied before the library's buffer is given back. A size of zero or less yields empty,
  // non-null bytes.
  auto plain = std::make_shared<const Bytes>(out, out + (outSize > 0 ? outSize : 0));
  // The library allocated this memory, so it has to be released by the library's own function, not
  // by delete or free.
  const std::int32_t freed = vosklib_freeBuffer(out);
  Logger::LogFormat("free buffer result = {0}", freed);
  return plain;
}

}  // namespace QelGame
