/*
 * Values a position from its lots and converts numbers to and from the text the user sees. CPFItem
 * owns a heap copy of each lot and adds the lots up anew on every call, so a lot changed through a
 * pointer from GetLot, FirstLot or NextLot counts in the next total. Profit builds on market value
 * and cost basis, which differ in that only the cost includes commissions. CPFField stands apart:
 * it holds one quote value, and its type tells which accessor to read.
 */
#include "portfolio/pfitem.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

void CPFField::Clear() {
  delete[] m_pText;
  m_pText = nullptr;
  m_bHasValue = false;
  m_type = 0;
  m_dValue = 0;
  m_lValue = 0;
}

// The old text is freed before value is read, so value must not point into this field's own text.
// A null value just leaves the field empty.
void CPFField::Set(int32_t valueType, const void* value) {
  Clear();
  if (!value) return;
  switch (valueType) {
    case 1:
    case 4:
    case 9:
    case 10:
      std::memcpy(&m_lValue, value, sizeof m_lValue);
      break;
    case 2: {
      const size_t n = std::strlen(static_cast<const char*>(value));
      m_pText = new char[n + 1];
      std::memcpy(m_pText, value, n + 1);
      break;
    }
    case 3:
    case 11: {
      // Read as unsigned, so the bytes FF FF give 65535 and not -1.
      uint16_t v = 0;
      std::memcpy(&v, value, sizeof v);
      m_lValue = v;
      break;
    }
    case 5:
      m_lValue = *static_cast<const uint8_t*>(value);
      break;
    case 7:
      std::memcpy(&m_dValue, value, sizeof m_dValue);
      break;
    case 8:
      // Only the bits are kept here: FloatValue turns them back into the number, while IntValue
      // would give 1065353216 for 1.0 and DoubleValue stays 0.
      std::memcpy(&m_lValue, value, sizeof(float));
      break;
    default:
      return;
  }
  m_type = valueType;
  m_bHasValue = true;
}

float CPFField::FloatValue() const {
  float f = 0;
  std::memcpy(&f, &m_lValue, sizeof f);
  return f;
}

CPFItem::CPFItem(const CPFItem& o) : m_lastPrice(o.m_lastPrice) {
  for (const CTransaction* t : o.m_lots) AddLot(*t);
}

CPFItem& CPFItem::operator=(const CPFItem& o) {
  // Without this test, assigning an item to itself would delete the lots it is about to copy.
  if (this != &o) {
    ClearLots();
    for (const CTransaction* t : o.m_lots) AddLot(*t);
    m_lastPrice = o.m_lastPrice;
  }
  return *this;
}

// The source is left without lots, so its destructor frees nothing that now belongs to this item.
CPFItem::CPFItem(CPFItem&& o) noexcept
    : m_lastPrice(o.m_lastPrice), m_lots(std::exchange(o.m_lots, {})), m_cursor(std::exchange(o.m_cursor, 0)) {}

CPFItem& CPFItem::operator=(CPFItem&& o) noexcept {
  if (this != &o) {
    ClearLots();
    m_lots = std::exchange(o.m_lots, {});
    m_cursor = std::exchange(o.m_cursor, 0);
    m_lastPrice = o.m_lastPrice;
  }
  return *this;
}

// Each lot is allocated on its own, so pointers to earlier lots stay valid as the list grows,
// until ClearLots deletes them.
void CPFItem::AddLot(const CTransaction& t) {
  m_lots.push_back(new CTransaction(t));
}

void CPFItem::ClearLots() {
  for (CTransaction* t : m_lots) delete t;
  m_lots.clear();
  m_cursor = 0;
}

CTransaction* CPFItem::FirstLot() {
  m_cursor = 0;
  return m_lots.empty() ? nullptr : m_lots[0];
}

CTransaction* CPFItem::NextLot() {
  // Adding to the cursor, rather than subtracting from the size, keeps the test right for an empty
  // list. The cursor is parked at the end, so further calls keep returning null until FirstLot
  // restarts the walk.
  if (m_cursor + 1 >= m_lots.size()) {
    m_cursor = m_lots.size();
    return nullptr;
  }
  return m_lots[++m_cursor];
}

int CPFItem::LotType() const { return m_lots.empty() ? 0 : m_lots[0]->TransType; }
int CPFItem::SecType() const { return m_lots.empty() ? 0 : m_lots[0]->SecType; }
CString CPFItem::Symbol() const { return m_lots.empty() ? CString() : m_lots[0]->Symbol; }
BOOL CPFItem::IsHypothetical() const { return m_lots.empty() ? FALSE : m_lots[0]->Hypo; }
double CPFItem::Multiplier() const { return m_lots.empty() ? 1.0 : m_lots[0]->Multiplier; }

