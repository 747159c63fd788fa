// "bontaro workgroup create FILE" / "add-user FILE USER" / "set-password FILE USER": workgroup
// files with users whose passwords are read from standard input, never from the command line.
// A server URI in place of FILE works on the server's login roles.
#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/server_uri.h"
#include "bontaro/runtime/automation_error.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/schema_tool_support.h"

namespace bontaro::tool {
namespace {

// The password from standard input; refuses an empty one.
bool Password(const std::string& user, std::ostream& err, std::string& password) {
  // A failed read and an empty password are told apart: the first means no line came in, the
  // second that the line held nothing. Both return false, which RunWorkgroup turns into exit code
  // 1 before any file or server is touched.
  if (!ReadPassword("password for " + user + ": ", err, password)) {
    err << "bontaro workgroup: no password on standard input\n";
    return false;
  }
  if (password.empty()) {
    err << "bontaro workgroup: the password must not be empty\n";
    return false;
  }
  return true;
}

// One struct serves all three actions, because their options are bound to the same fields and a
// command line picks a single action. The default user matters for create alone; the other two
// declare USER as required.
struct WorkgroupArgs {
  std::string action;  // "create", "add-user" or "set-password"
  std::string file;
  std::string user = "Admin";
};

void DeclareWorkgroup(CLI::App& app, WorkgroupArgs& args) {
  // Exactly one action must be named. Without this an empty action would pass the parser, and
  // RunWorkgroup, which tests for "create" and "set-password" and treats the rest as add-user,
  // would try to add a user.
  app.require_subcommand(1);
  CLI::App* create =
      app.add_subcommand("create", "create the workgroup file FILE with its first user");
  create->add_option("FILE", args.file, "the new workgroup file")->required();
  create->add_option("--user", args.user, "the first user (default Admin)")
      ->type_name("NAME")
      ->check(NonEmpty("a user name"));
  // CLI11 calls this while parsing, so the action is set before RunWorkgroup reads it. Capturing
  // by reference is sound because MakeCommand keeps the struct in a shared pointer that the
  // returned run function also holds.
  create->callback([&args] { args.action = "create"; });
  create->footer("Example:\n  bontaro workgroup create --user Admin shop.mdw");
  CLI::App* addUser = app.add_subcommand("add-user", "add USER to the workgroup file FILE");
  addUser->add_option("FILE", args.file, "the workgroup file")->required();
  addUser->add_option("USER", args.user, "the new user")
      ->required()
      ->check(NonEmpty("a user name"));
  addUser->callback([&args] { args.action = "add-user"; });
  addUser->footer(
      "Example:\n  bontaro workgroup add-user shop.mdw Anna\n"
      "  bontaro workgroup add-user 'postgresql://db.example/shop' Anna");
  CLI::App* setPassword =
      app.add_subcommand("set-password", "give USER of the workgroup file FILE a new password");
  setPassword->add_option("FILE", args.file, "the workgroup file")->required();
  setPassword->add_option("USER", args.user, "the user")
      ->required()
      ->check(NonEmpty("a user name"));
  setPassword->callback([&args] { args.action = "set-password"; });
  setPassword->footer("Example:\n  bontaro workgroup set-password shop.mdw Anna");
  for (CLI::App* action : {create, addUser, setPassword}) action->group("actions");
  app.footer(
      "create makes the file with its first user (--user NAME, default \"Admin\"), add-user\n"
      "adds one more, set-password gives one a new password.\n"
      "FILE may be a server URI (postgresql://...) for add-user and set-password: the user is\n"
      "then a login role of that server, created or changed as the URI's user.\n"
      "The password is read from standard input (one line; not echoed on a terminal) and\n"
      "never taken from the command line. It must not be empty. \"bontaro workgroup ACTION\n"
      "--help\" describes one action.\n"
      "\n"
      "Exit code 0 on success, 1 when the file or the user cannot be written (e.g. the file or\n"
      "user exists), 2 for bad arguments.\n"
      "\n"
      "Examples:\n"
      "  bontaro workgroup create --user Admin shop.mdw\n"
      "  bontaro workgroup add-user shop.mdw Anna\n"
      "  bontaro workgroup set-password shop.mdw Anna");
}

int RunWorkgroup(const WorkgroupArgs& args, std::ostream& out, std::ostream& err) {
  std::string password;
  const bool create = args.action == "create";
  // The password is asked for first, so a missing or empty one ends the run with nothing created
  // or changed.
  if (!Password(args.user, err, password)) return 1;
  // A URI is shown without its password.
  const std::string where = dao::IsServerUri(args.file) ? dao::RedactedUri(args.file) : args.file;
  // Chosen before the call so that the catch block can name what did not happen. The order of
  // tests matches the calls below; a new action needs its own case in this expression, in the try
  // block and in the success messages.
  const char* failed = create                          ? "the workgroup file was not created"
                       : args.action == "set-password" ? "the password was not changed"
                                                       : "the user was not added";
  // Only AutomationError is reported here, with the text for the chosen action. Other exceptions
  // pass through to RunCommandLine, which prints their message and also returns 1.
  try {
    if (create)
      dao::CreateWorkgroup(args.file, args.user, password);
    else if (args.action == "set-password")
      dao::SetWorkgroupPassword(args.file, args.user, password);
    else
      dao::AddWorkgroupUser(args.file, args.user, password);
  } catch (const AutomationError& e) {
    ReportComponentErrors(err, "workgroup", failed, RaisedErrorEntry(e));
    return 1;
  }
  // Reached only when the call raised nothing. The messages print `where` and not args.file, since
  // a server URI may carry a password.
  if (create)
    out << "created workgroup " << where << " with user " << args.user << "\n";
  else if (args.action == "set-password")
    out << "changed the password of " << args.user << " in " << where << "\n";
  else
    out << "added user " << args.user << " to " << where << "\n";
  return 0;
}

// Registration happens during static initialisation. The registry is a function-local static, so
// it exists by the time this constructor runs, whatever order the source files are initialised in.
const CommandRegistrar reg{MakeCommand<WorkgroupArgs>(
    "workgroup", "create workgroup files, add users and set their passwords", DeclareWorkgroup,
    RunWorkgroup)};

}  // namespace
}  // namespace bontaro::tool
