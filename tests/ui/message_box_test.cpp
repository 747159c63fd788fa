// Message box handler, ShowMessage and its suppression, and the default box's headless and
// terminal forms.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "bontaro/runtime/component_state.h"
#include "bontaro/ui/message_box.h"
#include "bontaro/ui/message_box_default.h"
#include "bontaro/ui/message_buttons.h"
#include "child_process.h"

namespace bontaro::ui {
namespace {

// Checks message boxes from the installed handler down to the text a headless process prints. The
// fixture's Record installs a handler that stores its calls in calls_ and gives a fixed answer, so
// a test can see whether MsgBox or ShowMessage reached a box and with which arguments. Handler,
// error list and suppression flag outlive a single test, so the fixture puts them back. The tests
// without the fixture cover the button codes, the route choice and the terminal dialogue on string
// streams, and use a forked child where neither display nor terminal may be present.
struct Call {
  std::string prompt;
  int32_t buttons;
  std::string title;
};

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppendError("");
    State().messagesSuppressed = false;
  }
  void TearDown() override {
    // The recording handler captures `this`, so it has to be removed before the fixture is
    // destroyed.
    SetMessageBoxHandler({});
    AppendError("");
    State().messagesSuppressed = false;
  }
  // Installs a handler that records its calls and answers `answer`.
  void Record(int32_t answer) {
    SetMessageBoxHandler([this, answer](const std::string& p, int32_t b, const std::string& t) {
      calls_.push_back({p, b, t});
      return answer;
    });
  }
  std::vector<Call> calls_;
};

TEST_F(MessageBoxTest, MsgBoxCallsTheInstalledHandlerWithItsArguments) {
  Record(vbRetry);
  EXPECT_EQ(MsgBox("Verbindung fehlgeschlagen", vbRetryCancel + vbCritical, "Fehler"), vbRetry);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].prompt, "Verbindung fehlgeschlagen");
  EXPECT_EQ(calls_[0].buttons, vbRetryCancel + vbCritical);
  EXPECT_EQ(calls_[0].title, "Fehler");
}

TEST_F(MessageBoxTest, ReplacingTheHandlerTakesEffectAndEmptyRestoresTheDefault) {
  Record(vbOK);
  SetMessageBoxHandler([](const std::string&, int32_t, const std::string&) { return vbNo; });
  EXPECT_EQ(MsgBox("a", vbYesNo), vbNo);
  // The second handler replaces the first; they are not chained.
  EXPECT_TRUE(calls_.empty());

  // With the default back, a process without terminal and display gets the safe answer.
  SetMessageBoxHandler({});
  // The child inherits the handler that is set at the fork, so the default must be back before
  // this point. The answer travels as the exit code, which works because button values are small.
  const auto child = testing::RunHeadless([] { return MsgBox("Weiter?", vbYesNo, "Frage"); });
  // Yes/No offers no Cancel, so No is the answer given when nobody can be asked.
  EXPECT_EQ(child.exitCode, vbNo);
  EXPECT_NE(child.standardError.find("Weiter?"), std::string::npos);
  EXPECT_NE(child.standardError.find("Frage"), std::string::npos);
}

TEST_F(MessageBoxTest, ShowMessageNotSuppressedShowsTheBoxAndReturnsItsAnswer) {
  Record(vbCancel);
  EXPECT_EQ(ShowMessage("Fehler in der Abfrage", vbRetryCancel + vbExclamation, "Abfrage"),
            vbCancel);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].prompt, "Fehler in der Abfrage");
  EXPECT_EQ(calls_[0].buttons, vbRetryCancel + vbExclamation);
  EXPECT_EQ(calls_[0].title, "Abfrage");
  EXPECT_EQ(ErrorList(), "");
}

TEST_F(MessageBoxTest, ShowMessageSuppressedMakesNumberedEntriesAndReturnsZero) {
  Record(vbOK);
  State().messagesSuppressed = true;
  AppendError("first");
  AppendErrorUnnumbered("note");
  // Zero is not the value of any button, so a caller can tell a suppressed message from an
  // answered one.
  EXPECT_EQ(ShowMessage("Box text", vbInformation, "Title"), 0);
  EXPECT_TRUE(calls_.empty());
  // The unnumbered note does not move the counter, so the box text becomes entry 2.
  EXPECT_EQ(ErrorList(), "\r\n1) first\r\nnote\r\n2) Box text");
  EXPECT_EQ(State().errorCounter, 2);
}

TEST_F(MessageBoxTest, ShowMessageSuppressedWithEmptyPromptKeepsTheList) {
  Record(vbOK);
  State().messagesSuppressed = true;
  AppendError("kept");
  EXPECT_EQ(ShowMessage("", vbOKOnly, ""), 0);
  AppendError("next");
  // The entry without text still uses up number 2, so the one after it is number 3.
  EXPECT_EQ(ErrorList(), "\r\n1) kept\r\n2) \r\n3) next");
  EXPECT_TRUE(calls_.empty());
}

