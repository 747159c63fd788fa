// The layout of the tool's help texts, made by CLI11 from the declared commands and options:
// the usage line first (DB and the SELECT before the options), then the summary, the
// positionals, the options with their value names, and the command's text with its examples.
// The manual page and the bash completion are made from these texts after each build.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace bontaro::tool {

class ToolHelpFormatter : public CLI::Formatter {
 public:
  ToolHelpFormatter();

  // The usage line, the summary, the arguments, the options, the actions, then the text.
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;

  // "usage: bontaro query DB SELECT [OPTIONS]" and a line break; the root's three lines.
  std::string make_usage(const CLI::App* app, std::string name) const override;
  // The summary (the root's own text is its usage lines only).
  std::string make_description(const CLI::App* app) const override;
  // " VALUE" after an option's name: its value name, without CLI11's type and REQUIRED marks.
  std::string make_option_opts(const CLI::Option* option) const override;
};

// The usage line of `app` as its help starts with it.
std::string UsageLine(const CLI::App& app);

// The name of `app` with its parents': "bontaro workgroup create".
std::string FullName(const CLI::App& app);

}  // namespace bontaro::tool
