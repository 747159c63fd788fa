// "bontaro workgroup create FILE" / "bontaro workgroup add-user FILE USER": workgroup files
// with users whose passwords are read from standard input, never from the command line.
#include <ostream>

#include "bontaro/platform/dao/dao.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/schema_tool_support.h"

namespace bontaro::tool {
namespace {

constexpr const char* kUsage =
    "usage: bontaro workgroup create [--user NAME] FILE\n"
    "       bontaro workgroup add-user FILE USER\n";

// The password from standard input; refuses an empty one.
bool Password(const std::string& user, std::ostream& err, std::string& password) {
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

int RunWorkgroup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  std::string password;
  if (args[0] == "create") {
    std::string user = "Admin";
    std::vector<std::string> rest;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--user" && i + 1 < args.size()) {
        user = args[++i];
      } else {
        rest.push_back(args[i]);
      }
    }
    if (rest.size() != 1 || user.empty()) {
      err << kUsage;
      return 2;
    }
    if (!Password(user, err, password)) return 1;
    dao::CreateWorkgroup(rest[0], user, password);
    out << "created workgroup " << rest[0] << " with user " << user << "\n";
    return 0;
  }
  if (args[0] == "add-user") {
    if (args.size() != 3 || args[2].empty()) {
      err << kUsage;
      return 2;
    }
    if (!Password(args[2], err, password)) return 1;
    dao::AddWorkgroupUser(args[1], args[2], password);
    out << "added user " << args[2] << " to " << args[1] << "\n";
    return 0;
  }
  err << "bontaro workgroup: unknown action '" << args[0] << "'\n" << kUsage;
  return 2;
}

static CommandRegistrar reg{LegacyCommand(
    "workgroup", "create workgroup files and add users to them",
    std::string(kUsage) +
        "\n"
        "create    creates the workgroup file FILE with its first user (default \"Admin\").\n"
        "add-user  adds USER to the workgroup file FILE.\n"
        "The password is read from standard input (one line; not echoed on a terminal) and\n"
        "never taken from the command line. It must not be empty. Exit code 0 on success,\n"
        "1 when the file or the user cannot be written (e.g. the file or user exists).\n"
        "\n"
        "Examples:\n"
        "  bontaro workgroup create --user Admin shop.mdw\n"
        "  bontaro workgroup add-user shop.mdw Anna\n",
    RunWorkgroup)};

}  // namespace
}  // namespace bontaro::tool
