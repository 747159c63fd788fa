// Options several commands share, declared on their CLI11 subcommand: the output forms
// (--csv, --tsv, --json), the regional preset (--locale P), and checks for option values.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "tools/bontaro/row_output.h"

namespace bontaro::tool {

// Declares --csv, --tsv and --json; the one given is parsed into `format` (the table when
// none is). Two of them are a usage error.
void AddOutputFormatOptions(CLI::App& app, OutputFormat& format);

// How a command reads numbers and dates without --locale.
enum class LocaleDefault {
  Iso,          // the locale-neutral ISO form, whatever the environment says
  Environment,  // the regional settings the environment made (tables), ISO in machine forms
};

// Declares --locale P (ISO, en-US, de-DE), applied while parsing; an unknown preset is a
// usage error. Without it `fallback` holds (LocaleDefault::Iso takes the preparse callback
// of `app`).
void AddLocaleOption(CLI::App& app, LocaleDefault fallback);

// A check for a whole number from `min` to `max` ("needs a whole number from 0 to 22, not
// '23'"), without a mark in the help's value name.
CLI::Validator WholeNumber(int32_t min = INT32_MIN, int32_t max = INT32_MAX);

// A check that refuses an empty value ("--verify ''"), naming `what` the option needs.
CLI::Validator NonEmpty(const std::string& what);

}  // namespace bontaro::tool
