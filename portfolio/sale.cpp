/*
 * Works on one vector of lots in steps: DistributeShares writes SellQuantity into each lot,
 * ValidateSale judges those quantities without changing them, and SaleTransactions builds the rows
 * from them. SaleTransactions does not run the checks itself, it only passes over lots with
 * nothing to write. CheckTrade stands apart and judges the raw input of an opening trade.
 */
#include "portfolio/sale.h"

#include <algorithm>

#include "portfolio/pfitem.h"

namespace portfolio {

void DistributeShares(std::vector<SellLot>& lots, double shares) {
  double rest = shares;
  for (SellLot& lot : lots) {
    if (rest <= 0) {
      lot.SellQuantity = 0;
      continue;
    }
    // With lots of 30 and 50 left, 40 shares give 30 and 10, and 100 shares fill both.
    lot.SellQuantity = std::min(lot.Remaining, rest);
    rest -= lot.SellQuantity;
  }
}

unsigned ValidateSale(const std::vector<SellLot>& lots, bool dateTimeValid, bool priceTextValid) {
  if (lots.empty()) return 61495;
  if (!dateTimeValid) return 61496;
  if (!priceTextValid) return 61494;
  bool anySold = false;
  for (const SellLot& lot : lots) {
    if (lot.SellQuantity > lot.Remaining) return 61497;
    if (lot.SellQuantity > 0 && lot.SellPrice == 0) return 61494;
    anySold = anySold || lot.SellQuantity > 0;
  }
  return anySold ? 0 : 61495;
}

std::vector<CTransaction> SaleTransactions(LONG accountID, const char* symbol, const std::vector<SellLot>& lots,
                                           const COleDateTime& date, const COleDateTime& time,
                                           std::vector<LONG>* lotsClosed) {
  std::vector<CTransaction> rows;
  // The closed lots are this sale's alone: a vector kept from an earlier
  // sale would otherwise close that sale's lots a second time.
  if (lotsClosed) lotsClosed->clear();
  for (const SellLot& lot : lots) {
    if (lot.SellPrice <= 0 || lot.SellQuantity <= 0) continue;
    CTransaction t;
    t.AccountID = accountID;
    t.MasterTrans = lot.TransID;
    t.TransType = lot.TransType == kSellShort ? kBuyShort : kSell;
    t.Symbol = symbol ? symbol : "";
    t.Quantity = lot.SellQuantity;
    t.Multiplier = lot.Multiplier;
    t.Price = lot.SellPrice;
    t.Commission = lot.SellCommission;
    t.SecType = lot.SecType;
    t.Date = date;
    t.Time = time;
    rows.push_back(t);
    // Exact comparison of doubles works here because DistributeShares copies Remaining itself into
    // a lot it uses up.
    if (lotsClosed && lot.SellQuantity == lot.Remaining) lotsClosed->push_back(lot.TransID);
  }
  return rows;
}

TradeCheck CheckTrade(const char* priceText, double shares, const char* symbol, bool timeValid) {
  if (!(ParsePriceText(priceText) > 0)) return {61456, TradeField::Price};
  // The negated comparison also refuses a NaN, which shares <= 0 would let through.
  if (!(shares > 0)) return {61456, TradeField::Shares};
  if (!symbol || !*symbol) return {61456, TradeField::Symbol};
  if (!timeValid) return {61456, TradeField::Time};
  return {};
}

}  // namespace portfolio
