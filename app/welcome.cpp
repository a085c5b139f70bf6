/*
 * Shows the program's start-up windows, the splash and the welcome dialog, and its About box. CDib
 * loads a bitmap resource for the splash, which takes its size from the picture, paints it and
 * removes itself on a timer. The welcome dialog reads the saved start-up action when it opens and
 * stores a new one when it closes. Pictures and the application icon come from the branding module
 * where it has them, otherwise from the program itself.
 */
#include "app/welcome.h"

#include <cstring>

#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/language.h"
#include "shell/private_label.h"
#include "shell/program_settings.h"
#include "app/weblist.h"
#include "platform/base/path.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/module.h"
#include "platform/win32/resource.h"
#include "platform/wincore/icons.h"

namespace app {

std::string introductionHelpPath() {
  // The directory string and the file name are joined without a separator, so one that is needed
  // between them has to be part of either string.
  return platform::path::toNative(
      platform::path::join(g_appDir.view(), loadString(kIdsHelpDirectory) + kIntroductionHelpFile));
}

namespace {

HINSTANCE programModule() { return GetModuleHandle(nullptr); }

// The branding module's picture when it has one, else the program's.
HBITMAP loadPicture(UINT brandId, UINT ownId) {
  if (g_brandingModule)
    if (HBITMAP b = ::LoadBitmap(g_brandingModule, MAKEINTRESOURCE(brandId))) return b;
  // The caller owns the bitmap that comes back, whichever module it came from.
  return ::LoadBitmap(programModule(), MAKEINTRESOURCE(ownId));
}

// A button shows an icon of the program's own resources in place of its text.
void setButtonIcon(HWND dialog, int button, UINT iconId) {
  HWND b = ::GetDlgItem(dialog, button);
  if (!b) return;
  // An iconId of 0 means that the icon has the same number as the button.
  HICON icon = ::LoadIcon(programModule(), MAKEINTRESOURCE(iconId ? iconId : static_cast<UINT>(button)));
  if (icon) ::SendMessage(b, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

}  // namespace

}  // namespace app

// ----- CDib -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDib, CBitmap)

CDib::CDib() = default;

CDib::~CDib() { Release(); }

// Puts the object back to empty, the state in which Extent gives 0 by 0 and Paint returns FALSE. A
// failed load therefore keeps nothing of the previous picture.
void CDib::Release() {
  DeleteObject();
  m_bm = BITMAP{};
  m_dib.clear();
  m_palette.clear();
}

BOOL CDib::LoadResourceBitmap(HINSTANCE module, LPCTSTR resource) {
  Release();
  HRSRC found = ::FindResource(module, resource, RT_BITMAP);
  if (!found) return FALSE;
  HGLOBAL loaded = ::LoadResource(module, found);
  const auto* data = static_cast<const uint8_t*>(::LockResource(loaded));
  const DWORD size = ::SizeofResource(module, found);
  if (!data || size < sizeof(BITMAPINFOHEADER)) return FALSE;
  BITMAPINFOHEADER header;
  std::memcpy(&header, data, sizeof header);
  // A negative height is accepted, as it marks a top-down bitmap. Keeping biSize within the
  // resource bounds the offset of the colour table below.
  if (header.biSize < sizeof header || header.biSize > size || header.biWidth <= 0 || header.biHeight == 0)
    return FALSE;
  HBITMAP bitmap = platform::gdi::bitmapFromDib(data, size);
  if (!bitmap || !Attach(reinterpret_cast<HGDIOBJ>(bitmap))) return FALSE;
  if (!GetObject(sizeof m_bm, &m_bm)) {
    Release();
    return FALSE;
  }
  // Kept beside the GDI bitmap because Paint draws from these bytes when videoDrawing is set.
  m_dib.assign(data, data + size);
  // A colour table of n > 0 entries is the palette.
  DWORD colours = header.biClrUsed;
  // A count of 0 stands for the full table: 4 bits give 16 entries, 8 bits 256.
  if (!colours && header.biBitCount <= 8) colours = 1u << header.biBitCount;
  if (header.biBitCount > 8) colours = 0;
  const size_t tableAt = header.biSize;
  if (colours && tableAt + colours * sizeof(RGBQUAD) <= size) {
    m_palette.resize(colours);
    std::memcpy(m_palette.data(), data + tableAt, colours * sizeof(RGBQUAD));
  }
  return TRUE;
}

CSize CDib::Extent() const {
  if (!m_hObject) return CSize(0, 0);
  return CSize(m_bm.bmWidth, m_bm.bmHeight);
}

// Without src the whole bitmap is the source. Without dest it is drawn at the source rectangle's
// own position and size, so unscaled.
BOOL CDib::Paint(CDC& dc, const RECT* dest, const RECT* src, BOOL videoDrawing, BOOL) const {
  if (!m_hObject) return FALSE;
  const RECT whole{0, 0, m_bm.bmWidth, m_bm.bmHeight};
  const RECT from = src ? *src : whole;
  const RECT to = dest ? *dest : from;
  const int fw = from.right - from.left, fh = from.bottom - from.top;
  const int tw = to.right - to.left, th = to.bottom - to.top;
  if (videoDrawing && m_dib.size() >= sizeof(BITMAPINFOHEADER)) {
    const auto* info = reinterpret_cast<const BITMAPINFO*>(m_dib.data());
    // The pixels follow the header and the colour table: a 40-byte header with 256 entries of 4
    // bytes puts them at 1064.
    size_t bitsAt = info->bmiHeader.biSize + m_palette.size() * sizeof(RGBQUAD);
    if (info->bmiHeader.biCompression == BI_BITFIELDS) bitsAt += 3 * sizeof(DWORD);
    if (bitsAt >= m_dib.size()) return FALSE;
    // Source rows of a bottom-up bitmap count from its last row.
    const int srcY = info->bmiHeader.biHeight > 0 ? m_bm.bmHeight - from.bottom : from.top;
    // In a bottom-up bitmap 100 rows high, source rows 10 to 30 give srcY 70. The call returns the
    // number of rows copied, so 0 counts as failure.
    return ::StretchDIBits(dc.m_hDC, to.left, to.top, tw, th, from.left, srcY, fw, fh, m_dib.data() + bitsAt, info,
                           DIB_RGB_COLORS, SRCCOPY) > 0;
  }
  HDC memory = ::CreateCompatibleDC(dc.m_hDC);
  if (!memory) return FALSE;
  // The former object is selected back before the context is deleted, so that the bitmap can be
  // selected or deleted again later.
  HGDIOBJ old = ::SelectObject(memory, m_hObject);
  const BOOL ok = (fw == tw && fh == th)
                      ? ::BitBlt(dc.m_hDC, to.left, to.top, tw, th, memory, from.left, from.top, SRCCOPY)
                      : ::StretchBlt(dc.m_hDC, to.left, to.top, tw, th, memory, from.left, from.top, fw, fh, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  return ok;
}

// ----- Splash ---------------------------------------------------------------------------

namespace {
// Off until SetSplashEnabled turns it on, which has to happen before OpenSplash.
BOOL g_splashEnabled = FALSE;
// Does not own the window: the splash deletes itself, and its destructor clears this pointer so
// that OpenSplash can make another.
CSplashWnd* g_splash = nullptr;
}  // namespace

void SetSplashEnabled(BOOL enabled) { g_splashEnabled = enabled; }
BOOL SplashEnabled() { return g_splashEnabled; }

CSplashWnd* CSplashWnd::current() { return g_splash; }

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CSplashWnd::~CSplashWnd() {
  if (g_splash == this) g_splash = nullptr;
}

BOOL CSplashWnd::Create(CWnd* parent) {
  const bool branded =
      g_brandingModule && m_bitmap.LoadResourceBitmap(g_brandingModule, MAKEINTRESOURCE(app::kIdbBrandSplash));
  if (!branded && !m_bitmap.LoadResourceBitmap(app::programModule(), MAKEINTRESOURCE(app::kIdbSplash))) return FALSE;
  const CSize size = m_bitmap.Extent();
  LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW));
  // The position of 0, 0 is provisional, as OnCreate centres the window.
  return CreateEx(0, cls, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, parent ? parent->m_hWnd : nullptr,
                  nullptr);
}

int CSplashWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CenterWindow();
  SetTimer(app::kSplashTimer, app::kSplashMilliseconds);
  return 0;
}

