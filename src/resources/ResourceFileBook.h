// The resource book: the two storage roots of the game and, for every file the game may load,
// where that file is.
//
// The package root is the read-only folder shipped with the application (read through the
// Android host's package files on Android); the update root is the writable folder of
// downloaded files. Files of the resource list are stored under MD5-named physical paths
// ("GameAssets/ab/ab...ef.ext"); the book maps each listed logical path to its ResInfo and
// records for physical paths whether they are in the package, the update folder, both, or only
// on a content host. Loaders resolve their paths here unless given a PathProvider.
//
// Roots stay roots: every join of a root with a relative path is checked to stay under that
// root (rooted paths, ".." that climbs out, NUL and "\" are refused), for reads, downloads and
// deletions alike; a path that would leave its root resolves to None. Records of a downloaded
// list are validated before they name a file (an MD5 of 32 lower-case hexadecimal digits, a
// short plain extension, a relative logical path).
//
// The package list, the resource list and the update-folder jobs are in
// ResourceFileBookLists.cpp and ResourceFileBookMaintenance.cpp; the list formats themselves in
// ResourceLists.h. One instance, made on first use. Main thread only, except the two pool jobs
// of the maintenance (which touch only their own records). Hotfix class.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Routine.h"
#include "foundation/Hotfix.h"
#include "foundation/IManager.h"
#include "foundation/collections/Dictionary.h"
#include "resources/BinaryAssetLoader.h"
#include "resources/ResourceTypes.h"

namespace QelGame {

// A resource list is required and no text could be read from it.
class InvalidResListException : public std::runtime_error {
 public:
  InvalidResListException() : std::runtime_error("") {}
  explicit InvalidResListException(const std::string& message) : std::runtime_error(message) {}
};

class ResourceFileBook final : public engine::ObjectBase, public IManager {
 public:
  QEL_TYPE(ResourceFileBook, "QelGame.ResourceFileBook", engine::ObjectBase)

  // One listed resource; shared between the maps that hold it. A record whose path is the MD5
  // path of its MD5 ("GameAssets/{md5[0..2]}/{md5}{ext}" with a lower-case MD5 and an extension
  // of at most 8 characters, as every listed file's is) keeps only the MD5's 16 bytes and the
  // extension; any other record (a list's address, a script's texts) keeps both texts in one
  // buffer of its own. The texts are made when asked for.
  class ResInfo final : public engine::ObjectBase {
   public:
    QEL_TYPE(ResInfo, "QelGame.ResourceFileBook.ResInfo", engine::ObjectBase)
    ResInfo();
    ResInfo(std::string_view md5, std::string_view md5Path, std::int32_t size);
    ~ResInfo() override;
    ResInfo(const ResInfo&) = delete;
    ResInfo& operator=(const ResInfo&) = delete;

    std::string md5() const;
    std::string md5Path() const;
    void set_md5(std::string_view md5);
    void set_md5Path(std::string_view md5Path);
    std::int32_t size = 0;

    // "md5Path={0}, size={1}"
    std::string ToString() const override;

    static inline HotfixSlot<void(ResInfo*)> c_Hotfix0_ctor;
    static inline HotfixSlot<void(ResInfo*, const std::string&, const std::string&, std::int32_t)> c_Hotfix1_ctor;
    static inline HotfixSlot<std::string(const ResInfo*)> Hotfix0_ToString;

   private:
    static constexpr std::size_t kExtInline = 8;
    // Neither view may be of this record's own buffer.
    void SetTexts(std::string_view md5, std::string_view md5Path);
    void FreeTexts();
    bool compact_ = false;
    std::uint8_t extSize_ = 0;  // compact: the extension's length
    union {
      struct {
        std::uint8_t digest[16];
        char ext[kExtInline];
      } compact;
      struct {
        char* text;  // the path, then the MD5
        std::uint32_t pathSize, md5Size;
      } wide;
    } u_{.wide = {}};
  };
  using ResInfoPtr = std::shared_ptr<ResInfo>;

