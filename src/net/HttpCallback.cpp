/*
 * Stores report values in a vector searched from the front, and callbacks as shared handler lists
 * that do not change once built. Typed reads look the key up with Find and then demand the exact
 * stored type. Combine and Remove copy a list before changing it, so copies of an HttpCallback can
 * share one list and a running Invoke is not disturbed.
 */
#include "net/HttpCallback.h"

#include <algorithm>

namespace QelGame {

// ---- HttpResult

void HttpResult::Set(std::string_view key, Value value) {
  // Replacing keeps the key's position: setting a, b and then a again leaves the order a, b.
  for (auto& e : entries_) {
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::string(key), std::move(value));
}

bool HttpResult::ContainsKey(std::string_view key) const { return Find(key) != nullptr; }

// The pointer goes into entries_, so adding or removing a key can make it invalid. Use it before
// changing the dictionary.
const HttpResult::Value* HttpResult::Find(std::string_view key) const {
  for (auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

bool HttpResult::Remove(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::vector<std::string> HttpResult::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (auto& e : entries_) keys.push_back(e.first);
  return keys;
}

namespace {
// No conversion takes place: a value stored as int64 gives nullopt from GetInt32 and GetUInt64,
// even if the number would fit.
template <class T>
std::optional<T> Typed(const HttpResult::Value* v) {
  if (!v) return std::nullopt;
  if (auto* p = std::get_if<T>(v)) return *p;
  return std::nullopt;
}
}  // namespace

std::optional<std::int32_t> HttpResult::GetInt32(std::string_view key) const { return Typed<std::int32_t>(Find(key)); }
std::optional<std::int64_t> HttpResult::GetInt64(std::string_view key) const { return Typed<std::int64_t>(Find(key)); }
std::optional<std::uint64_t> HttpResult::GetUInt64(std::string_view key) const {
  return Typed<std::uint64_t>(Find(key));
}
std::optional<float> HttpResult::GetFloat(std::string_view key) const { return Typed<float>(Find(key)); }
std::optional<std::string> HttpResult::GetString(std::string_view key) const { return Typed<std::string>(Find(key)); }

// Null stands for a missing key, a value of another type and a stored null object alike.
engine::ObjectPtr HttpResult::GetObject(std::string_view key) const {
  auto v = Typed<engine::ObjectPtr>(Find(key));
  return v ? *v : nullptr;
}

const std::vector<std::uint8_t>* HttpResult::GetBytes(std::string_view key) const {
  const Value* v = Find(key);
  return v ? std::get_if<std::vector<std::uint8_t>>(v) : nullptr;
}

// ---- HttpCallback

HttpCallback::HttpCallback(Handler h) {
  // A null handler makes no list at all, so the callback tests false and is skipped by Combine.
  if (h) list_ = std::make_shared<const std::vector<Handler>>(1, std::move(h));
}

const std::vector<HttpCallback::Handler>& HttpCallback::handlers() const {
  // The static empty list gives a null callback something to refer to. For others the reference is
  // good only while a callback holding that list exists.
  static const std::vector<Handler> kNone;
  return list_ ? *list_ : kNone;
}

HttpCallback HttpCallback::Combine(const HttpCallback& a, const HttpCallback& b) {
  if (!b) return a;
  if (!a) return b;
  auto next = std::make_shared<std::vector<Handler>>(*a.list_);
  next->insert(next->end(), b.list_->begin(), b.list_->end());
  return HttpCallback(std::shared_ptr<const std::vector<Handler>>(std::move(next)));
}

HttpCallback HttpCallback::Remove(const HttpCallback& a, const HttpCallback& b) {
  if (!a || !b) return a;
  const auto& la = *a.list_;
  const auto& lb = *b.list_;
  // Without this check the unsigned subtraction below would wrap. Removing X from X, Y, X tries
  // start 2 first and leaves X, Y.
  if (lb.size() > la.size()) return a;
  // The last place where b's whole list appears in a, as in multicast delegate removal.
  for (std::size_t start = la.size() - lb.size() + 1; start-- > 0;) {
    if (!std::equal(lb.begin(), lb.end(), la.begin() + static_cast<std::ptrdiff_t>(start))) continue;
    auto next = std::make_shared<std::vector<Handler>>(la);
    auto first = next->begin() + static_cast<std::ptrdiff_t>(start);
    next->erase(first, first + static_cast<std::ptrdiff_t>(lb.size()));
    // An emptied list becomes a callback without a list, the same form as a default one.
    if (next->empty()) return HttpCallback();
    return HttpCallback(std::shared_ptr<const std::vector<Handler>>(std::move(next)));
  }
  return a;
}

void HttpCallback::Invoke(const HttpResultPtr& result) const {
  auto snapshot = list_;  // a handler may replace the callback that holds this list
  if (!snapshot) return;
  for (auto& h : *snapshot) h(result);
}

bool operator==(const HttpCallback& a, const HttpCallback& b) {
  // The four-iterator form also compares lengths, so a prefix is not equal to the longer list. Two
  // null callbacks are equal.
  return std::equal(a.handlers().begin(), a.handlers().end(), b.handlers().begin(), b.handlers().end());
}

}  // namespace QelGame
