/*
 * Builds conditions as a tree and renders it as SQL for a dialect. The factories make the leaves,
 * join combines two trees, and sql walks the result depth first, adding each compared value to
 * params in the order its ? appears in the text.
 */
#include "platform/odbc/filter.h"

namespace platform::odbc {

Filter Filter::compare(std::string column, Op op, Value v) {
  Filter f;
  f.kind_ = Kind::Compare;
  f.column_ = std::move(column);
  f.op_ = op;
  f.value_ = std::move(v);
  return f;
}

Filter Filter::isTrue(std::string column) {
  Filter f;
  f.kind_ = Kind::Literal;
  f.column_ = std::move(column);
  f.literal_ = true;
  return f;
}

Filter Filter::isFalse(std::string column) {
  Filter f = isTrue(std::move(column));
  f.literal_ = false;
  return f;
}

Filter Filter::isNull(std::string column) {
  Filter f;
  f.kind_ = Kind::IsNull;
  f.column_ = std::move(column);
  return f;
}

Filter Filter::join(Kind k, Filter a, Filter b) {
  // An empty side adds no condition; two empty sides give an empty filter.
  if (a.empty()) return b;
  if (b.empty()) return a;
  Filter f;
  f.kind_ = k;
  // Flatten a chain of the same operator: A AND B AND C, not (A AND B) AND C.
  for (Filter* side : {&a, &b}) {
    // Joining (A AND B) with C by And gives the parts A, B, C; an Or side stays whole as one part.
    if (side->kind_ == k) {
      for (auto& p : side->parts_) f.parts_.push_back(std::move(p));
    } else {
      f.parts_.push_back(std::move(*side));
    }
  }
  return f;
}

std::string Filter::sql(const Dialect& d, std::vector<Value>& params) const {
  // Indexed by the numeric value of Op, so the order here must match that enum.
  static const char* ops[] = {" = ?", " <> ?", " < ?", " <= ?", " > ?", " >= ?"};
  switch (kind_) {
    case Kind::Empty: return {};
    case Kind::Compare:
      params.push_back(value_);
      return d.quote(column_) + ops[static_cast<int>(op_)];
    case Kind::Literal: return d.quote(column_) + " = " + (literal_ ? d.trueLiteral() : d.falseLiteral());
    case Kind::IsNull: return d.quote(column_) + " IS NULL";
    case Kind::And:
    case Kind::Or: {
      std::string out;
      for (const auto& p : parts_) {
        // The recursive call appends to the same params, which keeps values and placeholders
        // aligned across parts.
        std::string s = p.sql(d, params);
        // An OR inside an AND keeps its own group.
        if (kind_ == Kind::And && p.kind_ == Kind::Or) s = "(" + s + ")";
        if (kind_ == Kind::Or && p.kind_ == Kind::And) s = "(" + s + ")";
        out += (out.empty() ? "" : (kind_ == Kind::And ? " AND " : " OR ")) + s;
      }
      return out;
    }
  }
  return {};
}

}  // namespace platform::odbc
