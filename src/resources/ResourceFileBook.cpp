/*
 * Resolves a logical path by way of its ResInfo in m_gameResDict, whose MD5 path is both the key
 * into m_existFiles and the relative path under the storage roots. GetAssetFullPath answers from
 * that map or, while ForceUseIOFullPath is set, through GetAssetFullPathFully, which probes the
 * disk. Add, Remove and the SetAside methods update m_existFiles as downloaded files come and go.
 * Construct has to set the roots before paths are joined to them, and Clear empties the maps and
 * returns to probing. Methods with a hotfix slot offer it the call first.
 */
#include "resources/ResourceFileBook.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "foundation/SafePath.h"
#include "foundation/XDirectory.h"
#include "foundation/XFile.h"
#include "foundation/XPath.h"
#include "foundation/XStringTools.h"
#include "net/DownloadDigest.h"
#include "net/DownloadHelper.h"
#include "net/DownloadManager.h"
#include "platform/AndroidPlugin.h"
#include "platform/PlatformHooks.h"
#include "platform/SDKManager.h"
#include "resources/ResourceLists.h"
#include "resources/ResourceLoader.h"

namespace QelGame {

namespace fs = std::filesystem;

namespace {
bool IsAndroid() { return engine::Application::platform() == engine::RuntimePlatform::Android; }
// Server does not count: such a file is known but still has to be downloaded.
bool IsOnDevice(EExistLocation l) {
  return l == EExistLocation::Local || l == EExistLocation::Update || l == EExistLocation::LocalAndUpdate;
}

// MD5 of a file as the lists write it; "" when it cannot be read through.
std::string FileMd5(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  Md5Stream md5;
  // Reading in blocks of 64 KiB keeps a large bundle from being held in memory whole.
  std::vector<unsigned char> buf(1 << 16);
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) md5.Update(buf.data(), n);
  // fread gives 0 at the end and on an error alike. Without this test, a file that broke off
  // halfway would get the digest of its first part.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed ? "" : md5.Final();
}
}  // namespace

// ---- ResInfo

ResourceFileBook::ResInfo::ResInfo() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

// The record made and then filled; a script's constructor replaces both.
ResourceFileBook::ResInfo::ResInfo(std::string_view m, std::string_view p, std::int32_t s) {
  if (c_Hotfix1_ctor.filled()) [[unlikely]] {  // the slot takes texts
    const std::string md5(m), md5Path(p);
    QEL_HOTFIX_CTOR(c_Hotfix1_ctor, this, md5, md5Path, s);
  }
  SetTexts(m, p);
  size = s;
}

ResourceFileBook::ResInfo::~ResInfo() { FreeTexts(); }

namespace {
constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kAssetsFolder = ResourceFileBook::GAME_ASSETS_FOLDER_NAME;
constexpr std::size_t kMd5PathSize = 11 + 3 + 32;  // "GameAssets/" "ab/" MD5, before the extension

// Whether path is "GameAssets/{md5[0..2]}/{md5}{ext}" with a short ext, and md5 decodes (lower
// case only, so that it is made again exactly) into digest.
bool DecodeMd5Path(std::string_view md5, std::string_view path, std::uint8_t (&digest)[16], std::size_t maxExt) {
  // The sizes come first because the compares below read up to offset 45. The second test also
  // keeps the subtraction in the third from wrapping.
  if (md5.size() != 32 || path.size() < kMd5PathSize || path.size() - kMd5PathSize > maxExt) return false;
  // Offsets 0 to 10 hold the folder, 11 and 12 the first two digits, 13 the slash and 14 to 45 the
  // full MD5.
  if (!path.starts_with(kAssetsFolder) || path.compare(11, 2, md5, 0, 2) != 0 || path[13] != '/' ||
      path.compare(14, 32, md5) != 0)
    return false;
  return reslists::DecodeMd5(md5, digest);
}
}  // namespace

std::string ResourceFileBook::ResInfo::md5() const {
  // A wide record with null text has two empty texts.
  if (!compact_) return u_.wide.text ? std::string(u_.wide.text + u_.wide.pathSize, u_.wide.md5Size) : std::string();
  std::string out(32, '\0');
  for (std::size_t i = 0; i < 16; ++i) {
    // The high half of the byte comes first, so 0xa7 gives "a7".
    out[2 * i] = kHex[u_.compact.digest[i] >> 4];
    out[2 * i + 1] = kHex[u_.compact.digest[i] & 15];
  }
  return out;
}