void CSplashWnd::OnPaint() {
  CPaintDC dc(this);
  m_bitmap.Paint(dc, nullptr, nullptr, TRUE, FALSE);
}

void CSplashWnd::OnTimer(UINT_PTR) {
  // Destroying the window leads to PostNcDestroy and so to the deletion of this object; nothing
  // after this line may touch a member. The main window is then updated to repaint what the splash
  // covered.
  DestroyWindow();
  if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) main->UpdateWindow();
}

// Requires an object made with new, as in OpenSplash.
void CSplashWnd::PostNcDestroy() { delete this; }

void OpenSplash(CWnd* parent) {
  if (!g_splashEnabled || g_splash) return;
  auto* splash = new CSplashWnd;
  if (!splash->Create(parent)) {
    // No picture, or no window: no splash, and start-up goes on.
    if (splash->m_hWnd) splash->DestroyWindow();
    else delete splash;
    return;
  }
  g_splash = splash;
  // Paints at once instead of waiting for the message loop.
  splash->UpdateWindow();
}

// ----- Welcome --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ZEV_WelcomeDlg, CDialog)
  ON_BN_CLICKED(app::kIdcNewWorkspace, OnNewWorkspace)
  ON_BN_CLICKED(app::kIdcOpenWorkspace, OnOpenWorkspace)
  ON_BN_CLICKED(app::kIdcLastSession, OnLastSession)
  ON_BN_CLICKED(app::kIdcIntroduction, OnIntroduction)
  ON_BN_CLICKED(app::kIdcDontShowAgain, OnDontShowAgain)