  struct ResInfoRules {
    using Value = ResInfoPtr;
    static Value Default() { return nullptr; }
    static bool Equals(const Value& stored, const Value& probe) { return stored == probe; }
    static std::string Text(const Value& v) { return v ? v->ToString() : std::string(); }
  };
  struct LocationRules {
    using Value = EExistLocation;
    static Value Default() { return EExistLocation::None; }
    static bool Equals(Value stored, Value probe) { return stored == probe; }
    static std::string Text(Value v) { return std::to_string(static_cast<std::uint32_t>(v)); }
  };
  // Logical path -> listed resource; physical path -> location. Exact, case-sensitive keys, kept
  // in each map's own key store (a key read from a map is valid until that map is cleared).
  using ResDict = CustomGeneric::Dictionary<CustomGeneric::PooledTextKeyRules, ResInfoRules>;
  using ExistDict = CustomGeneric::Dictionary<CustomGeneric::PooledTextKeyRules, LocationRules>;

  static constexpr const char* DELETE_UNUSE_FILES_KEY = "ToDeleteUnuseFiles";
  static constexpr const char* GAME_ASSETS_FOLDER_NAME = "GameAssets/";
  static constexpr const char* RES_LIST_FOLDER_NAME = "ResList/";

  // ---- fields
  bool isPublishVer = true;
  bool ForceUseIOFullPath = true;
  BinaryAssetLoaderPtr resListLoader;
  std::optional<std::string> launchResMd5;
  std::optional<std::map<std::string, engine::ObjectPtr>> launchResInfo;
  bool enableResPackCache = false;
  ResDict m_gameResDict;
  ResDict m_launchResDict;
  ResDict m_rawGameResDict;
  ExistDict m_existFiles;

  // The instance, made on first use.
  static std::shared_ptr<ResourceFileBook> instance();
  // Whether the instance exists (without making it).
  static bool exists() { return s_instance != nullptr; }

  // ---- IManager
  void Initialize() override;
  void Tick() override;
  void Clear() override;
  void Destroy() override;

  // ---- roots and hooks
  void CheckVersion();
  void RecordVersion();
  void QuickFixClient();
  void UpdateFreeDiskSize();
  std::string GetUpdateStorePath();
  std::string GetLocalStorePath();
  std::string GetProductPath();
  std::string GetLocalCachePath();
  std::string GetLocalUIPath();
  bool IsInMobile();
  bool IsInPC();
  std::string GetSupportTextureFormat();
  static void DoFilePathCaseCheck(const std::string& filePath);

  // ---- locations
  // The location rule of the loaders: probing while ForceUseIOFullPath, else the map rule.
  EExistLocation GetAssetFullPath(const std::string& assetPath, std::string& fullPath);
  // The probing rule: update folder, then package, then Server when listed, else None.
  EExistLocation GetAssetFullPathFully(const std::string& assetPath, std::string& fullPath);
  std::optional<std::string> GetFileMd5Path(const std::string& assetPath);
  std::optional<std::string> GetFileMd5PathAndSize(const std::string& assetPath, std::optional<std::string>& md5,
                                                   std::int32_t& size);
  ResInfoPtr GetRawResInfo(const std::string& assetPath);
  // The launch map; with the slot filled, the script's answer, which the book keeps until the
  // slot answers again.
  const ResDict& GetLaunchResInfoDict();
  bool IsResourceExist(const std::string& assetPath);
  bool IsResourceExistGame(const std::string& assetPath);
  bool IsResourceExistUpdateIO(const std::string& assetPath);
  bool IsResourceExistIO(const std::string& assetPath);
  bool CompareMd5(const std::string& relativePath, const std::string& targetMd5);
  void Add(const std::string& path);
  void Remove(const std::string& path);
  // An installed file of the update folder that cannot be used (unreadable, or refused by its
  // reader): deletes it and drops its location entry, so that it is no longer found there and
  // the next use of a listed path downloads it again from the list's host. physicalPath is
  // relative to the update root (an MD5 path, a list's path); one that would leave the root, or
  // names a folder, is refused. True when no file is left at that path.
  bool SetAsideUpdateFile(const std::string& physicalPath);
  // After a loader refused the file of a listed path (a bundle that does not open, a pack whose
  // signature fails, a protected file that does not decrypt): sets the update folder's file of
  // that path aside when its size or MD5 differs from the list's record, so a damaged file is
  // downloaded again instead of refused at every launch. A file that matches its record is kept
  // (the refusal has another cause), and package files are never touched. True when set aside.
  bool SetAsideDamagedFile(const std::string& assetPath);

