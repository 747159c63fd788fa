// PostgreSQL backend over libpq: connection (with reconnection after the server went away),
// server-side prepared statements with text parameters (bytea in binary), column metadata
// from the result description and the catalog, savepoints, schema reading from the catalog.
#include "bontaro/platform/dao/pg_backend.h"
#include "bontaro/platform/dao/pg_sql_support.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/pg_errors.h"
#include "bontaro/platform/dao/pg_roles.h"
#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/platform/dao/type_mapping.h"

namespace bontaro::dao::pg {

namespace {

// Type OIDs of the built-in types (pg_type.dat).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
              kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
              kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700, kUuid = 2950, kName = 19;

std::string Quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Removes every occurrence of `secret` from `text`, so a password never reaches a message.
std::string Scrubbed(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t p = text.find(secret); p != std::string::npos; p = text.find(secret, p))
    text.replace(p, secret.size(), "***");
  return text;
}

std::string TrimmedMessage(const char* m) {
  std::string s = m ? m : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Exact decimal text of a Currency (scaled by 10,000).
std::string CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  const uint64_t mag = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "",
                static_cast<unsigned long long>(mag / 10000),
                static_cast<unsigned long long>(mag % 10000));
  return buf;
}

// Scaled Currency of a decimal text ("-12.3456"); False when it is not one or out of range.
bool ParseCurrency(std::string_view s, int64_t& scaled) {
  bool negative = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  __int128 v = 0;
  int decimals = -1;
  bool digits = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digits = true;
    if (decimals >= 4) continue;  // the type holds four decimals
    v = v * 10 + (c - '0');
    if (decimals >= 0) ++decimals;
    if (v > static_cast<__int128>(INT64_MAX) * 10) return false;
  }
  if (!digits) return false;
  for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) v *= 10;
  if (negative) v = -v;
  if (v > INT64_MAX || v < INT64_MIN) return false;
  scaled = static_cast<int64_t>(v);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Variant ByteaValue(std::string_view t) {
  Variant::Bytes out;
  if (t.size() >= 2 && t[0] == '\\' && t[1] == 'x') {
    out.reserve((t.size() - 2) / 2);
    for (size_t i = 2; i + 1 < t.size(); i += 2)
      out.push_back(static_cast<uint8_t>(HexDigit(t[i]) * 16 + HexDigit(t[i + 1])));
  } else {
    out.assign(t.begin(), t.end());
  }
  return Variant(std::move(out));
}

std::string GuidValue(std::string_view t) {
  std::string out = "{";
  for (char c : t) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  out.push_back('}');
  return out;
}

