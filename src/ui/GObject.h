// UI objects: the elements that packages and scripts build views from.
//
// A GObject has an id, a name, a place (x, y) and a size in its parent's space, a sort order
// among its siblings, visibility, relations to other objects, events, and (except the plain
// object and groups) a display object that stands for it in the display tree. UI objects are
// made by Make<T>() or by the object factory (which takes them from the object pool when it
// can); disposing one offers it to the pool first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "ui/DisplayObject.h"
#include "ui/EventDispatcher.h"
#include "ui/UITypes.h"

namespace ui {

class GComponent;
class GRoot;
class GButton;
class GImage;
class GLoader;
class GTextField;
class GRichTextField;
class GGraph;
class GGroup;
class GSlider;
class GProgressBar;
class GLabel;
class GMovieClip;
class GList;
class PackageItem;
struct ChildDesc;

class GObject : public EventDispatcher {
 public:
  QEL_TYPE(GObject, "Gavix.GObject", EventDispatcher)

  // Makes a UI object of kind T with its display object.
  template <class T>
  static std::shared_ptr<T> Make() {
    auto obj = std::make_shared<T>();
    obj->Construct();
    return obj;
  }

  GObject();
  ~GObject() override;

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  void set_name(std::string value) { name_ = std::move(value); }
  engine::ObjectPtr data() const { return data_; }
  void set_data(engine::ObjectPtr value) { data_ = std::move(value); }

  float x() const { return x_; }
  float y() const { return y_; }
  void set_x(float v) { SetXY(v, y_); }
  void set_y(float v) { SetXY(x_, v); }
  void SetXY(float x, float y);
  float width() const { return width_; }
  float height() const { return height_; }
  void set_width(float v) { SetSize(v, height_); }
  void set_height(float v) { SetSize(width_, v); }
  void SetSize(float w, float h);
  // The size the object had in its package (or at creation).
  float initWidth() const { return initWidth_; }
  float initHeight() const { return initHeight_; }
  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }
  void SetScale(float sx, float sy);
  float rotation() const { return rotation_; }
  void set_rotation(float degrees);
  float alpha() const { return alpha_; }
  void set_alpha(float value);
  bool visible() const { return visible_; }
  void set_visible(bool value);
  bool touchable() const { return touchable_; }
  void set_touchable(bool value);
  bool grayed() const { return grayed_; }
  void set_grayed(bool value) { grayed_ = value; }
  int sortingOrder() const { return sortingOrder_; }
  // Children with a sort order other than 0 stand after the others, in ascending order.
  void set_sortingOrder(int value);

  virtual std::string text() const { return {}; }
  virtual void set_text(const std::string&) {}
  virtual std::string icon() const { return {}; }
  virtual void set_icon(const std::string&) {}

  std::shared_ptr<GComponent> parent() const { return parent_.lock(); }
  void RemoveFromParent();
  // The UI root this object is shown under, or null.
  std::shared_ptr<GRoot> root() const;
  bool onStage() const;
  std::shared_ptr<DisplayObject> displayObject() const { return displayObject_; }
  std::shared_ptr<PackageItem> packageItem() const { return packageItem_.lock(); }
  // "ui://<package id><item id>" of the item this object was made from, or "".
  std::string resourceURL() const;

  // ---- relations: this object follows a change of the target's size.
  void AddRelation(const std::shared_ptr<GObject>& target, RelationType type);
  void RemoveRelation(const std::shared_ptr<GObject>& target, RelationType type);
  void ClearRelations();
  int relationCount() const { return static_cast<int>(relations_.size()); }
  // Centres the object in its parent (or the UI root when it has none).
  void Center(bool restraint = false);
  void MakeFullScreen();

