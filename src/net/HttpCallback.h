// The result dictionary of a network report and the multicast callback that receives it.
//
// HttpResult: text keys in the order added, each with one typed value. A report makes one
// fresh dictionary and hands the same object to every combined callback (Lua sees it as one
// userdata). HttpCallback: an immutable list of handlers with identity; Combine appends,
// Remove drops the last occurrence, Invoke calls the list as it was when the call began, in
// order, and a throwing handler stops the call. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Object.h"

namespace QelGame {

class HttpResult {
 public:
  // null, "status" (int32), download "size" (int64), HTTP client "size" (uint64), "speed"
  // (float), texts, objects (bundle, texture, clip), byte arrays.
  using Value = std::variant<std::monostate, std::int32_t, std::int64_t, std::uint64_t, float, std::string,
                             engine::ObjectPtr, std::vector<std::uint8_t>>;

  // Adds the key, or replaces its value in place.
  void Set(std::string_view key, Value value);
  bool ContainsKey(std::string_view key) const;
  // Null when the key is missing.
  const Value* Find(std::string_view key) const;
  bool Remove(std::string_view key);
  std::size_t Count() const { return entries_.size(); }
  std::vector<std::string> Keys() const;

  // Typed reads: nullopt when missing or of another type.
  std::optional<std::int32_t> GetInt32(std::string_view key) const;
  std::optional<std::int64_t> GetInt64(std::string_view key) const;
  std::optional<std::uint64_t> GetUInt64(std::string_view key) const;
  std::optional<float> GetFloat(std::string_view key) const;
  std::optional<std::string> GetString(std::string_view key) const;
  engine::ObjectPtr GetObject(std::string_view key) const;
  const std::vector<std::uint8_t>* GetBytes(std::string_view key) const;

  const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, Value>> entries_;
};

using HttpResultPtr = std::shared_ptr<HttpResult>;

class HttpCallback {
 public:
  using Handler = engine::Delegate<void(HttpResultPtr)>;

  HttpCallback() = default;
  HttpCallback(std::nullptr_t) {}
  HttpCallback(Handler h);
  // From any callable taking the dictionary (equal only to its own copies).
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, HttpCallback> &&
                                              !std::is_same_v<std::decay_t<F>, Handler> &&
                                              std::is_invocable_v<F&, HttpResultPtr>>>
  HttpCallback(F&& f) : HttpCallback(Handler(std::forward<F>(f))) {}

  explicit operator bool() const { return list_ && !list_->empty(); }
  std::size_t size() const { return list_ ? list_->size() : 0; }
  const std::vector<Handler>& handlers() const;

  // a's handlers then b's; a null side gives the other.
  static HttpCallback Combine(const HttpCallback& a, const HttpCallback& b);
  // a without the last occurrence of b's whole handler list (a unchanged when absent).
  static HttpCallback Remove(const HttpCallback& a, const HttpCallback& b);
  HttpCallback& operator+=(const HttpCallback& b) { return *this = Combine(*this, b); }
  HttpCallback& operator-=(const HttpCallback& b) { return *this = Remove(*this, b); }

  void Invoke(const HttpResultPtr& result) const;
  void operator()(const HttpResultPtr& result) const { Invoke(result); }

  // Same handlers in the same order (by delegate identity).
  friend bool operator==(const HttpCallback& a, const HttpCallback& b);
  friend bool operator==(const HttpCallback& a, std::nullptr_t) { return !a; }

 private:
  explicit HttpCallback(std::shared_ptr<const std::vector<Handler>> l) : list_(std::move(l)) {}
  std::shared_ptr<const std::vector<Handler>> list_;
};

}  // namespace QelGame
