// Lua exports of packages (UIPackage, PackageItem, NAudioClip), texture wrappers (Vexa), fonts
// and the toolkit's settings (UIConfig).
//
// A resource callback written in Lua is called (name, extension, type) and answers the object
// and, as a second result, its destroy method (none when omitted); a Lua string answers raw
// bytes (the description AddPackageEx asks for).
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIConvert.lua.h"
#include "luabind/ui/UIExports.h"
#include "ui/Fonts.h"
#include "ui/GObject.h"
#include "ui/ShaderConfig.h"
#include "ui/UIConfig.h"
#include "ui/UIPackage.h"
#include "engine/Sprite.h"
#include "ui/Vexa.h"

namespace luabind::detail {
namespace {

using ui::UIPackage;
using LuaLoadResource = engine::Delegate<UIResourceAnswer(const std::string& name, const std::string& extension,
                                                          const TypeRef& type, std::optional<ui::DestroyMethod>& method)>;

// The toolkit's callback over a Lua one; the same Lua function gives an equal callback.
UIPackage::LoadResource FromLua(const LuaLoadResource& lua) {
  // An empty delegate becomes a null callback here. Wrapping it would give the toolkit a callback
  // that looks usable but has no Lua function behind it.
  if (!lua) return nullptr;
  // The lambda copies the delegate, so the callback keeps its own handle after the reference
  // parameter has gone. Each call builds a new closure, and closures cannot be compared with each
  // other; the identity passed as the second argument is what makes two wrappers of one Lua
  // function equal.
  return UIPackage::LoadResource(
      [lua](const std::string& name, const std::string& ext, const engine::TypeInfo* type,
            ui::DestroyMethod& method) -> engine::ObjectPtr {
        // Stays empty when the script returns only the object, which keeps an omitted second
        // result apart from an explicit one.
        std::optional<ui::DestroyMethod> m;
        // The raw type pointer travels as a TypeRef, the form the Lua signature declares, and m
        // goes by reference to receive the second result.
        UIResourceAnswer a = lua(name, ext, TypeRef{type}, m);
        // The out parameter is written on every call, so the caller's earlier value never
        // survives. A script returning just a texture yields None; one returning a texture and
        // DestroyMethod.Unload yields Unload.
        method = m.value_or(ui::DestroyMethod::None);
        return a.object;
      },
      lua.identity());
}

// Audio clips, package items and packages. The properties here are given a getter and no setter,
// so scripts change these objects through methods such as Unload or UnloadAssets.
void RegisterPackages(Registry& r) {
  using ui::PackageItem;
  r.Class<ui::NAudioClip>("Gavix.NAudioClip")
      .Property("nativeClip", &ui::NAudioClip::nativeClip)
      .Property("destroyMethod", &ui::NAudioClip::destroyMethod)
      .Method("Unload", &ui::NAudioClip::Unload);

  // Apart from owner, each getter is a lambda returning by value, so a read hands over a copy of
  // the member as it stands at that moment and not a reference into the item.
  r.Class<PackageItem>("Gavix.PackageItem")
      .Property("owner", &PackageItem::owner)
      .Property("id", [](const PackageItem& i) { return i.id; })
      .Property("name", [](const PackageItem& i) { return i.name; })
      .Property("type", [](const PackageItem& i) { return i.type; })
      .Property("objectType", [](const PackageItem& i) { return i.objectType; })
      .Property("file", [](const PackageItem& i) { return i.file; })
      .Property("width", [](const PackageItem& i) { return i.width; })
      .Property("height", [](const PackageItem& i) { return i.height; })
      .Property("exported", [](const PackageItem& i) { return i.exported; });

  // AddPackage and AddPackageEx need lambdas because their Lua callback must pass through FromLua
  // first; the FileNames index 0 refers to assetPath and has to move with it if the parameters are
  // reordered. CreateObject is bound twice under one name: the static form takes two strings, the
  // member form one string on a package. The casts choose the overload, since the bare address
  // would be ambiguous.
  r.Class<UIPackage>("Gavix.UIPackage")
      .StaticField("URL_PREFIX", &UIPackage::URL_PREFIX)
      .StaticMethod(
          "AddPackage",
          [](const std::string& assetPath, const LuaLoadResource& f) { return UIPackage::AddPackage(assetPath, FromLua(f)); },
          luabind::FileNames<0>{})
      .StaticMethod(
          "AddPackageEx",
          [](const std::string& assetPath, const LuaLoadResource& f) { return UIPackage::AddPackageEx(assetPath, FromLua(f)); },
          luabind::FileNames<0>{})
      .StaticMethod("GetById", &UIPackage::GetById)
      .StaticMethod("GetByName", &UIPackage::GetByName)
      .StaticMethod("GetPackages", &UIPackage::GetPackages)
      .StaticMethod("RemovePackage", &UIPackage::RemovePackage)
      .StaticMethod("RemoveAllPackages", &UIPackage::RemoveAllPackages)
      .StaticMethod("GetItemByURL", &UIPackage::GetItemByURL)
      .StaticMethod("GetItemURL", &UIPackage::GetItemURL)
      .StaticMethod("CreateObject",
                    static_cast<std::shared_ptr<ui::GObject> (*)(const std::string&, const std::string&)>(&UIPackage::CreateObject))
      .StaticMethod("CreateObjectFromURL", &UIPackage::CreateObjectFromURL)
      .Property("id", &UIPackage::id)
      .Property("name", &UIPackage::name)
      .Property("assetPath", &UIPackage::assetPath)
      .Method("GetItems", &UIPackage::GetItems)
      .Method("GetItem", &UIPackage::GetItem)
      .Method("GetItemByName", &UIPackage::GetItemByName)
      .Method("CreateObject", static_cast<std::shared_ptr<ui::GObject> (UIPackage::*)(const std::string&)>(&UIPackage::CreateObject))
      .Method("GetItemTexture", &UIPackage::GetItemTexture)
      .Method("GetItemAudioClip", &UIPackage::GetItemAudioClip)
      .Method("UnloadAssets", &UIPackage::UnloadAssets);
}

// Binds the four ways to construct a Vexa along with its state. Constructors have no address to
// bind, hence the lambdas, and make_shared gives the new object the shared ownership that the
// other signatures expect.
void RegisterTextures(Registry& r) {
  using ui::Vexa;
  // The overloads differ in what they are given: nothing, a native texture, a root with a sprite,
  // or a root with a region and a rotated flag. Among the properties only destroyMethod comes with
  // a setter; refCount is bound as the field itself.
  r.Class<Vexa>("Gavix.Vexa")
      .CtorWith([] { return std::make_shared<Vexa>(); })
      .CtorWith([](const engine::Ref<ui::NativeTexture>& tex) { return std::make_shared<Vexa>(tex); })
      .CtorWith([](const std::shared_ptr<Vexa>& root, const engine::Ref<engine::Sprite>& sprite) {
        return std::make_shared<Vexa>(root, sprite);
      })
      .CtorWith([](const std::shared_ptr<Vexa>& root, const engine::Rect& region, bool rotated) {
        // The rotated flag has no default in this signature, unlike a two-argument form, which is
        // the sprite overload above.
        return std::make_shared<Vexa>(root, region, rotated);
      })
      .StaticProperty("Empty", &Vexa::Empty)
      .Field("refCount", &Vexa::refCount)
      .Property("nativeTexture", &Vexa::nativeTexture)
      .Property("root", &Vexa::root)
      .Property("uvRect", &Vexa::uvRect)
      .Property("region", &Vexa::region)
      .Property("rotated", &Vexa::rotated)
      .Property("width", &Vexa::width)
      .Property("height", &Vexa::height)
      .Property("destroyMethod", &Vexa::destroyMethod, &Vexa::set_destroyMethod)
      .Property("disposed", &Vexa::disposed)
      .Method("Dispose", &Vexa::Dispose);
}

// Besides the fonts this also binds the static settings of UIConfig and the shader lookup, so a
// new toolkit-wide setting belongs here.
void RegisterFonts(Registry& r) {
  using ui::BaseFont;
  using ui::DynamicFont;
  using ui::FontManager;
  // No constructor is bound for the base class. Scripts build a DynamicFont or ask
  // FontManager.GetFont.
  r.Class<BaseFont>("Gavix.BaseFont").Property("name", &BaseFont::name).Property("disposed", &BaseFont::disposed);
  // Leaving out the destroy method selects the two-argument C++ constructor, so the default is
  // decided there and not repeated in the binding.
  r.Class<DynamicFont>("Gavix.DynamicFont")
      .Base<BaseFont>()
      .CtorWith([](const std::string& name, const engine::Ref<ui::NativeFont>& font) {
        return std::make_shared<DynamicFont>(name, font);
      })
      .CtorWith([](const std::string& name, const engine::Ref<ui::NativeFont>& font, ui::DestroyMethod m) {
        return std::make_shared<DynamicFont>(name, font, m);
      })
      .Property("nativeFont", &DynamicFont::nativeFont)
      .Property("releaseMode", &DynamicFont::releaseMode, &DynamicFont::set_releaseMode);
  // RegisterFont is bound twice because a function pointer does not carry default arguments: the
  // lambda serves the call with the font alone, the plain pointer the full parameter list.
  r.Class<FontManager>("Gavix.FontManager")
      .StaticMethod("RegisterFont", [](const std::shared_ptr<BaseFont>& f) { FontManager::RegisterFont(f); })
      .StaticMethod("RegisterFont", &FontManager::RegisterFont)
      .StaticMethod("UnregisterFont", &FontManager::UnregisterFont)
      .StaticMethod("GetFont", &FontManager::GetFont);

  using ui::UIConfig;
  // Bound by the address of the static members, so scripts and C++ work on the same variables.
  r.Class<UIConfig>("Gavix.UIConfig")
      .StaticField("defaultFont", &UIConfig::defaultFont)
      .StaticField("buttonSound", &UIConfig::buttonSound)
      .StaticField("buttonSoundVolumeScale", &UIConfig::buttonSoundVolumeScale)
      .StaticField("loaderErrorSign", &UIConfig::loaderErrorSign)
      .StaticField("tooltipsWin", &UIConfig::tooltipsWin);
  // The lambda fixes the script signature to a single name.
  r.Class<ui::ShaderConfig>("Gavix.ShaderConfig")
      .StaticMethod("GetShader", [](const std::string& name) { return ui::ShaderConfig::GetShader(name); });
}

}  // namespace

// The one entry point, as the three helpers are local to this source. The names of the
// DestroyMethod values used in these signatures come from RegisterUIEnums.
void RegisterUIPackageExports(Registry& r) {
  RegisterPackages(r);
  RegisterTextures(r);
  RegisterFonts(r);
}

}  // namespace luabind::detail