template <typename T>
bool ParseNumber(std::string_view t, T& v) {
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// A server value in text form as a Variant of the column's type. libpq ends every value with
// a NUL, so the C conversions read it in place.
Variant TextValue(std::string_view t, Oid type, const ColumnMeta& meta) {
  switch (type) {
    case kBool:
      return Variant(!t.empty() && t[0] == 't');
    case kInt2: {
      int16_t v = 0;
      if (ParseNumber(t, v)) return Variant(v);
      break;
    }
    case kInt4: {
      int32_t v = 0;
      if (ParseNumber(t, v)) return Variant(v);
      break;
    }
    case kInt8:
    case kOid: {
      long long v = 0;
      if (ParseNumber(t, v)) return Variant(v);
      break;
    }
    case kFloat4:
      return Variant(std::strtof(t.data(), nullptr));
    case kFloat8:
      return Variant(std::strtod(t.data(), nullptr));
    case kNumeric: {
      if (meta.type == dbCurrency) {
        int64_t scaled = 0;
        if (ParseCurrency(t, scaled)) return Variant::FromCurrencyScaled(scaled);
      }
      return Variant(std::strtod(t.data(), nullptr));
    }
    case kDate:
    case kTimestamp:
    case kTimestampTz: {
      double serial = 0;
      if (IsoToDate(t, serial)) return Variant::FromDate(serial);
      break;
    }
    case kBytea:
      return ByteaValue(t);
    case kUuid:
      return Variant(GuidValue(t));
    default:
      break;
  }
  return Variant(t);
}

// Text of a parameter value for a parameter of server type `type`.
std::string ParameterText(const Variant& v, Oid type) {
  char buf[64];
  switch (v.VarType()) {
    case vbBoolean:
      if (type == kBool || type == 0) return v.AsBoolean() ? "true" : "false";
      return v.AsBoolean() ? "-1" : "0";
    case vbByte:
      return std::to_string(v.AsByte());
    case vbInteger:
      return std::to_string(v.AsInteger());
    case vbLong:
      return std::to_string(v.AsLong());
    case vbLongLong:
      return std::to_string(v.AsLongLong());
    case vbSingle: {
      const auto r = std::to_chars(buf, buf + sizeof buf, v.AsSingle());
      return std::string(buf, r.ptr);
    }
    case vbDouble: {
      const double d = v.AsDouble();
      if (std::isnan(d)) return "NaN";
      if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
      const auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    case vbCurrency:
      return CurrencyText(v.AsCurrency().scaled);
    case vbDate:
      return DateToIso(v.AsDate());
    case vbString:
      return std::string(v.AsString());
    default:
      throw DaoError(kErrConversion, "DAO.Parameter", DaoErrorDescription(kErrConversion));
  }
}

ServerError ErrorOf(const PGresult* r, PGconn* c) {
  ServerError e;
  if (r) {
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    if (state) e.sqlstate = state;
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    e.message = primary ? primary : TrimmedMessage(PQresultErrorMessage(r));
    if (const char* t = PQresultErrorField(r, PG_DIAG_TABLE_NAME)) e.table = t;
    if (const char* col = PQresultErrorField(r, PG_DIAG_COLUMN_NAME)) e.column = col;
  }
  if (e.message.empty()) e.message = TrimmedMessage(PQerrorMessage(c));
  if (e.sqlstate.empty() && PQstatus(c) == CONNECTION_BAD)
    e.message = "connection to the server lost: " + e.message;
  return e;
}

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

class PgConnection;

class PgStatement final : public backend::Statement {
 public:
  PgStatement(PgConnection& c, std::string_view sql);
  ~PgStatement() override;

  bool Step() override;
  void Reset() override;
  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  const ColumnMeta& Column(int i) const override { return columns_[static_cast<size_t>(i)]; }
  Variant Value(int i) const override {
    if (PQgetisnull(result_.get(), row_, i)) return Variant::Null();
    const char* v = PQgetvalue(result_.get(), row_, i);
    return TextValue(std::string_view(v, static_cast<size_t>(PQgetlength(result_.get(), row_, i))),
                     types_[static_cast<size_t>(i)], columns_[static_cast<size_t>(i)]);
  }
  int ParameterCount() const override { return static_cast<int>(paramTypes_.size()); }
  void Bind(int index, const Variant& value) override;
  bool IsReadOnly() const override { return readOnly_; }
  int64_t Changes() const override { return changes_; }

  // Takes the rest of a streamed result off the connection and keeps it, so that another
  // command can use the connection; an error met on the way is raised where its row would be.
  void BufferRest() noexcept;

 private:
  void PrepareOnServer();
  // Runs the prepared statement in a savepoint of its own (inside a transaction).
  ResultPtr ExecuteInSavepoint(int n, const char* const* values, const int* lengths);
  // Sends a SELECT, whose rows then come one by one as the server sends them.
  void StartStream(int n, const char* const* values, const int* lengths);
  // The next row of a streamed result, from what was buffered or from the connection.
  bool NextStreamedRow();
  // Ends the stream, with its results read or dropped.
  void EndStream();
  // Raises the error that ended a stream.
  [[noreturn]] void FailStream(DaoError error);
  // Leaves the connection idle with the rest of a streamed result not wanted.
  void AbandonStream() noexcept;

  PgConnection& c_;
  std::weak_ptr<int> alive_;  // expires with the connection
  std::string sql_;
  std::string name_;
  int generation_ = 0;  // the connection's generation it was prepared in
  std::vector<ColumnMeta> columns_;
  std::vector<Oid> types_;
  std::vector<Oid> paramTypes_;
  std::vector<std::string> values_;
  std::vector<bool> nulls_;
  std::vector<int> formats_;
  bool readOnly_ = false;
  bool changesRows_ = false;              // INSERT, UPDATE, DELETE, MERGE
  bool executed_ = false;                 // run since the last Reset
  bool streamed_ = false;                 // the rows of this run come as a stream
  bool streaming_ = false;                // rows still on their way from the server
  bool streamInTransaction_ = false;      // the streamed SELECT runs inside a transaction
  std::deque<ResultPtr> buffered_;        // streamed rows taken off the connection early
  std::optional<DaoError> pendingError_;  // met after the buffered rows
  int64_t rowsGiven_ = 0;                 // rows the stream has handed out
  ResultPtr result_{nullptr, &PQclear};
  int row_ = -1;
  int64_t changes_ = 0;
};

// What the catalog says of one table column.
struct CatalogColumn {
  std::string table;
  std::string column;
  bool notNull = false;
  bool autoIncrement = false;
  bool primaryKey = false;
  bool zeroLengthCheck = false;  // carries the engine's CHECK (col <> ''): "" is refused
};

class PgConnection final : public backend::Connection {
 public:
  PgConnection(PGconn* conn, std::string display, std::string password)
      : conn_(conn), display_(std::move(display)), password_(std::move(password)) {}
  ~PgConnection() override { PQfinish(conn_); }

  std::string_view Kind() const override { return "postgresql"; }
  std::string DisplayName() const override { return display_; }
  std::unique_ptr<backend::Statement> Prepare(std::string_view sql) override {
    return std::make_unique<PgStatement>(*this, sql);
  }
  void Exec(const std::string& sql) override {
    EnsureConnected();
    ResultPtr r(PQexec(conn_, sql.c_str()), &PQclear);
    ForgetCatalog();  // the script may have changed tables
    Check(r.get(), "DAO.Database");
  }
  void Begin() override {
    implicitSavepoint_.clear();
    lostTransaction_ = false;
    Exec("BEGIN");
    inTransaction_ = true;
  }
  void Commit() override {
    implicitSavepoint_.clear();
    Exec("COMMIT");
    inTransaction_ = false;
  }
  void Rollback() noexcept override {
    implicitSavepoint_.clear();
    inTransaction_ = false;
    lostTransaction_ = false;
    Quiet("ROLLBACK");
  }
  // A savepoint outside a transaction starts one, ended by releasing that savepoint, as a
  // file's does (the server takes savepoints only inside a transaction).
  void Savepoint(const std::string& name) override {
    EnsureConnected();
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) {
      Exec("BEGIN");
      inTransaction_ = true;
      implicitSavepoint_ = name;
    }
    Exec("SAVEPOINT " + Quote(name));
  }
  void ReleaseSavepoint(const std::string& name) override {
    Exec("RELEASE SAVEPOINT " + Quote(name));
    if (!implicitSavepoint_.empty() && implicitSavepoint_ == name) {
      implicitSavepoint_.clear();
      Exec("COMMIT");
      inTransaction_ = false;
    }
  }
  void RollbackToSavepoint(const std::string& name) noexcept override {
    Quiet("ROLLBACK TO SAVEPOINT " + Quote(name));
  }
  int64_t LastInsertId() const override { return lastInsertId_; }
  std::string InsertReturningKey(const std::string& insertSql,
                                 const std::string& keyColumn) const override {
    return insertSql + " RETURNING " + Quote(keyColumn);
  }
  void SyncAutoNumber(const std::string& table, const std::string& column) override {
    // The table argument of pg_get_serial_sequence is parsed as SQL, so it goes in quoted; the
    // column is a plain name.
    // The number never goes back: numbers of deleted rows stay unused, as on a file.
    auto r = Query(
        ("SELECT setval(pg_get_serial_sequence($1, $2), greatest(coalesce(max(" + Quote(column) +
         "), 0) + 1, coalesce((SELECT s.last_value + 1 FROM pg_sequences s WHERE "
         "format('%I.%I', s.schemaname, s.sequencename)::regclass = "
         "pg_get_serial_sequence($1, $2)::regclass), 1)), false) FROM " +
         Quote(table))
            .c_str(),
        {Quote(table), column});
  }
  std::string QuoteIdentifier(std::string_view name) const override { return Quote(name); }
  std::string Placeholder(int index) const override { return "$" + std::to_string(index); }

  std::vector<backend::ObjectInfo> Objects() override;
  std::vector<ColumnMeta> TableColumns(const std::string& table, bool& found) override;
  std::vector<backend::IndexInfo> Indexes(const std::string& table) override;
  std::string ViewSql(const std::string& view, bool& found) override;
  std::string ColumnTypeSql(int32_t type, int32_t size, bool autoIncrement) const override;
  void Compact(int lockTimeoutMs) override {
    Exec("SET lock_timeout = " + std::to_string(lockTimeoutMs < 1 ? 1 : lockTimeoutMs));
    try {
      Exec("VACUUM (FULL, ANALYZE)");
    } catch (...) {
      Quiet("RESET lock_timeout");
      throw;
    }
    Exec("RESET lock_timeout");
  }
  bool Listen(const std::string& channel) override {
    Exec("LISTEN " + Quote(channel));
    if (std::find(listening_.begin(), listening_.end(), channel) == listening_.end())
      listening_.push_back(channel);
    return true;
  }
  void Notify(const std::string& channel, const std::string& payload) override {
    Query("SELECT pg_notify($1, $2)", {channel, payload});
  }
  std::vector<std::string> TakeNotifications(const std::string& channel) override {
    Settle();
    if (PQconsumeInput(conn_) == 0) {
      // The server went away: reconnect; what was sent meanwhile is lost, so the caller's
      // next check falls back on its own query.
      EnsureConnected();
    }
    while (PGnotify* n = PQnotifies(conn_)) {
      pending_.emplace_back(n->relname, n->extra ? n->extra : "");
      PQfreemem(n);
    }
    std::vector<std::string> out;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->first == channel) {
        out.push_back(std::move(it->second));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    return out;
  }

  // The server runs no client code; the SQL translation uses its own functions and
  // collations instead.
  bool RegisterFunction(const std::string&, int, backend::ScalarFunction) override { return false; }
  bool RegisterCollation(const std::string&, backend::Collation) override { return false; }

  PGconn* Handle() { return conn_; }
  int Generation() const { return generation_; }
  // Statements hold this token: once it has expired, the connection is gone.
  std::weak_ptr<int> AliveToken() const { return alive_; }
  std::string NextStatementName() { return "bontaro_" + std::to_string(++statements_); }
  void NoteInsertId(int64_t id) { lastInsertId_ = id; }
  // The statement whose rows are on their way from the server (null when none): the
  // connection carries one command at a time, so any other command first has it buffer them.
  PgStatement* Streaming() const { return streaming_; }
  void SetStreaming(PgStatement* s) { streaming_ = s; }
  void Settle() noexcept {
    if (streaming_) streaming_->BufferRest();
  }
  // Drops what was read of the catalog, after a change of the schema.
  void ForgetCatalog() { catalog_.clear(); }

  // Raises the mapped error of a failed result.
  void Check(const PGresult* r, const std::string& source) {
    const auto st = PQresultStatus(r);
    if (r && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY)) return;
    throw MapServerError(ErrorOf(r, conn_), source);
  }
  // A connection the server dropped is made again before the next command; statements
  // prepared before are prepared again (the generation moved). Work of an open transaction
  // is gone with the old connection: the server rolled it back.
  void EnsureConnected() {
    Settle();
    // The work of a transaction the server dropped with its connection is gone: every command
    // fails until the caller has rolled the transaction back, so nothing is taken for saved.
    if (lostTransaction_) RaiseLostTransaction();
    if (PQstatus(conn_) == CONNECTION_OK) return;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
      throw DaoError(kErrCannotOpen, "DAO.Database",
                     "Could not reach the server of '" + display_ +
                         "': " + Scrubbed(TrimmedMessage(PQerrorMessage(conn_)), password_));
    ++generation_;
    Setup();
    for (const auto& channel : listening_) Exec("LISTEN " + Quote(channel));
    if (inTransaction_) {
      lostTransaction_ = true;
      RaiseLostTransaction();
    }
  }
  [[noreturn]] void RaiseLostTransaction() const {
    throw DaoError(kErrEngine, "DAO.Database",
                   "The connection to the server of '" + display_ +
                       "' was lost; the transaction was rolled back.");
  }
  void Setup() {
    // Server notices ("... does not exist, skipping") are not errors and not the user's.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    ResultPtr r(PQexec(conn_,
                       "SET DateStyle = ISO; SET bytea_output = hex; SET extra_float_digits = 3; "
                       "SET client_encoding = 'UTF8'"),
                &PQclear);
    Check(r.get(), "DAO.DBEngine");
  }
  // Catalog facts of the column `attnum` of the table with OID `table`.
  const CatalogColumn* Catalog(Oid table, int attnum);
  // Runs a catalog query with text parameters.
  ResultPtr Query(const char* sql, std::vector<std::string> params) {
    EnsureConnected();
    std::vector<const char*> values;
    for (auto& p : params) values.push_back(p.c_str());
    ResultPtr r(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                             nullptr, nullptr, 0),
                &PQclear);
    Check(r.get(), "DAO.Database");
    return r;
  }

 public:
  // Users are the server's login roles (pg_roles.h).
  void CreateUser(const std::string& name, const std::string& password) override {
    EnsureConnected();
    CreateRole(conn_, name, password);
  }
  void ChangePassword(const std::string& name, const std::string& password) override {
    EnsureConnected();
    AlterRolePassword(conn_, name, password);
  }

  // Runs `sql`, ignoring its result (a rollback after an error).
  void Quiet(const std::string& sql) noexcept {
    Settle();
    if (PQstatus(conn_) != CONNECTION_OK) return;
    PGresult* r = PQexec(conn_, sql.c_str());
    PQclear(r);
  }

 private:
  Oid TableOid(const std::string& table, bool& found, bool& view);

  PGconn* conn_;
  std::string display_;
  std::string password_;
  int generation_ = 0;
  int64_t statements_ = 0;
  int64_t lastInsertId_ = 0;
  std::map<Oid, std::map<int, CatalogColumn>> catalog_;
  std::vector<std::pair<std::string, std::string>> pending_;  // channel, payload
  std::vector<std::string> listening_;                        // channels, again after a reset
  std::string implicitSavepoint_;  // the savepoint that started the open transaction
  bool inTransaction_ = false;     // Begin (or a first savepoint) without its end yet
  bool lostTransaction_ = false;   // the connection was made again inside a transaction
  PgStatement* streaming_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

