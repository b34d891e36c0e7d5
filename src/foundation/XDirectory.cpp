/*
 * Tests, creates and deletes single folders for callers that want a bool instead of an exception.
 * The methods that change the disk run std::filesystem calls inside a try block, so an empty path,
 * a refused operation or a system error ends in the log and in false. No state is kept between
 * calls.
 */
#include "foundation/XDirectory.h"

#include <filesystem>

#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "foundation/XPath.h"

namespace QelGame {

namespace fs = std::filesystem;

bool XDirectory::Exists(const std::string& path) {
  QEL_HOTFIX(Hotfix0_Exists, path);
  std::error_code ec;
  // The error_code overload matters because there is no try block here: an unreadable parent gives
  // false instead of throwing.
  return !path.empty() && fs::is_directory(path, ec);
}

bool XDirectory::Delete(const std::string& path) {
  QEL_HOTFIX(Hotfix0_Delete, path);
  try {
    // The type test below does not follow links, so a link to a folder is refused rather than
    // removed.
    fileio::RequireNonEmpty(path, "delete folder");
    // fs::remove would also delete a file, and reports a missing folder as success.
    if (!fs::is_directory(fs::symlink_status(path)))
      throw fs::filesystem_error("delete folder", path, std::make_error_code(std::errc::not_a_directory));
    fs::remove(path);  // raises when not empty
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

bool XDirectory::CreateDirectory(const std::string& path) {
  QEL_HOTFIX(Hotfix0_CreateDirectory, path);
  try {
    fileio::RequireNonEmpty(path, "create folder");
    fs::create_directories(path);
    // create_directories also returns false when the folder was already there, so its result is
    // ignored and the final state decides.
    if (!fs::is_directory(path))
      throw fs::filesystem_error("create folder", path, std::make_error_code(std::errc::file_exists));
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

bool XDirectory::CreateParentDirectoryOfPath(const std::string& filePath) {
  QEL_HOTFIX(Hotfix0_CreateParentDirectoryOfPath, filePath);
  // The hotfix slots of both methods are passed. An empty folder part is logged and gives false.
  return CreateDirectory(XPath::GetDirectoryName(filePath));
}

}  // namespace QelGame
