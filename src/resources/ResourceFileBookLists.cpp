// The resource book's lists: the launch step that reads the package list and the resource
// list, and the scripts' loading of a newer resource list.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "foundation/ProfilerWatcher.h"
#include "foundation/XFile.h"
#include "foundation/XStringTools.h"
#include "resources/LoaderCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLoader.h"
#include "resources/ResourceLists.h"
#include "resources/ResourceSeams.h"

namespace QelGame {

namespace {

bool IsAndroid() { return engine::Application::platform() == engine::RuntimePlatform::Android; }

std::string AsciiLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view Prefix2(std::string_view s) { return s.substr(0, std::min<std::size_t>(2, s.size())); }

// The lines before the first empty one (trimmed first for the package list), at most 2^24: room
// to reserve for the launch map.
std::int32_t FirstSectionSize(const std::vector<std::string_view>& lines, bool trimmed) {
  std::size_t n = 0;
  while (n < lines.size() && n < (1u << 24) && !(trimmed ? reslists::Trim(lines[n]) : lines[n]).empty()) ++n;
  return static_cast<std::int32_t>(n);
}

// "GameAssets/{md5[0..2]}/{md5}{ext}" into out (its buffer reused).
void AssignMd5RelativePath(std::string& out, std::string_view md5, const std::optional<std::string>& ext) {
  out.clear();
  out.reserve(11 + 3 + md5.size() + (ext ? ext->size() : 0));
  out += ResourceFileBook::GAME_ASSETS_FOLDER_NAME;
  out += Prefix2(md5);
  out += '/';
  out += md5;
  if (ext) out += *ext;
}

// A raw-file request through the front door, without a callback: a shared loader, or a new one
// (forceNew) that no later request finds. Before the front door's component exists the request
// goes to the loader cache as the front door would make it.
BinaryAssetLoaderPtr RequestRawFile(const std::string& path, bool forceNew, std::optional<LoaderArgs> args) {
  if (auto door = ResourceLoader::instance())
    return forceNew ? door->LoadBinaryAssetAutoNewAsync(path, nullptr, 1, std::move(args))
                    : door->LoadBinaryAssetAsync(path, nullptr, 1, std::move(args));
  return LoaderCache::AutoNew<BinaryAssetLoader>("", path, 1, forceNew, std::move(args));
}

bool IsLocalAssetExist(ResourceFileBook& book, const std::string& path) {
  if (auto door = ResourceLoader::instance()) return door->IsLocalAssetExist(path);
  return book.IsInPackage(path);
}

engine::Routine WaitCompleted(BinaryAssetLoaderPtr loader) {
  while (IsLoaderPending(loader)) co_await engine::NextFrame{};
}

std::string_view AsText(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// A list's text, read in place in the bytes that hold it (kept alive here), or a text made by a
// script's replacement of the step that makes it; found is false where that step gives none.
struct ListText {
  BytesPtr bytes;
  std::string made;
  bool found = false;
  std::string_view text() const { return bytes ? AsText(*bytes) : std::string_view(made); }
};

// The package list loader's text, as its decodeAsUtf8String gives it. Unless a script replaced
// how that text is made, it is read in the loader's bytes and not made (nor kept by the
// loader): the launch reads it once.
ListText PackageListText(const BinaryAssetLoaderPtr& loader) {
  ListText out;
  if (!loader) return out;
  if (BinaryAssetLoader::Hotfix0_get_decodeAsUtf8String.filled() ||
      BinaryAssetLoader::Hotfix0_DecodeDataAsUtf8String.filled()) {
    auto made = loader->decodeAsUtf8String();
    out.found = made.has_value();
    out.made = std::move(made).value_or("");
  } else if (loader->rawData) {
    out.bytes = loader->rawData;
    out.found = true;
  }
  return out;
}

// The decrypted bytes of the resource list a loader holds (GetResListString's steps), or null.
BytesPtr DecryptedResList(const BinaryAssetLoaderPtr& loader) {
  if (!loader) return nullptr;
  if (loader->rawData && !loader->rawData->empty())
    return BinaryAssetLoader::DecryptCompressedBuffer(loader->rawData, std::nullopt);
  Logger::LogErrorFormat("load {0} end, error = {1}", loader->assetPath, loader->error.value_or(""));
  return nullptr;
}

// GetResListString's text, read in the decrypted bytes unless a script replaced it.
ListText ResListText(ResourceFileBook& book, const BinaryAssetLoaderPtr& loader) {
  ListText out;
  if (ResourceFileBook::Hotfix0_GetResListString.filled()) {
    auto made = book.GetResListString(loader);
    out.found = made.has_value();
    out.made = std::move(made).value_or("");
  } else if ((out.bytes = DecryptedResList(loader))) {
    out.found = true;
  }
  return out;
}

void ScanPackageList(ResourceFileBook& book, std::string_view content, bool cacheMd5);

engine::Routine InitializeTask(std::shared_ptr<ResourceFileBook> book) {
  book->m_existFiles.Clear();
  book->m_gameResDict.Clear();
  book->m_rawGameResDict.Clear();
  book->m_launchResDict.Clear();

  const std::string localRoot = book->GetLocalStorePath();
  const PathProvider launchProvider([localRoot](const std::string& rel, std::string& full) {
    full = IsAndroid() ? rel : ResourceFileBook::JoinUnderRoot(localRoot, rel).value_or("");
    return EExistLocation::Local;
  });

  const std::string language = ResourceSeams::Language();
  const std::string localized = "AssetOptimize/ttttt_" + language + ".txt";
  const std::string packageList = IsLocalAssetExist(*book, localized) ? localized : "AssetOptimize/ttttt.txt";
  auto listLoader = RequestRawFile(packageList, false, LoaderArgs{std::monostate{}, launchProvider});
  co_await WaitCompleted(listLoader);
  const ListText content = PackageListText(listLoader);
  if (content.text().empty() && listLoader)
    Logger::LogErrorFormat("load {0} end, error = {1}", listLoader->assetPath, listLoader->error.value_or(""));
  if (listLoader) listLoader->ForceRelease();
  if (ResourceFileBook::Hotfix0_ScanLocalResList.filled())
    book->ScanLocalResList(std::string(content.text()), false);
  else
    ScanPackageList(*book, content.text(), false);

  const std::string listPath = book->GetResListFilePath(language);
  std::string listFull;
  const bool installed = book->GetAssetFullPath(listPath, listFull) == EExistLocation::Update;
  auto resList = RequestRawFile(listPath, false, std::nullopt);
  book->resListLoader = resList;
  if (!resList) co_return;
  co_await WaitCompleted(resList);
  ListText text = ResListText(*book, resList);
  if (text.text().empty() && installed) {
    // A damaged installed list: set aside, so that this launch and the next read the package's.
    Logger::LogErrorFormat("读不到资源列表{0}的内容？？？", resList->assetPath);
    book->SetAsideUpdateFile(listPath);
    book->resListLoader = nullptr;
    resList->ForceRelease();
    resList = RequestRawFile(listPath, true, LoaderArgs{std::monostate{}, launchProvider});
    book->resListLoader = resList;
    if (!resList) co_return;
    co_await WaitCompleted(resList);
    text = ResListText(*book, resList);
  }
  if (text.text().empty()) {
    Logger::LogErrorFormat("读不到资源列表{0}的内容？？？", resList->assetPath);
    co_return;
  }
  const auto lines = reslists::SplitLines(text.text());
  book->LoadResourceMapFromStrings(&lines, 2);
}

void ScanPackageList(ResourceFileBook& book, std::string_view content, bool cacheMd5) {
  ProfilerWatcher::Begin("ScanLocalResList()");
  const auto lines = reslists::SplitLines(content);
  const auto room = static_cast<std::int32_t>(std::min<std::size_t>(lines.size(), 1u << 24));
  book.m_existFiles.EnsureCapacity(book.m_existFiles.Count() + room);
  book.m_rawGameResDict.EnsureCapacity(book.m_rawGameResDict.Count() + room);
  book.m_launchResDict.EnsureCapacity(book.m_launchResDict.Count() + FirstSectionSize(lines, true));
  // Lines are read in runs of up to kRun lines of one section: a run is split and the buckets of
  // its keys fetched before its first line is entered, so that the maps' cache misses overlap;
  // then the run's lines are entered one by one, in order.
  constexpr std::size_t kRun = 16;
  reslists::PackageListLine run[kRun];
  int sections = 0;
  for (std::size_t next = 0; next < lines.size();) {
    std::size_t n = 0;
    for (; next < lines.size() && n < kRun; ++next, ++n) {
      const std::string_view line = reslists::Trim(lines[next]);
      if (line.empty()) break;
      run[n] = reslists::ParsePackageListLine(line);
      book.m_existFiles.Prefetch(run[n].physical);
      if (!run[n].logical || run[n].logical->empty()) continue;
      book.m_rawGameResDict.Prefetch(*run[n].logical);
      if (sections == 0) book.m_launchResDict.Prefetch(*run[n].logical);
    }
    for (std::size_t k = 0; k < n; ++k) {
      const reslists::PackageListLine& parts = run[k];
      const std::string_view physical = parts.physical;
      if (physical.empty()) continue;  // "=logical" names no file
      // The first line of a physical path wins (one lookup: added only when absent).
      if (!book.m_existFiles.TryAdd(physical, EExistLocation::Local)) continue;
      if (!parts.logical || parts.logical->empty()) continue;
      const std::string_view logical = *parts.logical;
      if (book.m_gameResDict.ContainsKey(logical)) continue;
      const bool isAsset = physical.starts_with(ResourceFileBook::GAME_ASSETS_FOLDER_NAME);
      const bool isList = !isAsset && physical.starts_with(ResourceFileBook::RES_LIST_FOLDER_NAME);
      if (!isAsset && !isList) continue;
      // After "GameAssets/xx/" (14 characters) or "ResList/" (8): the MD5, at most 32 characters.
      const std::size_t from = isAsset ? 14 : 8;
      const std::string_view md5 = physical.size() > from ? physical.substr(from, 32) : std::string_view();
      auto info = std::make_shared<ResInfo>(md5, physical, 0);
      if (isAsset && sections == 0) book.m_launchResDict.set_Item(logical, info);
      book.m_rawGameResDict.set_Item(logical, info);
      if (cacheMd5) book.m_gameResDict.set_Item(logical, info);
      if (isList) engine::Debug::Log(std::string(logical) + ": " + info->ToString());
    }
    if (next < lines.size() && n < kRun) {  // an empty line: a section ends
      ++next;
      ++sections;
    }
  }
  Logger::LogWarningFormat("{0} file(s) in local path. m_gameResDict.Count={1}", book.m_existFiles.Count(),
                           book.m_gameResDict.Count());
  ProfilerWatcher::EndAndPrint(engine::LogType::Log);
}

}  // namespace

engine::Routine ResourceFileBook::InitializeAsync() {
  QEL_HOTFIX(Hotfix0_InitializeAsync, this);
  return InitializeTask(std::static_pointer_cast<ResourceFileBook>(shared_from_this()));
}

void ResourceFileBook::ScanLocalResList(const std::string& content, bool cacheMd5) {
  QEL_HOTFIX(Hotfix0_ScanLocalResList, this, content, cacheMd5);
  ScanPackageList(*this, content, cacheMd5);
}

void ResourceFileBook::LoadResourceMapFromStrings(const std::vector<std::string_view>* lines, std::int32_t emptyLines) {
  QEL_HOTFIX(Hotfix0_LoadResourceMapFromStrings, this,
             lines ? std::vector<std::string>(lines->begin(), lines->end()) : std::vector<std::string>(), emptyLines);
  ProfilerWatcher::Begin("LoadResourceMapFromStrings");
  if (!lines) {
    ProfilerWatcher::End();
    throw InvalidResListException("Can't load server_res_list, it is required!");
  }
  m_gameResDict.EnsureCapacity(m_gameResDict.Count() + static_cast<std::int32_t>(std::min<std::size_t>(
                                                            lines->size(), 1u << 24)));
  // The launch map mostly has these keys already (from the package list): room for the larger.
  m_launchResDict.EnsureCapacity(std::max(m_launchResDict.Count(), FirstSectionSize(*lines, false)));
  // Records are read in runs of up to kRun lines of one section: a run is parsed and the buckets
  // of its keys fetched before its first record is entered, so that the inserts' cache misses
  // overlap; then the run's records are entered (or reported) one by one, in order.
  constexpr std::size_t kRun = 16;
  reslists::ResListRecord records[kRun];
  reslists::RecordParse parsed[kRun];
  std::string md5Path;
  const std::vector<std::string_view>& all = *lines;
  int sections = 0;
  for (std::size_t next = 0; next < all.size();) {
    const std::size_t first = next;
    for (; next < all.size() && next - first < kRun && !all[next].empty(); ++next) {
      const std::size_t k = next - first;
      parsed[k] = reslists::ParseResListRecord(all[next], records[k]);
      if (parsed[k] != reslists::RecordParse::Ok) continue;
      m_gameResDict.Prefetch(records[k].logicalPath);
      if (sections == 0) m_launchResDict.Prefetch(records[k].logicalPath);
    }
    for (std::size_t k = 0; k < next - first; ++k) {
      const reslists::ResListRecord& record = records[k];
      if (parsed[k] == reslists::RecordParse::TooShort) continue;
      if (parsed[k] != reslists::RecordParse::Ok) {
        Logger::LogWarning("invalid line: " + std::string(all[first + k]));
        continue;
      }
      // The path rule is asked through its slot only when a script has replaced it.
      if (Hotfix0_GetMd5RelativePath.filled())
        md5Path = GetMd5RelativePath(record.logicalPath, record.md5, record.ext);
      else
        AssignMd5RelativePath(md5Path, record.md5, record.ext);
      auto info = std::make_shared<ResInfo>(record.md5, md5Path, record.size);
      if (sections == 0) m_launchResDict.set_Item(record.logicalPath, info);
      m_gameResDict.set_Item(record.logicalPath, std::move(info));
    }
    if (next < all.size() && all[next].empty()) {  // a section ends
      ++next;
      ++sections;
      if (emptyLines > 0 && sections >= emptyLines) break;
    }
  }
  Logger::LogWarningFormat("{0} file(s) exist {1}, and {2} launch asset(s)", m_gameResDict.Count(),
                           emptyLines == 0 ? "in game" : (emptyLines == 1 ? "before loading" : "in package1"),
                           m_launchResDict.Count());
  ProfilerWatcher::EndAndPrint(engine::LogType::Warning);
}

std::optional<std::string> ResourceFileBook::GetResListString(const BinaryAssetLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_GetResListString, this, loader);
  const BytesPtr plain = DecryptedResList(loader);
  if (!plain) return std::nullopt;
  return std::string(AsText(*plain));
}

void ResourceFileBook::LoadAllResourceMap(const BinaryAssetLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_LoadAllResourceMap, this, loader);
  if (!loader) return;
  m_gameResDict.Clear();
  const ListText text = ResListText(*this, loader);
  if (!text.found) throw InvalidResListException("Can't load server_res_list, it is required!");
  const auto lines = reslists::SplitLines(text.text());
  LoadResourceMapFromStrings(&lines, 0);
}