END_MESSAGE_MAP()

ZEV_WelcomeDlg::ZEV_WelcomeDlg(CWnd* parent) : CDialog(app::kIddWelcome, parent) {}

BOOL ZEV_WelcomeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  app::setButtonIcon(m_hWnd, app::kIdcNewWorkspace, 0);
  app::setButtonIcon(m_hWnd, app::kIdcOpenWorkspace, 0);
  app::setButtonIcon(m_hWnd, app::kIdcLastSession, 0);
  app::setButtonIcon(m_hWnd, app::kIdcIntroduction, app::kIdiIntroduction);
  app::setButtonIcon(m_hWnd, IDCANCEL, app::kIdiWorkAlone);
  ::EnableWindow(::GetDlgItem(m_hWnd, app::kIdcLastSession), !appSettingsArchive.openWorkspaces.isEmpty());
  if (HBITMAP picture = app::loadPicture(app::kIdbBrandWelcome, app::kIdbWelcome)) {
    // The static control only displays the bitmap, so m_picture holds on to the handle.
    m_picture.Attach(reinterpret_cast<HGDIOBJ>(picture));
    SendDlgItemMessage(app::kIdcWelcomePicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
  }
  const int32_t action = appSettingsArchive.startupAction;
  CheckDlgButton(app::kIdcDontShowAgain, action != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(app::kIdcLoadLastWorkspaces, action == 3 ? BST_CHECKED : BST_UNCHECKED);
  // The second box belongs to the first: usable only while that is checked.
  ::EnableWindow(::GetDlgItem(m_hWnd, app::kIdcLoadLastWorkspaces), action != 0);
  return TRUE;
}

void ZEV_WelcomeDlg::OnDontShowAgain() {
  const bool on = IsDlgButtonChecked(app::kIdcDontShowAgain) == BST_CHECKED;
  ::EnableWindow(::GetDlgItem(m_hWnd, app::kIdcLoadLastWorkspaces), on);
  // Disabling the box is not enough, since Close reads the check mark even of a disabled one.
  if (!on) CheckDlgButton(app::kIdcLoadLastWorkspaces, BST_UNCHECKED);
}

// The New, Open, Last Session and Cancel handlers end here, so the start-up choice is stored on
// Cancel too.
void ZEV_WelcomeDlg::Close(int result) {
  // Tested first because this box is checked only while the other one is too; in the reverse order
  // this branch would never be reached.
  if (IsDlgButtonChecked(app::kIdcLoadLastWorkspaces) == BST_CHECKED) appSettingsArchive.startupAction = 2;
  else if (IsDlgButtonChecked(app::kIdcDontShowAgain) == BST_CHECKED) appSettingsArchive.startupAction = 4;
  else appSettingsArchive.startupAction = 0;
  EndDialog(result);
}

void ZEV_WelcomeDlg::OnNewWorkspace() { Close(app::kWelcomeNewWorkspace); }
void ZEV_WelcomeDlg::OnOpenWorkspace() { Close(app::kWelcomeOpenWorkspace); }
void ZEV_WelcomeDlg::OnLastSession() { Close(app::kWelcomeLastSession); }
void ZEV_WelcomeDlg::OnCancel() { Close(app::kWelcomeWorkAlone); }

void ZEV_WelcomeDlg::OnIntroduction() {
  // Does not go through Close: the dialog stays open and no choice is stored.
  notifier->executeHelp(nullptr, app::introductionHelpPath().c_str(), 3, 0);
}

// ----- About ----------------------------------------------------------------------------

CAboutDlg::CAboutDlg(CWnd* parent)
    : CZevDialog(g_labelComp.IsEmpty() ? app::kIddAbout : app::kIddAboutPrivateLabel, parent) {}

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
  // The link controls are optional, but title and version are exchanged unconditionally, so both
  // About templates have to contain them.
  if (::GetDlgItem(m_hWnd, app::kIdcAboutMail)) DDX_Control(dx, app::kIdcAboutMail, m_mailLink);
  if (::GetDlgItem(m_hWnd, app::kIdcAboutWeb)) DDX_Control(dx, app::kIdcAboutWeb, m_webLink);
  DDX_Text(dx, app::kIdcAboutTitle, m_title);
  DDX_Text(dx, app::kIdcAboutVersion, m_version);
}

