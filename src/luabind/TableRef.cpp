/*
 * Reaches the table through its held reference's hub, which tells whether the environment still
 * lives; a Writer keeps the table on that hub's stack, under its lock, until destroyed.
 */
#include "luabind/TableRef.h"

#include "luabind/detail/Internal.h"

namespace luabind {

TableRef TableRef::Hold(lua_State* L, int idx) {
  TableRef t;
  t.ref_ = detail::HoldValue(L, idx, detail::HoldKind::Table, "table");
  return t;
}

TableRef::operator bool() const { return ref_ && ref_->hub()->alive.load() && ref_->hub()->L; }

void TableRef::Push(lua_State* L) const {
  if (*this && Env::From(L) == ref_->hub()->env)
    ref_->Push(L);
  else
    lua_pushnil(L);
}

TableRef::Writer::Writer(const TableRef& table) {
  if (!table) return;
  detail::Hub& hub = *table.ref_->hub();
  lock_ = std::unique_lock<std::recursive_mutex>(hub.lock);
  // Checked again because the first test ran without the lock; on failure L_ stays null and writes
  // do nothing.
  if (!hub.alive.load() || !hub.L) return;
  if (!lua_checkstack(hub.L, 3)) return;
  L_ = hub.L;
  table.ref_->Push(L_);
  index_ = lua_gettop(L_);
}

TableRef::Writer::~Writer() {
  // Runs before lock_ is released, since members are destroyed after this body.
  if (L_) lua_settop(L_, index_ - 1);
}

void TableRef::Writer::SetInteger(lua_Integer key, lua_Integer value) {
  if (!L_) return;
  lua_pushinteger(L_, value);
  lua_rawseti(L_, index_, key);
}

void TableRef::Writer::SetNumber(lua_Integer key, lua_Number value) {
  if (!L_) return;
  lua_pushnumber(L_, value);
  lua_rawseti(L_, index_, key);
}

}  // namespace luabind
