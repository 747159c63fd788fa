// The FLTK backend on a real X display: the progress window is mapped with its layout, and
// the message dialog returns the button pressed. Skipped when no display is reachable; the
// ctest "ui_fltk_under_xvfb" runs these under xvfb-run.
#include <gtest/gtest.h>
#include <unistd.h>

#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/message_box.h"
#include "bontaro/ui/progress_window.h"
#include "bontaro/ui/window_backend.h"

#ifdef BONTARO_HAVE_FLTK
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>

#include <FL/Fl_Window.H>
#include "bontaro/runtime/automation_error.h"
#include "bontaro/ui/fltk_list_box.h"
#endif

namespace bontaro::ui {
namespace {

#ifdef BONTARO_HAVE_FLTK

// Children of a window, looked up by label.
Fl_Widget* ChildLabelled(Fl_Window* window, const std::string& label) {
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* child = window->child(i);
    // FLTK labels may be null, and comparing a std::string with a null pointer is undefined, hence
    // the check first.
    if (child->label() && label == child->label()) return child;
  }
  return nullptr;
}

TEST(FltkWindow, ProgressWindowIsMappedWithItsLayout) {
  if (!WindowBackendAvailable()) GTEST_SKIP() << "no X display reachable";
  frmProgress form;
  form.SetProgress(147, 441, std::string("Sortiere..."));
  form.Show();
  EXPECT_EQ(form.RendererKind(), ProgressRendererKind::Window);
  // The X server maps windows asynchronously, so events are pumped for up to 200 rounds of 5 ms,
  // about one second, before the assertion decides.
  for (int i = 0; i < 200 && !form.WindowMapped(); ++i) {
    DoEvents();
    usleep(5000);
  }
  ASSERT_TRUE(form.WindowMapped());

  Fl_Window* window = Fl::first_window();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->label(), "Arbeite...");
  EXPECT_EQ(window->w(), 463);
  EXPECT_EQ(window->h(), 87);
  EXPECT_EQ(window->color(), fl_rgb_color(64, 64, 64));
  Fl_Widget* description = ChildLabelled(window, "Sortiere...");
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->labelcolor(), fl_rgb_color(255, 255, 255));
  EXPECT_EQ(description->labelsize(), 16);
  ASSERT_NE(ChildLabelled(window, "33%"), nullptr);
  Fl_Widget* bar = nullptr;
  // The bar is recognised by its fill colour instead of a label; if several children matched, the
  // last one would be taken.
  for (int i = 0; i < window->children(); ++i) {
    if (window->child(i)->color() == fl_rgb_color(0, 0, 128)) bar = window->child(i);
  }
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->x(), 10);
  EXPECT_EQ(bar->y(), 41);
  // The full bar is 441 pixels wide, so 147 of 441 gives 147 pixels.
  EXPECT_EQ(bar->w(), 147);
  EXPECT_EQ(bar->h(), 30);

  // A later update redraws the shown window.
  form.SetProgress(441, 441, std::string("Fertig"));
  DoEvents();
  // `bar` still points to the widget found earlier, so an update must resize that widget and not
  // replace it.
  EXPECT_EQ(bar->w(), 441);
  EXPECT_NE(ChildLabelled(window, "100%"), nullptr);
  EXPECT_NE(ChildLabelled(window, "Fertig"), nullptr);

  form.Unload();
  EXPECT_FALSE(form.WindowMapped());
  EXPECT_FALSE(form.Visible());
}

// Presses the button labelled `data` in the modal dialog once it is up.
void PressWhenShown(void* data) {
  const char* label = static_cast<const char*>(data);
  Fl_Window* dialog = Fl::modal();
  if (!dialog) {
    // An FLTK timeout fires once, so it is armed again until the dialog is up.
    Fl::repeat_timeout(0.01, PressWhenShown, data);
    return;
  }
  for (int i = 0; i < dialog->children(); ++i) {
    auto* child = dialog->child(i);
    if (child->label() && std::string(child->label()) == label) {
      child->do_callback();
      // Returns at once because the callback may close the dialog whose children are being walked.
      return;
    }
  }
  ADD_FAILURE() << "no button " << label;
  // Closes the dialog so that it does not go on waiting for a press that will not come.
  dialog->hide();
}

TEST(FltkWindow, MessageDialogReturnsThePressedButton) {
  if (!WindowBackendAvailable()) GTEST_SKIP() << "no X display reachable";
  const struct {
    int32_t buttons;
    const char* press;
    int32_t expected;
  } cases[] = {{vbYesNo + vbQuestion, "No", vbNo},
               {vbRetryCancel + vbCritical, "Retry", vbRetry},
               {vbOKOnly + vbInformation, "OK", vbOK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    // Queued before the call because WindowMessageBox does not return until the dialog is
    // answered; the timeout fires from inside its event loop. The label is only read, so casting
    // away const does no harm.
    Fl::add_timeout(0.01, PressWhenShown, const_cast<char*>(c.press));
    EXPECT_EQ(WindowMessageBox("Mit 50 @ Datensätzen weiter?", c.buttons, "Frage"), c.expected);
  }
}

TEST(FltkWindow, BrowserListBoxFillsAndSelectsLines) {
  if (!WindowBackendAvailable()) GTEST_SKIP() << "no X display reachable";
  Fl_Window window(200, 120);
  Fl_Hold_Browser browser(0, 0, 200, 120);
  // An Fl_Window collects the widgets created after it; end() stops that, leaving the browser as
  // its child.
  window.end();
  auto box = FltkBrowserListBox::Create(&browser);
  box->AddItem("old");
  box->Clear();
  EXPECT_EQ(browser.size(), 0);
  box->AddItem("Muster, Hans");
  box->AddItem("@Meier");
  ASSERT_EQ(browser.size(), 2);
  EXPECT_STREQ(browser.text(1), "Muster, Hans");
  EXPECT_EQ(box->ListIndex(), -1);
  box->ListIndex(1);
  EXPECT_EQ(box->ListIndex(), 1);
  EXPECT_EQ(browser.value(), 2);
  // With two lines the highest index is 1; the refused call must leave the selection as it was.
  EXPECT_THROW(box->ListIndex(2), AutomationError);
  EXPECT_EQ(box->ListIndex(), 1);
  box->ListIndex(-1);
  EXPECT_EQ(box->ListIndex(), -1);
}

#else

// Without FLTK in the build, the backend must report itself unavailable so that callers can choose
// another route.
TEST(FltkWindow, BuiltWithoutTheWindowBackend) {
  EXPECT_FALSE(WindowBackendAvailable());
}

#endif

}  // namespace
}  // namespace bontaro::ui
