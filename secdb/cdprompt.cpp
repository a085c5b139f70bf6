/*
 * Decides whether a reader that could not open a file of the data CD may try once more, and asks
 * the user for the CD. cdPromptAllowsRetry spends process-wide flags before it asks, and
 * cdPromptSucceeded sets them again. Until a CD file has been opened the question is the advert,
 * run through a replaceable runner; afterwards it is a message box. The built-in runner and the
 * dialog both store the date from which isCdAdvertDue counts.
 */
#include "secdb/cdprompt.h"

#include <cctype>
#include <string>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/window_access.h"
#include "calendar/date.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "secdb/secdb_texts.h"

namespace secdb {

CdPromptState& cdPromptState() {
  static CdPromptState state;
  return state;
}

int16_t isCdAdvertDue() {
  app::ProgramSettings& s = appSettingsArchive;
  if (s.cdAdvertDue == 0) {
    if (s.cdAdvertLastShown == 0) {
      s.cdAdvertDue = 1;
    } else {
      Date last(s.cdAdvertLastShown);
      Date now;
      // Day 30 is not yet due, day 31 is. A flag already set is left alone, so the date matters
      // just after it was switched off.
      if (last.periodUnitsBetween(now, MASK_EVERY_DAY, ZONE_OWN) > 30) s.cdAdvertDue = 1;
    }
  }
  return s.cdAdvertDue;
}

namespace {

int16_t defaultCdAdvert() {
  // Stored before the prompt runs, so a cancelled prompt counts as shown too.
  appSettingsArchive.cdAdvertLastShown = Date().value;
  ++appSettingsArchive.cdAdvertShowCount;
  static CdAdvertRequest request;
  platform::ModalRequest m;
  m.kind = platform::ModalKind::Dialog;
  m.caption = "Data CD-ROM";
  m.object = &request;
  return platform::runModal(m) == IDOK ? 1 : 0;
}

CdAdvertRunner g_runner = nullptr;

char driveLetterOfRoot() {
  const std::string root = appDataCdRoot.str();
  // "d:\" gives 'D'; a bare "d:" or a root without a drive letter gives a blank for the message.
  if (root.size() > 2 && root[1] == ':') return static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
  return ' ';
}

}  // namespace

CdAdvertRunner setCdAdvertRunner(CdAdvertRunner runner) {
  CdAdvertRunner previous = g_runner;
  g_runner = runner;
  return previous;
}

int16_t runCdAdvert() { return g_runner ? g_runner() : defaultCdAdvert(); }

int16_t runCdAdvertDialog() {
  CCDAdvert dialog(CWnd::FromHandle(app::mainFrameWindow()));
  return dialog.DoModal() == IDOK ? 1 : 0;
}

CdAdvertRunner installCdAdvertDialog() { return setCdAdvertRunner(&runCdAdvertDialog); }

bool cdPromptAllowsRetry(CdPromptKind kind) {
  CdPromptState& st = cdPromptState();
  app::ProgramSettings& s = appSettingsArchive;
  if (kind == CdPromptKind::Merge) {
    if (st.advertArmed != 1) return false;
    // Cleared before asking, so another failed merge gets no prompt until one succeeds.
    st.advertArmed = 0;
    if (s.cdFileSeen == 0) {
      if (st.promptArmed != 1) return false;
      st.promptArmed = 0;
      // Called for its effect on cdAdvertDue, which the next line reads.
      isCdAdvertDue();
      if (s.cdAdvertDue == 0) return false;
      return runCdAdvert() == 1;
    }
    const std::string format = app::idText(kIdsInsertDataCd) + app::idText(kIdsInsertDataCdMore);
    MsgBoxCaptionId(0x10, nullptr, appTitleId, format.c_str(), driveLetterOfRoot());
    return true;
  }
  if (st.promptArmed != 1) return false;
  // Open spends the flag in either case, Header just while no CD file has been seen.
  if (kind == CdPromptKind::Open) st.promptArmed = 0;
  if (s.cdFileSeen == 0) {
    if (kind == CdPromptKind::Header) st.promptArmed = 0;
    if (st.advertArmed != 1) return false;
    st.advertArmed = 0;
    isCdAdvertDue();
    if (s.cdAdvertDue == 0) return false;
    return runCdAdvert() == 1;
  }
  // The box's answer is not used: closing it grants the retry.
  MsgBoxIds(0x10, nullptr, appTitleId, kIdsInsertDataCd, driveLetterOfRoot());
  return true;
}

// A success arms the flag of its own kind alone, so one spent by the other kind stays spent.
void cdPromptSucceeded(CdPromptKind kind) {
  appSettingsArchive.cdFileSeen = 1;
  if (kind == CdPromptKind::Merge)
    cdPromptState().advertArmed = 1;
  else
    cdPromptState().promptArmed = 1;
}

}  // namespace secdb

// ---- the dialog ---------------------------------------------------------------------

CCDAdvert::CCDAdvert(CWnd* parent) : CZevDialog(IDD, parent) {}

BEGIN_MESSAGE_MAP(CCDAdvert, CZevDialog)
  ON_BN_CLICKED(CCDAdvert::IDC_STOP_SHOWING, OnStopShowing)
END_MESSAGE_MAP()

BOOL CCDAdvert::OnInitDialog() {
  CZevDialog::OnInitDialog();
  app::ProgramSettings& s = appSettingsArchive;
  s.cdAdvertLastShown = Date().value;
  ++s.cdAdvertShowCount;
  // The way out is offered only to someone who has seen the prompt before.
  if (s.cdAdvertShowCount > 2)
    if (CWnd* box = GetDlgItem(IDC_STOP_SHOWING)) box->ShowWindow(SW_SHOW);
  return TRUE;
}

void CCDAdvert::OnStopShowing() {
  // Ticking stores 0, which isCdAdvertDue turns back to 1 after more than 30 days; unticking
  // restores 1 at once.
  appSettingsArchive.cdAdvertDue = IsDlgButtonChecked(IDC_STOP_SHOWING) == BST_CHECKED ? 0 : 1;
}