PgStatement::PgStatement(PgConnection& c, std::string_view sql)
    : c_(c), alive_(c.AliveToken()), sql_(sql) {
  PrepareOnServer();
}

void PgStatement::PrepareOnServer() {
  c_.EnsureConnected();
  name_ = c_.NextStatementName();
  generation_ = c_.Generation();
  {
    // A statement that does not prepare must not abort the transaction around it (on a file
    // it does not): inside one it is prepared in a savepoint of its own.
    const bool guard = PQtransactionStatus(c_.Handle()) == PQTRANS_INTRANS;
    if (guard) c_.Exec("SAVEPOINT bontaro_statement");
    ResultPtr r(PQprepare(c_.Handle(), name_.c_str(), sql_.c_str(), 0, nullptr), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
      const DaoError error = MapServerError(ErrorOf(r.get(), c_.Handle()), "DAO.Database");
      if (guard) c_.Quiet("ROLLBACK TO SAVEPOINT bontaro_statement; RELEASE bontaro_statement");
      throw error;
    }
    if (guard) c_.Exec("RELEASE bontaro_statement");
  }
  ResultPtr d(PQdescribePrepared(c_.Handle(), name_.c_str()), &PQclear);
  c_.Check(d.get(), "DAO.Database");
  const int params = PQnparams(d.get());
  paramTypes_.assign(static_cast<size_t>(params), 0);
  for (int i = 0; i < params; ++i) paramTypes_[static_cast<size_t>(i)] = PQparamtype(d.get(), i);
  if (values_.size() != paramTypes_.size()) {
    values_.assign(paramTypes_.size(), {});
    nulls_.assign(paramTypes_.size(), true);
    formats_.assign(paramTypes_.size(), 0);
  }
  const int n = PQnfields(d.get());
  columns_.assign(static_cast<size_t>(n), {});
  types_.assign(static_cast<size_t>(n), 0);
  // A statement with result columns reads; an action statement (even one with RETURNING)
  // starts with a verb other than SELECT / WITH / VALUES / TABLE / SHOW.
  size_t p = sql_.find_first_not_of(" \t\r\n(");
  std::string verb;
  while (p < sql_.size() && std::isalpha(static_cast<unsigned char>(sql_[p])))
    verb.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql_[p++]))));
  changesRows_ = verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "MERGE";
  readOnly_ = n > 0 && (verb == "SELECT" || verb == "WITH" || verb == "VALUES" || verb == "TABLE" ||
                        verb == "SHOW");
  for (int i = 0; i < n; ++i) {
    ColumnMeta& m = columns_[static_cast<size_t>(i)];
    m.name = PQfname(d.get(), i);
    types_[static_cast<size_t>(i)] = PQftype(d.get(), i);
    ApplyServerType(PQftype(d.get(), i), PQfmod(d.get(), i), m);
    const Oid table = PQftable(d.get(), i);
    const int attnum = PQftablecol(d.get(), i);
    if (table != InvalidOid && attnum > 0) {
      if (const CatalogColumn* cat = c_.Catalog(table, attnum)) {
        m.table = cat->table;
        m.column = cat->column;
        m.required = cat->notNull;
        m.autoIncrement = cat->autoIncrement;
        m.primaryKey = cat->primaryKey;
        m.allowZeroLength = !cat->zeroLengthCheck;
        if (m.autoIncrement) m.attributes |= dbAutoIncrField;
      }
    }
  }
}

