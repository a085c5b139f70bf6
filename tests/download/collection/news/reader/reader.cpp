// zevnewsreader [FILE]: announces a window titled "Quarrow Gazette - FILE"
// of class "AfxFrameOrView140s" and appends to $ZEV_READER_LOG one line per
// event: "open FILE" at the start, "newest" for each message 0x1794. Ends
// when its window closes or after two minutes.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/timer.h"
#include "platform/wincore/window.h"

namespace {

void log(const std::string& line) {
  const char* path = std::getenv("ZEV_READER_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

LRESULT readerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case 0x1794:
      log("newest");
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(h, m, w, l);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const std::string file = argc >= 2 ? argv[1] : "";
  WNDCLASS wc{};
  wc.lpfnWndProc = readerProc;
  wc.lpszClassName = "AfxFrameOrView140s";
  if (!RegisterClass(&wc)) return 2;
  log("open " + file);
  HWND w = CreateWindow("AfxFrameOrView140s", ("Quarrow Gazette - " + (file.empty() ? "News" : file)).c_str(),
                        WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 300, nullptr, nullptr, nullptr, nullptr);
  if (!w) return 3;
  SetTimer(nullptr, 0, 120000, [](HWND, UINT, UINT_PTR, DWORD) { std::_Exit(0); });
  return app.exec();
}
