// "bontaro query" options on the loaded rows: parsing, and the DataLayer calls they stand for.
#include "tools/bontaro/query_options.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <exception>
#include <ostream>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/query_output.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"
#include "tools/bontaro/typed_sort.h"

namespace bontaro::tool {
namespace {

bool IsOperatorChar(char c) {
  // ParseFilterText takes a whole run of these characters as the operator, so "=<" or "==" is read
  // as one piece and then refused by IsKnownOperator, not split into "=" and a value.
  return c == '<' || c == '>' || c == '=';
}

bool IsKnownOperator(const std::string& op) {
  return op == "=" || op == "<>" || op == ">" || op == "<" || op == ">=" || op == "<=";
}

// Prints "bontaro query: `failed`; the component reported:" and the component's error list,
// and clears it; true when there was anything in it.
bool ReportErrors(DataLayer& layer, std::ostream& err, const char* failed) {
  const std::string errors = layer.ErrorStatus();
  if (errors.empty()) return false;
  ReportComponentErrors(err, "query", failed, ErrorListEntries(errors));
  // Cleared once printed, so that the check after the next step sees only that step's errors.
  layer.ErrorStatus("");
  return true;
}

// The steps on the loaded rows; false when one failed (its errors already printed).
bool ApplySteps(DataLayer& layer, const QueryOptions& options, std::vector<int32_t>& hits,
                bool& searched, std::ostream& err) {
  // The steps run in a fixed order, whatever the order on the command line: filters, distinct,
  // sort, search. The first failure ends them.
  bool first = true;
  for (const FilterOption& f : options.filters) {
    // The last argument is false for the first filter and true for the later ones, so that
    // repeated filters narrow the rows further.
    layer.Filter(f.field, f.op, Variant(f.value), !first);
    first = false;
    if (ReportErrors(layer, err, "the filter failed")) return false;
  }
  // Comes before the sort because it leaves the rows sorted by its own field; run later, it would
  // undo the order --sort asked for.
  if (!options.distinct.empty()) {
    layer.RemoveMultipleEntries(options.distinct);
    if (ReportErrors(layer, err, "--distinct failed")) return false;
  }
  // A failed sort ends the steps even when the component's error list is empty; SortByKeys gets
  // `err` for messages of its own.
  if (!options.sortKeys.empty() && !SortByKeys(layer, options.sortKeys, err)) {
    ReportErrors(layer, err, "sorting failed");
    return false;
  }
  // Must stay the last step: the hits are row positions, and filtering or sorting afterwards would
  // make them point at other rows.
  if (!options.search.empty()) {
    // Tells a search without hits from no search at all. Both leave `hits` empty, but the first
    // must print no rows and the second all of them.
    searched = true;
    auto found = layer.FullTextSearch(options.search, options.searchIn);
    for (const Variant& p : *found) hits.push_back(CLng(p));
    if (ReportErrors(layer, err, "the search failed")) return false;
  }
  return true;
}

// The fields the options name (filters, --in parts, --distinct, --sort, --sum, --avg).
std::vector<std::string> NamedFields(const QueryOptions& options) {
  std::vector<std::string> names;
  for (const FilterOption& f : options.filters) names.push_back(f.field);
  if (!options.searchIn.empty()) {
    size_t start = 0;
    // Splits at ";", trims each part and drops empty ones: "F1; F2;" names F1 and F2. For the last
    // part `end` is the text's size, so the next start lies beyond it and the loop ends.
    while (start <= options.searchIn.size()) {
      size_t end = options.searchIn.find(';', start);
      if (end == std::string::npos) end = options.searchIn.size();
      const std::string part = Trim(options.searchIn.substr(start, end - start));
      if (!part.empty()) names.push_back(part);
      start = end + 1;
    }
  }
  for (const SortKey& k : options.sortKeys) names.push_back(k.field);
  // Each of these options holds one field name, and an empty string means it was not given.
  for (const std::string* n : {&options.distinct, &options.sum, &options.avg})
    if (!n->empty()) names.push_back(*n);
  return names;
}

// False after a clear message when an option names a field the query does not have.
bool CheckFields(DataLayer& layer, const QueryOptions& options, std::ostream& err) {
  auto recordset = layer.GetOfflineRecordset();
  // The field names are read from the first record, so there must be one before names can be
  // checked or listed.
  if (!recordset || recordset->RecordCount() < 1) return true;  // no rows, nothing to check
  for (const std::string& name : NamedFields(options)) {
    if (layer.CheckContainsFieldName(name)) continue;
    // Drops whatever the failed lookup may have put in the error list; the message below replaces
    // it.
    layer.ErrorStatus("");
    std::string columns;
    // Record numbers start at 1, so this lists the first row's fields.
    for (const auto& f : recordset->Records(1)->FieldListRef().Items()) {
      if (!columns.empty()) columns += ", ";
      columns += f->Description();
    }
    err << "bontaro query: the query has no field '" << CellText(name)
        << "' (its fields: " << CellText(columns) << ")\n";
    return false;
  }
  return true;
}

}  // namespace

bool QueryOptions::Any() const {
  // `rows` alone counts too. --desc and --numeric need no test of their own, since they are stored
  // inside a sort key.
  return !filters.empty() || !search.empty() || !searchIn.empty() || !sortKeys.empty() ||
         !distinct.empty() || !sum.empty() || !avg.empty() || rows;
}

bool ParseFilterText(const std::string& text, FilterOption& parsed, std::string& error,
                     const std::string& context) {
  // The start of every error message: the option as typed, or `context` when the filter text came
  // from elsewhere.
  const std::string typed = context.empty() ? "--filter \"" + text + "\"" : context;
  size_t start = 0;
  while (start < text.size() && !IsOperatorChar(text[start])) ++start;
  // Only the first run of operator characters splits the text: "Code >= a=b" gives the field
  // "Code", the operator ">=" and the value "a=b".
  size_t end = start;
  while (end < text.size() && IsOperatorChar(text[end])) ++end;
  parsed.field = Trim(text.substr(0, start));
  parsed.op = text.substr(start, end - start);
  // An empty value is accepted, so "Name=" compares with an empty text. `parsed` is filled before
  // the checks and holds the pieces even when the result is false.
  parsed.value = end < text.size() ? Trim(text.substr(end)) : std::string();
  if (parsed.op.empty()) {
    error = typed + ": no operator (use one of = <> > < >= <=)";
    return false;
  }
  if (!IsKnownOperator(parsed.op)) {
    error = typed + ": unknown operator '" + parsed.op + "' (use one of = <> > < >= <=)";
    return false;
  }
  if (parsed.field.empty()) {
    error = typed + ": no field name before the operator";
    return false;
  }
  return true;
}

void AddQueryOptions(CLI::App& app, QueryOptions& options) {
  // This helper is used only while the options are declared. The callbacks further down keep
  // references to `options` and `app`, so both must outlive the parsing.
  auto value = [&app](const char* name, std::string& target, const char* valueName,
                      const char* help) {
    return app.add_option(name, target, help)->type_name(valueName)->check(NonEmpty("a value"));
  };
  Repeatable(app.add_option("--filter")
                 ->each([&options](const std::string& text) {
                   FilterOption parsed;
                   std::string error;
                   // Each filter is parsed as its value is handled, so a malformed one stops the
                   // command line with a usage error before any database is opened.
                   if (!ParseFilterText(text, parsed, error)) throw UsageError(error);
                   options.filters.push_back(parsed);
                 })
                 ->type_name("\"FIELD OP VALUE\"")
                 ->check(NonEmpty("a value"))
                 ->description("keep rows whose FIELD satisfies OP (= <> > < >= <=)\n"
                               "against VALUE; letter case is ignored, a leading or\n"
                               "trailing * in VALUE is a wildcard. Repeat to narrow\n"
                               "further."));
  value("--distinct", options.distinct, "FIELD", "keep one row per value of FIELD (sorted by it)");
  // Has no target variable: the callback below reads the values from the option itself, because
  // each has to be matched with the flags that follow it.
  CLI::Option* sort =
      Repeatable(app.add_option("--sort")
                     ->type_name("FIELD")
                     ->check(NonEmpty("a value"))
                     ->description("sort by FIELD: a number column by value, a date column\n"
                                   "by date, others as text (letter case ignored); Null\n"
                                   "first. Repeat for further keys, the first outermost."));
  CLI::Option* desc =
      Repeatable(app.add_flag("--desc")->description("reverse the --sort before it"));
  CLI::Option* numeric =
      Repeatable(app.add_flag("--numeric")
                     ->description("sort the text column of the --sort before it by the\n"
                                   "leading number of each value"));
  value("--search", options.search, "\"WORDS\"",
        "print only rows containing one of the words (any case),\n"
        "in all columns but ID, or in the columns --in names");
  value("--in", options.searchIn, "F1;F2", "the columns --search looks in");
  value("--sum", options.sum, "FIELD", "print the sum of FIELD's numeric values");
  value("--avg", options.avg, "FIELD", "print the average of FIELD's numeric values");
  app.add_flag("--rows", options.rows, "with --sum / --avg: print the rows first");

  // The sort keys in the order given, each with the --desc / --numeric that follow it.
  app.callback([&app, &options, sort, desc, numeric] {
    const std::vector<std::string>& fields = sort->results();
    // Index of the next unused --sort value. parse_order lists the options as they were given, so
    // its n-th --sort belongs to the n-th result.
    size_t next = 0;
    for (const CLI::Option* given : app.parse_order()) {
      if (given == sort) {
        // A new key starts without its flags, and those that follow apply to it: "--sort A --desc
        // --sort B --numeric" sorts A in reverse and B by leading number.
        options.sortKeys.push_back(SortKey{fields.at(next++)});
        continue;
      }
      if (given != desc && given != numeric) continue;
      // A flag before the first --sort has no key to apply to.
      if (options.sortKeys.empty()) throw UsageError("--desc and --numeric need --sort");
      SortKey& key = options.sortKeys.back();
      // A reference into the key, so that setting it below changes the stored sort key; it also
      // shows whether the flag was already given for this key.
      bool& flag = given == desc ? key.desc : key.numeric;
      if (flag)
        throw UsageError("option " + given->get_name() + " given twice for --sort " + key.field);
      flag = true;
    }
    if (!options.searchIn.empty() && options.search.empty())
      throw UsageError("--in needs --search");
    // A search only collects row positions and leaves the layer's rows as they are, while the sum
    // and average are worked out on the layer, so they would count rows that are not printed.
    if (!options.search.empty() && (!options.sum.empty() || !options.avg.empty()))
      throw UsageError("--sum and --avg work on all rows and cannot be combined with --search");
    if (options.rows && options.sum.empty() && options.avg.empty())
      throw UsageError("--rows goes with --sum or --avg");
  });
}

int RunQueryWithOptions(const std::string& dbPath, const std::string& sql,
                        const QueryOptions& options, std::ostream& out, std::ostream& err,
                        OutputFormat format) {
  auto layer = CreateToolDataLayer();
  // Starts with an empty list, because ReportErrors takes anything in it as a failure of the step
  // just made.
  layer->ErrorStatus("");
  layer->SetDatabaseByPath(dbPath);
  if (ReportErrors(*layer, err, "the database could not be opened")) return 1;
  bool loaded = false;
  std::vector<int32_t> hits;
  bool searched = false;
  try {
    bool realtime = false;
    loaded = layer->GetRecordset(sql, realtime);
    // Checked before `loaded`, so that the component's own errors are shown where there are any
    // and the general message below is left for a failure without them.
    if (ReportErrors(*layer, err, "the query failed")) return 1;
    if (!loaded || !layer->GetOfflineRecordset()) {
      err << "bontaro query: the query failed: no rows were loaded\n";
      return 1;
    }
    // Runs after loading, since the field names come from the rows, and before any step, so that a
    // misspelt name gets a clear message and not a component error.
    if (!CheckFields(*layer, options, err)) return 1;
    if (!ApplySteps(*layer, options, hits, searched, err)) return 1;
  } catch (const AutomationError& e) {
    // The raised error first, then what the error list holds besides.
    std::string entries = RaisedErrorEntry(e);
    if (!layer->ErrorStatus().empty()) entries += "\n" + ErrorListEntries(layer->ErrorStatus());
    ReportComponentErrors(err, "query", "the query failed", entries);
    return 1;
  }

  if (format != OutputFormat::Table) {
    auto records = RecordsOf(*layer->GetOfflineRecordset());
    if (searched) {
      std::vector<std::shared_ptr<clsOfflineRecord>> kept;
      // Hits count from 1 and the vector from 0, so hit 3 takes records[2]. The rows keep the
      // order of the hits.
      for (int32_t p : hits) kept.push_back(records[static_cast<size_t>(p - 1)]);
      records = std::move(kept);
    }
    PrintRows(out, format, records);
    return 0;
  }
  // Row i of the table must be record i + 1 of the recordset, as the hits below pick table rows by
  // record position.
  Table table = TableFromRecordset(*layer->GetOfflineRecordset());
  if (searched) {
    std::vector<std::vector<std::string>> rows;
    for (int32_t p : hits) rows.push_back(table.rows[static_cast<size_t>(p - 1)]);
    table.rows = std::move(rows);
  }
  // Taken after the search has reduced the rows, so the count printed below is that of the rows
  // shown.
  const size_t count = table.rows.size();
  // With --sum or --avg alone only the bare number is printed. With --rows as well, the table and
  // its count come first and the figure gets a label such as "sum Price: ".
  const bool figuresOnly = (!options.sum.empty() || !options.avg.empty()) && !options.rows;
  if (figuresOnly) {
    // Only the figures, one a line, so that a script can read them as they are.
  } else if (count == 0) {
    out << "(no rows)\n";
  } else {
    PrintTable(out, table);
    out << "(" << count << (count == 1 ? " row)\n" : " rows)\n");
  }
  if (!options.sum.empty()) {
    // Worked out on the layer as the steps left it, so rows removed by --filter or --distinct do
    // not count.
    const double sum = layer->CalcSum(options.sum);
    // Checked before printing, so that the number from a failed calculation does not reach
    // standard output.
    if (ReportErrors(*layer, err, "the sum failed")) return 1;
    if (!figuresOnly) out << "sum " << CellText(options.sum) << ": ";
    out << CStr(Variant(sum)) << "\n";
  }
  // With both options the average follows the sum on a line of its own, whatever order they were
  // typed in.
  if (!options.avg.empty()) {
    const double avg = layer->CalcAverage(options.avg);
    if (ReportErrors(*layer, err, "the average failed")) return 1;
    if (!figuresOnly) out << "avg " << CellText(options.avg) << ": ";
    out << CStr(Variant(avg)) << "\n";
  }
  // A query that finds no rows is a success as well; 1 is returned only for failures.
  return 0;
}

}  // namespace bontaro::tool
