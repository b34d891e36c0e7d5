// Lua exports of the object factory (its creators and pooling hooks) and of the object pool's
// switch, caps, trimming and clearing. Kinds are type objects (Gavix.GButton) or type names.
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "ui/FObjectPool.h"
#include "ui/GComponent.h"
#include "ui/GLoader.h"
#include "ui/UIObjectFactory.h"

namespace luabind::detail {

// Both classes are bound with static members only, so scripts never hold a factory or a pool; each
// call acts on state shared with the C++ side.
void RegisterUIPoolExports(Registry& r) {
  using ui::FObjectPool;
  using ui::UIObjectFactory;
  // The lambdas unwrap an optional TypeRef to the pointer the factory takes: a type object gives
  // its info, nil gives nullptr, which is passed on for the factory to handle. The cast on
  // NewObject picks the ObjectType overload, the only one scripts reach by that name.
  r.Class<UIObjectFactory>("Gavix.UIObjectFactory")
      .StaticMethod("SetLoaderExtension", &UIObjectFactory::SetLoaderExtension)
      .StaticMethod("SetPackageItemExtension", &UIObjectFactory::SetPackageItemExtension)
      .StaticMethod("NewObject", static_cast<std::shared_ptr<ui::GObject> (*)(ui::ObjectType)>(&UIObjectFactory::NewObject))
      .StaticMethod("EnsureGObject",
                    [](const std::optional<TypeRef>& t) { return UIObjectFactory::EnsureGObject(t ? t->info : nullptr); })
      .StaticMethod("ReturnObject", &UIObjectFactory::ReturnObject)
      .StaticMethod("ReturnDisplayObject", &UIObjectFactory::ReturnDisplayObject)
      .StaticMethod("SetTypeMax",
                    [](const std::optional<TypeRef>& t, int max) { UIObjectFactory::SetTypeMax(t ? t->info : nullptr, max); })
      .StaticMethod("PreCreateGObjects", &UIObjectFactory::PreCreateGObjects)
      .StaticMethod("PreCreateDisplayObjects", &UIObjectFactory::PreCreateDisplayObjects)
      .StaticMethod("AddDisablePoolableTypeName", &UIObjectFactory::AddDisablePoolableTypeName)
      .StaticMethod("UsePoolMaxCountPreset", &UIObjectFactory::UsePoolMaxCountPreset);

  // SetTypeMax accepts either form of a kind: a string goes to the first overload, a type object
  // or nil to the second. The factory's SetTypeMax above takes no string. Assigning s_enable runs
  // set_s_enable and does not write a variable directly.
  r.Class<FObjectPool>("Gavix.FObjectPool")
      .StaticProperty("s_enable", &FObjectPool::s_enable, &FObjectPool::set_s_enable)
      .StaticMethod("SetTypeMax", [](const std::string& name, int max) { FObjectPool::SetTypeMax(name, max); })
      .StaticMethod("SetTypeMax",
                    [](const std::optional<TypeRef>& t, int max) { FObjectPool::SetTypeMax(t ? t->info : nullptr, max); })
      .StaticMethod("Shallow", &FObjectPool::Shallow)
      .StaticMethod("Clear", &FObjectPool::Clear);
}

// The numbers are written out by hand, not taken from the C++ enumerators, so the compiler cannot
// notice a mismatch. Reordering or inserting a C++ value means editing the matching table here.
void RegisterUIEnums(Registry& r) {
  // These values are what NewObject receives: ObjectType.Button arrives as 11.
  r.Enum("Gavix.ObjectType", {{"Image", 0}, {"MovieClip", 1}, {"Graph", 2}, {"Loader", 3}, {"Group", 4},
                              {"Text", 5}, {"RichText", 6}, {"InputText", 7}, {"Component", 8}, {"List", 9},
                              {"Label", 10}, {"Button", 11}, {"ComboBox", 12}, {"ProgressBar", 13},
                              {"Slider", 14}, {"ScrollBar", 15}, {"Tree", 16}});
  // The values jump from Font 5 to Misc 7. Closing the gap would make Misc and Unknown mean
  // something else to the C++ side.
  r.Enum("Gavix.PackageItemType", {{"Image", 0}, {"MovieClip", 1}, {"Sound", 2}, {"Component", 3}, {"Atlas", 4},
                                   {"Font", 5}, {"Misc", 7}, {"Unknown", 8}});
  // None is 2, not 0, so a zero value reads as Destroy. Code that wants no destruction has to say
  // None explicitly, as the resource callback wrapper does.
  r.Enum("Gavix.DestroyMethod", {{"Destroy", 0}, {"Unload", 1}, {"None", 2}});
  // The middle value 1 is named Center here but Middle in the vertical enum below.
  r.Enum("Gavix.AlignType", {{"Left", 0}, {"Center", 1}, {"Right", 2}});
  r.Enum("Gavix.VertAlignType", {{"Top", 0}, {"Middle", 1}, {"Bottom", 2}});
  r.Enum("Gavix.FillType", {{"None", 0}, {"Scale", 1}, {"ScaleMatchHeight", 2}, {"ScaleMatchWidth", 3},
                            {"ScaleFree", 4}, {"ScaleNoBorder", 5}});
  // Each pairing exists in one direction only: Left_Center is 1, and there is no Center_Left. The
  // last three entries, 14 to 16, name dimensions instead of pairs of edges.
  r.Enum("Gavix.RelationType",
         {{"Left_Left", 0}, {"Left_Center", 1}, {"Left_Right", 2}, {"Center_Center", 3}, {"Right_Left", 4},
          {"Right_Center", 5}, {"Right_Right", 6}, {"Top_Top", 7}, {"Top_Middle", 8}, {"Top_Bottom", 9},
          {"Middle_Middle", 10}, {"Bottom_Top", 11}, {"Bottom_Middle", 12}, {"Bottom_Bottom", 13}, {"Width", 14},
          {"Height", 15}, {"Size", 16}});
  r.Enum("Gavix.ScreenMatchMode", {{"MatchWidthOrHeight", 0}, {"MatchWidth", 1}, {"MatchHeight", 2}});
}

}  // namespace luabind::detail