std::string ResourceFileBook::ResInfo::md5Path() const {
  if (!compact_) return u_.wide.text ? std::string(u_.wide.text, u_.wide.pathSize) : std::string();
  std::string out(kMd5PathSize + extSize_, '\0');
  kAssetsFolder.copy(out.data(), kAssetsFolder.size());
  for (std::size_t i = 0; i < 16; ++i) {
    out[14 + 2 * i] = kHex[u_.compact.digest[i] >> 4];
    out[15 + 2 * i] = kHex[u_.compact.digest[i] & 15];
  }
  // The subfolder repeats the first two digits, so it can be copied only after the loop has
  // written them.
  out[11] = out[14];
  out[12] = out[15];
  out[13] = '/';
  std::memcpy(out.data() + kMd5PathSize, u_.compact.ext, extSize_);
  return out;
}

// The kept text is copied out first: the new one may be made from it.
void ResourceFileBook::ResInfo::set_md5(std::string_view m) { SetTexts(std::string(m), md5Path()); }
// SetTexts chooses the form anew. Changing the MD5 and then the path of a compact record makes it
// wide in between, and compact again once the two agree.
void ResourceFileBook::ResInfo::set_md5Path(std::string_view p) { SetTexts(md5(), std::string(p)); }

void ResourceFileBook::ResInfo::FreeTexts() {
  // The flag has to be read before the pointer: in a compact record the same bytes belong to the
  // digest.
  if (!compact_) delete[] u_.wide.text;
  u_.wide.text = nullptr;
  compact_ = false;
}

void ResourceFileBook::ResInfo::SetTexts(std::string_view m, std::string_view p) {
  FreeTexts();
  std::uint8_t digest[16];
  // Decoding goes into a local array, so a refused text leaves the union in the empty wide form
  // that FreeTexts made.
  if (DecodeMd5Path(m, p, digest, kExtInline)) {
    std::memcpy(u_.compact.digest, digest, sizeof digest);
    extSize_ = static_cast<std::uint8_t>(p.size() - kMd5PathSize);
    std::memcpy(u_.compact.ext, p.data() + kMd5PathSize, extSize_);
    compact_ = true;
    return;
  }
  // The sizes are written even for empty texts, since these bytes may still hold part of an old
  // digest.
  u_.wide.pathSize = static_cast<std::uint32_t>(p.size());
  u_.wide.md5Size = static_cast<std::uint32_t>(m.size());
  if (p.empty() && m.empty()) return;
  char* text = new char[p.size() + m.size()];
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!p.empty()) std::memcpy(text, p.data(), p.size());
  if (!m.empty()) std::memcpy(text + p.size(), m.data(), m.size());
  // Stored only once the buffer is filled, so a failed allocation leaves the record empty. With a
  // path of 10 characters, md5() reads from offset 10.
  u_.wide.text = text;
}

std::string ResourceFileBook::ResInfo::ToString() const {
  QEL_HOTFIX(Hotfix0_ToString, this);
  return "md5Path=" + md5Path() + ", size=" + std::to_string(size);
}

// ---- life

ResourceFileBook::ResourceFileBook() {
  // While the maker is deferring, the object comes out bare: its roots stay empty until Construct
  // runs.
  if (!HotfixSingletonMaker<ResourceFileBook>::Deferring()) Construct();
}

void ResourceFileBook::Construct() {
  QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this);
  // Both roots end in a slash, so a relative path can follow directly.
  m_localPath = engine::Application::streamingAssetsPath() + "/";
  m_updatePath = engine::Application::persistentDataPath() + "/";
  engine::Debug::Log(Format("m_localPath: {0}", m_localPath));
  engine::Debug::Log(Format("m_updatePath: {0}", m_updatePath));
  if (!XDirectory::Exists(m_updatePath)) XDirectory::CreateDirectory(m_updatePath);
  DownloadHelper::SetFileSaveRoot(m_updatePath);
  isPublishVer = true;
  // Measures the disk that holds m_updatePath, so that root must be set by now.
  UpdateFreeDiskSize();
  // The platform facade's answers reach the book through these.
  PlatformHooks::updateFreeDiskSize = [] { ResourceFileBook::instance()->UpdateFreeDiskSize(); };
  // Like the hook above, this captures nothing and looks the book up when called, so it does not
  // keep an old instance alive.
  PlatformHooks::quickFixClient = [] { ResourceFileBook::instance()->QuickFixClient(); };
}

