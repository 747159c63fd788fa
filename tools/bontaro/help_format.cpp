// CLI11's help, laid out for the tool: usage line first, value names instead of types.
#include "tools/bontaro/help_format.h"

#include <sstream>

namespace bontaro::tool {

ToolHelpFormatter::ToolHelpFormatter() {
  // CLI11 looks headings up by label, so the printed heading changes here without overriding
  // make_positionals.
  label("Positionals", "arguments");
  column_width(30);
}

std::string ToolHelpFormatter::make_help(const CLI::App* app, std::string name,
                                         CLI::AppFormatMode mode) const {
  // In Sub mode CLI11's expanded form answers; the layout below is for the other modes.
  if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
  // Each part brings its own line breaks, so joining them can leave longer runs. The loop below
  // drops one break at a time and searches again from the start, so four in a row shrink to two.
  std::string help = make_usage(app, name) + make_description(app) + make_positionals(app) +
                     make_groups(app, mode) + make_subcommands(app, mode) + "\n" + make_footer(app);
  // One blank line between the parts, where CLI11 puts two between option groups.
  for (size_t at; (at = help.find("\n\n\n")) != std::string::npos;) help.erase(at, 1);
  return help;
}

std::string ToolHelpFormatter::make_usage(const CLI::App* app, std::string name) const {
  // Only the root has no parent. Its text is fixed and `name` is not used for it.
  if (!app->get_parent()) {
    return "usage: bontaro COMMAND ARGS... [OPTIONS]\n"
           "       bontaro COMMAND --help\n"
           "       bontaro --version\n";
  }
  std::ostringstream out;
  out << "usage: " << name;
  // Arguments first, then options: the same shape for every command.
  for (const CLI::Option* p :
       app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
    out << " " << make_option_usage(p);
  // CLI11 keeps option groups as subcommands without a name; the filter leaves them out, so that a
  // command with mere groups does not ask for an ACTION.
  if (!app->get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }).empty())
    out << " ACTION ARGS...";
  // The help option is left out of the count; otherwise a command with no other option would still
  // show [OPTIONS].
  const auto options = app->get_options(
      [app](const CLI::Option* o) { return o->nonpositional() && o != app->get_help_ptr(); });
  if (!options.empty()) out << " [OPTIONS]";
  out << "\n";
  return out.str();
}

std::string ToolHelpFormatter::make_description(const CLI::App* app) const {
  if (!app->get_parent()) return "";
  const std::string summary = app->get_description();
  // The leading break sets the summary apart from the usage line; without a summary nothing is
  // added, not even the blank line.
  return summary.empty() ? "" : "\n" + summary + "\n";
}

std::string ToolHelpFormatter::make_option_opts(const CLI::Option* option) const {
  // A text set explicitly on the option wins over the checks below. Otherwise positionals, flags
  // (type size 0) and options without a type name get nothing after their name.
  if (!option->get_option_text().empty()) return " " + option->get_option_text();
  if (option->get_positional() || option->get_type_size() == 0 || option->get_type_name().empty())
    return "";
  return " " + option->get_type_name();
}

std::string FullName(const CLI::App& app) {
  std::string name = app.get_name();
  // Walks up to the root and puts each parent in front: "create", then "workgroup create", then
  // "bontaro workgroup create".
  for (const CLI::App* parent = app.get_parent(); parent; parent = parent->get_parent())
    name = parent->get_name() + " " + name;
  return name;
}

std::string UsageLine(const CLI::App& app) {
  ToolHelpFormatter formatter;
  // Calls make_usage directly, so the line can be had without building the whole help; for the
  // root it is the three fixed lines.
  return formatter.make_usage(&app, FullName(app));
}

}  // namespace bontaro::tool
