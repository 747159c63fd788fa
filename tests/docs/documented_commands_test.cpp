// The commands README.md and the guides in docs/ show, run as a new user runs them: through
// sh, in a fresh home folder that holds the example database shop.mdb, the built tool first on
// the PATH. Each case names where the guide shows it and checks the exit code and the lines the
// guide promises. (README's session, the console blocks of sql-dialect.md and the exit codes of
// tool.md's indented commands are run by the readme/ scripts.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tool/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// One row of a test's table, filled as an aggregate in member order, so a new member belongs at
// the end with a default, as exactOut has. RunCases applies all the checks to the same run of the
// line.
struct DocCase {
  const char* where;                // the guide and the part of it that shows the command
  // Handed to sh unchanged, so the shell's own quoting applies after the C++ literal's. Paths in
  // it are relative to the case's home folder, and ~ and $PWD lead there too.
  const char* line;                 // the command line for sh
  // With && this is the status of the first command that fails, with ; or a pipe that of the last
  // one. A line that ends in an echo or sqlite3 after a ; can therefore expect 0 although the tool
  // failed; such cases look for the printed "exit 1" instead.
  int exitCode;                     // of the line
  // Each part is a plain substring, looked for on its own: neither the order of the parts nor the
  // number of times one occurs is checked.
  std::vector<std::string> shown;   // parts of standard output and error together
  // Standard error is left out on purpose. The calc --save case lists "saved 5 rows" as shown and
  // "saved" as absent, which together prove that the message went to standard error.
  std::vector<std::string> absent;  // parts that must not be on standard output
  // A null pointer means no comparison. The pointer is tested, not the text, so a case that
  // expects no output at all gives an empty literal here.
  const char* exactOut = nullptr;   // the whole standard output, where the guide shows it
};