  // ---- package files (the package root: the host's package on Android, a folder elsewhere)
  // Whether the package holds the file at this package-relative path.
  bool IsInPackage(const std::string& relativePath);
  // Its bytes, or null when missing or unreadable.
  BytesPtr ReadPackageFile(const std::string& relativePath);
  // root + relative, or nullopt when the result would not lie under root.
  static std::optional<std::string> JoinUnderRoot(const std::string& root, std::string_view relative);

  // ---- lists (ResourceFileBookLists.cpp)
  engine::Routine InitializeAsync();
  void ScanLocalResList(const std::string& content, bool cacheMd5);
  BinaryAssetLoaderPtr LoadResList(const std::string& md5, std::int32_t size, bool useLocal);
  std::optional<std::string> GetResListString(const BinaryAssetLoaderPtr& loader);
  // Reads resource-list lines; emptyLines > 0 stops at that many empty lines. Null lines raise
  // InvalidResListException.
  void LoadResourceMapFromStrings(const std::vector<std::string_view>* lines, std::int32_t emptyLines);
  void LoadAllResourceMap(const BinaryAssetLoaderPtr& loader);
  // 0 installed, -1 no downloaded list, -2 the rename failed (the installed list is kept).
  std::int32_t RenameResList();
  void ClearResListContent();
  std::string GetResListFilePath(const std::string& language);
  std::string GetResListUrl(const std::string& language, const std::string& md5);
  std::string GetTempResListPath(const std::string& path);
  static std::string GetMd5RelativePath(const std::string& fileName, const std::string& md5,
                                        const std::optional<std::string>& ext);

  // ---- update-folder maintenance (ResourceFileBookMaintenance.cpp)
  using ScanCallback = engine::Delegate<void()>;
  using UnzipUpdateCallback = engine::Delegate<void(std::int64_t, std::int64_t)>;
  using UnzipResultCallback = engine::Delegate<void(std::optional<std::string>)>;
  void ScanUpdateResListAsync(const ScanCallback& callback);
  engine::Routine DoScanAsync(ScanCallback callback);
  static void TraverseFiles(const std::string& root, const std::string& dir, std::vector<std::string>& files);
  void UnzipFileAsync(const std::string& inputFilePath, const std::string& outputFolder,
                      const UnzipUpdateCallback& onUnzipUpdate, const UnzipResultCallback& onResult);
  engine::Routine DoUnzipFileAsync(std::string inputFilePath, std::string outputFolder,
                                   UnzipUpdateCallback onUnzipUpdate, UnzipResultCallback onResult);
  // Withdrawn: always raises "UnzipFileAsync2()废弃了".
  void UnzipFileAsync2(const std::string& inputFilePath, const std::string& outputFolder,
                       const UnzipUpdateCallback& onUnzipUpdate, const UnzipResultCallback& onResult);
  void DeleteUnuseFiles(const std::string& reserveFileList);
  void DoDeleteUnuseFiles(const std::string& reserveFileList);

  // Tests: drops the instance (a later use makes a new one).
  static void ResetForTests();