BOOL CAboutDlg::OnInitDialog() {
  const std::string mail = app::loadString(app::kIdsSupportMail);
  const std::string web = app::homePageAddress();
  if (g_labelComp.IsEmpty()) {
    SetDlgItemText(app::kIdcAboutMail, mail.c_str());
    SetDlgItemText(app::kIdcAboutWeb, web.c_str());
    m_mailLink.link = ("mailto:" + mail).c_str();
    m_webLink.link = web.c_str();
  }
  // Title and version are set before the base call, which passes them to the controls through
  // DoDataExchange; set afterwards, they would not show.
  LoadStringExpanded(m_title, appTitleId);
  CString version;
  GetVersionText(version);
  m_version.Format("Version: %s", version.str().c_str());
  CZevDialog::OnInitDialog();
  HICON icon = nullptr;
  if (g_brandingModule) icon = ::LoadIcon(g_brandingModule, MAKEINTRESOURCE(app::kIdiBrandApplication));
  // Reached without a branding module and also when that module has no such icon.
  if (!icon) icon = ::LoadIcon(app::programModule(), MAKEINTRESOURCE(app::kIdiApplication));
  if (icon) SendDlgItemMessage(app::kIdcAboutIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon));
  return TRUE;
}

void RunAboutBox(CWnd* mainFrame) {
  CAboutDlg about(mainFrame);
  about.DoModal();
}