std::shared_ptr<ResourceFileBook> ResourceFileBook::instance() {
  // A script's replacement may answer nil; callers rely on a book, so the own one serves then.
  if (Hotfix0_get_instance.filled())
    if (auto fn = Hotfix0_get_instance.Take())
      if (auto book = (*fn)()) return book;
  if (!s_instance) {
    HotfixSingletonMaker<ResourceFileBook>::Make(s_instance);
  }
  return s_instance;
}

void ResourceFileBook::Initialize() { QEL_HOTFIX(Hotfix0_Initialize, this); }
void ResourceFileBook::Tick() { QEL_HOTFIX(Hotfix0_Tick, this); }

void ResourceFileBook::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  if (resListLoader) {
    // The field is emptied before the release, so code that runs during it finds no list loader
    // here, while the local keeps the object alive.
    auto loader = std::move(resListLoader);
    resListLoader = nullptr;
    loader->ForceRelease();
  }
  // With m_existFiles empty, the map rule would find no installed file, so lookups go back to
  // probing the disk.
  ForceUseIOFullPath = true;
  m_existFiles.Clear();
  m_gameResDict.Clear();
  m_rawGameResDict.Clear();
  m_launchResDict.Clear();
}

void ResourceFileBook::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  // Only the contents go. The instance stays, and instance() keeps returning this emptied book.
  Clear();
}

void ResourceFileBook::ResetForTests() {
  s_instance.reset();
  // A hook left in place would call instance() and so make a new book.
  PlatformHooks::updateFreeDiskSize = nullptr;
  PlatformHooks::quickFixClient = nullptr;
}

// ---- roots and hooks

void ResourceFileBook::CheckVersion() { QEL_HOTFIX(Hotfix0_CheckVersion, this); }
void ResourceFileBook::RecordVersion() { QEL_HOTFIX(Hotfix0_RecordVersion, this); }
void ResourceFileBook::QuickFixClient() { QEL_HOTFIX(Hotfix0_QuickFixClient, this); }

void ResourceFileBook::UpdateFreeDiskSize() {
  QEL_HOTFIX(Hotfix0_UpdateFreeDiskSize, this);
  auto sdk = SDKManager::instance();
  // -1 means that the space is unknown. It is logged, but the download manager keeps its earlier
  // figure.
  const std::int64_t size = sdk ? sdk->GetFreeDiskSpace(m_updatePath) : -1;
  Logger::LogFormat("The disk of {0} has {1} bytes free space. ({2}M)", m_updatePath, size,
                    static_cast<float>(static_cast<double>(size) / 1024.0 / 1024.0));
  if (size >= 0) DownloadManager::SetFreeDiskSize(size);
}

std::string ResourceFileBook::GetUpdateStorePath() {
  QEL_HOTFIX(Hotfix0_GetUpdateStorePath, this);
  return m_updatePath;
}
std::string ResourceFileBook::GetLocalStorePath() {
  QEL_HOTFIX(Hotfix0_GetLocalStorePath, this);
  return m_localPath;
}
std::string ResourceFileBook::GetProductPath() {
  QEL_HOTFIX(Hotfix0_GetProductPath, this);
  return m_productPath;
}
std::string ResourceFileBook::GetLocalCachePath() {
  QEL_HOTFIX(Hotfix0_GetLocalCachePath, this);
  return m_localCachePath;
}
std::string ResourceFileBook::GetLocalUIPath() {
  QEL_HOTFIX(Hotfix0_GetLocalUIPath, this);
  return m_localUIPath;
}
bool ResourceFileBook::IsInMobile() {
  QEL_HOTFIX(Hotfix0_IsInMobile, this);
  return true;
}
bool ResourceFileBook::IsInPC() {
  QEL_HOTFIX(Hotfix0_IsInPC, this);
  return false;
}
std::string ResourceFileBook::GetSupportTextureFormat() {
  QEL_HOTFIX(Hotfix0_GetSupportTextureFormat, this);
  return "astc";
}
void ResourceFileBook::DoFilePathCaseCheck(const std::string& filePath) {
  QEL_HOTFIX(Hotfix0_DoFilePathCaseCheck, filePath);
}

