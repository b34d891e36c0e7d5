#include "app/qel/LaunchCause.h"

#include <charconv>
#include <mutex>
#include <string_view>
#include <vector>

#include "foundation/ConsoleWindow.h"
#include "native/LuaPack.h"

namespace qel {
namespace {

constexpr std::size_t kKept = 64;  // error lines kept per launch

std::mutex g_lock;
std::string g_exception;  // under g_lock: the first exception line
std::vector<std::string> g_errors;  // the first error lines

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The lines the launch alerts log themselves.
bool IsAlertLine(std::string_view first) {
  for (std::string_view own : {"OnLaunchError", "OnLaunchFail", "OnRestartError"})
    if (first == own) return true;
  return StartsWith(first, "OnLoadLaunchResFailed:") || StartsWith(first, "launchErrorTimes = ");
}

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

void Hear(const std::string& message, engine::LogType type) {
  const bool exception = type == engine::LogType::Exception;
  if (!exception && type != engine::LogType::Error && type != engine::LogType::Assert) return;
  std::string_view first = FirstLine(message);
  if (StartsWith(first, "[ERROR] ")) first.remove_prefix(8);
  if (first.empty() || IsAlertLine(first)) return;
  std::lock_guard lock(g_lock);
  if (exception) {
    if (g_exception.empty()) g_exception = message;
  } else if (g_errors.size() < kKept) {
    g_errors.push_back(message);
  }
}

bool ParseCode(std::string_view text, int& code) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string PackRefused(std::string_view name, int code) {
  return "the pack " + std::string(name) + " was refused: " + native::PackResultText(code) + " (" +
         std::to_string(code) + ")";
}

// The first line without the error mark or a Lua error's type.
std::string_view Stripped(std::string_view message) {
  std::string_view line = FirstLine(message);
  if (StartsWith(line, "[ERROR] ")) line.remove_prefix(8);
  if (StartsWith(line, "LuaException: ")) line.remove_prefix(14);
  return line;
}

// The causes said in words: a pack refusal and a launch file that did not load.
bool Explain(std::string_view line, std::string& said) {
  // "[PluxoHelper] AddLuacZip() failed! {name}-{code}"
  constexpr std::string_view kAddFailed = "AddLuacZip() failed! ";
  if (auto at = line.find(kAddFailed); at != std::string_view::npos) {
    const std::string_view rest = line.substr(at + kAddFailed.size());
    const auto dash = rest.rfind('-');
    const bool negative = dash != std::string_view::npos && dash > 0 && rest[dash - 1] == '-';
    int code = 0;
    if (dash != std::string_view::npos && ParseCode(rest.substr(negative ? dash : dash + 1), code)) {
      said = PackRefused(rest.substr(0, negative ? dash - 1 : dash), code);
      return true;
    }
  }
  // "loaded {count} luac in {name}, error: {code}"
  if (StartsWith(line, "loaded ")) {
    const auto in = line.find(" luac in "), err = line.rfind(", error: ");
    int code = 0;
    if (in != std::string_view::npos && err != std::string_view::npos && err > in &&
        ParseCode(line.substr(err + 9), code)) {
      said = PackRefused(line.substr(in + 9, err - in - 9), code);
      return true;
    }
  }
  // "启动文件加载/下载失败：{file}({error})"
  constexpr std::string_view kFileFailed = "启动文件加载/下载失败：";
  if (StartsWith(line, kFileFailed) && line.back() == ')') {
    const std::string_view rest = line.substr(kFileFailed.size());
    if (auto open = rest.rfind('('); open != std::string_view::npos) {
      said = "the launch file " + std::string(rest.substr(0, open)) + " did not load: " +
             std::string(rest.substr(open + 1, rest.size() - open - 2));
      return true;
    }
  }
  return false;
}

}  // namespace

void LaunchCause::Begin() {
  {
    std::lock_guard lock(g_lock);
    g_exception.clear();
    g_errors.clear();
  }
  QelGame::ConsoleWindow::SetPushObserver(&Hear);
}

void LaunchCause::Stop() { QelGame::ConsoleWindow::SetPushObserver(nullptr); }

std::string LaunchCause::Text() {
  std::lock_guard lock(g_lock);
  if (!g_exception.empty()) return Describe(g_exception);
  // An error of a known shape (said in words by Describe), else the last one: the lines before
  // it are more often what the launch survived.
  std::string said;
  for (const auto& line : g_errors)
    if (Explain(Stripped(line), said)) return said;
  return g_errors.empty() ? "" : Describe(g_errors.back());
}

std::string LaunchCause::Describe(const std::string& message) {
  const std::string_view line = Stripped(message);
  std::string said;
  return Explain(line, said) ? said : std::string(line);
}

}  // namespace qel
