#include "engine/PlayerPrefs.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <variant>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/PlayerPrefsFile.h"

// File layout (docs/formats.md, "preferences file"):
//   {"format": "qel-prefs", "version": 1,
//    "entries": [{"key": K, "type": "int" | "float" | "string", "value": V}, ...]}
// A text (key or string value) that is not valid UTF-8 is written as {"hex": "<bytes>"} so that
// any byte string survives a round trip. Non-finite floats are written as "NaN", "Infinity",
// "-Infinity".

namespace engine {
namespace {

using json = nlohmann::json;
using prefs_file::Value;

constexpr const char* kFileName = "prefs.json";
constexpr const char* kFormat = "qel-prefs";
constexpr int kVersion = 1;

struct State {
  std::mutex mutex;
  bool loaded = false;
  std::string path;
  prefs_file::Map values;
  std::string lastSaveError;  // of the last Save; "" when it worked
};
State& S() {
  static State state;
  return state;
}

// ---- text encoding

bool IsValidUtf8(const std::string& s) {
  try {
    (void)json(s).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

json EncodeText(const std::string& s) {
  if (IsValidUtf8(s)) return s;
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  hex.reserve(s.size() * 2);
  for (unsigned char c : s) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return json{{"hex", hex}};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeText(const json& j, std::string& out) {
  if (j.is_string()) {
    out = j.get<std::string>();
    return true;
  }
  if (!j.is_object() || !j.contains("hex") || !j["hex"].is_string()) return false;
  const std::string hex = j["hex"].get<std::string>();
  if (hex.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

json EncodeFloat(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
  return f;
}

bool DecodeFloat(const json& j, float& out) {
  if (j.is_number()) {
    const double d = j.get<double>();
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return false;  // no out-of-range cast
    out = static_cast<float>(d);
    return true;
  }
  if (!j.is_string()) return false;
  const std::string s = j.get<std::string>();
  if (s == "NaN") out = std::numeric_limits<float>::quiet_NaN();
  else if (s == "Infinity") out = std::numeric_limits<float>::infinity();
  else if (s == "-Infinity") out = -std::numeric_limits<float>::infinity();
  else return false;
  return true;
}

bool DecodeInt(const json& j, std::int32_t& out) {
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    out = static_cast<std::int32_t>(v);
    return true;
  }
  if (!j.is_number_integer()) return false;
  const auto v = j.get<std::int64_t>();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// ---- whole file

json ToJson(const std::map<std::string, Value>& values) {
  json entries = json::array();
  for (const auto& [key, value] : values) {
    json e{{"key", EncodeText(key)}};
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      e["type"] = "int";
      e["value"] = *i;
    } else if (const auto* f = std::get_if<float>(&value)) {
      e["type"] = "float";
      e["value"] = EncodeFloat(*f);
    } else {
      e["type"] = "string";
      e["value"] = EncodeText(std::get<std::string>(value));
    }
    entries.push_back(std::move(e));
  }
  return json{{"format", kFormat}, {"version", kVersion}, {"entries", std::move(entries)}};
}

bool DecodeEntry(const json& e, std::string& key, Value& value) {
  if (!e.is_object() || !e.contains("key") || !e.contains("type") || !e.contains("value")) return false;
  if (!DecodeText(e["key"], key) || !e["type"].is_string()) return false;
  const std::string type = e["type"].get<std::string>();
  const json& v = e["value"];
  if (type == "int") {
    std::int32_t i;
    if (!DecodeInt(v, i)) return false;
    value = i;
  } else if (type == "float") {
    float f;
    if (!DecodeFloat(v, f)) return false;
    value = f;
  } else if (type == "string") {
    std::string s;
    if (!DecodeText(v, s)) return false;
    value = std::move(s);
  } else {
    return false;
  }
  return true;
}

// The process id of a save's temporary file ("<file>.tmp-<pid>-<n>"), or 0 for another name.
pid_t TempFileOwner(std::string_view name, std::string_view file) {
  if (name.size() <= file.size() + 5 || name.substr(0, file.size()) != file || name.substr(file.size(), 5) != ".tmp-")
    return 0;
  name.remove_prefix(file.size() + 5);
  const auto dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == name.size()) return 0;
  for (char c : name)
    if (c != '-' && (c < '0' || c > '9')) return 0;
  if (name.find('-', dash + 1) != std::string_view::npos) return 0;
  pid_t pid = 0;
  for (char c : name.substr(0, dash)) pid = pid * 10 + (c - '0');
  return pid;
}

// Removes the temporary files that saves killed midway left beside the file: those of processes
// that are gone, and this process's own (no save of it runs while the lock is held). A live
// process's file may be a save in progress and stays.
void RemoveLeftTempFiles(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string file = target.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t pid = TempFileOwner(it->path().filename().string(), file);
    if (pid <= 0) continue;
    if (pid != ::getpid() && !(::kill(pid, 0) != 0 && errno == ESRCH)) continue;
    std::error_code removeError;
    fs::remove(it->path(), removeError);
  }
}

// Reads the file when not yet loaded; returns a warning to log (after the lock), or empty.
std::string EnsureLoaded(State& s) {
  if (s.loaded) return {};
  s.loaded = true;
  s.path = Application::persistentDataPath() + "/" + kFileName;
  s.values.clear();
  RemoveLeftTempFiles(s.path);
  std::ifstream in(s.path, std::ios::binary);
  if (!in) return {};  // no file yet: empty preferences
  std::ostringstream text;
  text << in.rdbuf();
  if (!prefs_file::Parse(text.str(), s.values)) return "PlayerPrefs: damaged file " + s.path + ", starting empty";
  return {};
}

// Runs fn on the loaded map under the lock; logs outside the lock (a log handler may use prefs).
template <class Fn>
auto WithPrefs(Fn&& fn) {
  std::string warning;
  auto finish = [&] {
    if (!warning.empty()) Debug::LogWarning(warning);
  };
  if constexpr (std::is_void_v<decltype(fn(S()))>) {
    {
      std::lock_guard lock(S().mutex);
      warning = EnsureLoaded(S());
      fn(S());
    }
    finish();
  } else {
    auto result = [&] {
      std::lock_guard lock(S().mutex);
      warning = EnsureLoaded(S());
      return fn(S());
    }();
    finish();
    return result;
  }
}

template <class T>
T GetTyped(const std::string& key, T defaultValue) {
  return WithPrefs([&](State& s) {
    const auto it = s.values.find(key);
    if (it == s.values.end()) return defaultValue;
    const T* v = std::get_if<T>(&it->second);
    return v ? *v : defaultValue;
  });
}

template <class T>
void SetTyped(const std::string& key, T value) {
  WithPrefs([&](State& s) { s.values[key] = std::move(value); });
}

bool WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Why the folder could not be made: the nearest existing ancestor that is not a folder, or the
// system's reason.
std::string FolderProblem(const std::filesystem::path& folder, const std::error_code& ec) {
  namespace fs = std::filesystem;
  for (fs::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    std::error_code statError;
    const fs::file_status st = fs::status(p, statError);
    if (!fs::exists(st)) continue;
    if (!fs::is_directory(st)) return p.string() + " is not a folder";
    break;
  }
  return ec.message();
}

// Temporary file in the same folder, fsync, rename over the old file, fsync the folder. The error
// names the preferences file and the cause, never the temporary file.
std::string WriteAtomically(const std::string& path, const std::string& data) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return "cannot save " + path + ": " + FolderProblem(target.parent_path(), ec);
  static std::atomic<unsigned> counter{0};
  const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot save " + path + ": " + std::strerror(errno);
  const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
  const int err = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(written && closed ? errno : err);
    ::unlink(temp.c_str());
    return "cannot save " + path + ": " + why;
  }
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {  // makes the rename itself durable; best effort
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace

namespace prefs_file {

bool Parse(std::string_view text, Map& values) {
  values.clear();
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  // Fields of the wrong JSON type make the file unusable, like any other damage.
  const auto format = doc.find("format");
  if (format == doc.end() || !format->is_string() || format->get_ref<const std::string&>() != kFormat) return false;
  const auto it = doc.find("entries");
  if (it == doc.end() || !it->is_array()) return false;
  for (const json& e : *it) {
    std::string key;
    Value value;
    if (DecodeEntry(e, key, value)) values[key] = std::move(value);
  }
  return true;
}

std::string Format(const Map& values) { return ToJson(values).dump(1, '\t'); }

}  // namespace prefs_file

bool PlayerPrefs::HasKey(const std::string& key) {
  return WithPrefs([&](State& s) { return s.values.count(key) > 0; });
}

void PlayerPrefs::DeleteKey(const std::string& key) {
  WithPrefs([&](State& s) { s.values.erase(key); });
}

void PlayerPrefs::DeleteAll() {
  WithPrefs([](State& s) { s.values.clear(); });
}

bool PlayerPrefs::Save() {
  const std::string error = WithPrefs([](State& s) {
    s.lastSaveError = WriteAtomically(s.path, prefs_file::Format(s.values));
    return s.lastSaveError;
  });
  if (!error.empty()) Debug::LogWarning("PlayerPrefs: " + error);
  return error.empty();
}

std::string PlayerPrefs::lastSaveError() {
  std::lock_guard lock(S().mutex);
  return S().lastSaveError.empty() ? std::string() : "PlayerPrefs: " + S().lastSaveError;
}

void PlayerPrefs::SetInt(const std::string& key, std::int32_t value) { SetTyped(key, value); }
std::int32_t PlayerPrefs::GetInt(const std::string& key, std::int32_t defaultValue) { return GetTyped(key, defaultValue); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { SetTyped(key, value); }
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) { return GetTyped(key, defaultValue); }
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { SetTyped(key, value); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  return GetTyped(key, defaultValue);
}

std::string PlayerPrefs::FilePath() {
  {
    std::lock_guard lock(S().mutex);
    if (S().loaded) return S().path;
  }
  return Application::persistentDataPath() + "/" + kFileName;
}

void PlayerPrefs::ResetForTests() {
  std::lock_guard lock(S().mutex);
  S().loaded = false;
  S().path.clear();
  S().values.clear();
  S().lastSaveError.clear();
}

}  // namespace engine
