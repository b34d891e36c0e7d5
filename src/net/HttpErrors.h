// The shared vocabulary of the download layer: priorities, error texts and types, and the two
// exceptions that download workers throw and catch inside their own flow.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QelGame {

// Download priorities; 1 is most urgent. Scripts pass plain numbers.
struct ETaskPriority {
  static constexpr std::int32_t Supreme_1 = 1;
  static constexpr std::int32_t High_2 = 2;
  static constexpr std::int32_t High_3 = 3;
  static constexpr std::int32_t High_4 = 4;
  static constexpr std::int32_t High_5 = 5;
  static constexpr std::int32_t Normal_6 = 6;
  static constexpr std::int32_t Normal_7 = 7;
  static constexpr std::int32_t Background_8 = 8;
  static constexpr std::int32_t Supreme = 1;
  static constexpr std::int32_t High = 5;
  static constexpr std::int32_t Normal = 7;
  static constexpr std::int32_t Background = 8;
  static constexpr std::int32_t Default = 7;
  static constexpr std::int32_t Min = 1;
  static constexpr std::int32_t Max = 8;

  // The groups the schedulers count and limit.
  enum class Class { Supreme, High, Normal, Background };

  static constexpr bool IsValid(std::int32_t p) { return p >= Min && p <= Max; }
  // Any value outside 1..8 becomes Default.
  static constexpr std::int32_t Normalize(std::int32_t p) { return IsValid(p) ? p : Default; }
  // Class of a valid priority (others are normalised first).
  static constexpr Class ClassOf(std::int32_t p) {
    p = Normalize(p);
    if (p == 1) return Class::Supreme;
    if (p <= 5) return Class::High;
    if (p <= 7) return Class::Normal;
    return Class::Background;
  }
};

// Error texts, result-dictionary keys of errors, and error types (download kinds use these
// capitalised types; the HTTP client has its own lower-case ones).
struct HttpErrors {
  static constexpr std::string_view ABORTED_BY_USER = "aborted_by_user";
  static constexpr std::string_view DISK_NOT_ENOUGH = "disk_not_enough";
  static constexpr std::string_view NETWORK_UNAVAILABLE = "network_unavailable";
  static constexpr std::string_view MD5_NOT_MATCH = "md5_not_match";
  static constexpr std::string_view TIMEOUT = "timeout";
  static constexpr std::string_view ErrorTypeKey = "errorType";
  static constexpr std::string_view ErrorKey = "error";
  static constexpr std::string_view TYPE_CANCEL = "Cancel";
  static constexpr std::string_view TYPE_NETWORK = "Network";
  static constexpr std::string_view TYPE_WEB = "Web";
  static constexpr std::string_view TYPE_HTTP = "Http";
  static constexpr std::string_view TYPE_CHECKMD5 = "CheckMd5";
  static constexpr std::string_view TYPE_UNKNOWN = "Unknown";
};

// Thrown inside a worker when its task was cancelled or completed under it.
class CancelException : public std::runtime_error {
 public:
  CancelException() : std::runtime_error("The task was canceled.") {}
  explicit CancelException(const std::string& message) : std::runtime_error(message) {}
};

// Thrown inside a worker when the downloaded file's MD5 differs from the expected one.
class Md5NotMatchException : public std::runtime_error {
 public:
  Md5NotMatchException() : std::runtime_error("MD5 does not match.") {}
  explicit Md5NotMatchException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace QelGame
