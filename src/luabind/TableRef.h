// A script's table kept by C++ and written by C++ with integer keys: results handed over in one
// table the scripts registered, instead of a new table per result.
//
// The table stays alive while a TableRef holds it. Once its environment is disposed the table is
// gone: the TableRef reads as empty and a Writer writes nowhere. Writes are raw (no metamethod of
// the table runs) and take the environment's lock. Main thread only.
#pragma once

#include <memory>
#include <mutex>

#include "luabind/Convert.h"

namespace luabind {

class TableRef {
 public:
  TableRef() = default;
  // Keeps the table at idx (which must be a table).
  static TableRef Hold(lua_State* L, int idx);

  // True while it holds a table of an environment that is not disposed.
  explicit operator bool() const;
  // Pushes the table, or nil when there is none.
  void Push(lua_State* L) const;

  // One run of writes into the table; does nothing when the TableRef is empty.
  class Writer {
   public:
    explicit Writer(const TableRef& table);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    explicit operator bool() const { return L_ != nullptr; }
    void SetInteger(lua_Integer key, lua_Integer value);
    void SetNumber(lua_Integer key, lua_Number value);

   private:
    std::unique_lock<std::recursive_mutex> lock_;
    lua_State* L_ = nullptr;
    int index_ = 0;
  };

 private:
  std::shared_ptr<detail::HeldRef> ref_;
};

// nil <-> an empty TableRef; a table <-> the table.
template <>
struct Converter<TableRef> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "table or nil";
  static void Push(lua_State* L, const TableRef& t) { t.Push(L); }
  static bool Get(lua_State* L, int idx, TableRef& out) {
    if (detail::IsNil(L, idx)) {
      out = TableRef();
      return true;
    }
    if (lua_type(L, idx) != LUA_TTABLE) return false;
    out = TableRef::Hold(L, idx);
    return true;
  }
};

}  // namespace luabind
