// How the progress window's model reaches the screen: an abstract renderer, the choice among
// the window, the terminal line and nothing, and the factory.
#pragma once

#include <memory>
#include <string>

namespace bontaro {
namespace ui {

// What a renderer draws: the window caption, the two label captions, the bar width in twips.
struct ProgressView {
  std::string caption;
  std::string description;
  std::string percent;
  double barTwips = 0;
};

class ProgressRenderer {
 public:
  virtual ~ProgressRenderer() = default;
  // Shows the view (first call) or redraws it with new values; never blocks.
  virtual void Show(const ProgressView& view) = 0;
  // Takes the view off the screen; Show may bring it back.
  virtual void Hide() = 0;
  // True when a real window is mapped on the display (window renderer only).
  virtual bool Mapped() const { return false; }
};

enum class ProgressRendererKind { Silent, Window, Terminal };

// The window when the backend has a display, else the terminal line when standard error is a
// terminal, else nothing.
ProgressRendererKind ChooseProgressRenderer(bool windowAvailable, bool stderrIsTerminal);

// A renderer of that kind; nullptr for Silent.
std::unique_ptr<ProgressRenderer> CreateProgressRenderer(ProgressRendererKind kind);

}  // namespace ui
}  // namespace bontaro