TEST(MessageButtons, GroupsDefaultsAndSafeAnswers) {
  struct Case {
    int32_t code;
    std::vector<int32_t> buttons;
    // The answer given when nobody can be asked: Cancel, No or Abort where the group has one,
    // otherwise OK.
    int32_t safe;
    // Zero-based position in `buttons`, so vbDefaultButton3 gives 2.
    size_t defaultIndex;
    MessageIcon icon;
  };
  // A code is the sum of a button group, an icon and a default button, and each function has to
  // read its own part. For example vbYesNo (4) + vbExclamation (48) + vbDefaultButton2 (256) is
  // 308 and must give Yes and No, the exclamation icon and index 1. A default button beyond the
  // group falls back to index 0.
  const Case cases[] = {
      {vbOKOnly, {vbOK}, vbOK, 0, MessageIcon::NoIcon},
      {vbOKOnly + vbInformation, {vbOK}, vbOK, 0, MessageIcon::Information},
      {vbOKCancel + vbQuestion, {vbOK, vbCancel}, vbCancel, 0, MessageIcon::Question},
      {vbAbortRetryIgnore, {vbAbort, vbRetry, vbIgnore}, vbAbort, 0, MessageIcon::NoIcon},
      {vbYesNoCancel + vbDefaultButton3, {vbYes, vbNo, vbCancel}, vbCancel, 2, MessageIcon::NoIcon},
      {vbYesNo + vbExclamation + vbDefaultButton2,
       {vbYes, vbNo},
       vbNo,
       1,
       MessageIcon::Exclamation},
      {vbRetryCancel + vbCritical, {vbRetry, vbCancel}, vbCancel, 0, MessageIcon::Critical},
      {vbOKOnly + vbDefaultButton2, {vbOK}, vbOK, 0, MessageIcon::NoIcon},  // out of range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ButtonsOf(c.code), c.buttons);
    EXPECT_EQ(SafeDefaultAnswer(c.code), c.safe);
    EXPECT_EQ(DefaultButtonIndex(c.code), c.defaultIndex);
    EXPECT_EQ(IconOf(c.code), c.icon);
  }
}

TEST(DefaultMessageBox, RouteFollowsDisplayAndTerminal) {
  // The arguments are display and terminal, in that order. A display wins even when there is a
  // terminal, and standard error is used only when both are absent.
  EXPECT_EQ(ChooseMessageBoxRoute(true, true), MessageBoxRoute::Window);
  EXPECT_EQ(ChooseMessageBoxRoute(true, false), MessageBoxRoute::Window);
  EXPECT_EQ(ChooseMessageBoxRoute(false, true), MessageBoxRoute::Terminal);
  EXPECT_EQ(ChooseMessageBoxRoute(false, false), MessageBoxRoute::StandardError);
}

TEST(DefaultMessageBox, HeadlessProcessGetsSafeDefaultsAndTheTextOnStandardError) {
  const struct {
    int32_t code;
    int32_t expected;
  } cases[] = {{vbOKOnly, vbOK}, {vbRetryCancel + vbCritical, vbCancel}, {vbYesNo, vbNo}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto child = testing::RunHeadless(
        [code = c.code] { return DefaultMessageBox("Datei fehlt", code, "Import"); });
    EXPECT_EQ(child.exitCode, c.expected);
    EXPECT_NE(child.standardError.find("Datei fehlt"), std::string::npos);
    // The text must also name the chosen answer, so that whoever reads the output knows how the
    // program went on.
    EXPECT_NE(child.standardError.find(ButtonLabel(c.expected)), std::string::npos);
  }
}

TEST(DefaultMessageBox, ReportWithoutAskingWritesIconTitlePromptAndAnswer) {
  // Retry is the default button of this group, yet the reported answer is Cancel: an unattended
  // retry could repeat forever.
  std::ostringstream err;
  EXPECT_EQ(ReportWithoutAsking("Line one\nLine two", vbRetryCancel + vbCritical, "Save", err),
            vbCancel);
  EXPECT_EQ(err.str(), "[Error] Save\nLine one\nLine two\n(no one to ask; answered Cancel)\n");
}

TEST(DefaultMessageBox, TerminalAnswersSelectButtons) {
  // Numbers pick a button by its position from 1, words by label or first letter, ignoring case
  // and surrounding blanks. In "maybe\n7\nc\n" the 7 is refused because only two buttons are
  // shown; it is not read as a button value. An empty line and the end of input differ: for
  // vbRetryCancel the first gives Retry, the second Cancel.
  const struct {
    const char* input;
    int32_t code;
    int32_t expected;
  } cases[] = {
      {"2\n", vbRetryCancel, vbCancel},
      {"retry\n", vbRetryCancel, vbRetry},
      {"  Y \n", vbYesNo, vbYes},
      {"n\n", vbYesNoCancel, vbNo},
      {"\n", vbYesNo + vbDefaultButton2, vbNo},  // empty line: the default button
      {"\n", vbRetryCancel, vbRetry},            // default button 1
      {"maybe\n7\nc\n", vbOKCancel, vbCancel},   // invalid answers ask again
      {"", vbYesNo, vbNo},                       // end of input: safe answer
      {"x\n", vbRetryCancel, vbCancel},          // invalid, then end of input
      {"I\n", vbAbortRetryIgnore, vbIgnore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(AskOnTerminal("Prompt", c.code, "Title", in, out), c.expected);
  }
}

TEST(DefaultMessageBox, TerminalShowsTitlePromptAndChoices) {
  std::istringstream in("bogus\n1\n");
  std::ostringstream out;
  EXPECT_EQ(AskOnTerminal("Speichern?", vbYesNo + vbQuestion, "Daten", in, out), vbYes);
  // The title and prompt are written once; a refused answer repeats only the line of choices. The
  // brackets name the default button.
  EXPECT_EQ(out.str(),
            "[Question] Daten\nSpeichern?\n1) Yes  2) No  [Yes]: "
            "Please answer with one of the choices.\n1) Yes  2) No  [Yes]: ");
}

}  // namespace
}  // namespace bontaro::ui
