// Object lifetime under nested loops: weak references read null once their
// object is gone; a window that frees itself from one of its handlers (or
// while one of them runs a nested loop) goes when that handler returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/vweak.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/message.h"

namespace {

constexpr UINT kFreeSelf = WM_APP + 1;     // the window frees itself
constexpr UINT kNestedLoop = WM_APP + 2;   // the window's handler yields
constexpr UINT kFreeOther = WM_APP + 3;    // frees the object in wParam

std::vector<std::string>* trail = nullptr;

// A stand-in for a plot or a security: something a handler may free.
struct Plot : VObject {
  ~Plot() override {
    if (trail) trail->push_back("plot gone");
  }
};

class Host : public VView {
 public:
  explicit Host(std::string name) : VView(VFrame::pixels(10, 10, 200, 100), nullptr), name_(std::move(name)) {}
  ~Host() override {
    if (trail) trail->push_back(name_ + " gone");
  }
  bool winDispatch(UINT msg, WPARAM wp, LPARAM) override {
    switch (msg) {
      case kFreeSelf:
        free();
        // The handler goes on with its own members after asking.
        trail->push_back(name_ + " freed itself, still " + name_);
        return true;
      case kNestedLoop:
        trail->push_back(name_ + " yields");
        notifier->yield();
        trail->push_back(name_ + " back from yield, still " + name_);
        return true;
      case kFreeOther:
        reinterpret_cast<VObject*>(wp)->free();
        return true;
      default:
        return false;
    }
  }

 private:
  std::string name_;
};

class Lifetime : public ::testing::Test {
 protected:
  void SetUp() override { trail = &log; }
  void TearDown() override { trail = nullptr; }
  std::vector<std::string> log;
};

TEST_F(Lifetime, WhatAnotherHandlerFreesDuringAYieldReadsNullAfterIt) {
  auto* outer = new Host("outer");
  auto* other = new Host("other");
  auto* plot = new Plot;
  auto* doomed = new Host("doomed");
  VWeakRef<Plot> plotRef(plot);
  VWeakRef<VWindow> doomedRef(doomed);
  VWeakRef<Host> outerRef(outer);
  // Posted before the yield: they run inside it.
  PostMessage(other->hwnd(), kFreeOther, reinterpret_cast<WPARAM>(plot), 0);
  PostMessage(other->hwnd(), kFreeOther, reinterpret_cast<WPARAM>(static_cast<VObject*>(doomed)), 0);
  ASSERT_TRUE(plotRef && doomedRef);
  SendMessage(outer->hwnd(), kNestedLoop, 0, 0);
  EXPECT_EQ(plotRef.get(), nullptr);
  EXPECT_EQ(doomedRef.get(), nullptr);
  EXPECT_EQ(outerRef.get(), outer);
  EXPECT_EQ(log, (std::vector<std::string>{"outer yields", "plot gone", "doomed gone",
                                           "outer back from yield, still outer"}));
  delete other;
  delete outer;
  EXPECT_FALSE(outerRef);
}

TEST_F(Lifetime, AWindowThatFreesItselfGoesWhenItsOutermostHandlerReturns) {
  struct Case {
    const char* name;
    bool nested;  // the free comes from inside the window's own yield
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"in its handler", false, {"w freed itself, still w", "w gone"}},
      {"inside its handler's yield",
       true,
       {"w yields", "w freed itself, still w", "w back from yield, still w", "w gone"}},
  };
  for (const Case& c : cases) {
    log.clear();
    auto* w = new Host("w");
    VWeakRef<Host> ref(w);
    const HWND h = w->hwnd();
    if (c.nested) {
      PostMessage(h, kFreeSelf, 0, 0);
      SendMessage(h, kNestedLoop, 0, 0);
    } else {
      SendMessage(h, kFreeSelf, 0, 0);
    }
    EXPECT_EQ(log, c.expected) << c.name;
    EXPECT_FALSE(ref) << c.name;
    EXPECT_FALSE(IsWindow(h)) << c.name;
  }
}

TEST_F(Lifetime, ADialogFreedByItsOwnButtonGoesAfterTheClick) {
  class Closing : public VDialog {
   public:
    Closing() : VDialog(VFrame::dialogUnits(0, 0, 120, 60), nullptr) {
      button = new VPushButton(VFrame::dialogUnits(10, 10, 50, 14), this, "Close");
      button->uponClick(this, &Closing::closeClicked);
    }
    ~Closing() override {
      trail->push_back("dialog gone");
      delete button;
    }
    bool closeClicked(VButton*) {
      free();
      trail->push_back(busy() ? "still busy" : "idle");
      return true;
    }
    bool busy() const { return isBusy(); }
    VPushButton* button;
  };
  auto* d = new Closing;
  d->show();
  VWeakRef<VDialog> ref(d);
  SendMessage(d->button->hwnd(), BM_CLICK, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"still busy", "dialog gone"}));
  EXPECT_FALSE(ref);
}

TEST_F(Lifetime, AReferenceTakenTwiceAndCopiedSharesTheAnswer) {
  auto* p = new Plot;
  VWeakRef<Plot> a(p), b(p);
  VWeakRef<VObject> c(p);
  VWeakRef<Plot> d = a;
  p->free();
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_FALSE(c);
  EXPECT_FALSE(d);
  VWeakRef<Plot> none(nullptr);
  EXPECT_EQ(none.get(), nullptr);
}

}  // namespace