PgStatement::~PgStatement() {
  if (alive_.expired()) return;  // the server session ended with its connection
  AbandonStream();
  c_.Settle();
  if (PQstatus(c_.Handle()) == CONNECTION_OK && generation_ == c_.Generation()) {
    PGresult* r = PQexec(c_.Handle(), ("DEALLOCATE " + Quote(name_)).c_str());
    PQclear(r);
  }
}

void PgStatement::Bind(int index, const Variant& value) {
  if (index < 1 || index > ParameterCount())
    throw DaoError(kErrItemNotFound, "DAO.Parameter", DaoErrorDescription(kErrItemNotFound));
  const size_t i = static_cast<size_t>(index - 1);
  const int vt = value.VarType();
  if (vt == vbEmpty || vt == vbNull) {
    nulls_[i] = true;
    return;
  }
  nulls_[i] = false;
  if (vt == vbByteArray) {
    const auto& b = value.AsBytes();
    values_[i].assign(b.begin(), b.end());
    formats_[i] = 1;
    return;
  }
  formats_[i] = 0;
  values_[i] = ParameterText(value, paramTypes_[i]);
}

bool PgStatement::Step() {
  if (executed_ && streamed_) return NextStreamedRow();
  if (!executed_) {
    // A statement kept after its connection was closed.
    if (alive_.expired()) RaiseDao(3420, "DAO.Database");
    c_.EnsureConnected();
    if (generation_ != c_.Generation()) PrepareOnServer();
    const size_t n = values_.size();
    std::vector<const char*> values(n);
    std::vector<int> lengths(n);
    for (size_t i = 0; i < n; ++i) {
      values[i] = nulls_[i] ? nullptr : values_[i].data();
      lengths[i] = static_cast<int>(values_[i].size());
    }
    if (readOnly_) {
      StartStream(static_cast<int>(n), values.data(), lengths.data());
      return NextStreamedRow();
    }
    // A failed statement aborts the server's whole transaction, a file's only the statement:
    // a change inside a transaction runs in a savepoint of its own, so that after its error
    // the transaction goes on as it does on a file.
    const bool guard = changesRows_ && PQtransactionStatus(c_.Handle()) == PQTRANS_INTRANS;
    if (guard)
      result_ = ExecuteInSavepoint(static_cast<int>(n), values.data(), lengths.data());
    else
      result_.reset(PQexecPrepared(c_.Handle(), name_.c_str(), static_cast<int>(n), values.data(),
                                   lengths.data(), formats_.data(), 0));
    if (PQresultStatus(result_.get()) != PGRES_COMMAND_OK &&
        PQresultStatus(result_.get()) != PGRES_TUPLES_OK) {
      ResultPtr failed = std::move(result_);
      result_.reset();
      const DaoError error = MapServerError(ErrorOf(failed.get(), c_.Handle()), "DAO.Database");
      if (guard) c_.Quiet("ROLLBACK TO SAVEPOINT bontaro_statement; RELEASE bontaro_statement");
      throw error;
    }
    executed_ = true;
    const std::string_view command = PQcmdStatus(result_.get());
    if (command.starts_with("ALTER") || command.starts_with("CREATE") ||
        command.starts_with("DROP"))
      c_.ForgetCatalog();
    const char* tuples = PQcmdTuples(result_.get());
    changes_ = tuples && *tuples ? std::atoll(tuples) : 0;
    // INSERT ... RETURNING key: the new row's key is the connection's last inserted id.
    if (std::string_view(PQcmdStatus(result_.get())).substr(0, 6) == "INSERT" &&
        PQnfields(result_.get()) == 1 && PQntuples(result_.get()) > 0) {
      long long id = 0;
      if (ParseNumber(std::string_view(PQgetvalue(result_.get(), PQntuples(result_.get()) - 1, 0)),
                      id))
        c_.NoteInsertId(id);
    }
    row_ = -1;
  }
  if (result_ && row_ + 1 < PQntuples(result_.get())) {
    ++row_;
    return true;
  }
  return false;
}

