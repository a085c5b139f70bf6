#pragma once
// Closing a position lot by lot: the lots of a sale with what is sold of
// each, how shares are spread over them, the checks before a sale, and the
// rows a sale writes; and the checks of an opening trade. The trade dialogs
// work on these.
#include <vector>

#include "platform/mfc/afx.h"
#include "portfolio/transaction.h"

struct SellLot {
  LONG TransID = 0;
  COleDateTime Date;
  CString Symbol;
  double Remaining = 0;  // the lot's quantity less what is sold of it
  double Price = 0;      // the buy price
  double Multiplier = 1.0;
  BYTE SecType = 0;
  int TransType = 0;
  double SellQuantity = 0;
  double SellPrice = 0;
  double SellCommission = 0;
};

namespace portfolio {

// The shares to sell over the lots, oldest first: each takes what it has
// left up to the rest; once nothing is left the others get 0.
void DistributeShares(std::vector<SellLot>& lots, double shares);

// The message of the first check that fails, 0 when the sale may go:
// 61495 no lot, 61496 a bad date or time, 61494 a bad price text; then lot
// by lot 61497 more than a lot holds and 61494 a quantity without a price;
// 61495 when nothing is sold at all.
unsigned ValidateSale(const std::vector<SellLot>& lots, bool dateTimeValid, bool priceTextValid);

// One sell row per lot sold with a price (type 4 against a buy, 6 against a
// short sale), and in lotsClosed (emptied first) the lots that the sale uses up.
std::vector<CTransaction> SaleTransactions(LONG accountID, const char* symbol, const std::vector<SellLot>& lots,
                                           const COleDateTime& date, const COleDateTime& time,
                                           std::vector<LONG>* lotsClosed);

// The checks of an opening trade, for a buy and a short sale alike (a short
// sale that skipped them stored -1 for an unreadable price, or a lot of 0
// shares that can never be valued): 61456 and the control to focus, or 0.
enum class TradeField { None, Price, Shares, Symbol, Time };
struct TradeCheck {
  unsigned message = 0;
  TradeField focus = TradeField::None;
};
TradeCheck CheckTrade(const char* priceText, double shares, const char* symbol, bool timeValid);

}  // namespace portfolio