// ---- package files and joins

std::optional<std::string> ResourceFileBook::JoinUnderRoot(const std::string& root, std::string_view relative) {
  return QelGame::JoinUnderRoot(root, relative);
}

bool ResourceFileBook::IsInPackage(const std::string& relativePath) {
  // Android takes the package-relative path as it is. Elsewhere the path is joined first, and one
  // that leaves the root counts as absent.
  if (IsAndroid()) return AndroidPlugin::IsAssetExists(relativePath);
  const auto full = JoinUnderRoot(m_localPath, relativePath);
  return full && XFile::Exists(*full);
}

BytesPtr ResourceFileBook::ReadPackageFile(const std::string& relativePath) {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (IsAndroid()) {
    bytes = AndroidPlugin::GetAssetBytes(relativePath);
  } else if (const auto full = JoinUnderRoot(m_localPath, relativePath)) {
    if (XFile::Exists(*full)) bytes = XFile::ReadAllBytes(*full);
  }
  // Null means that nothing was read; an empty file that was read gives a buffer of zero bytes.
  if (!bytes) return nullptr;
  return std::make_shared<const Bytes>(std::move(*bytes));
}

// ---- locations

std::optional<std::string> ResourceFileBook::GetFileMd5Path(const std::string& assetPath) {
  QEL_HOTFIX(Hotfix0_GetFileMd5Path, this, assetPath);
  ResInfoPtr info;
  // A null record counts as unlisted. A listed record with an empty path gives an empty text,
  // which callers can tell from nullopt.
  if (!m_gameResDict.TryGetValue(assetPath, info) || !info) return std::nullopt;
  return info->md5Path();
}

std::optional<std::string> ResourceFileBook::GetFileMd5PathAndSize(const std::string& assetPath,
                                                                   std::optional<std::string>& md5,
                                                                   std::int32_t& size) {
  QEL_HOTFIX(Hotfix0_GetFileMd5PathAndSize, this, assetPath, md5, size);
  // Both outputs are reset before the lookup, so an unlisted path does not leave the caller's old
  // values standing.
  md5.reset();
  size = -1;
  ResInfoPtr info;
  if (!m_gameResDict.TryGetValue(assetPath, info) || !info) return std::nullopt;
  md5 = info->md5();
  size = info->size;
  return info->md5Path();
}

EExistLocation ResourceFileBook::GetAssetFullPath(const std::string& assetPath, std::string& fullPath) {
  QEL_HOTFIX(Hotfix0_GetAssetFullPath, this, assetPath, fullPath);
  if (ForceUseIOFullPath) return GetAssetFullPathFully(assetPath, fullPath);
  const auto md5Path = GetFileMd5Path(assetPath);
  // An unlisted path, or one whose record has no MD5 path, is looked up under its own name.
  const std::string key = (md5Path && !md5Path->empty()) ? *md5Path : assetPath;
  EExistLocation where = EExistLocation::None;
  if (m_existFiles.TryGetValue(key, where)) {
    // The update copy wins over the package copy: an entry of LocalAndUpdate gives the path under
    // m_updatePath and answers Update.
    if (where == EExistLocation::Update || where == EExistLocation::LocalAndUpdate) {
      if (auto full = JoinUnderRoot(m_updatePath, key)) {
        fullPath = std::move(*full);
        return EExistLocation::Update;
      }
    } else if (where == EExistLocation::Local) {
      // On Android the key itself is the path that the package reader takes. A refused join gives
      // an empty text and falls through to the answers below.
      fullPath = IsAndroid() ? key : JoinUnderRoot(m_localPath, key).value_or("");
      if (!fullPath.empty()) return EExistLocation::Local;
    }
  }
  // Reached without an entry on the device or after a refused join. A listed path still answers
  // Server, but with no path to open.
  fullPath.clear();
  return md5Path ? EExistLocation::Server : EExistLocation::None;
}

