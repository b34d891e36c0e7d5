/*
 * Shows what a URL names inside a holder Container: an Image for pictures, with a component or an
 * error sign added after it. set_url clears the old content, stores the URL and loads from a
 * package or through LoadExternal; a successful load records the source size and ends in
 * UpdateLayout, which sizes and aligns the content. The component and the sign join only the
 * display list, not a component's child list, so the loader disposes them itself.
 */
#include "ui/GLoader.h"

#include <algorithm>

#include "ui/GComponent.h"
#include "ui/PackageDescription.h"
#include "ui/UIConfig.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"
#include "ui/Vexa.h"

namespace ui {

void GLoader::CreateDisplayObject() {
  auto c = UIObjectFactory::EnsureDisplayObject<Container>();
  SetDisplayObject(c);
  content_ = UIObjectFactory::EnsureDisplayObject<Image>();
  c->AddChild(content_);
}

std::shared_ptr<Vexa> GLoader::texture() const { return content_ ? content_->texture() : nullptr; }

void GLoader::set_texture(std::shared_ptr<Vexa> value) {
  set_url({});
  if (!content_) return;
  content_->set_texture(value);
  externalShown_ = false;
  sourceWidth_ = value ? static_cast<float>(value->width()) : 0;
  sourceHeight_ = value ? static_cast<float>(value->height()) : 0;
  UpdateLayout();
}

void GLoader::set_url(const std::string& value) {
  // Setting the same URL again does not retry a failed load; set another value, such as "", in
  // between.
  if (url_ == value) return;
  ClearContent();
  url_ = value;
  LoadContent();
}

void GLoader::LoadContent() {
  ClearContent();
  if (url_.empty() || isDisposed()) return;
  if (url_.rfind(UIPackage::URL_PREFIX, 0) == 0)
    LoadFromPackage(url_);
  else
    LoadExternal();
}

void GLoader::LoadFromPackage(const std::string& itemURL) {
  auto item = UIPackage::GetItemByURL(itemURL);
  if (!item) {
    SetErrorState();
    return;
  }
  auto pkg = item->owner();
  contentItem_ = item;
  sourceWidth_ = static_cast<float>(item->width);
  sourceHeight_ = static_cast<float>(item->height);
  if (item->type == PackageItemType::Image && pkg) {
    content_->set_texture(pkg->GetItemTexture(item));
    content_->set_scale9Grid(item->scale9Grid);
  } else if (item->type == PackageItemType::MovieClip && pkg && !item->frames.empty()) {
    // A movie clip is shown as its first frame, laid out with the clip's own size.
    if (auto first = pkg->GetItem(item->frames.front())) content_->set_texture(pkg->GetItemTexture(first));
  } else if (item->type == PackageItemType::Component) {
    auto obj = UIPackage::CreateObjectFromURL(itemURL);
    auto com = obj ? obj->asCom() : nullptr;
    if (!com) {
      if (obj) obj->Dispose();
      contentItem_.reset();
      SetErrorState();
      return;
    }
    component_ = com;
    if (auto h = holder()) h->AddChild(com->displayObject());
  } else {
    contentItem_.reset();
    SetErrorState();
    return;
  }
  UpdateLayout();
}

void GLoader::LoadExternal() {
  // The toolkit's own loader knows no external source.
  OnExternalLoadFailed();
}

void GLoader::FreeExternal(const std::shared_ptr<Vexa>&) {}

void GLoader::OnExternalLoadSuccess(const std::shared_ptr<Vexa>& texture) {
  if (isDisposed() || !content_) return;
  content_->set_texture(texture);
  content_->set_scale9Grid(std::nullopt);
  externalShown_ = texture != nullptr;
  sourceWidth_ = texture ? static_cast<float>(texture->width()) : 0;
  sourceHeight_ = texture ? static_cast<float>(texture->height()) : 0;
  UpdateLayout();
}

void GLoader::OnExternalLoadFailed() { SetErrorState(); }

void GLoader::ClearContent() {
  ClearErrorState();
  if (content_) {
    if (auto tex = content_->texture()) {
      // The picture leaves the image and the flag drops before FreeExternal, so the image no
      // longer shows what is being freed and a call back into this method does not free it twice.
      content_->set_texture(nullptr);
      if (externalShown_) {
        externalShown_ = false;
        FreeExternal(tex);
      }
    }
    content_->set_scale9Grid(std::nullopt);
  }
  externalShown_ = false;
  if (auto com = std::move(component_)) {
    component_.reset();
    com->Dispose();
  }
  contentItem_.reset();
}

void GLoader::SetErrorState() {
  if (!showErrorSign_ || isDisposed()) return;
  // The sign is made once and then kept, as ClearErrorState only takes it off the holder.
  if (!errorSign_) {
    // A loader inside an error sign shows no sign of its own: signs never nest.
    static bool makingSign = false;
    if (UIConfig::loaderErrorSign.empty() || makingSign) return;
    // Made only past the test above, so a nested loader that gives up leaves the outer loader's
    // flag set.
    struct Guard {
      ~Guard() { makingSign = false; }
    } guard;
    makingSign = true;
    errorSign_ = UIPackage::CreateObjectFromURL(UIConfig::loaderErrorSign);
    if (!errorSign_) return;
  }
  errorSign_->SetSize(width(), height());
  auto h = holder();
  if (auto d = errorSign_->displayObject(); d && h) h->AddChild(d);
}

void GLoader::ClearErrorState() {
  auto h = holder();
  if (errorSign_ && h)
    if (auto d = errorSign_->displayObject(); d && d->parent() == h) h->RemoveChild(d);
}

std::shared_ptr<GObject> GLoader::errorSign() const {
  if (!errorSign_) return nullptr;
  auto d = errorSign_->displayObject();
  // The parent tells whether the sign is showing, since a hidden one stays in errorSign_.
  return d && holder() && d->parent() == holder() ? errorSign_ : nullptr;
}

void GLoader::UpdateLayout() {
  if (!content_) return;
  float cw = sourceWidth_, ch = sourceHeight_;
  if (autoSize_ && (cw > 0 || ch > 0)) {
    // HandleSizeChanged comes back to UpdateLayout; the comparison ends that loop once the size
    // fits.
    if (width() != cw || height() != ch) SetSize(cw, ch);
  } else if (fill_ != FillType::None && cw > 0 && ch > 0) {
    // In a 100 x 50 loader a 200 x 200 picture gives sx 0.5 and sy 0.25. Scale shows it at 50 x
    // 50, ScaleNoBorder at 100 x 100, and the default case stretches it to 100 x 50. Centred, the
    // 50-wide picture starts at x 25.
    float sx = width() / cw, sy = height() / ch;
    switch (fill_) {
      case FillType::Scale: sx = sy = std::min(sx, sy); break;
      case FillType::ScaleMatchHeight: sx = sy; break;
      case FillType::ScaleMatchWidth: sy = sx; break;
      case FillType::ScaleNoBorder: sx = sy = std::max(sx, sy); break;
      default: break;
    }
    cw *= sx;
    ch *= sy;
  }
  float x = 0, y = 0;
  if (align_ == AlignType::Center) x = (width() - cw) / 2;
  else if (align_ == AlignType::Right) x = width() - cw;
  if (verticalAlign_ == VertAlignType::Middle) y = (height() - ch) / 2;
  else if (verticalAlign_ == VertAlignType::Bottom) y = height() - ch;
  content_->SetXY(x, y);
  content_->SetSize(cw, ch);
  if (component_) component_->SetXY(x, y);
}

void GLoader::HandleSizeChanged() {
  GObject::HandleSizeChanged();
  UpdateLayout();
}

void GLoader::Setup(const ChildDesc& desc) {
  GObject::Setup(desc);
  align_ = desc.align;
  verticalAlign_ = desc.verticalAlign;
  fill_ = desc.fill;
  showErrorSign_ = desc.showErrorSign;
  // Comes last because loading starts at once and uses the fill, alignment and error-sign flag set
  // above.
  set_url(desc.url);
}

void GLoader::DestroyNow() {
  if (isDisposed()) return;
  ClearContent();
  if (auto sign = std::move(errorSign_)) sign->Dispose();
  content_.reset();
  GObject::DestroyNow();
}

void GLoader::OnEnterPool() {
  // The content goes first, while the loader still has its URL and name.
  ClearContent();
  if (auto sign = std::move(errorSign_)) sign->Dispose();
  assetType_ = nullptr;
  GObject::OnEnterPool();
}

void GLoader::OnExitPool() {
  GObject::OnExitPool();
  // Cleared directly, not through set_url: the content already went in OnEnterPool and there is
  // nothing to load.
  url_.clear();
  align_ = AlignType::Left;
  verticalAlign_ = VertAlignType::Top;
  fill_ = FillType::None;
  autoSize_ = false;
  showErrorSign_ = true;
  isAsyncLoading_ = true;
  taskPriority_ = 0;
  sourceWidth_ = sourceHeight_ = 0;
  UpdateLayout();
}

}  // namespace ui
