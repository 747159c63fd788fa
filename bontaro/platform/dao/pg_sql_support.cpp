// The server-side definitions of the dialect translation; see pg_sql_support.h. The functions
// are plain SQL (no client code on the server; one DO block creates the operators, which have
// no IF NOT EXISTS). Inside them texts are
// handled with the database's default collation or "C", since a caller's argument may carry the
// nondeterministic "bontaro_text", which the server refuses for searches and regular
// expressions.
#include "bontaro/platform/dao/pg_sql_support.h"

#include <string>

#include "bontaro/runtime/conversions.h"

namespace bontaro::dao::pg {

namespace {

constexpr const char* kStatements[] = {
    R"(CREATE COLLATION IF NOT EXISTS bontaro_text
         (provider = icu, locale = 'und-u-ks-level2', deterministic = false))",
    R"(CREATE COLLATION IF NOT EXISTS bontaro_match (provider = icu, locale = 'und'))",

    // Nz(value) without a replacement: empty text for a text, 0 for a number, False.
    R"(CREATE OR REPLACE FUNCTION bontaro_nz(text) RETURNS text LANGUAGE sql IMMUTABLE
         AS $$SELECT COALESCE($1, '')$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_nz(double precision) RETURNS double precision
         LANGUAGE sql IMMUTABLE AS $$SELECT COALESCE($1, 0)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_nz(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE
         AS $$SELECT COALESCE($1, 0)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_nz(bigint) RETURNS bigint LANGUAGE sql IMMUTABLE
         AS $$SELECT COALESCE($1, 0)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_nz(integer) RETURNS integer LANGUAGE sql IMMUTABLE
         AS $$SELECT COALESCE($1, 0)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_nz(boolean) RETURNS boolean LANGUAGE sql IMMUTABLE
         AS $$SELECT COALESCE($1, false)$$)",

    // InStr(start, text, sought, compare): 1-based position from `start`, 0 when absent;
    // compare 1 ignores letter case.
    R"(CREATE OR REPLACE FUNCTION bontaro_instr(integer, text, text, integer) RETURNS integer
         LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT CASE WHEN $3 COLLATE "default" = '' THEN $1
         ELSE COALESCE(NULLIF(strpos(
           CASE WHEN $4 = 1 THEN lower(substr($2, $1) COLLATE "default")
                ELSE substr($2, $1) COLLATE "default" END,
           CASE WHEN $4 = 1 THEN lower($3 COLLATE "default") ELSE $3 COLLATE "default" END),
           0) + $1 - 1, 0) END$$)",