BinaryAssetLoaderPtr ResourceFileBook::LoadResList(const std::string& md5, std::int32_t size, bool useLocal) {
  QEL_HOTFIX(Hotfix0_LoadResList, this, md5, size, useLocal);
  if (resListLoader) {
    if (useLocal) {
      Logger::LogWarning("用本地的资源列表");
      return resListLoader;
    }
    if (resListLoader->rawData && md5 == XStringTools::ToMD5(*resListLoader->rawData)) {
      Logger::LogWarning("资源列表没变，继续沿用");
      return resListLoader;
    }
    auto old = std::move(resListLoader);
    resListLoader = nullptr;
    old->ForceRelease();
  }
  const std::string language = ResourceSeams::Language();
  const std::string path = GetResListFilePath(language);
  if (useLocal) {
    ResInfoPtr existing;
    if (m_gameResDict.TryGetValue(path, existing) && existing) {
      engine::Debug::Log(Format("use local m_gameResDict.{0}: {1}", path, existing->ToString()));
    } else {
      auto info = std::make_shared<ResInfo>(md5, path, size);
      m_gameResDict.set_Item(path, info);
      engine::Debug::Log(Format("add local m_gameResDict.{0}: {1}", path, info->ToString()));
    }
  } else {
    // The MD5 names the published list's folder and file: it must be one.
    if (!reslists::IsValidMd5(md5)) {
      Logger::LogErrorFormat("LoadResList: \"{0}\" is no MD5 of a resource list", md5);
      return nullptr;
    }
    const std::string url = GetResListUrl(language, md5);
    m_gameResDict.set_Item(path, std::make_shared<ResInfo>(md5, url, size));
    engine::Debug::Log(Format("{0} has a md5Path {1}", path, url));
  }
  const std::string localRoot = m_localPath;
  PathProvider provider;
  if (useLocal) {
    provider = PathProvider([localRoot](const std::string& rel, std::string& full) {
      full = IsAndroid() ? rel : JoinUnderRoot(localRoot, rel).value_or("");
      engine::Debug::Log(Format("用本地的资源列表 {0}", full));
      return EExistLocation::Local;
    });
  } else {
    provider = PathProvider([](const std::string& rel, std::string& full) {
      full = rel;
      return EExistLocation::Server;
    });
  }
  resListLoader = RequestRawFile(path, true, LoaderArgs{std::monostate{}, provider, GetTempResListPath(path)});
  return resListLoader;
}

