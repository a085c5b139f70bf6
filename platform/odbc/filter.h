#pragma once
// The conditions and orders of a record set, kept as structure and written
// as SQL only against a dialect: identifiers quoted, the dialect's true
// literal for a boolean test, and every value a bound parameter, so no text
// that a user typed ever becomes SQL.
//
//   Filter f = Filter::equals("AccountID", 7) && Filter::isTrue("Active")
//              && (Filter::equals("TransType", 3) || Filter::equals("TransType", 5));
//   f.sql(dialect, params)  ->  "AccountID" = ? AND "Active" = 1 AND ("TransType" = ? OR "TransType" = ?)
//
// An empty filter selects every row. AND and OR of an empty filter give the
// other side.
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/dialect.h"
#include "platform/odbc/odbc.h"

namespace platform::odbc {

class Filter {
 public:
  enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

  Filter() = default;
  static Filter compare(std::string column, Op op, Value v);
  static Filter equals(std::string column, Value v) { return compare(std::move(column), Op::Equal, std::move(v)); }
  static Filter isTrue(std::string column);
  static Filter isFalse(std::string column);
  static Filter isNull(std::string column);

  bool empty() const { return kind_ == Kind::Empty; }
  // The condition without WHERE; appends its values to params in order.
  std::string sql(const Dialect& d, std::vector<Value>& params) const;

  friend Filter operator&&(Filter a, Filter b) { return join(Kind::And, std::move(a), std::move(b)); }
  friend Filter operator||(Filter a, Filter b) { return join(Kind::Or, std::move(a), std::move(b)); }

 private:
  enum class Kind { Empty, Compare, Literal, IsNull, And, Or };
  static Filter join(Kind k, Filter a, Filter b);
  Kind kind_ = Kind::Empty;
  std::string column_;
  Op op_ = Op::Equal;
  Value value_;
  bool literal_ = true;
  std::vector<Filter> parts_;
};

// ORDER BY: columns in order, each ascending unless marked.
struct SortKey {
  std::string column;
  bool descending = false;
};
class Sort {
 public:
  Sort() = default;
  Sort(const char* column) : keys_{{column}} {}
  Sort(std::string column) : keys_{{std::move(column)}} {}
  Sort(std::initializer_list<SortKey> keys) : keys_(keys) {}
  bool empty() const { return keys_.empty(); }
  const std::vector<SortKey>& keys() const { return keys_; }

 private:
  std::vector<SortKey> keys_;
};

}  // namespace platform::odbc