double CPFItem::TotalQuantity() const {
  double q = 0;
  for (const CTransaction* t : m_lots) q += t->Quantity;
  return q;
}

// Commissions are left out. Lots of 100 at 10 and 50 at 16 with multiplier 1 give 1800 / 150 = 12.
double CPFItem::AveragePrice() const {
  double value = 0, shares = 0;
  for (const CTransaction* t : m_lots) {
    value += t->Amount();
    shares += t->Multiplier * t->Quantity;
  }
  return shares <= 0 ? shares : value / shares;
}

// The same two lots with a commission of 10 each cost 1820. At a price of 15 they are worth 2250,
// an unrealized profit of 430 or about 23.63 percent.
double CPFItem::CostBasis() const {
  double c = 0;
  for (const CTransaction* t : m_lots) c += t->Amount() + t->Commission;
  return c;
}

double CPFItem::MarketValue(double price) const {
  double shares = 0;
  for (const CTransaction* t : m_lots) shares += t->Multiplier * t->Quantity;
  return shares * price;
}

double CPFItem::UnrealizedPL(double price) const { return MarketValue(price) - CostBasis(); }

double CPFItem::UnrealizedPLPercent(double price) const {
  const double cost = CostBasis();
  // Without a cost there is no base for a percentage, so the answer is 0 instead of a division by
  // zero.
  return cost == 0 ? 0 : (MarketValue(price) / cost - 1) * 100;
}

namespace portfolio {

// Selling 40 at 15 with commission 5 from a lot of 100 at 10 with commission 10 gives 600 - (400 +
// 4) - 5 = 191. The lot must carry its full stored quantity; one reduced by earlier sales would
// charge this sale too much of the commission.
double RealizedPL(const CTransaction& sell, const CTransaction& lot) {
  const double q = sell.Quantity, m = sell.Multiplier;
  const double lotCommission = lot.Quantity != 0 ? q / lot.Quantity * lot.Commission : 0;
  return q * m * sell.Price - (q * m * lot.Price + lotCommission) - sell.Commission;
}

}  // namespace portfolio

CString FormatDecimal(double value, int decimals, int minDecimals) {
  if (decimals < 0) decimals = 0;
  if (minDecimals > decimals) minDecimals = decimals;
  // Halves round away from zero, as people round; printf alone would round
  // 0.5 to 0.
  const double scale = std::pow(10.0, decimals);
  // Larger values skip the scaling, because a double has hardly any digits left for a fraction at
  // that size.
  if (std::fabs(value * scale) < 1e15) value = std::round(value * scale) / scale;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  // A value that rounds to zero carries no sign.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  const size_t point = s.find('.');
  // Only zeros after a point are dropped, so 100 stays 100. With 4 decimals and a minimum of 2,
  // 2.5 goes from 2.5000 to 2.50; with a minimum of 0, 3 loses its point too.
  if (point != std::string::npos) {
    size_t keep = point + 1 + static_cast<size_t>(minDecimals);
    while (s.size() > keep && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s.c_str();
}

double ParsePriceText(const char* text) {
  std::string s = text ? text : "";
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  s.erase(0, start);
  if (s.empty()) return 0;
  int slashes = 0, blanks = 0, points = 0;
  for (char c : s) {
    // A minus sign is refused here like any other character, which keeps negative results free to
    // mean an invalid text.
    if (c == '/') ++slashes;
    else if (c == ' ') ++blanks;
    else if (c == '.') ++points;
    else if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  }
  if (slashes > 1 || blanks > 1 || points > 1 || (slashes && points)) return -1;
  // Without a slash a blank has no meaning, so "12 5" is refused.
  if (!slashes) return blanks ? -1 : std::strtod(s.c_str(), nullptr);
  double whole = 0;
  std::string fraction = s;
  if (blanks) {
    const size_t b = s.find(' ');
    whole = std::strtod(s.substr(0, b).c_str(), nullptr);
    fraction = s.substr(b + 1);
  }
  const size_t slash = fraction.find('/');
  if (slash == std::string::npos) return -1;  // the slash stood before the blank
  const auto asShort = [](const std::string& digits) {
    return static_cast<int16_t>(std::strtol(digits.c_str(), nullptr, 10));
  };
  const int16_t numerator = asShort(fraction.substr(0, slash));
  const int16_t denominator = asShort(fraction.substr(slash + 1));
  // Missing digits convert to 0, so this refuses "/8" and "3/" as well as a division by zero.
  if (numerator == 0 || denominator == 0) return -1;
  // "12 3/8" gives 12 + 0.375 = 12.375; the cast prevents an integer division, which would give 0
  // for 3/8.
  return whole + static_cast<double>(numerator) / denominator;
}
