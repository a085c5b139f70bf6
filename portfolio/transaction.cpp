/*
 * Builds transactions in memory and derives their cash effect and real-time security type; nothing
 * is stored here.
 */
#include "portfolio/transaction.h"

IMPLEMENT_DYNAMIC(CTransaction, CObject)

namespace portfolio {

int RealTimeSecType(int secType) {
  // Indexed by code less one: 3 gives 7, while 0 and 9 fall outside and give 98.
  static const int kMap[] = {0, 3, 7, 2, 8, 4, 1, 5};
  return secType >= 1 && secType <= 8 ? kMap[secType - 1] : 98;
}

}  // namespace portfolio

CTransaction::CTransaction() {
  Date.SetStatus(COleDateTime::null);
  Time.SetStatus(COleDateTime::null);
}

portfolio::CashEffect CTransaction::Effect() const {
  using namespace portfolio;
  switch (TransType) {
    case kDeposit: return {0, Price};
    case kWithdrawal: return {Price, 0};
    case kBuy: return {Amount() + Commission, 0};
    // Selling 100 at 20 with multiplier 1 and commission 5 gives debit 5 and credit 2000.
    case kSell: return {Commission, Amount()};
    default: return {};
  }
}

namespace portfolio {

CTransaction CashMovement(LONG accountID, int type, double amount, const COleDateTime& date, const COleDateTime& time,
                          const char* notes) {
  CTransaction t;
  t.AccountID = accountID;
  t.TransType = type;
  t.Date = date;
  t.Time = time;
  t.Symbol = "-NA-";
  t.Price = amount;
  t.Notes = notes ? notes : "";
  return t;
}

}  // namespace portfolio