EExistLocation ResourceFileBook::GetAssetFullPathFully(const std::string& assetPath, std::string& fullPath) {
  QEL_HOTFIX(Hotfix0_GetAssetFullPathFully, this, assetPath, fullPath);
  const auto md5Path = GetFileMd5Path(assetPath);
  const std::string key = md5Path ? *md5Path : assetPath;
  const auto updateFull = JoinUnderRoot(m_updatePath, key);
  if (!updateFull) {
    // Neither root may be left: such a path names no file of the game.
    fullPath = key;
    return EExistLocation::None;
  }
  fullPath = *updateFull;
  // The first hit ends the search, so a file in both places answers Update here and not
  // LocalAndUpdate.
  if (XFile::Exists(fullPath)) return EExistLocation::Update;
  // The package reader takes package-relative paths on Android; elsewhere the package is a folder.
  fullPath = IsAndroid() ? key : JoinUnderRoot(m_localPath, key).value_or(key);
  if (IsInPackage(key)) return EExistLocation::Local;
  // For Server and None the caller gets the relative key back, where GetAssetFullPath gives an
  // empty text.
  fullPath = key;
  return md5Path ? EExistLocation::Server : EExistLocation::None;
}

ResInfoPtr ResourceFileBook::GetRawResInfo(const std::string& assetPath) {
  QEL_HOTFIX(Hotfix0_GetRawResInfo, this, assetPath);
  ResInfoPtr info;
  // This is a separate map from the one the location rules use; a path it lacks gives null.
  m_rawGameResDict.TryGetValue(assetPath, info);
  return info;
}

const ResourceFileBook::ResDict& ResourceFileBook::GetLaunchResInfoDict() {
  // The map goes out by reference: the script's answer is kept by the book, so the reference
  // stays valid (answering again refills the same map).
  if (Hotfix0_GetLaunchResInfoDict.filled()) [[unlikely]] {
    // When Take gives no function, the book's own map serves. A new answer overwrites the kept
    // map, so earlier references see the new contents.
    if (auto fn = Hotfix0_GetLaunchResInfoDict.Take()) return m_hotfixLaunchResDict = (*fn)(this);
  }
  return m_launchResDict;
}

bool ResourceFileBook::IsResourceExist(const std::string& assetPath) {
  QEL_HOTFIX(Hotfix0_IsResourceExist, this, assetPath);
  EExistLocation where = EExistLocation::None;
  // The path may already be a physical one, so it is tried as a key before its record's MD5 path.
  // The disk is not touched.
  if (m_existFiles.TryGetValue(assetPath, where) && IsOnDevice(where)) return true;
  ResInfoPtr info;
  if (m_gameResDict.TryGetValue(assetPath, info) && info)
    return m_existFiles.TryGetValue(info->md5Path(), where) && IsOnDevice(where);
  return false;
}

bool ResourceFileBook::IsResourceExistGame(const std::string& assetPath) {
  QEL_HOTFIX(Hotfix0_IsResourceExistGame, this, assetPath);
  // Being listed is enough, even when the file is only on a content host, where IsResourceExist
  // would answer false.
  if (m_gameResDict.ContainsKey(assetPath)) return true;
  EExistLocation where = EExistLocation::None;
  return m_existFiles.TryGetValue(assetPath, where) && where != EExistLocation::None;
}

bool ResourceFileBook::IsResourceExistUpdateIO(const std::string& assetPath) {
  QEL_HOTFIX(Hotfix0_IsResourceExistUpdateIO, this, assetPath);
  std::string full;
  const EExistLocation where = GetAssetFullPathFully(assetPath, full);
  // The probing code answers Update for a file in both places; LocalAndUpdate can come from a
  // script's replacement of it.
  return where == EExistLocation::Update || where == EExistLocation::LocalAndUpdate;
}

bool ResourceFileBook::IsResourceExistIO(const std::string& assetPath) {
  QEL_HOTFIX(Hotfix0_IsResourceExistIO, this, assetPath);
  std::string full;
  // Server counts as existing, so true does not promise a file on the device.
  return GetAssetFullPathFully(assetPath, full) != EExistLocation::None;
}

bool ResourceFileBook::CompareMd5(const std::string& relativePath, const std::string& targetMd5) {
  QEL_HOTFIX(Hotfix0_CompareMd5, this, relativePath, targetMd5);
  try {
    auto door = ResourceLoader::instance();
    // The whole file is loaded to be hashed, through the resource loader when there is one and by
    // the static read otherwise.
    const BytesPtr bytes = door ? door->LoadBinaryAssetData(relativePath) : BinaryAssetLoader::LoadAssetData(relativePath);
    if (!bytes) return false;
    // The texts are compared exactly, so the case of the digits matters.
    return targetMd5 == XStringTools::ToMD5(*bytes);
  } catch (const std::exception& e) {
    // A failed load is logged and counts as a mismatch, so callers need not catch it.
    Logger::LogException(e);
    return false;
  }
}

