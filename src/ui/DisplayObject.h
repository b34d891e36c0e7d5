// The display tree: display objects under the stage, each backed by an engine scene object
// whose transform mirrors its placement (UI coordinates have y down; the engine's y is up, so
// a display object at (x, y) stands at local (x, -y, 0)).
//
// Kinds: Container (holds children), Shape (a graph's rectangle), Image (a texture wrapper with
// an optional nine-slice grid), TextField, RichTextField and MovieClip; the Stage is the root
// container. A display object is made by Make<T>() (two-phase, so its engine object exists
// before anything sees it) or taken from the object pool.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "ui/EventDispatcher.h"
#include "ui/UITypes.h"

namespace ui {

class Container;
class GObject;
class Stage;
class Vexa;
class BaseFont;

class DisplayObject : public EventDispatcher {
 public:
  QEL_TYPE(DisplayObject, "Gavix.DisplayObject", EventDispatcher)

  // Levels of a display tree, its root counted as one. Disposing, stage events and transforms
  // walk a tree recursively, so adding a child that would make one deeper is refused with
  // std::length_error (a UI object adds its display object, so the same holds for UI objects).
  static constexpr int kMaxDepth = 256;
  // Throws when `child` (with its subtree) placed under `parent` would pass kMaxDepth.
  static void RequireDepth(const DisplayObject& parent, const DisplayObject& child);

  // Makes a display object of kind T with its engine object.
  template <class T>
  static std::shared_ptr<T> Make() {
    auto obj = std::make_shared<T>();
    obj->CreateGameObject(T::StaticType().name);
    return obj;
  }

  DisplayObject() = default;
  ~DisplayObject() override;

  const std::string& name() const { return name_; }
  void set_name(std::string value) { name_ = std::move(value); }
  // The engine object behind this display object (null once disposed).
  engine::Ref<engine::GameObject> gameObject() const { return gameObject_; }
  engine::Ref<engine::Transform> cachedTransform() const;

  std::shared_ptr<Container> parent() const { return parent_.lock(); }
  // The UI object this display object belongs to, if any.
  std::shared_ptr<GObject> gOwner() const { return gOwner_.lock(); }
  void set_gOwner(const std::shared_ptr<GObject>& owner) { gOwner_ = owner; }

  float x() const { return x_; }
  float y() const { return y_; }
  void SetXY(float x, float y);
  float width() const { return width_; }
  float height() const { return height_; }
  void SetSize(float w, float h);
  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }
  void SetScale(float sx, float sy);
  float rotation() const { return rotation_; }
  void set_rotation(float degrees);
  bool visible() const { return visible_; }
  void set_visible(bool value);
  bool touchable() const { return touchable_; }
  void set_touchable(bool value) { touchable_ = value; }
  float alpha() const { return alpha_; }
  void set_alpha(float value) { alpha_ = value; }

  // On the stage: this object's chain of parents ends at the stage.
  bool onStage() const;
  std::shared_ptr<Stage> stage() const;
  void RemoveFromParent();

  // A point of this object's local space (y down) in world space, through its engine transform.
  engine::Vector3 LocalToWorld(engine::Vector3 local) const;
  engine::Vector3 WorldToLocal(engine::Vector3 world) const;
  // A point of this object's space in stage coordinates and back (scale and position only).
  engine::Vector2 LocalToGlobal(engine::Vector2 local) const;
  engine::Vector2 GlobalToLocal(engine::Vector2 global) const;
  // A rectangle of this object's local space in the local space of `targetSpace` (the stage
  // when null): the bounds of its four transformed corners.
  engine::Rect TransformRect(const engine::Rect& rect, const std::shared_ptr<DisplayObject>& targetSpace) const;

  // Offered to the object pool first (unless disposed, in the pool or not poolable).
  virtual void Dispose();
  bool isDisposed() const { return disposed_; }
  // Marks an object that must never be pooled.
  bool poolable() const { return poolable_; }
  void set_poolable(bool value) { poolable_ = value; }

  // ---- IPoolable
  engine::Ref<engine::Transform> rootTransform() const override { return cachedTransform(); }
  void OnEnterPool() override;
  void OnExitPool() override;
  void OnDestroyFromPool() override;
  void GetChainBridges(std::vector<std::shared_ptr<EventDispatcher>>& chain) override;

 protected:
  friend class Container;
  void CreateGameObject(const std::string& gameObjectName);
  // The real destruction: leaves the parent, loses listeners, destroys the engine object.
  virtual void DestroyNow();
  // Back to the look of a new object (the pool's reset); kinds add their own.
  virtual void ResetGraphics() {}
  void SyncTransform();
  void SyncPosition();
  void SyncActive();

 private:
  std::string name_;
  engine::Ref<engine::GameObject> gameObject_;
  std::weak_ptr<Container> parent_;
  std::weak_ptr<GObject> gOwner_;
  float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  float scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
  bool visible_ = true;
  bool touchable_ = true;
  bool disposed_ = false;
  bool poolable_ = true;
};

