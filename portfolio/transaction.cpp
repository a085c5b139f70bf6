#include "portfolio/transaction.h"

IMPLEMENT_DYNAMIC(CTransaction, CObject)

namespace portfolio {

int RealTimeSecType(int secType) {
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
    case kSell: return {Commission, Amount()};
    default: return {};
  }
}
