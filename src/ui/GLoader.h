// The image loader: shows the picture (or component) named by its URL.
//
// "ui://" URLs come from the UI packages; any other non-empty URL goes to LoadExternal, which
// a subclass overrides to fetch the picture and answer with OnExternalLoadSuccess or
// OnExternalLoadFailed (both may be called inside LoadExternal). Setting a different URL
// first clears the current content, calling FreeExternal only when an external picture is
// shown, while url() still reads the old URL; the setter may be called again from inside
// LoadExternal (a URL rewrite), which loads the new URL at once.
//
// The three load fields (isAsyncLoading, assetType, taskPriority) are for such subclasses:
// the loader itself does nothing with them.
#pragma once

#include <memory>
#include <string>

#include "engine/Object.h"
#include "ui/GObject.h"

namespace ui {

class GComponent;

class GLoader : public GObject {
 public:
  QEL_TYPE(GLoader, "Gavix.GLoader", GObject)

  const std::string& url() const { return url_; }
  void set_url(const std::string& value);
  std::string icon() const override { return url_; }
  void set_icon(const std::string& value) override { set_url(value); }

  AlignType align() const { return align_; }
  void set_align(AlignType v) { align_ = v; UpdateLayout(); }
  VertAlignType verticalAlign() const { return verticalAlign_; }
  void set_verticalAlign(VertAlignType v) { verticalAlign_ = v; UpdateLayout(); }
  FillType fill() const { return fill_; }
  void set_fill(FillType v) { fill_ = v; UpdateLayout(); }
  bool autoSize() const { return autoSize_; }
  void set_autoSize(bool v) { autoSize_ = v; UpdateLayout(); }
  bool showErrorSign() const { return showErrorSign_; }
  void set_showErrorSign(bool v) { showErrorSign_ = v; }
  // The error sign shown after a failed load (null when none is shown).
  std::shared_ptr<GObject> errorSign() const;

  // The picture shown (null when none), and the component shown for a component URL.
  std::shared_ptr<Vexa> texture() const;
  // Shows a texture wrapper set by code (not an external picture: FreeExternal is not called
  // for it).
  void set_texture(std::shared_ptr<Vexa> value);
  std::shared_ptr<GComponent> component() const { return component_; }
  // The display object holding the picture.
  std::shared_ptr<Image> content() const { return content_; }

  // ---- load fields (framework addition)
  bool isAsyncLoading() const { return isAsyncLoading_; }
  void set_isAsyncLoading(bool v) { isAsyncLoading_ = v; }
  const engine::TypeInfo* assetType() const { return assetType_; }
  void set_assetType(const engine::TypeInfo* v) { assetType_ = v; }
  int taskPriority() const { return taskPriority_; }
  void set_taskPriority(int v) { taskPriority_ = v; }

  // Whether the loader is showing an external picture.
  bool showingExternal() const { return externalShown_; }

  void Setup(const ChildDesc& desc) override;
  void OnEnterPool() override;
  void OnExitPool() override;

 protected:
  void CreateDisplayObject() override;
  void DestroyNow() override;
  void HandleSizeChanged() override;

  virtual void LoadExternal();
  // Frees a picture shown by OnExternalLoadSuccess; url() is still its URL.
  virtual void FreeExternal(const std::shared_ptr<Vexa>& texture);
  void OnExternalLoadSuccess(const std::shared_ptr<Vexa>& texture);
  void OnExternalLoadFailed();

 private:
  void LoadContent();
  void LoadFromPackage(const std::string& itemURL);
  void ClearContent();
  void SetErrorState();
  void ClearErrorState();
  void UpdateLayout();
  std::shared_ptr<Container> holder() const { return std::static_pointer_cast<Container>(displayObject()); }

  std::string url_;
  AlignType align_ = AlignType::Left;
  VertAlignType verticalAlign_ = VertAlignType::Top;
  FillType fill_ = FillType::None;
  bool autoSize_ = false;
  bool showErrorSign_ = true;
  bool isAsyncLoading_ = true;
  const engine::TypeInfo* assetType_ = nullptr;
  int taskPriority_ = 3;
  bool externalShown_ = false;
  float sourceWidth_ = 0, sourceHeight_ = 0;
  std::shared_ptr<Image> content_;
  std::shared_ptr<GComponent> component_;
  std::shared_ptr<GObject> errorSign_;
  std::weak_ptr<PackageItem> contentItem_;
};

}  // namespace ui