class Container : public DisplayObject {
 public:
  QEL_TYPE(Container, "Gavix.Container", DisplayObject)

  int numChildren() const { return static_cast<int>(children_.size()); }
  // A child already here moves to the end; one of another container leaves it first.
  void AddChild(const std::shared_ptr<DisplayObject>& child);
  // index is clamped to 0..numChildren.
  void AddChildAt(const std::shared_ptr<DisplayObject>& child, int index);
  bool Contains(const std::shared_ptr<DisplayObject>& child) const;
  std::shared_ptr<DisplayObject> GetChildAt(int index) const;
  std::shared_ptr<DisplayObject> GetChild(const std::string& name) const;
  int GetChildIndex(const std::shared_ptr<DisplayObject>& child) const;
  void SetChildIndex(const std::shared_ptr<DisplayObject>& child, int index);
  // Nothing when the object is not a child of this container.
  void RemoveChild(const std::shared_ptr<DisplayObject>& child, bool dispose = false);
  void RemoveChildAt(int index, bool dispose = false);
  // Children begin..end (end -1: the last), in order.
  void RemoveChildren(int beginIndex = 0, int endIndex = -1, bool dispose = false);
  const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }

  // The topmost visible, touchable descendant (or this) under a stage point, or null.
  std::shared_ptr<DisplayObject> HitTest(engine::Vector2 stagePoint);

  void OnEnterPool() override;

 protected:
  void DestroyNow() override;

 private:
  void Attach(const std::shared_ptr<DisplayObject>& child, int index);
  std::vector<std::shared_ptr<DisplayObject>> children_;
};

// A graph's drawing: a filled rectangle of a colour, or nothing.
class Shape : public DisplayObject {
 public:
  QEL_TYPE(Shape, "Gavix.Shape", DisplayObject)
  void DrawRect(float lineSize, engine::Color lineColor, engine::Color fillColor);
  void Clear() { isEmpty_ = true; }
  bool isEmpty() const { return isEmpty_; }
  engine::Color fillColor() const { return fillColor_; }
  engine::Color lineColor() const { return lineColor_; }
  float lineSize() const { return lineSize_; }

 protected:
  void ResetGraphics() override;

 private:
  bool isEmpty_ = true;
  float lineSize_ = 0;
  engine::Color lineColor_{};
  engine::Color fillColor_{};
};

// One texture wrapper, drawn over its size, optionally as a nine-slice grid (in pixels of the
// wrapper's region).
class Image : public DisplayObject {
 public:
  QEL_TYPE(Image, "Gavix.Image", DisplayObject)
  std::shared_ptr<Vexa> texture() const { return texture_; }
  void set_texture(std::shared_ptr<Vexa> value) { texture_ = std::move(value); }
  const std::optional<engine::Rect>& scale9Grid() const { return scale9Grid_; }
  void set_scale9Grid(std::optional<engine::Rect> grid) { scale9Grid_ = grid; }
  engine::Color color() const { return color_; }
  void set_color(engine::Color c) { color_ = c; }

 protected:
  void ResetGraphics() override;

 private:
  std::shared_ptr<Vexa> texture_;
  std::optional<engine::Rect> scale9Grid_;
  engine::Color color_ = engine::Color::white();
};

// A text's display: the text and the font it resolved to.
class TextField : public DisplayObject {
 public:
  QEL_TYPE(TextField, "Gavix.TextField", DisplayObject)
  const std::string& text() const { return text_; }
  void set_text(std::string value) { text_ = std::move(value); }
  std::shared_ptr<BaseFont> font() const { return font_; }
  void set_font(std::shared_ptr<BaseFont> f) { font_ = std::move(f); }

 protected:
  void ResetGraphics() override;

 private:
  std::string text_;
  std::shared_ptr<BaseFont> font_;
};

class RichTextField : public TextField {
 public:
  QEL_TYPE(RichTextField, "Gavix.RichTextField", TextField)
};

// Frames of a movie clip (texture wrappers), a current frame and a playing flag.
class MovieClip : public DisplayObject {
 public:
  QEL_TYPE(MovieClip, "Gavix.MovieClip", DisplayObject)
  std::vector<std::shared_ptr<Vexa>>& frames() { return frames_; }
  int frame() const { return frame_; }
  void set_frame(int value);
  bool playing() const { return playing_; }
  void set_playing(bool value) { playing_ = value; }
  float interval() const { return interval_; }
  void set_interval(float seconds) { interval_ = seconds; }

 protected:
  void ResetGraphics() override;

 private:
  std::vector<std::shared_ptr<Vexa>> frames_;
  int frame_ = 0;
  bool playing_ = true;
  float interval_ = 0.1f;
};

}  // namespace ui