void PgStatement::Reset() {
  AbandonStream();
  buffered_.clear();
  pendingError_.reset();
  result_.reset();
  executed_ = false;
  streamed_ = false;
  row_ = -1;
}

void PgStatement::StartStream(int n, const char* const* values, const int* lengths) {
  PGconn* c = c_.Handle();
  streamInTransaction_ = PQtransactionStatus(c) == PQTRANS_INTRANS;
  if (!PQsendQueryPrepared(c, name_.c_str(), n, values, lengths, formats_.data(), 0))
    throw MapServerError(ErrorOf(nullptr, c), "DAO.Database");
  // Without single-row mode the rows still come, all at once at the end.
  PQsetSingleRowMode(c);
  executed_ = true;
  streamed_ = true;
  streaming_ = true;
  changes_ = 0;
  rowsGiven_ = 0;
  row_ = -1;
  c_.SetStreaming(this);
}

bool PgStatement::NextStreamedRow() {
  if (result_ && row_ + 1 < PQntuples(result_.get())) {
    ++row_;
    ++rowsGiven_;
    return true;
  }
  result_.reset();
  row_ = 0;
  if (!buffered_.empty()) {
    result_ = std::move(buffered_.front());
    buffered_.pop_front();
    ++rowsGiven_;
    return true;
  }
  if (pendingError_) FailStream(*pendingError_);
  if (!streaming_) return false;
  PGconn* c = c_.Handle();
  for (;;) {
    ResultPtr r(PQgetResult(c), &PQclear);
    if (!r) {
      EndStream();
      return false;
    }
    const auto st = PQresultStatus(r.get());
    if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
      // Single rows, then the end with none (every row at once without single-row mode).
      changes_ += PQntuples(r.get());
      if (PQntuples(r.get()) == 0) continue;
      result_ = std::move(r);
      ++rowsGiven_;
      return true;
    }
    DaoError error = MapServerError(ErrorOf(r.get(), c), "DAO.Database");
    r.reset();
    EndStream();
    FailStream(std::move(error));
  }
}

