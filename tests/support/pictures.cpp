// The shared picture checks: PNG files read back through Qt, PDF pages made
// by pdftoppm run as a child process (no shell, so paths are never parsed).
#include "support/pictures.h"

#include <QImage>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/wincore/window_image.h"
#include "support/test_env.h"

// POSIX leaves the declaration of environ to the program. runProgram passes it on, so the child
// runs with this process's environment.
extern char** environ;

namespace zevtest {

COLORREF Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
  return pixels[size_t(y) * size_t(width) + size_t(x)];
}

int Picture::count(COLORREF colour, const RECT* rect) const {
  // Works on a clipped copy of the rectangle: {-6, 0, 7, 10} becomes columns 0 to 6. A rectangle
  // wholly outside the picture ends up with no columns or rows, so the loops do not run and the
  // result is 0.
  RECT r = rect ? *rect : RECT{0, 0, width, height};
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, width);
  r.bottom = std::min<LONG>(r.bottom, height);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += pixels[size_t(y) * size_t(width) + size_t(x)] == colour;
  return n;
}

COLORREF Picture::background() const {
  std::map<COLORREF, size_t> counts;
  for (COLORREF c : pixels) ++counts[c];
  COLORREF best = CLR_INVALID;
  size_t most = 0;
  // The map runs in rising colour value and only a strictly larger count wins, so of two equally
  // common colours the smaller value is returned. An empty picture gives CLR_INVALID.
  for (const auto& [c, n] : counts)
    if (n > most) {
      most = n;
      best = c;
    }
  return best;
}

std::vector<RECT> Picture::inkLines(COLORREF paper, const RECT* rect) const {
  RECT r = rect ? *rect : RECT{0, 0, width, height};
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, width);
  r.bottom = std::min<LONG>(r.bottom, height);
  std::vector<RECT> lines;
  bool open = false;
  for (int y = r.top; y < r.bottom; ++y) {
    // The bounds start crossed over, so a row without ink still has left >= right after the scan.
    // A single inked pixel at x = 5 gives left 5 and right 6.
    LONG left = r.right, right = r.left;
    for (int x = r.left; x < r.right; ++x)
      if (pixels[size_t(y) * size_t(width) + size_t(x)] != paper) {
        left = std::min<LONG>(left, x);
        right = x + 1;
      }
    if (left >= right) {
      // One blank row is enough to end a line of text; the next inked row then starts a new box.
      open = false;
      continue;
    }
    if (!open) lines.push_back(RECT{left, y, right, y + 1});
    // The box of a line grows with each of its rows: the sides take the widest extent so far and
    // the bottom stays exclusive, one below the last inked row.
    RECT& line = lines.back();
    line.left = std::min(line.left, left);
    line.right = std::max(line.right, right);
    line.bottom = y + 1;
    open = true;
  }
  return lines;
}

Picture loadPng(const std::string& path) {
  Picture p;
  p.path = path;
  QImage img(QString::fromStdString(path));
  if (img.isNull()) {
    p.error = "cannot read " + path;
    return p;
  }
  // The row pointer below reads one QRgb per pixel, which holds only for a 32-bit format. Palette
  // or grey PNG files would be misread without this conversion.
  img = img.convertToFormat(QImage::Format_RGB32);
  p.width = img.width();
  p.height = img.height();
  p.pixels.reserve(size_t(p.width) * size_t(p.height));
  for (int y = 0; y < p.height; ++y) {
    // Rows are fetched one at a time by constScanLine, and RGB() reorders each pixel, since QRgb
    // keeps red in the high colour byte and COLORREF in the low one.
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < p.width; ++x) p.pixels.push_back(RGB(qRed(row[x]), qGreen(row[x]), qBlue(row[x])));
  }
  return p;
}

Picture saveWindowPicture(HWND hwnd, const std::string& name) {
  const std::string path = artifactDir() + "/" + name + ".png";
  // The picture is read back from the saved file, so the checks see the same pixels as a person
  // who opens the artifact.
  if (!platform::saveWindowPng(hwnd, path)) {
    Picture p;
    p.path = path;
    p.error = "cannot save the window as " + path;
    return p;
  }
  return loadPng(path);
}

