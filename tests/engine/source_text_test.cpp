// The call site as log lines print it: a path inside the repository and a plain function name.
#include <gtest/gtest.h>

#include "engine/SourceText.h"

namespace {

// The path is cut at a folder named src or tests, and that name must match whole: "mysrc" does not
// count. Without such a folder only the file name is left. In "/home/tests/qel/src/ui/GObject.cpp"
// the later folder wins, giving "src/ui/GObject.cpp".
TEST(SourceText, FilesArePathsInsideTheRepository) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/builder/work/qel/src/core/GameManager.cpp", "src/core/GameManager.cpp"},
      {"../../../src/core/GameManager.cpp", "src/core/GameManager.cpp"},
      {"src/net/DownloadHelper.cpp", "src/net/DownloadHelper.cpp"},
      {"/srv/src/qel/src/engine/Debug.cpp", "src/engine/Debug.cpp"},  // the last folder named src
      {"../../tests/foundation/logger_test.cpp", "tests/foundation/logger_test.cpp"},
      {"/home/tests/qel/src/ui/GObject.cpp", "src/ui/GObject.cpp"},
      {"/srv/mysrc/x/Tool.cpp", "Tool.cpp"},
      {"Local.cpp", "Local.cpp"},
      {"", ""},
  };
  for (const auto& [file, shown] : cases) EXPECT_EQ(engine::SourceFileText(file), shown) << file;
}

// Return type, parameter list, template arguments and trailing qualifiers are dropped, so
// "std::vector<int> ns::Make<int>(int) [with T = int]" becomes "ns::Make". Spaces inside template
// arguments must not be taken for the end of the return type. The lambda's text comes back
// unchanged.
TEST(SourceText, FunctionsAreTheirQualifiedNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"void QelGame::GameManager::LaunchSequence(QelGame::GameManager::LaunchSequence()::_ZN7QelGame11GameManager14"
       "LaunchSequenceEv.Frame*)",
       "QelGame::GameManager::LaunchSequence"},
      {"static void QelGame::LaunchHandler::OnLoadLaunchResFailed(const std::optional<std::__cxx11::basic_string<char> "
       ">&)",
       "QelGame::LaunchHandler::OnLoadLaunchResFailed"},
      {"int32_t QelGame::PluxoHelper::AddLuaPackData(const std::string&, const QelGame::BytesPtr&, int32_t&)",
       "QelGame::PluxoHelper::AddLuaPackData"},
      {"std::vector<int> ns::Make<int>(int) [with T = int]", "ns::Make"},
      {"bool ns::Cls::Check() const noexcept", "ns::Cls::Check"},
      {"ns::Cls::Run()::<lambda(int)>", "ns::Cls::Run()::<lambda(int)>"},
      {"main", "main"},
      {"", ""},
  };
  for (const auto& [function, shown] : cases) EXPECT_EQ(engine::FunctionText(function), shown) << function;
}

}  // namespace
