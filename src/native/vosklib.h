// C entry points of the native Lua runtime library.
//
// Texts are NUL-terminated UTF-8 (a null text reads as ""), byte arrays a pointer with a separate
// int32 count. Handles are opaque tokens: they are compared with the live object's token and never
// dereferenced, so a zero, unknown or stale handle (one from before a destroy) is refused with a
// code. Every call is made from the main thread.
#pragma once

#include <stdbool.h>
#include <stdint.h>

struct lua_State;

// Opaque handle types; never dereference them.
typedef struct vosklib_Configer_* vosklib_Configer;
typedef struct vosklib_LuaCache_* vosklib_LuaCache;

// Result codes. The protected-buffer reader adds its own failure codes (native/ProtectedBuffer.h),
// passed through unchanged by vosklib_decryptZippedBuffer.
enum {
  VOSKLIB_OK = 0,
  VOSKLIB_ERROR_DATA_NULL = -2,          // addLuacZip: no pack bytes; nothing was added
  VOSKLIB_ERROR_INVALID_ARGUMENT = -20,  // null output pointer, negative size, bad index
  VOSKLIB_ERROR_INVALID_HANDLE = -21,    // zero, unknown or stale handle
  VOSKLIB_ERROR_UNKNOWN_BUFFER = -22,    // freeBuffer: not a live buffer (or freed already)
  VOSKLIB_ERROR_NO_PACKAGE_TABLE = -23,  // initLuaSearcher: no package.searchers in the state
  VOSKLIB_ERROR_LUA = -24,               // initLuaSearcher: Lua raised an error
  VOSKLIB_ERROR_OUT_OF_MEMORY = -25,
  VOSKLIB_ERROR_CONFIG_FAIL = -100,  // addConfigData: the table was not kept
};

#ifdef __cplusplus
extern "C" {
#endif

// ---- Protected buffers ----

// Decrypts (XXTEA under `key`; "" is a valid key) and inflates a protected buffer. On 0, *out holds
// *outSize plain bytes owned by the library, to be released with vosklib_freeBuffer exactly once.
// On failure *out is null and *outSize 0 (when those pointers are given).
int32_t vosklib_decryptZippedBuffer(const uint8_t* data, int32_t size, const char* key, uint8_t** out,
                                    int32_t* outSize);

// Releases a buffer of vosklib_decryptZippedBuffer. A null, foreign or already released pointer is
// refused with VOSKLIB_ERROR_UNKNOWN_BUFFER and left alone.
int32_t vosklib_freeBuffer(uint8_t* buffer);

// ---- Configuration-table cache (one per process) ----

// The handle of the one cache, created when there is none.
vosklib_Configer vosklib_getOrCreateConfiger(void);
// Destroys the cache and its tables; false when there was none. Its handle goes stale.
bool vosklib_destroyConfiger(void);
// Whether a table of that name is held; false for a zero or stale handle.
bool vosklib_hasConfigData(vosklib_Configer handle, const char* fileName);
// Keeps `size` bytes as the table `fileName` (replacing one of the same name), inflated first when
// `needDecompress`; a non-empty `xxteaKey` means the bytes are XXTEA-encrypted under it (decrypted
// before inflating). 0 when kept, VOSKLIB_ERROR_CONFIG_FAIL (-100) otherwise.
int32_t vosklib_addConfigData(vosklib_Configer handle, const char* fileName, const uint8_t* data,
                              int32_t size, bool needDecompress, const char* xxteaKey);

// ---- Compiled-Lua chunk cache (one per process) ----

// The handle of the one cache, created when there is none; never zero.
vosklib_LuaCache vosklib_getOrCreateLuaCache(void);
// Destroys the cache and its chunks; false when there was none. Its handle goes stale.
bool vosklib_destroyLuaCache(void);
// Takes the chunks of a signed compiled-Lua pack added under the name `key` ("s1.txt"): the pack
// must have been made for that name, which its signature covers. Opens it with `xxteaKey` when it
// is protected. 0 when taken, *outSize = chunks taken; a chunk replaces an earlier one of the same
// module name (chunks are found by module name alone). VOSKLIB_ERROR_DATA_NULL (-2) for null or
// empty data, *outSize 0. Any other negative code: refused (bad handle, bad signature, a pack made
// for another name, malformed pack) and nothing was taken, *outSize 0.
int32_t vosklib_addLuacZip(vosklib_LuaCache cache, const char* key, const uint8_t* data, int32_t size,
                           const char* xxteaKey, int32_t* outSize);
// Inserts at package.searchers[index] (1 .. #searchers + 1) a searcher that answers `require`
// from the chunk cache (a module X missing from it is looked up as X.init, a pack's X/init.lua),
// empties package.path and package.cpath so that the stock file and native-library searchers load
// nothing, and removes package.loadlib. Never raises into the caller: 0 or a failure code.
int32_t vosklib_initLuaSearcher(struct lua_State* L, int32_t index);
// While `removeOnGet` is true, the searcher drops a chunk from the cache once it has handed it out.
int32_t vosklib_setRemoveOnGet(vosklib_LuaCache cache, bool removeOnGet);

#ifdef __cplusplus
}
#endif
