#pragma once
// One transaction of an account in memory, and the codes of its kinds.
// Money and quantities are doubles: a float cannot hold every cent of a
// balance above 131,072.
#include "platform/mfc/afx.h"
#include "platform/mfcwin/afx_misc.h"

namespace portfolio {

// TransType codes as stored; a row holds only 1..6.
enum TransKind : int {
  kDeposit = 1,
  kWithdrawal = 2,
  kBuy = 3,
  kSell = 4,
  kSellShort = 5,
  kBuyShort = 6,
};
constexpr int kAnyTransType = 255;
inline bool IsStorableTransType(int t) { return t >= kDeposit && t <= kBuyShort; }

// The real-time security type of a SecType code (1..8), 98 for any other.
int RealTimeSecType(int secType);

// What a transaction adds to its account's cash columns.
struct CashEffect {
  double debit = 0;
  double credit = 0;
};

}  // namespace portfolio

class CTransaction : public CObject {
  DECLARE_DYNAMIC(CTransaction)
 public:
  CTransaction();
  CTransaction(const CTransaction&) = default;
  CTransaction& operator=(const CTransaction&) = default;

  // Quantity x multiplier x price: the amount of a trade.
  double Amount() const { return Quantity * Multiplier * Price; }
  portfolio::CashEffect Effect() const;

  LONG TransID = 0;
  LONG AccountID = 0;
  LONG MasterTrans = 0;
  int TransType = 0;
  CString Symbol;
  double Quantity = 0;
  double Multiplier = 0;
  double Price = 0;
  double Commission = 0;
  BYTE SecType = 0;
  int IndustryGroup = 0;
  BOOL Taxable = FALSE;
  BOOL Hypo = FALSE;
  BOOL Active = FALSE;
  BOOL Marginable = FALSE;
  CString Notes;
  COleDateTime Date;
  COleDateTime Time;
};

namespace portfolio {

// The row a deposit (1) or withdrawal (2) writes: symbol "-NA-", the amount
// as its price, no quantity, multiplier or commission, every flag off.
CTransaction CashMovement(LONG accountID, int type, double amount, const COleDateTime& date, const COleDateTime& time,
                          const char* notes);

}  // namespace portfolio
