// Chooses and creates the renderer of the progress window.
#include "bontaro/ui/progress_renderer.h"

#include <iostream>

#include "bontaro/ui/terminal_progress_renderer.h"
#include "bontaro/ui/window_backend.h"

namespace bontaro {
namespace ui {

// Separates the decision from the construction: the choice depends on two flags alone, and the
// resulting kind is then handed to the factory.
ProgressRendererKind ChooseProgressRenderer(bool windowAvailable, bool stderrIsTerminal) {
  if (windowAvailable) return ProgressRendererKind::Window;
  if (stderrIsTerminal) return ProgressRendererKind::Terminal;
  return ProgressRendererKind::Silent;
}

std::unique_ptr<ProgressRenderer> CreateProgressRenderer(ProgressRendererKind kind) {
  switch (kind) {
    case ProgressRendererKind::Window:
      // Null here as well when built without FLTK, so callers must test the pointer for this kind
      // too.
      return CreateWindowProgressRenderer();
    case ProgressRendererKind::Terminal:
      return std::make_unique<TerminalProgressRenderer>(std::cerr);
    case ProgressRendererKind::Silent:
      break;
  }
  return nullptr;
}

}  // namespace ui
}  // namespace bontaro
