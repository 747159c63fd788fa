// What the schema commands of the tool share: message boxes turned into lines on standard
// error (counted, so a command knows that something went wrong), and reading a password from
// standard input without echo.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace bontaro::tool {

// Installs, for the lifetime of the object, a message-box handler that writes
// "bontaro: TITLE: PROMPT" to `err` (or, with `collectOnly`, only keeps "TITLE: PROMPT" for the
// command to report) and answers with the safe default (OK; Cancel for Retry/Cancel; No for
// Yes/No). Restores the default handler afterwards.
class ToolMessageBoxes {
 public:
  explicit ToolMessageBoxes(std::ostream& err, bool collectOnly = false);
  ~ToolMessageBoxes();
  ToolMessageBoxes(const ToolMessageBoxes&) = delete;
  ToolMessageBoxes& operator=(const ToolMessageBoxes&) = delete;
  // Number of boxes shown so far.
  int Count() const { return static_cast<int>(texts_->size()); }
  // "TITLE: PROMPT" of every box shown so far, in order.
  const std::vector<std::string>& Texts() const { return *texts_; }

 private:
  std::shared_ptr<std::vector<std::string>> texts_ = std::make_shared<std::vector<std::string>>();
};

// One line of standard input (without its line end) as a password. On a terminal the prompt
// goes to `err` and the typed characters are not echoed. False when stdin gave no line.
bool ReadPassword(const std::string& prompt, std::ostream& err, std::string& password);

// Name of an engine field type code ("Long", "Text", "Date/Time", ...); the number otherwise.
std::string FieldTypeName(int type);

}  // namespace bontaro::tool
