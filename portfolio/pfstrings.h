/*
 * Gives the numbers of the texts, the menu and the commands that the portfolio window uses. The
 * view's message map handles several commands by numeric range, so a changed number can move a
 * command into or out of a handler.
 */
#pragma once
// The portfolio window's texts (portfolio.zrc) and commands.
namespace portfolio {

constexpr unsigned kIdsUseTransactionView = 61474;
constexpr unsigned kIdsInvestment = 61475;
constexpr unsigned kIdsMarketValue = 61476;
constexpr unsigned kIdsUnrealized = 61477;
constexpr unsigned kIdsUnrealizedPercent = 61478;
constexpr unsigned kIdsRealized = 61479;
constexpr unsigned kIdsCashBalance = 61481;
constexpr unsigned kIdsSelectValidSymbol = 61482;
constexpr unsigned kIdsAlreadyOpen = 61486;
constexpr unsigned kIdsNeedsAccount = 61487;
constexpr unsigned kIdsNoPortfolios = 61488;
constexpr unsigned kIdsAllOpen = 61489;
constexpr unsigned kIdsCannotDelete = 61490;

// The portfolio window's right-click menu.
constexpr unsigned kRightClickMenu = 5141;

// Commands of the portfolio window (menu and tool bar 12610, menu 5141).
constexpr unsigned ID_PF_ENTER_POSITION = 32952;
// Lower end of the first range sent to OnUpdateCommand, which runs to 32963 and takes in the view
// mode commands.
constexpr unsigned ID_PF_EXIT_POSITION = 32949;
// Deposit and withdrawal must stay adjacent, as one range handler serves both.
constexpr unsigned ID_PF_DEPOSIT = 32993;
constexpr unsigned ID_PF_WITHDRAWAL = 32994;
// Lower end of the second OnUpdateCommand range, which runs to the withdrawal command, 32994.
constexpr unsigned ID_PF_EDIT_TRANSACTION = 32969;
constexpr unsigned ID_PF_DELETE_TRANSACTION = 32970;
constexpr unsigned ID_PF_TRANSACTION_PROPERTIES = 32978;
constexpr unsigned ID_PF_ADD_ACCOUNT = 32950;
constexpr unsigned ID_PF_EDIT_ACCOUNT = 32953;
constexpr unsigned ID_PF_CLOSE_ACCOUNT = 32956;
constexpr unsigned ID_PF_ACCOUNT_PROPERTIES = 32960;
constexpr unsigned ID_PF_EDIT_PORTFOLIO = 32975;
constexpr unsigned ID_PF_PORTFOLIO_PROPERTIES = 32980;
constexpr unsigned ID_PF_DELETE_PORTFOLIO = 32976;
constexpr unsigned ID_PF_PRICE_HISTORY = 32992;
constexpr unsigned ID_PF_COPY = 32957;
constexpr unsigned ID_PF_FONT = 32954;
constexpr unsigned ID_PF_PRINT = 57607;
constexpr unsigned ID_PF_PRINT_PREVIEW = 57609;

}  // namespace portfolio