  // ---- hotfix slots
  static inline HotfixSlot<void(ResourceFileBook*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::shared_ptr<ResourceFileBook>()> Hotfix0_get_instance;
  static inline HotfixSlot<void(ResourceFileBook*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(ResourceFileBook*)> Hotfix0_Tick;
  static inline HotfixSlot<void(ResourceFileBook*)> Hotfix0_Clear;
  static inline HotfixSlot<void(ResourceFileBook*)> Hotfix0_Destroy;
  static inline HotfixSlot<void(ResourceFileBook*)> Hotfix0_CheckVersion;
  static inline HotfixSlot<void(ResourceFileBook*)> Hotfix0_RecordVersion;
  static inline HotfixSlot<void(ResourceFileBook*)> Hotfix0_QuickFixClient;
  static inline HotfixSlot<void(ResourceFileBook*)> Hotfix0_UpdateFreeDiskSize;
  static inline HotfixSlot<std::string(ResourceFileBook*)> Hotfix0_GetUpdateStorePath;
  static inline HotfixSlot<std::string(ResourceFileBook*)> Hotfix0_GetLocalStorePath;
  static inline HotfixSlot<std::string(ResourceFileBook*)> Hotfix0_GetProductPath;
  static inline HotfixSlot<std::string(ResourceFileBook*)> Hotfix0_GetLocalCachePath;
  static inline HotfixSlot<std::string(ResourceFileBook*)> Hotfix0_GetLocalUIPath;
  static inline HotfixSlot<bool(ResourceFileBook*)> Hotfix0_IsInMobile;
  static inline HotfixSlot<bool(ResourceFileBook*)> Hotfix0_IsInPC;
  static inline HotfixSlot<std::string(ResourceFileBook*)> Hotfix0_GetSupportTextureFormat;
  static inline HotfixSlot<void(const std::string&)> Hotfix0_DoFilePathCaseCheck;
  static inline HotfixSlot<EExistLocation(ResourceFileBook*, const std::string&, std::string&)> Hotfix0_GetAssetFullPath;
  static inline HotfixSlot<EExistLocation(ResourceFileBook*, const std::string&, std::string&)>
      Hotfix0_GetAssetFullPathFully;
  static inline HotfixSlot<std::optional<std::string>(ResourceFileBook*, const std::string&)> Hotfix0_GetFileMd5Path;
  static inline HotfixSlot<std::optional<std::string>(ResourceFileBook*, const std::string&,
                                                      std::optional<std::string>&, std::int32_t&)>
      Hotfix0_GetFileMd5PathAndSize;
  static inline HotfixSlot<ResInfoPtr(ResourceFileBook*, const std::string&)> Hotfix0_GetRawResInfo;
  // Answered with a table of logical paths to ResInfo objects.
  static inline HotfixSlot<ResDict(ResourceFileBook*)> Hotfix0_GetLaunchResInfoDict;
  static inline HotfixSlot<bool(ResourceFileBook*, const std::string&)> Hotfix0_IsResourceExist;
  static inline HotfixSlot<bool(ResourceFileBook*, const std::string&)> Hotfix0_IsResourceExistGame;
  static inline HotfixSlot<bool(ResourceFileBook*, const std::string&)> Hotfix0_IsResourceExistUpdateIO;
  static inline HotfixSlot<bool(ResourceFileBook*, const std::string&)> Hotfix0_IsResourceExistIO;
  static inline HotfixSlot<bool(ResourceFileBook*, const std::string&, const std::string&)> Hotfix0_CompareMd5;
  static inline HotfixSlot<void(ResourceFileBook*, const std::string&)> Hotfix0_Add;
  static inline HotfixSlot<void(ResourceFileBook*, const std::string&)> Hotfix0_Remove;
  static inline HotfixSlot<bool(ResourceFileBook*, const std::string&)> Hotfix0_SetAsideUpdateFile;
  static inline HotfixSlot<bool(ResourceFileBook*, const std::string&)> Hotfix0_SetAsideDamagedFile;
  static inline HotfixSlot<engine::Routine(ResourceFileBook*)> Hotfix0_InitializeAsync;
  static inline HotfixSlot<void(ResourceFileBook*, const std::string&, bool)> Hotfix0_ScanLocalResList;
  static inline HotfixSlot<BinaryAssetLoaderPtr(ResourceFileBook*, const std::string&, std::int32_t, bool)>
      Hotfix0_LoadResList;
  static inline HotfixSlot<std::optional<std::string>(ResourceFileBook*, const BinaryAssetLoaderPtr&)>
      Hotfix0_GetResListString;
  // The lines reach a script's replacement as a table of texts.
  static inline HotfixSlot<void(ResourceFileBook*, const std::vector<std::string>&, std::int32_t)>
      Hotfix0_LoadResourceMapFromStrings;
  static inline HotfixSlot<void(ResourceFileBook*, const BinaryAssetLoaderPtr&)> Hotfix0_LoadAllResourceMap;
  static inline HotfixSlot<std::int32_t(ResourceFileBook*)> Hotfix0_RenameResList;
  static inline HotfixSlot<void(ResourceFileBook*)> Hotfix0_ClearResListContent;
  static inline HotfixSlot<std::string(ResourceFileBook*, const std::string&)> Hotfix0_GetResListFilePath;
  static inline HotfixSlot<std::string(ResourceFileBook*, const std::string&, const std::string&)>
      Hotfix0_GetResListUrl;
  static inline HotfixSlot<std::string(ResourceFileBook*, const std::string&)> Hotfix0_GetTempResListPath;
  static inline HotfixSlot<std::string(const std::string&, const std::string&, const std::optional<std::string>&)>
      Hotfix0_GetMd5RelativePath;
  static inline HotfixSlot<void(ResourceFileBook*, const ScanCallback&)> Hotfix0_ScanUpdateResListAsync;
  static inline HotfixSlot<engine::Routine(ResourceFileBook*, ScanCallback)> Hotfix0_DoScanAsync;
  static inline HotfixSlot<void(const std::string&, const std::string&, std::vector<std::string>&)>
      Hotfix0_TraverseFiles;
  static inline HotfixSlot<void(ResourceFileBook*, const std::string&, const std::string&,
                                const UnzipUpdateCallback&, const UnzipResultCallback&)>
      Hotfix0_UnzipFileAsync;
  static inline HotfixSlot<engine::Routine(ResourceFileBook*, std::string, std::string, UnzipUpdateCallback,
                                           UnzipResultCallback)>
      Hotfix0_DoUnzipFileAsync;
  static inline HotfixSlot<void(ResourceFileBook*, const std::string&, const std::string&,
                                const UnzipUpdateCallback&, const UnzipResultCallback&)>
      Hotfix0_UnzipFileAsync2;
  static inline HotfixSlot<void(ResourceFileBook*, const std::string&)> Hotfix0_DeleteUnuseFiles;
  static inline HotfixSlot<void(ResourceFileBook*, const std::string&)> Hotfix0_DoDeleteUnuseFiles;

  ResourceFileBook();

 private:
  friend class HotfixSingletonMaker<ResourceFileBook>;
  void Construct();
  // Starts a polling task on the application object (on the task scheduler when there is none).
  void StartPollingTask(engine::Routine routine);

  std::string m_productPath, m_localPath, m_updatePath, m_localUIPath, m_localCachePath;
  ResDict m_hotfixLaunchResDict;  // the last answer of GetLaunchResInfoDict's slot
  static inline std::shared_ptr<ResourceFileBook> s_instance;
};

using ResInfo = ResourceFileBook::ResInfo;
using ResInfoPtr = ResourceFileBook::ResInfoPtr;

}  // namespace QelGame
