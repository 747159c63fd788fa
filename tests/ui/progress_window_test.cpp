// The progress window model: SetProgress with its write-back and rounding, the layout, the
// per-thread default instance and the renderer choice.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/ui/progress_layout.h"
#include "bontaro/ui/progress_window.h"
#include "bontaro/ui/terminal_progress_renderer.h"
#include "child_process.h"

namespace bontaro::ui {
namespace {

// Checks the progress form from the numbers passed to SetProgress down to the line drawn on a
// terminal. SetProgress turns a count and a total into captions and a bar width in twips; the
// layout helpers convert twips to pixels, and the terminal renderer turns the same width into
// cells. The default form is kept in the thread's State until it is released, so the test that
// uses it releases it before and after. Show picks its renderer by display and terminal, so the
// headless case runs in a child process.
TEST(ProgressWindow, StartsWithTheFormCaptions) {
  frmProgress form;
  EXPECT_EQ(form.Caption(), "Arbeite...");
  EXPECT_EQ(form.DescriptionCaption(), "Arbeite....");
  EXPECT_EQ(form.PercentCaption(), "0%");
  EXPECT_EQ(form.ProgressWidthTwips(), 0);
  EXPECT_FALSE(form.Visible());
}

TEST(ProgressWindow, SetProgressCases) {
  const struct {
    int32_t current, total;
    // SetProgress takes the count by reference and writes the clamped value back: 300 of 200 comes
    // back as 200.
    int32_t currentAfter;
    // The full bar is 6615 twips, scaled by current/total and not rounded: 147/441 gives 2205 and
    // 1/8 gives 826.875.
    double barTwips;
    const char* percent;
  } cases[] = {
      {147, 441, 147, 2205, "33%"}, {300, 200, 200, 6615, "100%"},  // clamped and written back
      {1, 8, 1, 826.875, "12%"},                                    // 12.5 rounds to even
      {3, 8, 3, 2480.625, "38%"},                                   // 37.5 rounds to even
      {1, 200, 1, 33.075, "0%"},                                    // 0.5 rounds to even
      {3, 200, 3, 99.225, "2%"},                                    // 1.5 rounds to even
      {0, 50, 0, 0, "0%"},          {50, 50, 50, 6615, "100%"},    {2, 3, 2, 4410, "67%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + "/" + std::to_string(c.total));
    frmProgress form;
    int32_t current = c.current, total = c.total;
    std::string description = "Sortiere...";
    form.SetProgress(current, total, description);
    EXPECT_EQ(current, c.currentAfter);
    EXPECT_EQ(total, c.total);
    EXPECT_DOUBLE_EQ(form.ProgressWidthTwips(), c.barTwips);
    EXPECT_EQ(form.PercentCaption(), c.percent);
    EXPECT_EQ(form.DescriptionCaption(), "Sortiere...");
  }
}

TEST(ProgressWindow, SetProgressTakesLiterals) {
  frmProgress form;
  // Literals and a temporary string cannot bind to non-const references, so SetProgress must also
  // accept plain values, with nothing written back.
  form.SetProgress(5, 10, std::string("Pivot"));
  EXPECT_EQ(form.PercentCaption(), "50%");
  EXPECT_EQ(form.DescriptionCaption(), "Pivot");
}

TEST(ProgressWindow, ZeroTotalRaisesDivisionByZeroAndKeepsTheCaptions) {
  frmProgress form;
  // Gives the form known captions, 1 of 4 being 25%, so that the failing call can be seen to leave
  // them alone.
  form.SetProgress(1, 4, std::string("before"));
  int32_t current = 3, total = 0;
  std::string description = "after";
  try {
    form.SetProgress(current, total, description);
    FAIL() << "no error raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 11);
    EXPECT_EQ(e.Description(), "Division by zero");
  }
  EXPECT_EQ(current, 0);  // the clamp ran first
  // The clamp lowered the count from 3 to 0 before the division failed, but the captions are set
  // only after a successful division.
  EXPECT_EQ(form.DescriptionCaption(), "before");
  EXPECT_EQ(form.PercentCaption(), "25%");
}

TEST(ProgressWindow, LayoutMapsToPixelsAtFifteenTwips) {
  EXPECT_EQ(TwipsToPixels(kProgressClientWidthTwips), 463);
  EXPECT_EQ(TwipsToPixels(kProgressClientHeightTwips), 87);
  EXPECT_EQ(TwipsToPixels(kBarRect.width), 441);
  // At 15 twips per pixel, 2205 / 15 is 147.
  EXPECT_EQ(TwipsToPixels(2205), 147);
  // A point is 20 twips, so it takes 4/3 of a pixel here.
  EXPECT_EQ(PointsToPixels(kProgressFontPoints), 16);
}

TEST(ProgressWindow, DefaultInstanceIsPerThreadAndReleased) {
  ReleaseProgressWindow();
  auto first = ProgressWindow();
  EXPECT_EQ(ProgressWindow(), first);
  EXPECT_EQ(State().progressWindow, first);
  // Held outside the thread so that this form outlives its release and its address can't be reused
  // while it is compared.
  std::shared_ptr<frmProgress> other;
  std::thread([&] {
    other = ProgressWindow();
    ReleaseProgressWindow();
  }).join();
  EXPECT_NE(other, first);
  ReleaseProgressWindow();
  EXPECT_EQ(State().progressWindow, nullptr);
  // `first` still owns the released form, so a different pointer proves that a new one was made.
  EXPECT_NE(ProgressWindow(), first);
  ReleaseProgressWindow();
}

TEST(ProgressWindow, RendererChoice) {
  EXPECT_EQ(ChooseProgressRenderer(true, true), ProgressRendererKind::Window);
  EXPECT_EQ(ChooseProgressRenderer(true, false), ProgressRendererKind::Window);
  EXPECT_EQ(ChooseProgressRenderer(false, true), ProgressRendererKind::Terminal);
  // With no display and no terminal, progress is dropped silently, whereas a message box still
  // writes to standard error.
  EXPECT_EQ(ChooseProgressRenderer(false, false), ProgressRendererKind::Silent);
}

TEST(ProgressWindow, HeadlessShowDrawsNothing) {
  const auto child = testing::RunHeadless([] {
    frmProgress form;
    form.SetProgress(1, 2, std::string("half"));
    form.Show();
    // The form counts as visible although nothing is drawn. The child checks this itself and
    // reports through its exit code, because a failed expectation there would not reach the
    // parent.
    const bool ok = form.Visible() && form.RendererKind() == ProgressRendererKind::Silent;
    form.Unload();
    return ok && !form.Visible() ? 0 : 1;
  });
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.standardError, "");
}

TEST(TerminalProgress, DrawsOneLineInPlaceAndClearsIt) {
  std::ostringstream out;
  {
    TerminalProgressRenderer renderer(out);
    renderer.Show({"Arbeite...", "Sortiere", "50%", 3307.5});
    renderer.Show({"Arbeite...", "Sortiere", "50%", 3307.5});  // unchanged: not redrawn
    renderer.Show({"Arbeite...", "Sortiere\nweiter", "100%", 6615});
    renderer.Hide();
  }
  // 3307.5 of 6615 twips is half, which fills 15 of the 30 cells.
  const std::string half = "Sortiere [" + std::string(15, '#') + std::string(15, '.') + "] 50%";
  const std::string full = "Sortiere weiter [" + std::string(30, '#') + "] 100%";
  // Each drawing starts with a carriage return and ends with the escape that erases the rest of
  // the line, so a shorter text leaves no remains. The line break in the description becomes a
  // space to keep the drawing on one line, the repeated Show adds nothing, and the last pair comes
  // from Hide.
  EXPECT_EQ(out.str(), "\r" + half + "\x1b[K\r" + full + "\x1b[K\r\x1b[K");
}

TEST(TerminalProgress, BarStaysWithinItsCells) {
  // A negative width draws an empty bar, while the percent text is printed as given.
  EXPECT_EQ(TerminalProgressRenderer::LineFor({"", "x", "-5%", -300}),
            "x [" + std::string(30, '.') + "] -5%");
  EXPECT_EQ(TerminalProgressRenderer::LineFor({"", "", "0%", 0}),
            " [" + std::string(30, '.') + "] 0%");
}

}  // namespace
}  // namespace bontaro::ui
