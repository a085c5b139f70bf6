// The face table: the faces that programs ask for, mapped to installed
// fonts, so that layouts do not depend on what else a machine has.
#include <QFontDatabase>
#include <QGuiApplication>
#include <mutex>
#include <strings.h>

#include "platform/wincore/gdi_impl.h"

namespace platform::gdi {

namespace {

// Turns a requested face name plus a pitch-and-family byte into the name of a font family to draw
// with. mappedFamily looks in the table first, then among the installed families, and last goes by
// the byte; table and byte results pass through available, which falls back to the system font.
// The family list behind installed is shared and guarded by a mutex.
constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kSerif = "DejaVu Serif";
constexpr const char* kMono = "DejaVu Sans Mono";

struct Entry {
  const char* face;
  const char* family;
};

// Faces of the other platform and their stand-ins.
constexpr Entry kTable[] = {
    {"MS Sans Serif", kSans},     {"Microsoft Sans Serif", kSans}, {"MS Shell Dlg", kSans},
    {"MS Shell Dlg 2", kSans},    {"Small Fonts", kSans},          {"System", kSans},
    {"Arial", kSans},             {"Arial Narrow", kSans},         {"Helvetica", kSans},
    {"Helv", kSans},              {"Tahoma", kSans},               {"Verdana", kSans},
    {"Segoe UI", kSans},          {"Univers", kSans},              {"Wingdings", kSans},
    {"Symbol", kSans},            {"Marlett", kSans},              {"Times New Roman", kSerif},
    {"Times", kSerif},            {"Tms Rmn", kSerif},             {"MS Serif", kSerif},
    {"Georgia", kSerif},          {"Garamond", kSerif},            {"Book Antiqua", kSerif},
    {"Courier New", kMono},       {"Courier", kMono},              {"Fixedsys", kMono},
    {"Terminal", kMono},          {"Terminal Light", kMono},       {"Lucida Console", kMono},
    {"Consolas", kMono},
    {"Lucida Sans Typewriter", kMono},
};

bool installed(const QString& family) {
  // Qt's font database needs a running QGuiApplication, so before that nothing counts as installed
  // and the database is left alone.
  if (!qGuiApp) return false;
  static std::mutex m;
  static QStringList families;
  std::lock_guard lock(m);
  // The list is read on the first call that needs it and kept; an empty result is not kept, so the
  // next call asks again.
  if (families.isEmpty()) families = QFontDatabase::families();
  return families.contains(family, Qt::CaseInsensitive);
}

QString available(const char* family) {
  const QString f = QString::fromLatin1(family);
  // Without an application the check cannot be made, so the name is passed on unverified.
  if (installed(f) || !qGuiApp) return f;
  // Without the stand-in fonts: whatever the system's general font is.
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

QString mappedFamily(const char* face, BYTE pitchAndFamily) {
  if (face && *face) {
    // The table wins over installed fonts: "arial" gives DejaVu Sans even on a machine that has
    // Arial, which keeps text widths the same everywhere.
    for (const Entry& e : kTable)
      if (strcasecmp(face, e.face) == 0) return available(e.family);
    const QString asked = fromAnsi(face, -1);
    if (installed(asked)) return asked;
  }
  // The high four bits hold the family, the low two the pitch. 0x31 is FF_MODERN with FIXED_PITCH
  // and gives the mono family; 0x11 is FF_ROMAN with FIXED_PITCH and gives serif, because roman is
  // tested first.
  const BYTE family = pitchAndFamily & 0xF0;
  if (family == FF_ROMAN) return available(kSerif);
  if (family == FF_MODERN || (pitchAndFamily & 0x03) == FIXED_PITCH) return available(kMono);
  return available(kSans);
}

std::vector<std::string> faceNames() {
  std::vector<std::string> out;
  for (const Entry& e : kTable) out.emplace_back(e.face);
  return out;
}

std::string mappedFace(std::string_view face, BYTE pitchAndFamily) {
  // A string_view need not end in a zero, which mappedFamily relies on, hence the copy.
  const std::string f(face);
  return mappedFamily(f.c_str(), pitchAndFamily).toStdString();
}

}  // namespace platform::gdi
