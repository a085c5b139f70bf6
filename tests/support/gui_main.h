#pragma once
// A GUI test program (zev_test ... GUI_MAIN) may run one step after the
// application object exists and before the first test: a static
//   zevtest::GuiStartUp startUp([] { return loadSomething() ? 0 : 2; });
// in one of its sources. A non-zero answer ends the run with that code.
namespace zevtest {
struct GuiStartUp {
  explicit GuiStartUp(int (*startUp)());
};
}  // namespace zevtest
