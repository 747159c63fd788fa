// The options shared by several commands.
#include "tools/bontaro/cli_options.h"

#include <charconv>
#include <memory>

#include "tools/bontaro/command.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {

// Declares options and value checks on a CLI11 command, so that parsing itself fills in the output
// format, switches the regional preset and refuses bad values. The option callbacks report misuse
// by throwing UsageError, while the validators return a message, empty when the value passes. The
// format is written through a reference, so the caller's variable must outlive the parse.
void AddOutputFormatOptions(CLI::App& app, OutputFormat& format) {
  struct Form {
    const char* option;
    OutputFormat format;
    const char* help;
  };
  static const Form forms[] = {
      {"--csv", OutputFormat::Csv,
       "CSV (RFC 4180): a header line, all rows, CRLF line ends,\n"
       "Null as an empty field, an empty text as \"\""},
      {"--tsv", OutputFormat::Tsv,
       "tab-separated: a header line, all rows, \\t \\n \\r \\\\\n"
       "escaped, Null as an empty field"},
      {"--json", OutputFormat::Json,
       "an array of one object per row: numbers as numbers,\n"
       "Null as null, dates and texts as strings"},
  };
  // The callbacks run in the order declared, so a conflict is named the same way each time.
  auto chosen = std::make_shared<std::string>();
  // The lambda copies form but shares chosen, which the three callbacks keep alive after this
  // function returns. With --csv and --json together, the first callback stores "--csv" and the
  // second finds it and throws.
  for (const Form& form : forms) {
    app.add_flag_callback(
           form.option,
           [&format, chosen, form] {
             if (!chosen->empty())
               throw UsageError("options " + *chosen + " and " + form.option +
                                " cannot be combined");
             *chosen = form.option;
             format = form.format;
           },
           form.help)
        ->group("output");
  }
}

void AddLocaleOption(CLI::App& app, LocaleDefault fallback) {
  CLI::Option* option = app.add_option_function<std::string>(
      "--locale",
      [](const std::string& preset) {
        // An empty preset is let through without a call, so the regional settings stay as they
        // are.
        if (!preset.empty() && !UseLocalePreset(preset))
          throw UsageError("unknown --locale '" + preset + "' (use ISO, en-US or de-DE)");
      },
      "the regional preset (ISO, en-US, de-DE) numbers and\n"
      "dates are read and written in");
  option->type_name("P")->group("output");
  // The ISO form is chosen before the command's words are read; a --locale among them then
  // replaces it. (This runs only for the command the line names.)
  if (fallback == LocaleDefault::Iso) app.preparse_callback([](size_t) { UseLocalePreset("ISO"); });
}

CLI::Validator WholeNumber(int32_t min, int32_t max) {
  std::string range;
  // Only given bounds are named: 0 and 22 give " from 0 to 22", a minimum of 1 alone gives " (1 or
  // more)".
  if (min != INT32_MIN && max != INT32_MAX)
    range = " from " + std::to_string(min) + " to " + std::to_string(max);
  else if (min != INT32_MIN)
    range = " (" + std::to_string(min) + " or more)";
  return CLI::Validator(
      [min, max, range](std::string& text) {
        int32_t n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The number must reach the end of the text, so "12x", an empty text and a value too large
        // for 32 bits are all refused.
        const bool whole = ec == std::errc() && end == text.data() + text.size();
        return whole && n >= min && n <= max
                   ? std::string()
                   : "needs a whole number" + range + ", not '" + text + "'";
      },
      "");
}

CLI::Validator NonEmpty(const std::string& what) {
  return CLI::Validator(
      [what](std::string& value) { return value.empty() ? "needs " + what : std::string(); }, "");
}

}  // namespace bontaro::tool
