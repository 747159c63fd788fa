// FLTK window backend: the progress window with its labels, frame and bar, laid out from the
// twips of the model at 15 twips per pixel.
#ifdef BONTARO_HAVE_FLTK

#include <X11/Xlib.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>
#include <algorithm>
#include <memory>

#include "bontaro/ui/fltk_backend.h"
#include "bontaro/ui/progress_layout.h"
#include "bontaro/ui/progress_renderer.h"
#include "bontaro/ui/window_backend.h"

namespace bontaro {
namespace ui {
namespace {

Fl_Color ToFl(Rgb c) {
  return fl_rgb_color(c.red, c.green, c.blue);
}

// A box at a twips rectangle, offset by a parent position in twips.
Fl_Box* BoxAt(const TwipsRect& r, int32_t offsetLeft = 0, int32_t offsetTop = 0) {
  return new Fl_Box(TwipsToPixels(offsetLeft + r.left), TwipsToPixels(offsetTop + r.top),
                    TwipsToPixels(r.width), TwipsToPixels(r.height));
}

void StyleLabel(Fl_Box& box, Fl_Align align) {
  box.box(FL_NO_BOX);
  box.labelfont(FL_HELVETICA_BOLD);
  box.labelsize(PointsToPixels(kProgressFontPoints));
  box.labelcolor(ToFl(kProgressText));
  box.align(align | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
}

// The window refuses to be closed by the user: the work it reports goes on regardless.
void IgnoreClose(Fl_Widget*, void*) {}

class FltkProgressRenderer : public ProgressRenderer {
 public:
  ~FltkProgressRenderer() override {
    if (window_) {
      window_->hide();
      Fl::flush();
    }
  }

  void Show(const ProgressView& view) override {
    if (!window_) Build(view.caption);
    description_->copy_label(FltkLiteral(view.description).c_str());
    percent_->copy_label(FltkLiteral(view.percent).c_str());
    const double barTwips = std::clamp(view.barTwips, 0.0, kFullBarTwips);
    bar_->size(TwipsToPixels(barTwips), bar_->h());
    if (!window_->shown()) window_->show();
    window_->redraw();
    Fl::flush();
  }

  void Hide() override {
    if (!window_ || !window_->shown()) return;
    window_->hide();
    Fl::flush();
  }

  bool Mapped() const override {
    if (!window_ || !window_->shown() || !fl_display) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(fl_display, fl_xid(window_.get()), &attributes)) return false;
    return attributes.map_state == IsViewable;
  }

 private:
  void Build(const std::string& caption) {
    OpenFltkDisplay();
    const int w = TwipsToPixels(kProgressClientWidthTwips);
    const int h = TwipsToPixels(kProgressClientHeightTwips);
    window_ = std::make_unique<Fl_Double_Window>((Fl::w() - w) / 2, (Fl::h() - h) / 2, w, h);
    window_->copy_label(FltkLiteral(caption).c_str());
    window_->color(ToFl(kProgressBackground));
    window_->callback(IgnoreClose);

    description_ = BoxAt(kDescriptionRect);
    StyleLabel(*description_, FL_ALIGN_LEFT);

    Fl_Box* frame = BoxAt(kFrameRect);
    frame->box(FL_ENGRAVED_BOX);
    frame->color(ToFl(kProgressBackground));

    bar_ = BoxAt(kBarRect, kFrameRect.left, kFrameRect.top);
    bar_->box(FL_FLAT_BOX);
    bar_->color(ToFl(kProgressBar));
    bar_->size(0, bar_->h());

    // Drawn after the bar, so the percentage stays readable on top of it.
    percent_ = BoxAt(kPercentRect, kFrameRect.left, kFrameRect.top);
    StyleLabel(*percent_, FL_ALIGN_CENTER);

    window_->end();
  }

  std::unique_ptr<Fl_Double_Window> window_;
  Fl_Box* description_ = nullptr;
  Fl_Box* bar_ = nullptr;
  Fl_Box* percent_ = nullptr;
};

}  // namespace

std::unique_ptr<ProgressRenderer> CreateWindowProgressRenderer() {
  return std::make_unique<FltkProgressRenderer>();
}

}  // namespace ui
}  // namespace bontaro

#endif  // BONTARO_HAVE_FLTK
