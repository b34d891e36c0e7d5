// Files inside the application package, as the simulated host's resource loader reads them:
// isAssetExists, getAssetBytes, getAssetString and readByEmptyLines of
// "com.qelworks.kvn.utils.ResourceLoader" over a package folder that holds a link to a folder
// outside and a link to a file outside.
//
// Input: a byte for readByEmptyLines' count, the package path up to a line feed, then the
// content of the package file "data.txt". Checks: nothing outside the package is ever read;
// the four methods agree on whether the file exists; a file's bytes are its own.
#include <filesystem>

#include "FuzzSupport.h"
#include "host/AndroidHost.h"
#include "host/Jvm.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Base() {
  static const fs::path base = fuzz::ScratchRoot() / "package-files";
  return base;
}

void Put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  fuzz::WriteFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path root = Base() / "package";
  Put(Base() / "outside/secret.txt", "SECRET");
  Put(root / "GameAssets/ab/one.bytes", "one");
  Put(root / "AssetOptimize/ttttt.txt", "launch\n\nrest\n");
  fs::create_symlink("../outside", root / "dirlink");
  fs::create_symlink("../outside/secret.txt", root / "filelink");
  host::HostConfig config;
  config.packageRoot = root.string();
  host::AndroidHost::Install(config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::int32_t blankLines = static_cast<std::int8_t>(in.Byte());
  const std::string path = in.TextUntil('\n');
  const auto content = in.Rest();
  fuzz::WriteFile(Base() / "package/data.txt", content);

  const host::JClass cls = host::Jvm::FindClass(host::kResourceLoaderClass);
  const bool exists =
      host::Jvm::CallStaticMethod(cls, "isAssetExists", "(Ljava/lang/String;)Z", path).asBoolean();
  const auto bytes = host::Jvm::CallStaticMethod(cls, "getAssetBytes", "(Ljava/lang/String;)[B", path).asBytes();
  const auto text =
      host::Jvm::CallStaticMethod(cls, "getAssetString", "(Ljava/lang/String;)Ljava/lang/String;", path).asString();
  const auto lines = host::Jvm::CallStaticMethod(cls, "readByEmptyLines", "(Ljava/lang/String;I)Ljava/lang/String;",
                                                 path, blankLines)
                         .asString();
  QEL_FUZZ_CHECK(exists == (bytes != nullptr) && exists == text.has_value() && exists == lines.has_value(),
                 "the methods disagree on whether " + path + " exists");
  if (!exists) return 0;
  const std::string got(bytes->begin(), bytes->end());
  QEL_FUZZ_CHECK(got.find("SECRET") == std::string::npos || std::string_view(
                     reinterpret_cast<const char*>(content.data()), content.size()).find("SECRET") != std::string::npos,
                 "read a file outside the package through " + path);
  QEL_FUZZ_CHECK(*text == got, "getAssetString and getAssetBytes differ");
  QEL_FUZZ_CHECK(lines->size() <= got.size(), "readByEmptyLines gave more than the file");
  return 0;
}
