// The dispatcher of the bontaro tool: one CLI11 app with a subcommand per registered command,
// built anew for every command line so that the demo tour can run commands one after another.
#include "tools/bontaro/command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <ostream>

#include "bontaro/runtime/automation_error.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/help_format.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {
namespace {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void ForEachApp(CLI::App& app, const std::function<void(CLI::App&)>& visit) {
  visit(app);
  for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    ForEachApp(*sub, visit);
}

// Options that cannot repeat keep their last value while parsing, so that a repeat is
// reported by CheckRepeats in the tool's words instead of CLI11's.
void LetRepeatsThrough(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    if (!option->get_positional() &&
        option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll)
      option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
}

// The deepest subcommand the command line chose (the root when none).
const CLI::App& Chosen(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    if (sub->parsed()) return Chosen(*sub);
  return app;
}

void CheckRepeats(const CLI::App& app) {
  std::map<const CLI::Option*, int> values;  // the parse order names an option once per value
  for (const CLI::Option* option : app.parse_order()) {
    if (option->get_positional() ||
        option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll)
      continue;
    if (++values[option] > std::max(1, option->get_items_expected_min()))
      throw UsageError("option " + option->get_name() + " given twice (it cannot repeat)");
  }
}

// The words left over by `app` or, when there are none, by its parents.
std::vector<std::string> LeftOver(const CLI::App& app) {
  for (const CLI::App* a = &app; a; a = a->get_parent())
    if (!a->remaining().empty()) return a->remaining();
  return {};
}

// The tool's message for a CLI11 parse error.
std::string Message(const CLI::ParseError& error, const CLI::App& where) {
  const std::vector<std::string> extra = LeftOver(where);
  const bool option = !extra.empty() && extra.front().size() > 1 && extra.front()[0] == '-';
  // A command with actions ("workgroup create") that got a word that names none.
  const bool hasActions =
      where.get_parent() &&
      !where.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }).empty();
  if (hasActions && !extra.empty() && !option) return "unknown action '" + extra.front() + "'";
  if (hasActions && dynamic_cast<const CLI::RequiredError*>(&error)) {
    std::string names;
    for (const CLI::App* action : where.get_subcommands([](const CLI::App*) { return true; }))
      names += (names.empty() ? "" : ", ") + action->get_name();
    return "an action is needed (" + names + ")";
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) && !extra.empty())
    return (option ? "unknown option '" : "unexpected argument '") + extra.front() + "'";
  // "--sort: 1 required FIELD missing": the option was last on the line.
  const std::string text = error.what();
  const size_t colon = text.find(": ");
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && text.rfind("--", 0) == 0 &&
      colon != std::string::npos && text.size() > 8 &&
      text.compare(text.size() - 8, 8, " missing") == 0)
    return "option " + text.substr(0, colon) + " needs a value";
  return text;
}

int UsageFailure(const CLI::App& where, const std::string& message, std::ostream& err) {
  err << FullName(where) << ": " << message << "\n" << UsageLine(where);
  return 2;
}

}  // namespace

CommandRegistrar::CommandRegistrar(Command command) {
  Registry().push_back(std::move(command));
}

std::vector<const Command*> Commands() {
  std::vector<const Command*> list;
  for (const Command& c : Registry()) list.push_back(&c);
  std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->name < b->name; });
  return list;
}

CLI::Option* Repeatable(CLI::Option* option) {
  return option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool useToolLogFolder) {
  CLI::App app{"", "bontaro"};
  app.formatter(std::make_shared<ToolHelpFormatter>());
  app.option_defaults()->group("options");
  app.set_help_flag("-h,--help", "print this help; after a command, the command's help");
  bool version = false;
  app.add_flag("--version", version, "print the versions of bontaro and SQLite");
  struct Entry {
    const Command* command;
    CLI::App* app;
    CommandRun run;
  };
  std::vector<Entry> entries;
  for (const Command* command : Commands()) {
    CLI::App* sub = app.add_subcommand(command->name, command->summary);
    sub->group("commands");
    sub->set_help_flag("-h,--help", "print this help");
    CommandRun run = command->configure(*sub);
    entries.push_back({command, sub, std::move(run)});
  }
  ForEachApp(app, [](CLI::App& a) {
    LetRepeatsThrough(a);
    if (CLI::Option* help = a.get_help_ptr()) help->group("options");
  });

  if (args.empty()) {
    err << app.help();
    return 2;
  }
  // "bontaro help [COMMAND]" is "bontaro [COMMAND] --help".
  std::vector<std::string> words = args;
  if (words.front() == "help") {
    words.erase(words.begin());
    words.push_back("--help");
  }
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    app.parse(reversed);
    ForEachApp(app, [](CLI::App& a) {
      if (a.parsed()) CheckRepeats(a);
    });
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    const CLI::App& where = Chosen(app);
    if (&where == &app) {
      const std::vector<std::string> extra = app.remaining();
      if (!extra.empty() && extra.front().rfind("-", 0) != 0)
        err << "bontaro: unknown command '" << extra.front() << "'\n";
      else
        err << "bontaro: " << Message(e, app) << "\n";
      err << app.help();
      return 2;
    }
    return UsageFailure(where, Message(e, where), err);
  } catch (const UsageError& e) {
    return UsageFailure(Chosen(app), e.what(), err);
  }

  for (Entry& entry : entries) {
    const bool chosen = entry.app->parsed() || (version && entry.command->name == "version");
    if (!chosen) continue;
    try {
      if (useToolLogFolder && !entry.command->choosesLogFolder) UseToolLogFolder();
      return entry.run(out, err);
    } catch (const UsageError& e) {
      return UsageFailure(Chosen(app), e.what(), err);
    } catch (const AutomationError& e) {
      // An error the component raised that the command did not expect.
      ReportComponentErrors(err, entry.command->name, "the command could not be completed",
                            RaisedErrorEntry(e));
      return 1;
    } catch (const std::exception& e) {
      err << "bontaro " << entry.command->name << ": " << e.what() << "\n";
      return 1;
    }
  }
  err << app.help();
  return 2;
}

}  // namespace bontaro::tool
