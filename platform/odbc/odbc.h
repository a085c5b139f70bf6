#pragma once
// The database layer on unixODBC: one process-wide environment, connections,
// prepared statements with bound parameters and typed columns.
//
// Values are typed (Type): 32- and 16-bit integers, unsigned 8-bit,
// boolean, float, double, text of at most 255 characters, and NULL (a NULL
// keeps the type of its column so that it binds as that type). Every failure
// raises Error, whose text is the driver's diagnostic records
// (SQLGetDiagRec) as the driver wrote them, one per line, with the SQLSTATE
// of the first kept apart.
//
// The statement log (off by default) records each statement executed with
// its bound values, "SQL [v1, v2, ...]", for the tests to read; texts are
// shown quoted, NULL as NULL.
//
// sql.h stays out of this header: its Windows-like type names collide with
// platform/win32/types.h.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform::odbc {

enum class Type { Null, Int32, Int16, UInt8, Bool, Float, Double, Text };

constexpr size_t kMaxText = 255;

class Value {
 public:
  Value() = default;
  Value(int32_t v) : type_(Type::Int32), v_(v) {}
  Value(int16_t v) : type_(Type::Int16), v_(v) {}
  Value(uint8_t v) : type_(Type::UInt8), v_(v) {}
  Value(bool v) : type_(Type::Bool), v_(v) {}
  Value(float v) : type_(Type::Float), v_(v) {}
  Value(double v) : type_(Type::Double), v_(v) {}
  Value(std::string v) : type_(Type::Text), v_(std::move(v)) {}
  Value(const char* v) : Value(std::string(v)) {}
  // A NULL of a column's type.
  static Value null(Type t) {
    Value v;
    v.type_ = t;
    return v;
  }

  Type type() const { return type_; }
  bool isNull() const { return v_.index() == 0; }
  // The value as the type asked for; NULL gives 0, false or empty text.
  int64_t asInt() const;
  double asDouble() const;
  bool asBool() const { return asInt() != 0; }
  std::string asText() const;
  // As the statement log writes it: 'text' (quotes doubled), numbers, NULL.
  std::string display() const;

  bool operator==(const Value& o) const { return type_ == o.type_ && v_ == o.v_; }

 private:
  Type type_ = Type::Null;
  std::variant<std::monostate, int32_t, int16_t, uint8_t, bool, float, double, std::string> v_;
};

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text, std::string sqlState = {}, int nativeError = 0)
      : std::runtime_error(text), sqlState_(std::move(sqlState)), native_(nativeError) {}
  const std::string& sqlState() const { return sqlState_; }
  int nativeError() const { return native_; }

 private:
  std::string sqlState_;
  int native_;
};

// The statement log.
void setStatementLog(bool on);
std::vector<std::string> statementLog();
void clearStatementLog();

// The drivers that the driver manager lists (odbcinst.ini), and whether a
// data source of that name is configured (the user's and the system's).
std::vector<std::string> installedDrivers();
bool dataSourceConfigured(const std::string& name);

class Connection;

class Statement {
 public:
  // Prepares sql on the connection.
  Statement(Connection& c, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  const std::string& sql() const { return sql_; }
  // Binds the parameters (one per ?) and executes; a result set left open
  // by the previous execution is closed first.
  void execute(const std::vector<Value>& params = {});
  // The next row of the result set; false at its end.
  bool fetch();
  // Column (1-based) of the current row, read as the type asked for; a
  // NULL in the database gives Value::null(t).
  Value get(int column, Type t);
  // After execute: the result's first columns bound to buffers of these
  // types, so that each fetch fills them all in one call of the driver (a
  // row of twenty columns is one call, not twenty); read them with
  // boundValue. The binding lasts until get() is used. A text longer than
  // the layer's 255 characters makes the fetch fail rather than come back
  // cut.
  void bindColumns(const std::vector<Type>& types);
  Value boundValue(int column) const;
  int columnCount();
  // Rows changed by the last execution (-1 when the driver does not know).
  long rowsAffected();
  void closeCursor();

 private:
  struct Param;
  struct Column;
  void bind(const std::vector<Value>& params);
  void unbindColumns();
  Connection& conn_;
  std::string sql_;
  void* stmt_ = nullptr;
  std::vector<std::unique_ptr<Param>> params_;
  std::vector<std::unique_ptr<Column>> columns_;
  bool cursorOpen_ = false;
};

class Connection {
 public:
  struct Options {
    bool readOnly = false;  // SQL_ATTR_ACCESS_MODE read-only, set before connecting
  };
  // SQLDriverConnect with the connection string as given, no prompt.
  explicit Connection(const std::string& connectString, Options options);
  explicit Connection(const std::string& connectString) : Connection(connectString, Options{}) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The connection string that connected (the resolved one, so that it
  // reaches the same database again).
  const std::string& connectString() const { return completed_; }
  bool readOnly() const { return readOnly_; }
  // SQLGetInfo of a text item (SQL_DBMS_NAME ...), and the DBMS's name.
  std::string infoText(unsigned short item);
  const std::string& dbmsName() const { return dbms_; }
  // Whether the driver says the source is read-only.
  bool sourceReadOnly();

  // Runs a statement once, without parameters (schemas, settings).
  void executeDirect(const std::string& sql);
  // A prepared statement kept by the connection for its text, so that a
  // statement run many times is prepared once.
  Statement& prepared(const std::string& sql);

  // Autocommit off until commit or rollback.
  void begin();
  void commit();
  void rollback();
  bool inTransaction() const { return inTransaction_; }

  // The single-column primary key of a table (SQLPrimaryKeys), empty when
  // it has none or several; a key found is asked once per table.
  std::string primaryKey(const std::string& table);

  void* handle() const { return dbc_; }

 private:
  void endTransaction(bool commit);
  void* dbc_ = nullptr;
  std::string completed_;
  std::string dbms_;
  bool readOnly_ = false;
  bool inTransaction_ = false;
  std::map<std::string, std::unique_ptr<Statement>> prepared_;
  std::map<std::string, std::string> keys_;
};

// For the other sources of the layer: appends to the statement log.
void logStatement(const std::string& sql, const std::vector<Value>& params);

}  // namespace platform::odbc