::testing::AssertionResult notBlank(const Picture& p, double minShare, std::optional<COLORREF> background) {
  if (p.empty()) return ::testing::AssertionFailure() << "no picture: " << p.error;
  const COLORREF bg = background ? *background : p.background();
  const size_t total = p.pixels.size();
  const size_t other = total - size_t(p.count(bg));
  bool twoColours = false;
  // The share alone does not catch a plain picture: if the caller names a background that does not
  // occur, every pixel differs from it and the share is 1. So a second colour is looked for
  // separately.
  for (COLORREF c : p.pixels)
    if (c != p.pixels.front()) {
      twoColours = true;
      break;
    }
  if (!twoColours) return ::testing::AssertionFailure() << p.path << " holds one colour only";
  const double share = double(other) / double(total);
  // The limit itself passes: with 10000 pixels and a minShare of 0.002, 20 other pixels are enough
  // and 19 are not.
  if (share < minShare)
    return ::testing::AssertionFailure() << p.path << ": " << other << " of " << total
                                         << " pixels differ from the background, a share of " << share
                                         << " below " << minShare;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult holds(const Picture& p, const RECT& rect, COLORREF colour, int atLeast) {
  if (p.empty()) return ::testing::AssertionFailure() << "no picture: " << p.error;
  const int n = p.count(colour, &rect);
  if (n >= atLeast) return ::testing::AssertionSuccess();
  char hex[16];
  std::snprintf(hex, sizeof hex, "%06lX", static_cast<unsigned long>(colour & 0xFFFFFF));
  return ::testing::AssertionFailure() << p.path << ": (" << rect.left << ',' << rect.top << ")-(" << rect.right
                                       << ',' << rect.bottom << ") holds " << n << " pixels of colour 0x" << hex
                                       << " (BGR), fewer than " << atLeast;
}

namespace {

// Runs a program found on PATH and waits; its exit status, or -1 with why.
int runProgram(const std::vector<std::string>& args, std::string& why) {
  // The pointers lead into the strings of args, which must stay unchanged until the program is
  // started. The closing null ends the list as posix_spawnp requires.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, so the message is made from
  // rc.
  const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    why = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return -1;
  }
  int status = 0;
  // A signal can interrupt the wait without the child having ended; only other errors give up.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      why = std::string("lost ") + argv[0] + ": " + std::strerror(errno);
      return -1;
    }
  if (!WIFEXITED(status)) {
    why = std::string(argv[0]) + " did not exit normally";
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace

::testing::AssertionResult renderPdf(const std::string& pdf, int dpi, const std::string& name,
                                     std::vector<Picture>& pages) {
  namespace fs = std::filesystem;
  // Emptied before the first check, so a failure never leaves the caller with pages of an earlier
  // call.
  pages.clear();
  std::error_code ec;
  if (!fs::is_regular_file(pdf, ec)) return ::testing::AssertionFailure() << "no PDF at " << pdf;
  const fs::path dir = fs::path(artifactDir());
  // name-N.png, as pdftoppm names its pages.
  auto isPage = [&](const fs::path& f) {
    const std::string s = f.filename().string();
    if (f.extension() != ".png" || s.rfind(name + "-", 0) != 0) return false;
    // Cuts out what stands between "name-" and ".png". For the name "page" and the file
    // "page-12.png" that is 11 - 4 - 5 = 2 characters from position 5, "12". A file such as
    // "page-old.png" is left alone.
    const std::string digits = s.substr(name.size() + 1, s.size() - name.size() - 5);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Pages of an earlier run would be taken for this one's.
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (isPage(e.path())) fs::remove(e.path(), ec);
  std::string why;
  const int rc = runProgram({"pdftoppm", "-r", std::to_string(dpi), "-aa", "no", "-aaVector", "no", "-png", pdf,
                             (dir / name).string()},
                            why);
  // A negative result means that the program did not run to a normal end, and why says what
  // happened. A positive one is pdftoppm's own exit status.
  if (rc < 0)
    return ::testing::AssertionFailure() << why << " (scripts/install-deps installs poppler-utils)";
  if (rc != 0) return ::testing::AssertionFailure() << "pdftoppm failed on " << pdf << " with status " << rc;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (isPage(e.path())) files.push_back(e.path());
  // pdftoppm pads page numbers to the same width, so names sort as pages.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    pages.push_back(loadPng(f.string()));
    if (pages.back().empty()) return ::testing::AssertionFailure() << pages.back().error;
  }
  if (pages.empty()) return ::testing::AssertionFailure() << "pdftoppm made no page of " << pdf;
  return ::testing::AssertionSuccess();
}

}  // namespace zevtest