std::int32_t ResourceFileBook::RenameResList() {
  QEL_HOTFIX(Hotfix0_RenameResList, this);
  const std::string path = GetResListFilePath(ResourceSeams::Language());
  const auto temp = JoinUnderRoot(m_updatePath, GetTempResListPath(path));
  const auto target = JoinUnderRoot(m_updatePath, path);
  if (!temp || !target || !XFile::Exists(*temp)) return -1;
  // One rename over the installed list: it is replaced, never deleted first.
  std::error_code ec;
  std::filesystem::rename(*temp, *target, ec);
  if (ec) {
    Logger::LogErrorFormat("RenameResList: cannot move {0} to {1}: {2}", *temp, *target, ec.message());
    return -2;
  }
  return 0;
}

void ResourceFileBook::ClearResListContent() {
  QEL_HOTFIX(Hotfix0_ClearResListContent, this);
  Logger::LogWarningFormat("TODO: ClearResListContent()");
}

std::string ResourceFileBook::GetResListFilePath(const std::string& language) {
  QEL_HOTFIX(Hotfix0_GetResListFilePath, this, language);
  return std::string(RES_LIST_FOLDER_NAME) + AsciiLower(language) + "_" + AsciiLower(GetSupportTextureFormat()) +
         ".txt";
}

std::string ResourceFileBook::GetResListUrl(const std::string& language, const std::string& md5) {
  QEL_HOTFIX(Hotfix0_GetResListUrl, this, language, md5);
  return std::string(RES_LIST_FOLDER_NAME) + std::string(Prefix2(md5)) + "/" + md5 + "_" + AsciiLower(language) +
         "_astc.txt";
}

std::string ResourceFileBook::GetTempResListPath(const std::string& path) {
  QEL_HOTFIX(Hotfix0_GetTempResListPath, this, path);
  return path + ".temp";
}

std::string ResourceFileBook::GetMd5RelativePath(const std::string& fileName, const std::string& md5,
                                                 const std::optional<std::string>& ext) {
  QEL_HOTFIX(Hotfix0_GetMd5RelativePath, fileName, md5, ext);
  std::string out;
  AssignMd5RelativePath(out, md5, ext);
  return out;
}

}  // namespace QelGame