void PgStatement::FailStream(DaoError error) {
  if (rowsGiven_ == 0) {
    // Nothing was read: the next Step runs the statement again (after a lost connection, on
    // the new one), as for a statement that failed as a whole.
    executed_ = false;
    streamed_ = false;
    pendingError_.reset();
  } else {
    // The rows given are not all of them: every later Step raises the error again.
    pendingError_ = error;
  }
  throw error;
}

void PgStatement::EndStream() {
  if (!streaming_) return;
  PGconn* c = c_.Handle();
  while (PGresult* r = PQgetResult(c)) PQclear(r);
  streaming_ = false;
  if (c_.Streaming() == this) c_.SetStreaming(nullptr);
}

void PgStatement::BufferRest() noexcept {
  if (!streaming_) return;
  PGconn* c = c_.Handle();
  while (PGresult* raw = PQgetResult(c)) {
    ResultPtr r(raw, &PQclear);
    const auto st = PQresultStatus(raw);
    if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
      changes_ += PQntuples(raw);
      if (PQntuples(raw) > 0) buffered_.push_back(std::move(r));
    } else if (!pendingError_) {
      pendingError_ = MapServerError(ErrorOf(raw, c), "DAO.Database");
    }
  }
  streaming_ = false;
  if (c_.Streaming() == this) c_.SetStreaming(nullptr);
}

void PgStatement::AbandonStream() noexcept {
  if (!streaming_ || alive_.expired()) return;
  PGconn* c = c_.Handle();
  // A short rest (a lookup by key) has usually arrived already: read it. A long one is
  // cancelled, except inside a transaction, which a cancelled statement would abort.
  constexpr int kReadBeforeCancel = 1024;
  for (int read = 0; read < kReadBeforeCancel || streamInTransaction_; ++read) {
    PGresult* r = PQgetResult(c);
    if (!r) {
      streaming_ = false;
      break;
    }
    PQclear(r);
  }
  if (streaming_) {
    if (PGcancel* cancel = PQgetCancel(c)) {
      char reason[256];
      PQcancel(cancel, reason, sizeof reason);
      PQfreeCancel(cancel);
    }
    while (PGresult* r = PQgetResult(c)) PQclear(r);
    streaming_ = false;
  }
  if (c_.Streaming() == this) c_.SetStreaming(nullptr);
}

ResultPtr PgStatement::ExecuteInSavepoint(int n, const char* const* values, const int* lengths) {
  // SAVEPOINT, the statement and RELEASE go to the server together, in one round trip
  // (libpq's pipeline mode); the statement's result comes back, or the first failure.
  PGconn* c = c_.Handle();
  if (!PQenterPipelineMode(c)) {
    c_.Exec("SAVEPOINT bontaro_statement");
    ResultPtr r(PQexecPrepared(c, name_.c_str(), n, values, lengths, formats_.data(), 0), &PQclear);
    const auto st = PQresultStatus(r.get());
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) c_.Exec("RELEASE bontaro_statement");
    return r;
  }
  PQsendQueryParams(c, "SAVEPOINT bontaro_statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
  PQsendQueryPrepared(c, name_.c_str(), n, values, lengths, formats_.data(), 0);
  PQsendQueryParams(c, "RELEASE bontaro_statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
  PQpipelineSync(c);
  std::vector<ResultPtr> results;
  for (int q = 0; q < 3; ++q) {
    PGresult* r = PQgetResult(c);
    if (!r) break;
    results.emplace_back(r, &PQclear);
    while (PGresult* more = PQgetResult(c)) PQclear(more);  // up to the query's end
  }
  while (PGresult* r = PQgetResult(c)) {  // the sync
    const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) break;
  }
  PQexitPipelineMode(c);
  // The first result that failed, else the statement's.
  for (auto& r : results) {
    const auto st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_PIPELINE_ABORTED)
      return std::move(r);
  }
  if (results.size() < 2) return ResultPtr(nullptr, &PQclear);
  return std::move(results[1]);
}

const CatalogColumn* PgConnection::Catalog(Oid table, int attnum) {
  auto it = catalog_.find(table);
  if (it == catalog_.end()) {
    auto r = Query(
        "SELECT a.attnum, c.relname, a.attname, a.attnotnull, "
        "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') LIKE 'nextval(%', "
        "coalesce(a.attnum = ANY (i.indkey), false), "
        // The engine's zero-length check as the server prints it back, for varchar and text.
        "EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = a.attrelid AND "
        "k.contype = 'c' AND k.conkey = ARRAY[a.attnum] AND pg_get_constraintdef(k.oid) IN "
        "('CHECK ((' || quote_ident(a.attname) || ' <> ''''::text))', "
        "'CHECK (((' || quote_ident(a.attname) || ')::text <> ''''::text))')) "
        "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped",
        {std::to_string(table)});
    auto& cols = catalog_[table];
    for (int row = 0; row < PQntuples(r.get()); ++row) {
      CatalogColumn col;
      col.table = PQgetvalue(r.get(), row, 1);
      col.column = PQgetvalue(r.get(), row, 2);
      col.notNull = PQgetvalue(r.get(), row, 3)[0] == 't';
      col.autoIncrement = PQgetvalue(r.get(), row, 4)[0] == 't';
      col.primaryKey = PQgetvalue(r.get(), row, 5)[0] == 't';
      col.zeroLengthCheck = PQgetvalue(r.get(), row, 6)[0] == 't';
      cols[std::atoi(PQgetvalue(r.get(), row, 0))] = std::move(col);
    }
    it = catalog_.find(table);
  }
  auto c = it->second.find(attnum);
  return c == it->second.end() ? nullptr : &c->second;
}

