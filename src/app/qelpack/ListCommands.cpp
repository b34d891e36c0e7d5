// qelpack reslist and pkglist: content laid out as the resource book reads it, with the
// resource list and the package list (docs/formats.md, "Resource list" and "Package list").
#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "app/qelpack/Commands.h"
#include "resources/ResourceLists.h"

namespace qelpack {
namespace {

namespace fs = std::filesystem;
using QelGame::reslists::ResourceInput;

// The resource list's language: a short plain name (it becomes part of file names).
std::string CheckedLanguage(const std::string& language) {
  // Dots and slashes are outside the set, so a language cannot lead a file name into another
  // folder: "zh-CN" passes, "../x" does not.
  const bool plain = !language.empty() && language.size() <= 16 &&
                     std::all_of(language.begin(), language.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '_' || c == '-';
                     });
  if (!plain) throw UsageError("a language is 1 to 16 of [A-Za-z0-9_-], not \"" + language + "\"");
  return language;
}

// PATHS: one logical path a line; an empty line ends the launch section, a second one the
// section read at launch.
std::vector<ResourceInput> ReadPaths(const std::string& srcDir, const std::string& pathsFile) {
  const Bytes text = ReadInputFile(pathsFile, 64 * kMiB);
  std::vector<ResourceInput> inputs;
  std::set<std::string> seen;
  int section = 0;
  for (std::string_view line :
       QelGame::reslists::SplitLines(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()))) {
    line = QelGame::reslists::Trim(line);
    if (line.empty()) {
      // The section number stops at 2, so further empty lines change nothing. The lines a, empty,
      // b, empty, empty, c put a in 0, b in 1 and c in 2; two empty lines straight after a would
      // leave section 1 without entries.
      section = std::min(section + 1, 2);
      continue;
    }
    const std::string logical(line);
    // This has to come before the path is joined to srcDir, because joining an absolute path with
    // "/" discards the folder in front of it.
    if (!QelGame::reslists::IsSafeRelativePath(logical))
      throw Failure(pathsFile + ": \"" + logical + "\" is not a relative path without \".\" or \"..\"");
    // The list's records are quoted and comma-separated, and its reader drops every quote.
    if (logical.find_first_of(",'") != std::string::npos)
      throw Failure(pathsFile + ": \"" + logical + "\" holds a comma or a quote, which the list cannot carry");
    // One set serves all sections, so a path cannot be listed both for launch and for later. The
    // comparison is by exact text, which makes names that differ only in case two entries.
    if (!seen.insert(logical).second) throw Failure(pathsFile + ": " + logical + " is given twice");
    // The content is loaded here and stays in memory with the other inputs until the layout is
    // made, so the sum of all listed files counts, not only the limit on one.
    inputs.push_back({logical, ReadInputFile((fs::path(srcDir) / logical).string(), kMaxPlainInput), section});
  }
  return inputs;  // none: an empty list (a package whose content is all built in)
}

void WriteUnder(const std::string& dir, const std::string& relative, std::span<const uint8_t> bytes) {
  const fs::path target = fs::path(dir) / relative;
  std::error_code ec;
  // A folder that is already there is not an error for create_directories, so repeated calls for
  // files in one folder are fine.
  fs::create_directories(target.parent_path(), ec);
  if (ec) throw Failure("cannot make the folder " + target.parent_path().string() + ": " + ec.message());
  WriteOutputFile(target.string(), bytes);
}

}  // namespace

// All sources are read and laid out before the first write, so a bad PATHS line or an unreadable
// source leaves the output folder untouched. A failure in the write loop leaves the files written
// before it in place.
int CmdResList(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--language", true}}, 3);
  const std::string language = CheckedLanguage(p.Option("--language").value_or("cn"));
  const std::string& srcDir = p.positionals[0];
  const std::string& outDir = p.positionals[2];
  std::error_code ec;
  if (!fs::is_directory(srcDir, ec)) throw Failure(srcDir + " is not a folder");
  const auto inputs = ReadPaths(srcDir, p.positionals[1]);
  QelGame::reslists::ResourceLayout layout;
  // An invalid_argument from the layout becomes a Failure, so it is reported like the command's
  // other failed operations.
  try {
    layout = QelGame::reslists::LayOutResources(inputs, language);
  } catch (const std::invalid_argument& e) {
    throw Failure(e.what());
  }
  for (const auto& f : layout.files) WriteUnder(outDir, f.path, f.bytes);
  out << "wrote " << inputs.size() << " resources and " << QelGame::reslists::ResListPath(language) << " to "
      << outDir << "\nlist md5 " << layout.listMd5 << " size " << layout.listSize << "\n";
  return kExitOk;
}

// Walks the folder, then reads the resource list if there is one, then writes the package list. As
// the walk comes first, the files handed on include a package list only when an earlier run left
// it in the folder.
int CmdPkgList(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--language", true}}, 1);
  const auto language = p.Option("--language");
  const std::string resLanguage = CheckedLanguage(language.value_or("cn"));
  const std::string& packageDir = p.positionals[0];
  std::error_code ec;
  if (!fs::is_directory(packageDir, ec)) throw Failure(packageDir + " is not a folder");

  std::vector<std::string> files;
  // A failed step turns the iterator into the end iterator, so the loop's end alone does not prove
  // a full walk; ec is checked after the loop to keep a partial list from being written.
  for (fs::recursive_directory_iterator it(packageDir, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code: an entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    const std::string rel = it->path().lexically_relative(packageDir).generic_string();
    // The list is line-based and splits at "=": such names cannot be listed.
    if (rel.find_first_of("=\n\r") != std::string::npos) throw Failure("cannot list the file name " + rel);
    files.push_back(rel);
  }
  if (ec) throw Failure("cannot list " + packageDir + ": " + ec.message());
  // Directory order is unspecified; sorting gives the same list for the same set of files.
  std::sort(files.begin(), files.end());

  std::string resListText;
  const std::string resList = (fs::path(packageDir) / QelGame::reslists::ResListPath(resLanguage)).string();
  // The resource list is optional: without it resListText stays empty and the package list is made
  // from the file names alone.
  if (fs::exists(resList, ec)) {
    const Bytes data = ReadInputFile(resList, kMaxProtectedInput);
    Bytes plain;
    const int rc = native::UnprotectBuffer(data.data(), data.size(), "", plain);
    if (rc != native::kProtectOk)
      throw Failure("cannot read " + resList + ": " + native::ProtectResultText(rc) + " (" + std::to_string(rc) + ")");
    resListText.assign(plain.begin(), plain.end());
  }
  const std::string text = QelGame::reslists::MakePackageList(files, resListText);
  // The two lists treat a missing --language differently: the resource list was looked up under
  // "cn", while the package list's path is asked for with no language.
  const std::string name = QelGame::reslists::PackageListPath(language ? resLanguage : "");
  WriteUnder(packageDir, name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  out << "wrote " << (fs::path(packageDir) / name).string() << " (" << files.size() << " files"
      << (resListText.empty() ? "" : ", resources named by " + QelGame::reslists::ResListPath(resLanguage)) << ")\n";
  return kExitOk;
}

}  // namespace qelpack
