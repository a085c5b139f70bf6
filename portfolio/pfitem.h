#pragma once
// The arithmetic of positions: a row's lots and their valuation, one live
// field value of a row, the number text of cells and totals, and the price
// text that the trade dialogs accept.
#include <cstdint>
#include <vector>

#include "platform/mfc/afx.h"
#include "portfolio/transaction.h"

// One quote field of a row, set from a server update by its value type.
class CPFField {
 public:
  CPFField() = default;
  ~CPFField() { Clear(); }
  CPFField(const CPFField&) = delete;
  CPFField& operator=(const CPFField&) = delete;

  // Clears the old value (freeing its text), then stores the new one:
  // 1, 4, 9, 10 a 32-bit integer; 2 a copy of the text; 3 and 11 an
  // unsigned 16-bit value; 5 an unsigned 8-bit value; 7 a double; 8 a float
  // kept as its bits. Any other type leaves the field without value.
  void Set(int32_t valueType, const void* value);
  void Clear();

  bool HasValue() const { return m_bHasValue; }
  int ValueType() const { return m_type; }
  double DoubleValue() const { return m_dValue; }
  int32_t IntValue() const { return m_lValue; }
  float FloatValue() const;
  const char* Text() const { return m_pText; }

 private:
  bool m_bHasValue = false;
  int m_type = 0;
  double m_dValue = 0;
  int32_t m_lValue = 0;
  char* m_pText = nullptr;
};

// The lots of one position (copies of its open buy or short-sale rows).
// M multiplier, Q quantity, P price, C commission of a lot.
class CPFItem {
 public:
  CPFItem() = default;
  CPFItem(const CPFItem& o);
  CPFItem& operator=(const CPFItem& o);
  // A move hands the lots over: a list of positions grows without copying them.
  CPFItem(CPFItem&& o) noexcept;
  CPFItem& operator=(CPFItem&& o) noexcept;
  ~CPFItem() { ClearLots(); }

  void AddLot(const CTransaction& t);
  void ClearLots();
  int GetLotCount() const { return static_cast<int>(m_lots.size()); }
  CTransaction* GetLot(int i) const { return i >= 0 && i < GetLotCount() ? m_lots[static_cast<size_t>(i)] : nullptr; }
  // The lot cursor: the first lot, then each next one; null at the end.
  CTransaction* FirstLot();
  CTransaction* NextLot();

  // Of the first lot: 0, empty, FALSE or 1.0 without lots.
  int LotType() const;
  int SecType() const;
  CString Symbol() const;
  BOOL IsHypothetical() const;
  double Multiplier() const;

  double TotalQuantity() const;
  // Sum(M*Q*P) / Sum(M*Q); Sum(M*Q) itself when that is not above 0.
  double AveragePrice() const;
  double CostBasis() const;
  double MarketValue(double price) const;
  double UnrealizedPL(double price) const;
  double UnrealizedPLPercent(double price) const;

  double m_lastPrice = 0;  // the last price shown in the row

 private:
  std::vector<CTransaction*> m_lots;
  size_t m_cursor = 0;
};

namespace portfolio {

// Realized profit of a sell against its lot as stored (LQ, LP, LC):
// Q*M*P - (Q*M*LP + Q/LQ*LC) - C. The multiplier counts as the postings
// count it.
double RealizedPL(const CTransaction& sell, const CTransaction& lot);

}  // namespace portfolio

// The value rounded to `decimals`, trailing zeros dropped down to
// `minDecimals` and a point left at the end dropped.
CString FormatDecimal(double value, int decimals, int minDecimals);

// A price typed as "12.5", "12 3/8" or "3/8"; 0 for an empty text, -1 for
// one that is not a price (any negative answer means invalid).
double ParsePriceText(const char* text);