Oid PgConnection::TableOid(const std::string& table, bool& found, bool& view) {
  // Letter case ignored as the engine's names are; an exact match wins.
  auto r = Query(
      "SELECT c.oid, c.relkind = 'v' FROM pg_class c JOIN pg_namespace n ON n.oid = "
      "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v') AND "
      "lower(c.relname) = lower($1) ORDER BY c.relname = $1 DESC LIMIT 1",
      {table});
  found = PQntuples(r.get()) > 0;
  if (!found) return InvalidOid;
  view = PQgetvalue(r.get(), 0, 1)[0] == 't';
  return static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), 0, 0), nullptr, 10));
}

std::vector<backend::ObjectInfo> PgConnection::Objects() {
  auto r = Query(
      "SELECT c.relname, c.relkind = 'v' FROM pg_class c JOIN pg_namespace n ON n.oid = "
      "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v') "
      "ORDER BY lower(c.relname)",
      {});
  std::vector<backend::ObjectInfo> out;
  for (int row = 0; row < PQntuples(r.get()); ++row)
    out.push_back({PQgetvalue(r.get(), row, 0), PQgetvalue(r.get(), row, 1)[0] == 't'});
  return out;
}

std::vector<ColumnMeta> PgConnection::TableColumns(const std::string& table, bool& found) {
  bool view = false;
  const Oid oid = TableOid(table, found, view);
  std::vector<ColumnMeta> out;
  if (!found) return out;
  catalog_.erase(oid);  // read the definition as it is now
  auto r = Query(
      "SELECT a.attnum, a.atttypid, a.atttypmod FROM pg_attribute a WHERE a.attrelid = $1::oid "
      "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {std::to_string(oid)});
  for (int row = 0; row < PQntuples(r.get()); ++row) {
    ColumnMeta m;
    const int attnum = std::atoi(PQgetvalue(r.get(), row, 0));
    ApplyServerType(static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), row, 1), nullptr, 10)),
                    std::atoi(PQgetvalue(r.get(), row, 2)), m);
    if (const CatalogColumn* cat = Catalog(oid, attnum)) {
      m.name = m.column = cat->column;
      m.table = cat->table;
      m.required = cat->notNull;
      m.autoIncrement = cat->autoIncrement;
      m.primaryKey = cat->primaryKey;
      m.allowZeroLength = !cat->zeroLengthCheck;
      if (m.autoIncrement) m.attributes |= dbAutoIncrField;
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<backend::IndexInfo> PgConnection::Indexes(const std::string& table) {
  bool found = false, view = false;
  const Oid oid = TableOid(table, found, view);
  std::vector<backend::IndexInfo> out;
  if (!found) return out;
  auto r = Query(
      "SELECT ic.relname, i.indisprimary, i.indisunique, a.attname FROM pg_index i "
      "JOIN pg_class ic ON ic.oid = i.indexrelid "
      "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey) "
      "WHERE i.indrelid = $1::oid "
      "ORDER BY ic.relname, array_position(i.indkey::int2[], a.attnum)",
      {std::to_string(oid)});
  for (int row = 0; row < PQntuples(r.get()); ++row) {
    const std::string name = PQgetvalue(r.get(), row, 0);
    if (out.empty() || out.back().name != name) {
      backend::IndexInfo info;
      info.name = name;
      info.primary = PQgetvalue(r.get(), row, 1)[0] == 't';
      info.unique = PQgetvalue(r.get(), row, 2)[0] == 't';
      out.push_back(std::move(info));
    }
    out.back().columns.push_back(PQgetvalue(r.get(), row, 3));
  }
  return out;
}

std::string PgConnection::ViewSql(const std::string& viewName, bool& found) {
  bool view = false;
  const Oid oid = TableOid(viewName, found, view);
  if (!found || !view) {
    found = false;
    return {};
  }
  auto r = Query("SELECT pg_get_viewdef($1::oid, true)", {std::to_string(oid)});
  std::string sql = PQgetvalue(r.get(), 0, 0);
  while (!sql.empty() && (sql.back() == ';' || sql.back() == '\n' || sql.back() == ' '))
    sql.pop_back();
  const size_t start = sql.find_first_not_of(" \n");
  return start == std::string::npos ? std::string() : sql.substr(start);
}

std::string PgConnection::ColumnTypeSql(int32_t type, int32_t size, bool autoIncrement) const {
  if (autoIncrement)
    return std::string(type == dbBigInt ? "bigint" : "integer") +
           " GENERATED BY DEFAULT AS IDENTITY";
  switch (type) {
    case dbBoolean:
      return "boolean";
    case dbByte:
      return "smallint";  // the server has no one-byte integer
    case dbInteger:
      return "smallint";
    case dbLong:
      return "integer";
    case dbBigInt:
      return "bigint";
    case dbCurrency:
      return "numeric(19,4)";
    case dbSingle:
      return "real";
    case dbDouble:
      return "double precision";
    case dbDate:
      return "timestamp";
    case dbText:
      return "varchar(" + std::to_string(size > 0 ? size : kDefaultTextSize) + ")";
    case dbMemo:
      return "text";
    case dbBinary:
    case dbLongBinary:
      return "bytea";
    case dbGUID:
      return "uuid";
    default:
      throw DaoError(kErrConversion, "DAO.Field", DaoErrorDescription(kErrConversion));
  }
}

// Connection keywords from a URI, with the caller's user and password on top.
struct Params {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  void Set(const std::string& k, const std::string& v) {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == k) {
        values[i] = v;
        return;
      }
    keys.push_back(k);
    values.push_back(v);
  }
  std::string Get(const std::string& k) const {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == k) return values[i];
    return {};
  }
  PGconn* Connect() const {
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
      k.push_back(keys[i].c_str());
      v.push_back(values[i].c_str());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    return PQconnectdbParams(k.data(), v.data(), 0);
  }
};