    // Val: the number at the start of the text, blanks ignored anywhere, D as exponent; 0 when
    // there is none.
    R"(CREATE OR REPLACE FUNCTION bontaro_val(text) RETURNS double precision
         LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT COALESCE(CAST(substring(
         regexp_replace(translate($1 COLLATE "C", E' \t\r\n', ''), '[dD]', 'E', 'g')
         FROM '^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?') AS double precision),
         0)$$)",

    // Str: a leading blank for a number that is not negative.
    R"(CREATE OR REPLACE FUNCTION bontaro_str(double precision) RETURNS text
         LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT CASE WHEN $1 >= 0 THEN ' ' ELSE '' END || CAST($1 AS text)$$)",

    // CStr: dates as the ISO texts the engine stores, True/False, numbers without padding.
    R"(CREATE OR REPLACE FUNCTION bontaro_cstr(text) RETURNS text LANGUAGE sql IMMUTABLE
         AS $$SELECT $1$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cstr(boolean) RETURNS text LANGUAGE sql IMMUTABLE
         AS $$SELECT CASE WHEN $1 THEN 'True' WHEN NOT $1 THEN 'False' END$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cstr(timestamp) RETURNS text LANGUAGE sql IMMUTABLE
         AS $$SELECT to_char($1, 'YYYY-MM-DD HH24:MI:SS')$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cstr(double precision) RETURNS text
         LANGUAGE sql IMMUTABLE AS $$SELECT CAST($1 AS text)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cstr(numeric) RETURNS text LANGUAGE sql IMMUTABLE
         AS $$SELECT CAST(trim_scale($1) AS text)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cstr(bigint) RETURNS text LANGUAGE sql IMMUTABLE
         AS $$SELECT CAST($1 AS text)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cstr(integer) RETURNS text LANGUAGE sql IMMUTABLE
         AS $$SELECT CAST($1 AS text)$$)",

    // Round to `digits` places, a half to the even neighbour (banker's rounding), exactly.
    R"(CREATE OR REPLACE FUNCTION bontaro_round(numeric, integer) RETURNS numeric
         LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT round(CASE WHEN abs(s - trunc(s)) = 0.5 AND trunc(s) % 2 = 0 THEN trunc(s)
                         ELSE round(s) END / power(10::numeric, $2), greatest($2, 0))
       FROM (SELECT $1 * power(10::numeric, $2) AS s) AS q$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_round(double precision, integer)
         RETURNS double precision LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT CAST(bontaro_round(CAST($1 AS numeric), $2) AS double precision)$$)",

    // CDate: a date text read month first (as the engine reads dates), a date serial (days
    // since 1899-12-30, the time as the fraction), or a date.
    R"(CREATE OR REPLACE FUNCTION bontaro_cdate(text) RETURNS timestamp LANGUAGE sql STABLE
         SET datestyle = 'ISO, MDY' AS $$SELECT CAST($1 AS timestamp)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cdate(timestamp) RETURNS timestamp
         LANGUAGE sql IMMUTABLE AS $$SELECT $1$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cdate(date) RETURNS timestamp
         LANGUAGE sql IMMUTABLE AS $$SELECT CAST($1 AS timestamp)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cdate(double precision) RETURNS timestamp
         LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT TIMESTAMP '1899-12-30' + make_interval(days => CAST(trunc($1) AS integer))
              + make_interval(secs => round(abs($1 - trunc($1)) * 86400))$$)",

    // CBool: a number is True unless 0; the texts True/False; a text holding a number.
    R"(CREATE OR REPLACE FUNCTION bontaro_cbool(boolean) RETURNS boolean LANGUAGE sql
         IMMUTABLE AS $$SELECT $1$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cbool(double precision) RETURNS boolean
         LANGUAGE sql IMMUTABLE AS $$SELECT $1 <> 0$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cbool(numeric) RETURNS boolean LANGUAGE sql
         IMMUTABLE AS $$SELECT $1 <> 0$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_cbool(text) RETURNS boolean LANGUAGE sql IMMUTABLE
         AS $$SELECT CASE lower(btrim($1 COLLATE "default")) WHEN 'true' THEN true
                          WHEN 'false' THEN false ELSE CAST($1 AS double precision) <> 0 END$$)",

    // Weekday(d, first): 1 for the day `first` (1 = Sunday ... 7 = Saturday; 0 = Sunday).
    R"(CREATE OR REPLACE FUNCTION bontaro_weekday(timestamp, integer) RETURNS integer
         LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT (CAST(EXTRACT(DOW FROM $1) AS integer) + 7
               - (CASE WHEN $2 = 0 THEN 1 ELSE $2 END - 1)) % 7 + 1$$)",

    // DateSerial: months and days beyond their range carry over; years 0-29 are 2000-2029,
    // 30-99 are 1930-1999.
    R"(CREATE OR REPLACE FUNCTION bontaro_dateserial(integer, integer, integer)
         RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT CAST(make_date(CASE WHEN $1 BETWEEN 0 AND 29 THEN $1 + 2000
                                  WHEN $1 BETWEEN 30 AND 99 THEN $1 + 1900 ELSE $1 END, 1, 1)
                   AS timestamp) + make_interval(months => $2 - 1, days => $3 - 1)$$)",

    // DateAdd(part, count, d); the count is rounded to a whole number.
    R"(CREATE OR REPLACE FUNCTION bontaro_dateadd(text, double precision, timestamp)
         RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT $3 + CASE lower($1 COLLATE "default")
         WHEN 'yyyy' THEN make_interval(years => n) WHEN 'q' THEN make_interval(months => 3 * n)
         WHEN 'm' THEN make_interval(months => n) WHEN 'y' THEN make_interval(days => n)
         WHEN 'd' THEN make_interval(days => n) WHEN 'w' THEN make_interval(days => n)
         WHEN 'ww' THEN make_interval(weeks => n) WHEN 'h' THEN make_interval(hours => n)
         WHEN 'n' THEN make_interval(mins => n) WHEN 's' THEN make_interval(secs => n) END
       FROM (SELECT CAST($2 AS integer) AS n) AS q$$)",

    // DateDiff(part, a, b, first): the boundaries of that part crossed from a to b.
    R"(CREATE OR REPLACE FUNCTION bontaro_datediff(text, timestamp, timestamp, integer)
         RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT CAST(CASE lower($1 COLLATE "default")
         WHEN 'yyyy' THEN EXTRACT(YEAR FROM $3) - EXTRACT(YEAR FROM $2)
         WHEN 'q' THEN (EXTRACT(YEAR FROM $3) * 4 + EXTRACT(QUARTER FROM $3))
                     - (EXTRACT(YEAR FROM $2) * 4 + EXTRACT(QUARTER FROM $2))
         WHEN 'm' THEN (EXTRACT(YEAR FROM $3) * 12 + EXTRACT(MONTH FROM $3))
                     - (EXTRACT(YEAR FROM $2) * 12 + EXTRACT(MONTH FROM $2))
         WHEN 'y' THEN CAST($3 AS date) - CAST($2 AS date)
         WHEN 'd' THEN CAST($3 AS date) - CAST($2 AS date)
         WHEN 'w' THEN (CAST($3 AS date) - CAST($2 AS date)) / 7
         WHEN 'ww' THEN ((CAST($3 AS date) - (bontaro_weekday($3, $4) - 1))
                       - (CAST($2 AS date) - (bontaro_weekday($2, $4) - 1))) / 7
         WHEN 'h' THEN floor(EXTRACT(EPOCH FROM $3) / 3600) - floor(EXTRACT(EPOCH FROM $2) / 3600)
         WHEN 'n' THEN floor(EXTRACT(EPOCH FROM $3) / 60) - floor(EXTRACT(EPOCH FROM $2) / 60)
         WHEN 's' THEN floor(EXTRACT(EPOCH FROM $3)) - floor(EXTRACT(EPOCH FROM $2)) END
         AS bigint)$$)",

    // DatePart(part, d, first); week 1 is the week of January 1.
    R"(CREATE OR REPLACE FUNCTION bontaro_datepart(text, timestamp, integer) RETURNS integer
         LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT CAST(CASE lower($1 COLLATE "default")
         WHEN 'yyyy' THEN EXTRACT(YEAR FROM $2) WHEN 'q' THEN EXTRACT(QUARTER FROM $2)
         WHEN 'm' THEN EXTRACT(MONTH FROM $2) WHEN 'y' THEN EXTRACT(DOY FROM $2)
         WHEN 'd' THEN EXTRACT(DAY FROM $2) WHEN 'w' THEN bontaro_weekday($2, $3)
         WHEN 'ww' THEN (EXTRACT(DOY FROM $2) - 1
                         + bontaro_weekday(CAST(date_trunc('year', $2) AS timestamp), $3) - 1)
                        / 7 + 1
         WHEN 'h' THEN EXTRACT(HOUR FROM $2) WHEN 'n' THEN EXTRACT(MINUTE FROM $2)
         WHEN 's' THEN floor(EXTRACT(SECOND FROM $2)) END AS integer)$$)",

    // Yes/No columns compared with the engine's numbers for True (-1) and False (0):
    // "Aktiv = -1", "Aktiv <> 0". Any other number equals neither.
    R"(CREATE OR REPLACE FUNCTION bontaro_bool_eq(boolean, integer) RETURNS boolean
         LANGUAGE sql IMMUTABLE STRICT AS $$SELECT CASE WHEN $1 THEN $2 = -1 ELSE $2 = 0 END$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_bool_ne(boolean, integer) RETURNS boolean
         LANGUAGE sql IMMUTABLE STRICT AS $$SELECT NOT bontaro_bool_eq($1, $2)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_bool_eq(integer, boolean) RETURNS boolean
         LANGUAGE sql IMMUTABLE STRICT AS $$SELECT bontaro_bool_eq($2, $1)$$)",
    R"(CREATE OR REPLACE FUNCTION bontaro_bool_ne(integer, boolean) RETURNS boolean
         LANGUAGE sql IMMUTABLE STRICT AS $$SELECT NOT bontaro_bool_eq($2, $1)$$)",
    R"(DO $$
       DECLARE
         op record;
       BEGIN
         FOR op IN SELECT * FROM (VALUES ('=', 'boolean', 'integer', 'bontaro_bool_eq'),
                                         ('<>', 'boolean', 'integer', 'bontaro_bool_ne'),
                                         ('=', 'integer', 'boolean', 'bontaro_bool_eq'),
                                         ('<>', 'integer', 'boolean', 'bontaro_bool_ne'))
                                  AS v(name, lhs, rhs, fn) LOOP
           IF NOT EXISTS (SELECT 1 FROM pg_operator
                          WHERE oprname = op.name AND oprleft = op.lhs::regtype
                            AND oprright = op.rhs::regtype) THEN
             EXECUTE format('CREATE OPERATOR %s (LEFTARG = %s, RIGHTARG = %s, FUNCTION = %I)',
                            op.name, op.lhs, op.rhs, op.fn);
           END IF;
         END LOOP;
       END $$)",

    // A Like pattern held in a column or parameter as the regular expression of ~*; the same
    // rules as the translation of a pattern written in the statement (LikeToPgRegex).
    R"(CREATE OR REPLACE FUNCTION bontaro_like_regex(text) RETURNS text
         LANGUAGE sql IMMUTABLE STRICT AS $$
       SELECT '^' || COALESCE(string_agg(CASE
           WHEN m[3] IS NULL THEN
             CASE WHEN m[2] = '' THEN ''
                  ELSE '[' || CASE WHEN m[1] = '!' THEN '^' ELSE '' END
                       || regexp_replace(m[2], '([\\^\[])', '\\\1', 'g') || ']' END
           WHEN jet AND m[3] = '*' THEN '.*'
           WHEN jet AND m[3] = '?' THEN '.'
           WHEN jet AND m[3] = '#' THEN '[0-9]'
           WHEN NOT jet AND m[3] = '%' THEN '.*'
           WHEN NOT jet AND m[3] = '_' THEN '.'
           WHEN strpos('[]\^$.|?*+(){}', m[3]) > 0 THEN '\' || m[3]
           ELSE m[3] END, '' ORDER BY ord), '') || '$'
       FROM (SELECT $1 COLLATE "C" ~ '[*?#[]' AS jet) AS j,
            regexp_matches($1 COLLATE "C",
              CASE WHEN $1 COLLATE "C" ~ '[*?#[]' THEN '\[(!?)([^]]*)\]|(.)' ELSE '()()(.)' END,
              'g') WITH ORDINALITY AS r(m, ord)$$)",
};

}  // namespace