  // ---- events
  std::shared_ptr<EventListener> onClick() { return Listener("onClick"); }
  std::shared_ptr<EventListener> onTouchBegin() { return Listener("onTouchBegin"); }
  std::shared_ptr<EventListener> onTouchEnd() { return Listener("onTouchEnd"); }
  std::shared_ptr<EventListener> onAddedToStage() { return Listener("onAddedToStage"); }
  std::shared_ptr<EventListener> onRemovedFromStage() { return Listener("onRemovedFromStage"); }
  std::shared_ptr<EventListener> onSizeChanged() { return Listener("onSizeChanged"); }
  std::shared_ptr<EventListener> onPositionChanged() { return Listener("onPositionChanged"); }

  // A point of this object's space (y down) in world space, through its display object.
  engine::Vector3 LocalToWorld(engine::Vector3 local) const;
  engine::Vector2 LocalToGlobal(engine::Vector2 local) const;
  engine::Vector2 GlobalToLocal(engine::Vector2 global) const;

  // Offered to the object pool first (when neither disposed nor in the pool); destroyed when
  // the pool refuses it.
  virtual void Dispose();
  bool isDisposed() const { return disposed_; }

  // Typed views (null when the object is of another kind).
  std::shared_ptr<GComponent> asCom();
  std::shared_ptr<GButton> asButton();
  std::shared_ptr<GLoader> asLoader();
  std::shared_ptr<GTextField> asTextField();
  std::shared_ptr<GRichTextField> asRichTextField();
  std::shared_ptr<GImage> asImage();
  std::shared_ptr<GGraph> asGraph();
  std::shared_ptr<GGroup> asGroup();
  std::shared_ptr<GSlider> asSlider();
  std::shared_ptr<GProgressBar> asProgress();
  std::shared_ptr<GLabel> asLabel();
  std::shared_ptr<GMovieClip> asMovieClip();
  std::shared_ptr<GList> asList();

  // ---- IPoolable
  engine::Ref<engine::Transform> rootTransform() const override;
  void OnEnterPool() override;
  void OnExitPool() override;
  void OnDestroyFromPool() override;
  void GetChainBridges(std::vector<std::shared_ptr<EventDispatcher>>& chain) override;

  // ---- set-up from a package (the package's object creation)
  void SetPackageItem(const std::shared_ptr<PackageItem>& item) { packageItem_ = item; }
  virtual void ConstructFromResource() {}
  virtual void Setup(const ChildDesc& desc);

 protected:
  friend class GComponent;
  virtual void Construct();
  virtual void CreateDisplayObject() {}
  void SetDisplayObject(std::shared_ptr<DisplayObject> obj);
  // The real destruction: relations, parent, listeners and the display object go.
  virtual void DestroyNow();
  virtual void HandleSizeChanged();
  virtual void HandleVisibleChanged();
  std::shared_ptr<EventListener> Listener(const char* type) {
    return std::make_shared<EventListener>(weakSelf(), type);
  }
  void SetInitSize(float w, float h) {
    initWidth_ = w;
    initHeight_ = h;
  }
  std::shared_ptr<GObject> selfObject() { return std::static_pointer_cast<GObject>(shared_from_this()); }

 private:
  struct RelationItem {
    std::weak_ptr<GObject> target;
    RelationType type;
  };
  void ResetState();
  void ApplyRelations(GObject& target, float dw, float dh, float oldW, float oldH);
  void DropDependent(const GObject* dependent);

  std::string id_;
  std::string name_;
  engine::ObjectPtr data_;
  float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  float initWidth_ = 0, initHeight_ = 0;
  float scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
  bool visible_ = true;
  bool touchable_ = true;
  bool grayed_ = false;
  bool disposed_ = false;
  bool relating_ = false;
  int sortingOrder_ = 0;
  std::weak_ptr<GComponent> parent_;
  std::shared_ptr<DisplayObject> displayObject_;
  std::weak_ptr<PackageItem> packageItem_;
  std::vector<RelationItem> relations_;           // what this object follows
  std::vector<std::weak_ptr<GObject>> dependents_;  // who follows this object
};

}  // namespace ui