void ResourceFileBook::Add(const std::string& path) {
  QEL_HOTFIX(Hotfix0_Add, this, path);
  EExistLocation where = EExistLocation::None;
  const bool known = m_existFiles.TryGetValue(path, where);
  // A package file that gains an update copy is marked as both, which lets Remove turn it back to
  // Local later.
  m_existFiles.set_Item(path, known && where == EExistLocation::Local ? EExistLocation::LocalAndUpdate
                                                                      : EExistLocation::Update);
}

void ResourceFileBook::Remove(const std::string& path) {
  QEL_HOTFIX(Hotfix0_Remove, this, path);
  EExistLocation where = EExistLocation::None;
  if (!m_existFiles.TryGetValue(path, where)) return;
  // Only the update copy is gone, so the package file stays findable. Any other entry is dropped
  // whole, a Local one included.
  if (where == EExistLocation::LocalAndUpdate)
    m_existFiles.set_Item(path, EExistLocation::Local);
  else
    m_existFiles.Remove(path);
}

bool ResourceFileBook::SetAsideUpdateFile(const std::string& physicalPath) {
  QEL_HOTFIX(Hotfix0_SetAsideUpdateFile, this, physicalPath);
  const auto full = JoinUnderRoot(m_updatePath, physicalPath);
  // An empty path would name the update root itself.
  if (!full || physicalPath.empty()) return false;
  std::error_code ec;
  // symlink_status does not follow links: a link to a folder passes this test, and the remove
  // below deletes the link, not its target.
  if (fs::is_directory(fs::symlink_status(*full, ec))) {
    Logger::LogErrorFormat("{0} is a folder, not an installed file; not set aside", *full);
    return false;
  }
  // The update copy's entry goes; a package file of that path stays recorded.
  EExistLocation where = EExistLocation::None;
  // Remove would drop a Local entry altogether, hence the test. The entry goes before the file, so
  // the map rule stops offering the copy even if the deletion fails.
  if (m_existFiles.TryGetValue(physicalPath, where) && where != EExistLocation::Local) Remove(physicalPath);
  // A missing file gives false without an error, so the method still answers true. The call also
  // replaces whatever symlink_status left in ec.
  const bool existed = fs::remove(*full, ec);
  if (ec) {
    Logger::LogErrorFormat("Could not set aside {0}: {1}", *full, ec.message());
    return false;
  }
  if (existed) Logger::LogWarningFormat("Set aside {0}: its next use takes it from a content host", *full);
  return true;
}

bool ResourceFileBook::SetAsideDamagedFile(const std::string& assetPath) {
  QEL_HOTFIX(Hotfix0_SetAsideDamagedFile, this, assetPath);
  ResInfoPtr info;
  if (!m_gameResDict.TryGetValue(assetPath, info) || !info || info->md5Path().empty()) return false;
  const auto full = JoinUnderRoot(m_updatePath, info->md5Path());
  // Only the update root is looked at; a listed file that lies just in the package ends here.
  if (!full || !XFile::Exists(*full)) return false;
  std::error_code ec;
  const auto size = fs::file_size(*full, ec);
  std::string why;
  // The cheap test comes before the hash, which reads the whole file. With 1000 bytes recorded and
  // 600 found, the size settles it. A recorded size of 0 or less leaves the decision to the MD5.
  if (ec)
    why = ec.message();
  else if (info->size > 0 && size != static_cast<std::uintmax_t>(info->size))
    why = Format("{0} bytes instead of {1}", static_cast<std::uint64_t>(size), info->size);
  else if (const std::string md5 = FileMd5(*full); md5 != info->md5())
    why = md5.empty() ? std::string("unreadable") : Format("MD5 {0} instead of {1}", md5, info->md5());
  // No reason found means that the file matches its record, and downloading it again would bring
  // the same bytes.
  if (why.empty()) return false;
  Logger::LogErrorFormat("The installed file of {0} is damaged ({1})", assetPath, why);
  // The physical path is passed on, since m_existFiles and the update folder know the file by that
  // name. A failed deletion answers false.
  return SetAsideUpdateFile(info->md5Path());
}

}  // namespace QelGame