const std::vector<std::string>& SqlSupportStatements() {
  static const std::vector<std::string> statements = [] {
    std::vector<std::string> all(std::begin(kStatements), std::end(kStatements));
    // Last: the version, so that an interrupted installation is made again.
    all.push_back(
        "CREATE OR REPLACE FUNCTION bontaro_sql_version() RETURNS integer LANGUAGE sql "
        "IMMUTABLE AS $$SELECT " +
        std::to_string(kSqlSupportVersion) + "$$");
    return all;
  }();
  return statements;
}

namespace {
int InstalledVersion(backend::Connection& c) {
  auto st = c.Prepare(
      "SELECT CAST(substring(prosrc FROM '[0-9]+') AS integer) FROM pg_proc "
      "WHERE oid = to_regprocedure('bontaro_sql_version()')");
  if (!st->Step()) return 0;
  const Variant v = st->Value(0);
  return v.IsNull() ? 0 : static_cast<int>(CLng(v));
}
}  // namespace

void InstallSqlSupport(backend::Connection& c) {
  if (InstalledVersion(c) >= kSqlSupportVersion) return;
  c.Begin();
  try {
    // One installer per database at a time; the second finds the work done.
    c.Exec("SELECT pg_advisory_xact_lock(hashtext('bontaro_sql_support'))");
    if (InstalledVersion(c) < kSqlSupportVersion)
      for (const std::string& sql : SqlSupportStatements()) c.Exec(sql);
    c.Commit();
  } catch (...) {
    c.Rollback();
    throw;
  }
}

}  // namespace bontaro::dao::pg
