#pragma once
// The windows around the program's start: the splash picture that shows
// while the main frame is made and closes itself after 750 ms, the welcome
// dialog that asks what to do first, and the About box. Their pictures come
// from the branding module when it has them, else from the program's own
// resources.
//
// The drawing layer is 32-bit throughout, so a bitmap's palette is kept as
// its colour table and nothing is realised; the video-drawing path of the
// desktop draws the bitmap's bits directly (StretchDIBits).
#include <cstdint>
#include <vector>

#include "shell/windows/small_dialogs.h"
#include "shell/zev_dialog.h"
#include "platform/mfcwin/afxwin.h"

namespace app {

// Resources of these windows (the program's own, and the branding module's).
constexpr UINT kIdbSplash = 5309;
constexpr UINT kIdbWelcome = 5194;
constexpr UINT kIdbBrandSplash = 131;
constexpr UINT kIdbBrandWelcome = 132;
constexpr UINT kIdiBrandApplication = 130;
constexpr UINT kIdiApplication = 5271;
constexpr UINT kIdiIntroduction = 5009;
constexpr UINT kIdiWorkAlone = 5197;

constexpr UINT kIddWelcome = 5186;
constexpr UINT kIddAbout = 5100;
constexpr UINT kIddAboutPrivateLabel = 8120;

// Controls of the welcome dialog.
constexpr int kIdcWelcomePicture = 5173;
constexpr int kIdcNewWorkspace = 8019;
constexpr int kIdcOpenWorkspace = 5215;
constexpr int kIdcLastSession = 8022;
constexpr int kIdcIntroduction = 5128;
constexpr int kIdcDontShowAgain = 5190;
constexpr int kIdcLoadLastWorkspaces = 5191;

// What the welcome dialog ends with: the start-up action to take now.
constexpr int kWelcomeWorkAlone = 0;
constexpr int kWelcomeNewWorkspace = 1;
constexpr int kWelcomeLastSession = 2;
constexpr int kWelcomeOpenWorkspace = 5;

// Controls of the About box.
constexpr int kIdcAboutIcon = 5177;
constexpr int kIdcAboutTitle = 101;
constexpr int kIdcAboutVersion = 104;
constexpr int kIdcAboutMail = 209;
constexpr int kIdcAboutWeb = 211;
constexpr UINT kIdsSupportMail = 24002;

constexpr UINT kSplashTimer = 1;
constexpr UINT kSplashMilliseconds = 750;
constexpr const char* kIntroductionHelpFile = "INTRO1.HLP";

// "INTRO1.HLP" in the program directory's help folder (string 5250).
std::string introductionHelpPath();

}  // namespace app

// A device-independent bitmap of a resource, with the colour table it came
// with.
class CDib : public CBitmap {
  DECLARE_DYNAMIC(CDib)
 public:
  CDib();
  ~CDib() override;

  // The bitmap resource of the module, at its natural size; FALSE when the
  // resource is not there or is not a bitmap.
  BOOL LoadResourceBitmap(HINSTANCE module, LPCTSTR resource);
  // Draws the bitmap (src: null the whole bitmap) into dest (null: the
  // source's size at the origin), stretching when the sizes differ; with
  // videoDrawing straight from the bits, else through a memory DC.
  BOOL Paint(CDC& dc, const RECT* dest, const RECT* src, BOOL videoDrawing, BOOL foreground = FALSE) const;
  // Width and height; 0 by 0 without a bitmap.
  CSize Extent() const;
  // The colour table of the bitmap; empty for bitmaps without one (the
  // desktop used its halftone palette for those).
  const std::vector<RGBQUAD>& Palette() const { return m_palette; }

 protected:
  void Release();
  BITMAP m_bm{};
  std::vector<uint8_t> m_dib;  // header, colour table, bits
  std::vector<RGBQUAD> m_palette;
};

// The splash window: a pop-up at the picture's size, centred, gone after
// 750 ms; it deletes itself.
class CSplashWnd : public CWnd {
 public:
  // The one splash window, or null.
  static CSplashWnd* current();
  // TRUE when a picture was found and the window made.
  BOOL Create(CWnd* parent);
  const CDib& picture() const { return m_bitmap; }

 protected:
  CSplashWnd() = default;
  ~CSplashWnd() override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  void PostNcDestroy() override;

  CDib m_bitmap;
  friend void OpenSplash(CWnd* parent);
  DECLARE_MESSAGE_MAP()
};

// Start-up switches the splash on; the main frame opens it when it is made.
void SetSplashEnabled(BOOL enabled);
BOOL SplashEnabled();
void OpenSplash(CWnd* parent);

// The welcome dialog: its result is the start-up action to take now
// (kWelcome*); the check boxes are saved into the start-up action of the
// program settings.
class ZEV_WelcomeDlg : public CDialog {
 public:
  explicit ZEV_WelcomeDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  void OnCancel() override;
  afx_msg void OnNewWorkspace();
  afx_msg void OnOpenWorkspace();
  afx_msg void OnLastSession();
  afx_msg void OnIntroduction();
  afx_msg void OnDontShowAgain();
  void Close(int result);

  CBitmap m_picture;
  DECLARE_MESSAGE_MAP()
};

// The About box: the product's title and version, the maker's mail address
// and home page, the product's icon.
class CAboutDlg : public CZevDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

  CString m_title;
  CString m_version;
  CStaticLink m_mailLink;
  CStaticLink m_webLink;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};

// The About command (57664): the About box, modal, over the main frame.
void RunAboutBox(CWnd* mainFrame);