Params ParamsOf(const std::string& uri, const backend::OpenOptions& options,
                const std::string& display) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(uri.c_str(), &err);
  if (!opts) {
    const std::string reason = err ? TrimmedMessage(err) : "invalid connection URI";
    PQfreemem(err);
    throw DaoError(kErrFileNotFound, "DAO.DBEngine",
                   FileNotFoundText(display) + " (" + Scrubbed(reason, UriPassword(uri)) + ")");
  }
  Params p;
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (o->val) p.Set(o->keyword, o->val);
  PQconninfoFree(opts);
  if (!options.user.empty()) p.Set("user", options.user);
  if (!options.password.empty()) p.Set("password", options.password);
  if (p.Get("fallback_application_name").empty()) p.Set("fallback_application_name", "bontaro");
  return p;
}

[[noreturn]] void RaiseConnectFailure(PGconn* c, const std::string& display,
                                      const std::string& password) {
  const std::string reason = Scrubbed(TrimmedMessage(PQerrorMessage(c)), password);
  const bool login = PQconnectionNeedsPassword(c) || PQconnectionUsedPassword(c) ||
                     reason.find("password") != std::string::npos ||
                     reason.find("authentication") != std::string::npos;
  PQfinish(c);
  if (login)
    throw DaoError(kErrBadAccount, "DAO.DBEngine",
                   DaoErrorDescription(kErrBadAccount) + " (" + reason + ")");
  throw DaoError(kErrFileNotFound, "DAO.DBEngine", FileNotFoundText(display) + " (" + reason + ")");
}

}  // namespace

void ApplyServerType(unsigned int typeOid, int mod, ColumnMeta& meta) {
  meta.typeFromValue = false;
  meta.wideInteger = false;
  meta.size = 0;
  meta.attributes = dbFixedField;
  switch (typeOid) {
    case kBool:
      meta.type = dbBoolean;
      break;
    case kInt2:
      meta.type = dbInteger;
      break;
    case kInt4:
      meta.type = dbLong;
      break;
    case kInt8:
    case kOid:
      meta.type = dbBigInt;
      break;
    case kFloat4:
      meta.type = dbSingle;
      break;
    case kFloat8:
      meta.type = dbDouble;
      break;
    case kNumeric:
      // numeric(19,4) is the Currency column; other precisions read as Double.
      meta.type = (mod >= 4 && ((mod - 4) & 0xffff) == 4 && ((mod - 4) >> 16) == 19) ? dbCurrency
                                                                                     : dbDouble;
      break;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      meta.type = dbDate;
      break;
    case kVarchar:
    case kBpchar:
      meta.type = dbText;
      meta.size = mod >= 4 ? mod - 4 : kDefaultTextSize;
      meta.attributes = dbVariableField;
      break;
    case kName:
      meta.type = dbText;
      meta.size = 63;
      meta.attributes = dbVariableField;
      break;
    case kBytea:
      meta.type = dbLongBinary;
      meta.attributes = dbVariableField;
      break;
    case kUuid:
      meta.type = dbGUID;
      meta.size = 16;
      break;
    default:  // text and every other type: shown as its text
      meta.type = dbMemo;
      meta.attributes = dbVariableField;
      break;
  }
  if (meta.size == 0) meta.size = FixedSizeOf(meta.type);
}

std::unique_ptr<backend::Connection> Connect(const std::string& uri,
                                             const backend::OpenOptions& options) {
  const std::string display = RedactedUri(uri);
  Params p = ParamsOf(uri, options, display);
  const std::string password = p.Get("password");
  if (options.create) {
    const std::string db = p.Get("dbname");
    if (db.empty())
      throw DaoError(kErrInvalidPath, "DAO.DBEngine",
                     "The URI '" + display + "' names no database.");
    Params admin = p;
    admin.Set("dbname", "postgres");
    PGconn* a = admin.Connect();
    if (PQstatus(a) != CONNECTION_OK) RaiseConnectFailure(a, display, password);
    ResultPtr r(PQexec(a, ("CREATE DATABASE " + Quote(db)).c_str()), &PQclear);
    const bool ok = PQresultStatus(r.get()) == PGRES_COMMAND_OK;
    ServerError e = ok ? ServerError{} : ErrorOf(r.get(), a);
    PQfinish(a);
    if (!ok) throw MapServerError(e, "DAO.DBEngine");
  }
  PGconn* c = p.Connect();
  if (PQstatus(c) != CONNECTION_OK) RaiseConnectFailure(c, display, password);
  auto conn = std::make_unique<PgConnection>(c, display, password);
  conn->Setup();
  // A database made here gets the definitions the translated SQL uses.
  if (options.create) InstallSqlSupport(*conn);
  if (options.readOnly) conn->Exec("SET default_transaction_read_only = on");
  return conn;
}

}  // namespace bontaro::dao::pg