struct LineResult {
  // Stays outside the 0 to 255 of a real exit status, so a shell ended by a signal cannot match
  // the code a case expects.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Each test passes a table to RunCases, which calls RunLine twice per case in the same folder:
// once to create the example database, once for the documented line. The folders all lie below
// root_, so one removal in TearDown clears everything the commands left behind, session logs
// included.
class DocumentedCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/bontaro_docs_XXXXXX";
    // A fatal failure here makes GoogleTest skip the test body, so no case runs without a folder.
    // TearDown still runs, with root_ empty.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The overload with an error code reports a failed removal through ec instead of throwing out
    // of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Runs `line` through sh in `home` (also HOME; the XDG folders left to their defaults).
  static LineResult RunLine(const std::string& home, const std::string& line) {
    // The leading dot keeps both capture files out of a plain ls in the home folder, which some
    // lines run. The names are the same for every call, so a second call in the same home replaces
    // the first one's output; RunCases relies on having the first result in memory by then.
    const std::string outPath = home + "/.stdout", errPath = home + "/.stderr";
    // The lines call the tool by its bare name, as the guides do, so its folder goes first on the
    // PATH. The system folders after it supply ls, cat, stat and the other programs the lines use.
    const std::string toolDir = fs::path(BONTARO_TOOL_PATH).parent_path().string();
    // This is the whole environment of the child, nothing is inherited. A developer's own LC_ALL,
    // LANG or XDG_STATE_HOME would otherwise change number formats and log folders; cases that
    // test those variables set them inside the line. BONTARO_SOURCE_DIR is there for the line that
    // starts a script from the source tree.
    std::vector<std::string> env = {"HOME=" + home, "PATH=" + toolDir + ":/usr/bin:/bin",
                                    "LANG=C.UTF-8",
                                    std::string("BONTARO_SOURCE_DIR=") + BONTARO_SOURCE_ROOT};
    // Sanitizer settings are the one thing passed through, because a sanitizer build of the tool
    // would lose them with the replaced environment. Unset ones are skipped, as a null pointer
    // must not reach the string addition.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    const pid_t pid = fork();
    if (pid == 0) {
      // The child changes folder, not the test process, so the tests' own working directory stays
      // as it was. It leaves with _exit so that the exit handlers and unflushed stream buffers
      // copied from the test process do not run a second time. No case expects 126 or 127, so a
      // failed start cannot pass for a result.
      if (chdir(home.c_str()) != 0) _exit(126);
      // A command that reads standard input without a pipe gets end of file at once instead of
      // waiting at a terminal. Lines that need input, such as passwords, pipe it in with printf.
      const int in = open("/dev/null", O_RDONLY);
      // O_TRUNC matters for the second call in a home: without it, the tail of a longer earlier
      // output would remain behind a shorter new one.
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // A file of its own keeps the two streams apart, which the absent and exactOut checks depend
      // on. A line that wants them together says 2>&1 itself.
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      // execve takes an array of pointers closed by a null one. The pointers lead into the strings
      // of env, which must stay unchanged until the call.
      std::vector<char*> e;
      for (auto& s : env) e.push_back(s.data());
      e.push_back(nullptr);
      // argv needs writable characters and line is const, hence the copy.
      std::string text = line;
      char sh[] = "/bin/sh", dashC[] = "-c";
      // The line is a single argument after -c, so sh alone splits it, expands *.xml and $PWD, and
      // joins the commands.
      char* argv[] = {sh, dashC, text.data(), nullptr};
      execve(sh, argv, e.data());
      // Reached only when execve fails, since a successful call does not return.
      _exit(127);
    }
    LineResult r;
    int status = 0;
    // Waiting comes before reading: only after the shell has ended do the capture files hold the
    // output of the whole line.
    waitpid(pid, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, so the status is tested first.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = bontaro::testing::ReadWholeFile(outPath);
    r.err = bontaro::testing::ReadWholeFile(errPath);
    return r;
  }

  // Each case in a home folder of its own with a new example database.
  void RunCases(const std::vector<DocCase>& cases) {
    int n = 0;
    for (const DocCase& c : cases) {
      // Adds the guide's place and the command to every failure message below, since all cases of
      // a table fail at the same source lines.
      SCOPED_TRACE(std::string(c.where) + ": " + c.line);
      // The counter starts at 1 and gives case1, case2 and so on. Separate homes keep files that
      // several lines create under the same name, such as k.xlsx or new.db3, and changed rows from
      // reaching the next case.
      const std::string home = root_ + "/case" + std::to_string(++n);
      fs::create_directories(home);
      const LineResult demo = RunLine(home, "bontaro demo --db shop.mdb");
      // Without the example database the documented line has nothing to work on, so this is fatal
      // and ends the whole table. The checks after it are EXPECTs, so one wrong line does not hide
      // the results of the cases behind it.
      ASSERT_EQ(demo.exitCode, 0) << demo.err;
      const LineResult r = RunLine(home, c.line);
      EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
      // Standard output comes first and standard error after it, whatever order they were written
      // in, so a part cannot show how the two were interleaved.
      const std::string all = r.out + r.err;
      for (const std::string& part : c.shown) {
        EXPECT_NE(all.find(part), std::string::npos) << "missing: " << part << "\n" << all;
      }
      for (const std::string& part : c.absent) {
        EXPECT_EQ(r.out.find(part), std::string::npos) << "unexpected: " << part << "\n" << r.out;
      }
      // Compares every byte, including CR LF line ends and the last newline; shown parts would let
      // extra output pass.
      if (c.exactOut) {
        EXPECT_EQ(r.out, c.exactOut);
      }
    }
  }

  // Empty until SetUp has made the folder; RunCases appends the case folders to it.
  std::string root_;
};

// The expected figures follow from the five example customers. Their Umsatz values add up to
// 192173.64, and divided by 5 that is the average 38434.728; the pivot splits the same sum into
// 189861.25 for True and 2312.39 for False. The import from B3 skips the heading in row 1 and the
// first customer in row 2, which leaves 4 rows. The update script runs twice to show that the
// second run applies 0 actions.
TEST_F(DocumentedCommandsTest, TheToolList) {
  RunCases({
      {"README, bontaro demo; settings.md, XDG_DATA_HOME",
       "bontaro demo && test -f .local/share/bontaro/demo.mdb && echo made",
       0,
       {"(5 rows)", "made"},
       {}},
      {"README, bontaro demo --tour DIR",
       "bontaro demo --tour tour && ls tour tour/logs",
       0,
       {"Try next", "shop.mdb", "kunden.xlsx", ".xml"},
       {}},
      {"README, query --search --in",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden" --search köln --in "Ort;Name")",
       0,
       {"Bäckerei Schön", "(1 row)"},
       {"Müller"}},
      {"README, query --distinct",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden" --distinct Aktiv)",
       0,
       {"(2 rows)"},
       {}},
      {"README, query --avg --rows",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden" --avg Umsatz --rows)",
       0,
       {"(5 rows)", "avg Umsatz: 38434.728"},
       {}},
      {"README, delete",
       R"(bontaro delete shop.mdb "SELECT * FROM Kunden" --id 5 && sqlite3 shop.mdb "SELECT count(*) FROM Kunden")",
       0,
       {"deleted id 5", "4\n"},
       {}},
      {"README, log FILE --verify DB",
       R"(bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Umsatz=1 >/dev/null && bontaro log ~/.local/state/bontaro/logs/*.xml --verify shop.mdb)",
       0,
       {"UPDATE", "8420.75 \u2192 1", "1 held, 0 not"},
       {}},
      {"README, tables", "bontaro tables shop.mdb", 0, {"Kunden", "Umsatz", "Currency"}, {}},
      {"README, create-db",
       "bontaro create-db new.db3 && bontaro tables new.db3",
       0,
       {"created new.db3", "table"},
       {}},
      {"README, compact",
       "bontaro compact shop.mdb && ls",
       0,
       {"compacted shop.mdb", "uncompacted original kept as shop_"},
       {}},
      {"README, update DB SCRIPT",
       R"(printf '1;1;Artikel\n2;3;Artikel;Preis;7\n' > up.txt && bontaro update shop.mdb up.txt && bontaro update shop.mdb up.txt && bontaro tables shop.mdb)",
       0,
       {"2 update actions applied", "0 update actions applied", "Artikel", "Preis"},
       {}},
      {"README, workgroup create / add-user (passwords from standard input)",
       R"(printf 'secret\nsecret\n' | bontaro workgroup create wg.mdw && printf 'pw\npw\n' | bontaro workgroup add-user wg.mdw ann)",
       0,
       {"created workgroup wg.mdw", "added user ann to wg.mdw"},
       {"secret", "pw\n"}},
      {"README, copy SOURCE DEST --table NAME --create",
       R"(bontaro copy shop.mdb copy.mdb --table Kunden --create && bontaro query copy.mdb "SELECT * FROM Kunden" --sum Umsatz)",
       0,
       {"copied 1 table, 5 rows", "192173.64"},
       {}},
      {"README, export --xlsx; import FILE.xlsx",
       R"(bontaro export shop.mdb "SELECT * FROM Kunden" --xlsx k.xlsx && bontaro import k.xlsx)",
       0,
       {"wrote 5 rows to k.xlsx", "Café Ångström", "(5 rows)"},
       {}},
      {"README, import FILE.xlsx --sheet S --range B3 --no-headers",
       R"(bontaro export shop.mdb "SELECT ID, Name FROM Kunden ORDER BY ID" --xlsx k.xlsx >/dev/null && bontaro import k.xlsx --sheet Data --range B3 --no-headers)",
       0,
       {"FIELD2", "Bäckerei Schön", "(4 rows)"},
       {"Müller"}},
      {"README, export --xml; import FILE.xml",
       R"(bontaro export shop.mdb "SELECT * FROM Kunden" --xml k.xml && bontaro import k.xml)",
       0,
       {"wrote 5 rows to k.xml", "125430.5", "(5 rows)"},
       {}},
      {"README, export --csv; file-formats.md, CSV and text output",
       R"(bontaro export shop.mdb "SELECT ID, Name FROM Kunden ORDER BY ID" --csv k.csv && cat k.csv)",
       0,
       {" ID;Name\r\n1;Müller GmbH\r\n"},
       {}},
      {"README, export --text",
       R"(bontaro export shop.mdb "SELECT ID, Name FROM Kunden ORDER BY ID" --text k.txt && cat k.txt)",
       0,
       {"ID | Name | \r\n1 | Müller GmbH | \r\n"},
       {}},
      {"README, import FILE.csv --header",
       R"(printf 'Hans;Bonn\n' > p.csv && bontaro import p.csv --header "Name;Ort")",
       0,
       {"Name", "Ort", "Hans", "Bonn", "(1 row)"},
       {}},
      {"README, import --into DB --table T",
       R"(printf 'Name;Ort\nHans;Bonn\n' > p.csv && bontaro import p.csv --into shop.mdb --table Neu && sqlite3 shop.mdb "SELECT Name, Ort FROM Neu")",
       0,
       {"saved 1", "Hans|Bonn"},
       {}},
      {"file-formats.md, CSV input: a line's values end at its first empty one",
       R"(printf 'A;B;C\n1;;3\n' > g.csv && bontaro import g.csv --csv)",
       0,
       {"A,B,C", ",1,,\r\n"},
       {",3"}},
      {"README, eval --parts; calc.md",
       R"(bontaro eval "(2+3)*4" --parts)",
       0,
       {"value: 20", "HasErrors: False", "part 1:"},
       {}},
      {"calc.md, 0 with HasErrors and ErrorInfo on failure",
       R"(bontaro eval "(2+")",
       1,
       {"value: 0", "HasErrors: True", "ErrorInfo: "},
       {}},
      {"README, calc --round --save",
       R"(bontaro calc shop.mdb "SELECT * FROM Kunden" --set Umsatz "<Umsatz>*2" --round 1 --save && sqlite3 shop.mdb "SELECT Umsatz FROM Kunden WHERE ID = 5")",
       0,
       {"saved 5 rows", "624.8"},
       {}},
      {"README, pivot --values",
       R"(bontaro pivot shop.mdb "SELECT * FROM Kunden" --criteria Aktiv --values "Umsatz" --tsv)",
       0,
       {"True\t189861.25", "False\t2312.39"},
       {}},
      {"README, pivot --values \"A;B\"",
       R"(bontaro pivot shop.mdb "SELECT * FROM Bestellungen" --criteria KundenID --values "Menge;Einzelpreis" --tsv)",
       0,
       {"\tKundenID\tMenge\tEinzelpreis\n", "\t1\t43\t201.5\n", "\t4\t100\t2.35\n"},
       {}},
      {"README, --version",
       "bontaro --version && bontaro version",
       0,
       {"bontaro 0.1", "SQLite 3."},
       {}},
      {"README, exit code 2 for bad arguments",
       "bontaro query shop.mdb; echo \"exit $?\"; bontaro frobnicate",
       2,
       {"exit 2", "unknown command 'frobnicate'"},
       {}},
      {"README, session logs 0600 in folders 0700",
       R"(bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Ort=Bonn >/dev/null && stat -c '%a %n' .local/state/bontaro/logs .local/state/bontaro/logs/*.xml)",
       0,
       {"700 .local/state/bontaro/logs\n", "600 .local/state/bontaro/logs/"},
       {}},
      {"README, fuzzing",
       R"(bash "$BONTARO_SOURCE_DIR/fuzz/run" --list)",
       0,
       {"fuzz_log_encoding"},
       {}},
  });
}

// Most of these cases fix the output byte for byte, because scripts parse it. In the TSV case sh
// turns the doubled backslash into one, so the value is a, tab, b, backslash, newline; it is
// expected as a\tb\\\n, and the Null after it as nothing. The bytes 00 ff 10 give AP8Q in base64.
// With de-DE the number 125430,5 is quoted in CSV since it contains the separator.
TEST_F(DocumentedCommandsTest, ToolGuideOutputForScripts) {
  // The help loop echoes "no example" only for a command whose help lacks the word, and absent
  // then catches that text. A command added to the tool has to be added to the loop by hand.
  RunCases({
      {"tool.md, --help and COMMAND --help with an example",
       "bontaro --help && for c in calc compact copy create-db delete demo eval export import log "
       "pivot query set shell sql tables update version workgroup; do bontaro $c --help | grep -qi "
       "example || echo \"no example: $c\"; done",
       0,
       {"commands:", "shell"},
       {"no example"}},
      {"tool.md, exit 1 when the component reported errors",
       R"(bontaro query shop.mdb "SELECT * FROM Nope")",
       1,
       {"no such table: Nope"},
       {}},
      {"tool.md, exit 2 for an option given twice",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden" --distinct Ort --distinct Ort)",
       2,
       {"given twice"},
       {}},
      {"tool.md, control characters in tables",
       R"(bontaro sql shop.mdb "UPDATE Kunden SET Name = 'a' || char(10) || char(9) || char(27) || 'b' WHERE ID = 1" >/dev/null && bontaro query shop.mdb "SELECT Name FROM Kunden WHERE ID = 1")",
       0,
       {"a\\n\\t?b"},
       {"\x1b"}},
      {"tool.md, control characters from the command line",
       R"(bontaro set shop.mdb "SELECT * FROM Kunden" --id 3 "Ort=a$(printf '\033')b")",
       0,
       {"'Düsseldorf' -> 'a?b'"},
       {"\x1b"}},
      {"tool.md, --csv lines end with CR LF",
       R"(bontaro query shop.mdb "SELECT ID, Name FROM Kunden WHERE ID = 1" --csv)",
       0,
       {},
       {},
       "ID,Name\r\n1,Müller GmbH\r\n"},
      {"tool.md, --csv quoting; Null empty, an empty text \"\"",
       R"(bontaro query shop.mdb "SELECT 'a,b' AS x, '' AS e, NULL AS n, ' c' AS b, 'say \"hi\"' AS q" --csv)",
       0,
       {},
       {},
       "x,e,n,b,q\r\n\"a,b\",\"\",,\" c\",\"say \"\"hi\"\"\"\r\n"},
      {"tool.md, --tsv escapes",
       R"(bontaro query shop.mdb "SELECT 'a' || char(9) || 'b\\' || char(10) AS x, NULL AS n" --tsv)",
       0,
       {},
       {},
       "x\tn\na\\tb\\\\\\n\t\n"},
      {"tool.md, --json values",
       R"(bontaro query shop.mdb "SELECT Name, Aktiv, Umsatz, KundeSeit, NULL AS n FROM Kunden WHERE ID = 2" --json)",
       0,
       {"\"Name\": \"Bäckerei Schön\"", "\"Aktiv\": true", "\"Umsatz\": 8420.75",
        "\"KundeSeit\": \"2018-11-15\"", "\"n\": null"},
       {}},
      {"tool.md, byte arrays as base64",
       R"(bontaro query shop.mdb "SELECT x'00ff10' AS b" --csv)",
       0,
       {},
       {},
       "b\r\nAP8Q\r\n"},
      {"tool.md, no rows: nothing in CSV",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden WHERE ID = 99" --csv)",
       0,
       {},
       {},
       ""},
      {"tool.md, no rows: nothing in TSV",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden WHERE ID = 99" --tsv)",
       0,
       {},
       {},
       ""},
      {"tool.md, no rows: [] in JSON",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden WHERE ID = 99" --json)",
       0,
       {},
       {},
       "[]\n"},
      {"tool.md, --locale de-DE --csv",
       R"(bontaro query shop.mdb "SELECT Umsatz, KundeSeit FROM Kunden WHERE ID = 1" --locale de-DE --csv)",
       0,
       {},
       {},
       "Umsatz,KundeSeit\r\n\"125430,5\",02.03.2015\r\n"},
      {"tool.md, JSON numbers keep the point",
       R"(bontaro query shop.mdb "SELECT Umsatz FROM Kunden WHERE ID = 1" --locale de-DE --json)",
       0,
       {"\"Umsatz\": 125430.5"},
       {}},
      {"tool.md, the saved line of calc --save on standard error",
       R"(bontaro calc shop.mdb "SELECT ID, Umsatz FROM Kunden" --set Umsatz "<Umsatz>*2" --save --csv)",
       0,
       {"saved 5 rows"},
       {"saved"}},
      {"tool.md, --sum cannot be combined with --csv",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden" --sum Umsatz --csv)",
       2,
       {},
       {}},
  });
}

// Changes are read back with sqlite3, so the tool's own report is not the only evidence. In the
// refused set, Ort=Bonn is valid but Umsatz=2,75 is not, and the file must still say Köln: all
// values are checked before any is saved. For the log failures XDG_STATE_HOME names shop.mdb, a
// regular file, below which no folder can be made. The sort case expects the two False records
// first and falling Umsatz within each group.
TEST_F(DocumentedCommandsTest, ToolGuideReadingAndWriting) {
  RunCases({
      {"tool.md, query --filter --sort --desc",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden" --filter "Ort = K*" --sort Umsatz --desc)",
       0,
       {"Köln", "(1 row)"},
       {}},
      {"tool.md, --sort repeatable, the first outermost",
       R"(bontaro query shop.mdb "SELECT Name, Aktiv, Umsatz FROM Kunden" --sort Aktiv --sort Umsatz --desc --csv)",
       0,
       {},
       {},
       "Name,Aktiv,Umsatz\r\nJürgen Weiß,False,1999.99\r\nCafé Ångström,False,312.4\r\n"
       "Müller GmbH,True,125430.5\r\nÖko-Hof Groß,True,56010\r\nBäckerei Schön,True,8420.75\r\n"},
      {"tool.md, --numeric on a text column says so",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden" --sort Straße --numeric)",
       0,
       {"sorting by the leading number"},
       {}},
      {"tool.md, an unknown field is reported with the query's fields",
       R"(bontaro query shop.mdb "SELECT * FROM Kunden" --sort Nope)",
       1,
       {"its fields: ID, Name, Straße, Ort, KundeSeit, Umsatz, Aktiv"},
       {}},
      {"tool.md, set: read back after the save",
       R"(bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Umsatz=8500.25 KundeSeit=2018-11-16 Aktiv=false)",
       0,
       {"'8420.75' -> '8500.25'", "'2018-11-15' -> '2018-11-16'", "'True' -> 'False'"},
       {}},
      {"tool.md, set: an empty value is NULL in a number, date or Yes/No column",
       R"(bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Umsatz= Ort= >/dev/null && sqlite3 shop.mdb "SELECT quote(Umsatz), quote(Ort) FROM Kunden WHERE ID = 2")",
       0,
       {"NULL|''"},
       {}},
      {"tool.md, set --locale de-DE",
       R"(bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Umsatz=2,75 KundeSeit=31.05.2024 --locale de-DE >/dev/null && sqlite3 shop.mdb "SELECT Umsatz, KundeSeit FROM Kunden WHERE ID = 2")",
       0,
       {"2.75|2024-05-31"},
       {}},
      {"tool.md, a value that does not fit is refused before anything is saved",
       R"(bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Ort=Bonn Umsatz=2,75; echo "exit $?"; sqlite3 shop.mdb "SELECT Ort FROM Kunden WHERE ID = 2")",
       0,
       {"exit 1", "Köln", "is not a number for Umsatz"},
       {"Bonn"}},
      {"tool.md, set exits 1 when the session log could not be written; the change stays",
       R"(XDG_STATE_HOME=$PWD/shop.mdb bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Ort=Bonn; echo "exit $?"; sqlite3 shop.mdb "SELECT Ort FROM Kunden WHERE ID = 2")",
       0,
       {"exit 1", "the session log may be incomplete", "Bonn"},
       {}},
      {"tool.md, delete exits 1 when the session log could not be written",
       R"(XDG_STATE_HOME=$PWD/shop.mdb bontaro delete shop.mdb "SELECT * FROM Kunden" --id 5)",
       1,
       {"session log"},
       {}},
      {"tool.md, the shell from a pipe: sort keys, quoted values",
       "printf 'query SELECT * FROM Kunden\\nsort Ort Umsatz desc\\nshow\\nset Ort \"Bad "
       "Ems\"\\n' "
       "| bontaro shell shop.mdb",
       0,
       {"| Jürgen Weiß", "record 1 of 5", "Ort = Bad Ems (not saved yet)"},
       {"bontaro>"}},
      {"tool.md, demo --tour: the folder must not exist",
       "bontaro demo --tour t >/dev/null && bontaro demo --tour t",
       1,
       {"t exists"},
       {}},
      {"tool.md, demo --tour: its parent must exist", "bontaro demo --tour nowhere/t", 1, {}, {}},
      {"tool.md, demo --db: the file must not exist",
       "bontaro demo --db shop.mdb",
       1,
       {"the file exists"},
       {}},
      {"tool.md, demo --db: its folder must exist",
       "bontaro demo --db nowhere/x.mdb",
       1,
       {"does not exist"},
       {}},
      {"tool.md, create-db: a three-letter extension",
       "bontaro create-db new.sqlite",
       1,
       {"three-letter extension"},
       {}},
      {"tool.md, compact: .mdb names only",
       "bontaro create-db new.db3 >/dev/null && bontaro compact new.db3",
       1,
       {"\".mdb\""},
       {}},
  });
}

// Variables set at the start of a line override the LANG=C.UTF-8 that RunLine gives, for that one
// command. The date 2015-03-02 tells the locales apart: 02.03.2015 in German form, 3/2/2015 in US
// form. In the case with the missing LogPath folder the expected 2 comes from ls, which finds no
// such folder, while the tool's own status is the printed "exit 1". The pivot line merges both
// streams so that the absent check covers standard error as well.
TEST_F(DocumentedCommandsTest, SettingsAndEnvironment) {
  RunCases({
      {"settings.md, LogPath (key names in any letter case)",
       R"(mkdir -p ".config/Bontaro DataLayer" mylogs && printf '[settings]\nlogpath=%s/mylogs\n' "$PWD" > ".config/Bontaro DataLayer/settings.ini" && bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Ort=Bonn >/dev/null && ls mylogs)",
       0,
       {".xml"},
       {}},
      {"settings.md, a LogPath folder is not created",
       R"(mkdir -p ".config/Bontaro DataLayer" && printf '[Settings]\nLogPath=%s/nothere\n' "$PWD" > ".config/Bontaro DataLayer/settings.ini" && bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Ort=Bonn; echo "exit $?"; ls -d nothere)",
       2,
       {"exit 1", "nothere"},
       {}},
      {"settings.md, XDG_STATE_HOME",
       R"(XDG_STATE_HOME=$PWD/st bontaro set shop.mdb "SELECT * FROM Kunden" --id 2 Ort=Bonn >/dev/null && ls st/bontaro/logs)",
       0,
       {".xml"},
       {}},
      {"settings.md, LANG de... gives de-DE; tool.md, tables in the regional form",
       R"(LANG=de_DE.UTF-8 bontaro query shop.mdb "SELECT Umsatz, KundeSeit FROM Kunden WHERE ID = 1")",
       0,
       {"125430,5 | 02.03.2015"},
       {}},
      {"settings.md, LC_ALL before LANG",
       R"(LC_ALL=en_US.UTF-8 LANG=de_DE.UTF-8 bontaro query shop.mdb "SELECT Umsatz, KundeSeit FROM Kunden WHERE ID = 1")",
       0,
       {"125430.5 | 3/2/2015"},
       {}},
      {"tool.md, --csv with a point and ISO dates whatever the environment says",
       R"(LANG=de_DE.UTF-8 bontaro query shop.mdb "SELECT Umsatz, KundeSeit FROM Kunden WHERE ID = 1" --csv)",
       0,
       {},
       {},
       "Umsatz,KundeSeit\r\n125430.5,2015-03-02\r\n"},
      {"tool.md, no progress bar in a file or pipe",
       R"(bontaro pivot shop.mdb "SELECT * FROM Kunden" --criteria Aktiv --count-only 2>&1)",
       0,
       {"Count"},
       {"[#", "%"}},
  });
}

}  // namespace
