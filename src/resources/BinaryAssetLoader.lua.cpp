// Lua exports of the raw-file loader: Execute, the byte callbacks, rawData (a Lua string),
// downloadTask, LOG_TAG, isSuccess, progress, decodeAsUtf8String; base-call entries of the
// overridden operations; every hotfix slot.
#include "luabind/Registry.h"
#include "net/NetConvert.lua.h"
#include "resources/BinaryAssetLoader.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"

namespace QelGame {

// The lambdas name BinaryAssetLoader members, so AddCallback and RemoveCallback here work on the
// byte callback list, not on the base's callbacks of the same name. The two decode properties take
// a non-const loader because the first read stores its result.
void RegisterBinaryAssetLoaderExports(luabind::Registry& r) {
  // Scripts need these values for the two slots that receive a TextEncoding, DecodeDataAsString
  // and the second LoadAssetString. The numbers run from 0 for UTF8 to 4 for UTF16BE. A new
  // encoding needs an entry here and a case in DecodeDataAsString, which otherwise returns no
  // text.
  r.Enum("QelGame.TextEncoding", {{"UTF8", static_cast<std::int64_t>(TextEncoding::UTF8)},
                                  {"ASCII", static_cast<std::int64_t>(TextEncoding::ASCII)},
                                  {"Latin1", static_cast<std::int64_t>(TextEncoding::Latin1)},
                                  {"UTF16LE", static_cast<std::int64_t>(TextEncoding::UTF16LE)},
                                  {"UTF16BE", static_cast<std::int64_t>(TextEncoding::UTF16BE)}});
  using B = BinaryAssetLoader;
  // Base-call entries use the qualified BaseLoader:: form, which switches off virtual dispatch; a
  // plain call from a patch of an override would land in that override again. They do only the
  // base's share: base DoDispose leaves rawData, the texture and the download task alone, and base
  // GetCallbackDetails omits the byte callback count. Slot numbers tell overloads apart: OnFinish
  // 0 takes bytes and 1 an object, LoadAssetString 0 takes a path and 1 adds an encoding. The
  // static reads and decoders appear here only as slots, not as callable methods.
  r.Class<B>("QelGame.BinaryAssetLoader")
      .Base<BaseLoader>()
      .Property("rawData", [](const B& l) { return l.rawData; })
      .Property("downloadTask", [](const B& l) { return l.downloadTask(); })
      .Property("LOG_TAG", [](const B& l) { return l.LOG_TAG(); })
      .Property("isSuccess", [](const B& l) { return l.isSuccess(); })
      .Property("progress", [](const B& l) { return l.progress(); })
      .Property("decodeAsUtf8String", [](B& l) { return l.decodeAsUtf8String(); })
      .Property("decodeAsTexture2D", [](B& l) { return l.decodeAsTexture2D(); })
      .Method("Execute", [](B& l) { l.Execute(); })
      .Method("AddCallback", [](B& l, const B::LoadBinaryAssetCallback& cb, bool async) { l.AddCallback(cb, async); })
      .Method("RemoveCallback", [](B& l, const B::LoadBinaryAssetCallback& cb) { return l.RemoveCallback(cb); })
      .Method("ClearAllCallbacks", [](B& l) { l.ClearAllCallbacks(); })
      .BaseCall("get_progress", [](const B& l) { return l.BaseLoader::progress(); })
      .BaseCall("get_isSuccess", [](const B& l) { return l.BaseLoader::isSuccess(); })
      .BaseCall("OnFinish", [](B& l, engine::Ref<engine::Object> o) { l.BaseLoader::OnFinish(o); })
      .BaseCall("ClearAllCallbacks", [](B& l) { l.BaseLoader::ClearAllCallbacks(); })
      .BaseCall("DoCallbackDelay", [](B& l) { l.BaseLoader::DoCallbackDelay(); })
      .BaseCall("GetCallbackDetails", [](B& l) { return l.BaseLoader::GetCallbackDetails(); })
      .BaseCall("DoDispose", [](B& l) { l.BaseLoader::DoDispose(); })
      .Hotfix("_c__Hotfix0_ctor", &B::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_LOG_TAG", &B::Hotfix0_get_LOG_TAG)
      .Hotfix("__Hotfix0_get_progress", &B::Hotfix0_get_progress)
      .Hotfix("__Hotfix0_get_isSuccess", &B::Hotfix0_get_isSuccess)
      .Hotfix("__Hotfix0_get_downloadTask", &B::Hotfix0_get_downloadTask)
      .Hotfix("__Hotfix0_get_decodeAsUtf8String", &B::Hotfix0_get_decodeAsUtf8String)
      .Hotfix("__Hotfix0_get_decodeAsTexture2D", &B::Hotfix0_get_decodeAsTexture2D)
      .Hotfix("__Hotfix0_DecodeDataAsTexture2D", &B::Hotfix0_DecodeDataAsTexture2D)
      .Hotfix("__Hotfix0_Execute", &B::Hotfix0_Execute)
      .Hotfix("__Hotfix0_Start", &B::Hotfix0_Start)
      .Hotfix("__Hotfix0_AddCallback", &B::Hotfix0_AddCallback)
      .Hotfix("__Hotfix0_RemoveCallback", &B::Hotfix0_RemoveCallback)
      .Hotfix("__Hotfix0_ClearAllCallbacks", &B::Hotfix0_ClearAllCallbacks)
      .Hotfix("__Hotfix0_DoCallbacks", &B::Hotfix0_DoCallbacks)
      .Hotfix("__Hotfix0_DoCallbackDelay", &B::Hotfix0_DoCallbackDelay)
      .Hotfix("__Hotfix0_GetCallbackDetails", &B::Hotfix0_GetCallbackDetails)
      .Hotfix("__Hotfix0_OnFinish", &B::Hotfix0_OnFinish)
      .Hotfix("__Hotfix1_OnFinish", &B::Hotfix1_OnFinish)
      .Hotfix("__Hotfix0_DoDispose", &B::Hotfix0_DoDispose)
      .Hotfix("__Hotfix0_DecodeDataAsUtf8String", &B::Hotfix0_DecodeDataAsUtf8String)
      .Hotfix("__Hotfix0_DecodeDataAsString", &B::Hotfix0_DecodeDataAsString)
      .Hotfix("__Hotfix0_LoadAssetData", &B::Hotfix0_LoadAssetData)
      .Hotfix("__Hotfix0_LoadAssetString", &B::Hotfix0_LoadAssetString)
      .Hotfix("__Hotfix1_LoadAssetString", &B::Hotfix1_LoadAssetString)
      .Hotfix("__Hotfix0_LoadAssetDataFromEncryptedZip", &B::Hotfix0_LoadAssetDataFromEncryptedZip)
      .Hotfix("__Hotfix0_LoadAssetStringFromEncryptedZip", &B::Hotfix0_LoadAssetStringFromEncryptedZip)
      .Hotfix("__Hotfix0_DecryptCompressedBuffer", &B::Hotfix0_DecryptCompressedBuffer);
}

}  // namespace QelGame
