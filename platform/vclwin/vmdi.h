#pragma once
// The class library's multiple-document windows, joined with the
// framework's (platform/mfcwin): a VMdiView is at once a CMDIChildWnd
// (made with LoadFrame in the framework's MDI client) and a VView whose
// window is that child frame, the parent of the library windows inside it;
// a VMdiAppView is the library view of the application's MDI frame, bound
// to the framework's frame and its MDI client.
//
// VMdiView adds two virtual operations after the framework's: deactivate
// (the window that becomes active) and activate (the one that was).
#include "platform/mfcwin/afxwin.h"
#include "platform/vclwin/vwindow.h"

VCL_SLOT(VMdiView);
VCL_SLOT(VMdiAppView);

class VMdiView : public CMDIChildWnd, public VView {
  VCL_CLASS(VMdiView)

 public:
  VMdiView();
  ~VMdiView() override;

  int winType() override;
  // Destroys the child frame; the framework then deletes the object.
  bool free() override;

  // This window stops being the active child (next: the one that becomes
  // active, null for none) or becomes it (previous: the one that was).
  virtual bool deactivate(VMdiView* next);
  virtual bool activate(VMdiView* previous);

  BOOL LoadFrame(UINT nIDResource, DWORD defaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  bool isActive() const;
  void setTitle(const char* title);

 protected:
  // The library's operations first, then the framework's handling.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The framework deletes a frame whose window is gone, also when LoadFrame
  // fails; a library view outlives a failed LoadFrame, and its owner frees it.
  void PostNcDestroy() override;
  // Binds the view part to the frame's window once it exists.
  void bindView();

 private:
  bool loadingFrame_ = false;
};

class VMdiAppView : public VView {
  VCL_CLASS(VMdiAppView)

 public:
  VMdiAppView() = default;
  ~VMdiAppView() override;
  int winType() override;

  // The application's frame window and its MDI client become this view's
  // and the notifier's (appWindow, current, mdiClient). The frame keeps its
  // own procedure; it passes on what the library should hear.
  bool bindFrame(HWND frame, HWND mdiClient);
  HWND mdiClientWindow() const { return client_.hwnd(); }
  // The active MDI child of the library, null when the active child is not
  // one (or there is none).
  VMdiView* activeView() const;

 protected:
  // The MDI client as a library window (not owned by this view's code).
  class Client : public VWindow {
   public:
    bool bindExisting(HWND h);
    void release();
  };
  Client client_;
};
