// FLTK window backend: the modal message dialog with prompt, title, icon and buttons.
#ifdef BONTARO_HAVE_FLTK

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <algorithm>
#include <vector>

#include "bontaro/ui/fltk_backend.h"
#include "bontaro/ui/message_box.h"
#include "bontaro/ui/message_buttons.h"
#include "bontaro/ui/window_backend.h"

namespace bontaro {
namespace ui {
namespace {

// Builds a modal dialog on the stack of WindowMessageBox and runs FLTK's event loop until it is
// hidden, then returns the chosen button code. The two callbacks receive pointers to DialogState
// and ButtonData in that same stack frame, so the function must not return while the window can
// still call them. A callback stores its answer before it hides the window, which ends the loop.
// An answer of 0 means that nothing was chosen, which works because the button codes start at 1.
constexpr int kMargin = 12;
constexpr int kIconSize = 40;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kMaxTextWidth = 480;
constexpr int kFontSize = 14;

struct DialogState {
  Fl_Window* window = nullptr;
  int32_t answer = 0;
  int32_t closeAnswer = 0;  // answer when the window is closed; 0 keeps it open
};

struct ButtonData {
  DialogState* dialog;
  int32_t result;
};

void OnButton(Fl_Widget*, void* data) {
  auto* button = static_cast<ButtonData*>(data);
  button->dialog->answer = button->result;
  button->dialog->window->hide();
}

void OnClose(Fl_Widget*, void* data) {
  auto* dialog = static_cast<DialogState*>(data);
  // Reached for Yes/No and Abort/Retry/Ignore, which offer no Cancel: ignoring the request leaves
  // the window open until a button is pressed.
  if (dialog->closeAnswer == 0) return;
  dialog->answer = dialog->closeAnswer;
  dialog->window->hide();
}

void StyleIcon(Fl_Box& icon, MessageIcon kind) {
  icon.box(FL_OVAL_BOX);
  icon.labelfont(FL_HELVETICA_BOLD);
  icon.labelsize(24);
  icon.labelcolor(FL_WHITE);
  switch (kind) {
    case MessageIcon::Critical:
      icon.color(fl_rgb_color(200, 30, 30));
      icon.label("X");
      break;
    case MessageIcon::Question:
      icon.color(fl_rgb_color(40, 90, 200));
      icon.label("?");
      break;
    case MessageIcon::Exclamation:
      icon.color(fl_rgb_color(230, 170, 0));
      icon.label("!");
      break;
    case MessageIcon::Information:
      icon.color(fl_rgb_color(40, 90, 200));
      icon.label("i");
      break;
    case MessageIcon::NoIcon:
      break;
  }
}

}  // namespace

int32_t WindowMessageBox(const std::string& prompt, int32_t buttons, const std::string& title) {
  OpenFltkDisplay();
  const std::vector<int32_t> choices = ButtonsOf(buttons);
  const size_t defaultIndex = DefaultButtonIndex(buttons);
  const MessageIcon iconKind = IconOf(buttons);
  const std::string text = FltkLiteral(prompt);

  // fl_measure works with the current font, so this must match the label font and size of the
  // message box below, or the text would not fit its area.
  fl_font(FL_HELVETICA, kFontSize);
  int textW = kMaxTextWidth, textH = 0;
  // On entry textW is the wrap width; on return textW and textH hold the measured size.
  fl_measure(text.c_str(), textW, textH, 0);
  textW = std::max(textW, 120);
  textH = std::max(textH, kIconSize);
  const int textX = kMargin + (iconKind == MessageIcon::NoIcon ? 0 : kIconSize + kMargin);
  // The last button has no gap after it: three buttons take 3 * (90 + 12) - 12 = 294 pixels, which
  // makes the window at least 318 wide.
  const int buttonsW = static_cast<int>(choices.size()) * (kButtonWidth + kMargin) - kMargin;
  const int width = std::max(textX + textW + kMargin, buttonsW + 2 * kMargin);
  const int height = kMargin + textH + kMargin + kButtonHeight + kMargin;

  DialogState dialog;
  for (int32_t choice : choices) {
    if (choice == vbCancel) dialog.closeAnswer = vbCancel;
  }
  // A lone OK can be dismissed by closing the window, with the same result as pressing it.
  if (choices.size() == 1) dialog.closeAnswer = choices[0];

  // The constructor makes this the current group, so widgets created before end() become its
  // children and are deleted with it.
  Fl_Window window(width, height);
  dialog.window = &window;
  window.copy_label(FltkLiteral(title).c_str());
  window.callback(OnClose, &dialog);
  if (iconKind != MessageIcon::NoIcon) {
    auto* icon = new Fl_Box(kMargin, kMargin, kIconSize, kIconSize);
    StyleIcon(*icon, iconKind);
  }
  auto* message = new Fl_Box(textX, kMargin, textW, textH);
  message->copy_label(text.c_str());
  message->labelsize(kFontSize);
  message->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);

  // Sized once up front: the buttons keep pointers to the elements, which a growing vector would
  // move.
  std::vector<ButtonData> data(choices.size());
  Fl_Button* focus = nullptr;
  int x = width - kMargin - buttonsW;
  for (size_t i = 0; i < choices.size(); ++i) {
    data[i] = ButtonData{&dialog, choices[i]};
    const int y = height - kMargin - kButtonHeight;
    Fl_Button* button = i == defaultIndex ? new Fl_Return_Button(x, y, kButtonWidth, kButtonHeight)
                                          : new Fl_Button(x, y, kButtonWidth, kButtonHeight);
    button->copy_label(ButtonLabel(choices[i]).c_str());
    button->callback(OnButton, &data[i]);
    if (i == defaultIndex) focus = button;
    x += kButtonWidth + kMargin;
  }
  window.end();
  window.set_modal();
  window.position((Fl::w() - width) / 2, (Fl::h() - height) / 2);
  window.show();
  if (focus) focus->take_focus();
  while (window.shown()) Fl::wait();
  // The answer is still 0 if the window was hidden by something other than the two callbacks.
  return dialog.answer != 0 ? dialog.answer : SafeDefaultAnswer(buttons);
}

}  // namespace ui
}  // namespace bontaro

#endif  // BONTARO_HAVE_FLTK
