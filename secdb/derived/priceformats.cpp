// The format kinds of a security list, examining a directory and choosing a
// format, the file-type selection, and the list's foreign indexes.
#include "secdb/derived/priceformats.h"

#include <string>
#include <vector>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/window_access.h"
#include "platform/base/path.h"
#include "secdb/list/securitylist.h"

// Finds which price-data formats a folder holds, lets the user pick one, and keeps one import
// filter for each foreign kind on behalf of a security list. The format table supplies names,
// order and writability, and kind values double as bits of a mask. A directory examination builds
// that mask, and chooseFormat turns it into a single kind, asking only when several are present.
// Reading a foreign index then creates the filter through the installed factory on first need and
// keeps it in the list's slot until deleteFilter. The factory and the chooser are process-wide
// hooks, so a factory must be installed before foreign data can be found or read.
ImportFilter::~ImportFilter() = default;

namespace secdb {

namespace {
ImportFilterFactory g_importFilters;
}  // namespace

const ImportFilterFactory& importFilterFactory() { return g_importFilters; }

ImportFilterFactory setImportFilterFactory(ImportFilterFactory factory) {
  const ImportFilterFactory previous = g_importFilters;
  g_importFilters = factory;
  return previous;
}

namespace {

struct FormatRow {
  int16_t kind;
  const char* name;  // null: the own format's name comes from string 7000
  int16_t writable;
};

// In the order the formats are offered.
constexpr FormatRow kFormats[] = {
    {FORMAT_OWN, nullptr, 1},
    {FORMAT_METASTOCK, "CompuTrac/MetaStock", 1},
    {FORMAT_TELECHART, "TeleChart 2000", 0},
    {FORMAT_CSI, "CSI", 0},
    {FORMAT_AIQ, "AIQ Trading Expert", 0},
};
// Must keep the length and order of kFormats: formatKinds hands out this array with a count taken
// from kFormats.
constexpr int16_t kKinds[] = {FORMAT_OWN, FORMAT_METASTOCK, FORMAT_TELECHART, FORMAT_CSI, FORMAT_AIQ};
constexpr int32_t kFormatCount = int32_t(std::size(kFormats));

// The slot of a foreign kind in the list's filters, -1 for another value.
int32_t filterSlot(int16_t kind) {
  switch (kind) {
    case FORMAT_METASTOCK: return 0;
    case FORMAT_TELECHART: return 1;
    case FORMAT_CSI: return 2;
    case FORMAT_AIQ: return 3;
    default: return -1;
  }
}

}  // namespace

int32_t formatTableIndex(int16_t kind) {
  for (int32_t k = 0; k < kFormatCount; ++k)
    if (kFormats[k].kind == kind) return k;
  return -1;
}

}  // namespace secdb

// ---- the file-type selection ------------------------------------------------------------------

namespace secdb {

namespace {
FormatChooser g_formatChooser = nullptr;
}  // namespace

int16_t chooseFormatFromList(VWindow* parent, const int16_t* kinds, int16_t, int32_t count, const VString* lines) {
  if (!kinds || !lines || count <= 0) return 0;
  std::vector<std::string> items;
  items.reserve(size_t(count));
  for (int32_t k = 0; k < count; ++k) items.push_back(lines[k].str());
  const int picked = app::chooseFromList(app::idText(kIdsFormatSelectTitle), items, app::windowHandleOf(parent));
  // Maps the picked row back to its kind. With three rows, a pick of 2 gives kinds[2], while -1 or
  // 3 gives 0.
  return picked < 0 || picked >= count ? 0 : kinds[picked];
}

FormatChooser setFormatChooser(FormatChooser chooser) {
  const FormatChooser previous = g_formatChooser;
  g_formatChooser = chooser;
  return previous;
}

}  // namespace secdb

// ---- the format table -------------------------------------------------------------------------

int16_t SecurityList::formatKinds(const int16_t** table, int32_t* count) {
  if (!table || !count) return 0;
  *table = secdb::kKinds;
  *count = secdb::kFormatCount;
  return 1;
}

int16_t SecurityList::formatName(int16_t kind, VString& out) {
  const int32_t at = secdb::formatTableIndex(kind);
  if (at < 0) return 0;
  const char* name = secdb::kFormats[at].name;
  // A null name can't go into std::string, so the own format takes the string-table branch.
  out.puts(name ? std::string(name) : app::idText(secdb::kIdsOwnFormatName));
  return 1;
}

int16_t SecurityList::isWritableFormat() const {
  const int32_t at = secdb::formatTableIndex(formatKind_);
  return at >= 0 ? secdb::kFormats[at].writable : 0;
}

// ---- examining a directory and choosing -------------------------------------------------------

int16_t SecurityList::formatsInDirectory(const char* directory, VWindow* parent) {
  // Repoints the list itself at the directory as the own format, and that change stays after the
  // call. The foreign probes leave the list's filters_ alone.
  int16_t kinds = 0;
  // Must come before the test of loaded_, which reports on this directory only after the call.
  setDirectoryAndKind(directory, FORMAT_OWN, parent);
  if (loaded_) kinds |= FORMAT_OWN;
  const std::string dir = directory ? directory : "";
  // A subfolder named master doesn't count as an index, and an empty path skips this test.
  if (!dir.empty() && platform::path::exists(platform::path::join(dir, "master")) &&
      !platform::path::isDirectory(platform::path::join(dir, "master")))
    kinds |= FORMAT_METASTOCK;
  // The other finders run on filter objects of their own, without a result.
  if (secdb::importFilterFactory().make) {
    VPathString folder(dir);
    for (int16_t kind : {FORMAT_TELECHART, FORMAT_CSI, FORMAT_AIQ}) {
      std::unique_ptr<ImportFilter> probe(secdb::importFilterFactory().make(kind));
      if (probe && probe->findsData(&folder)) kinds |= kind;
    }
  }
  return kinds;
}

// Lines and kinds grow in step, so row i of the list names present[i]. With the own and CSI bits
// set, two rows result and the chooser runs; with CSI alone, the mask is already the answer and
// comes back without a question.
int16_t SecurityList::chooseFormat(VWindow* parent, int16_t kinds, const char* /*directory*/) {
  std::vector<VString> lines;
  std::vector<int16_t> present;
  for (const secdb::FormatRow& row : secdb::kFormats) {
    if (!(kinds & row.kind)) continue;
    present.push_back(row.kind);
    VString name;
    formatName(row.kind, name);
    VString line;
    line.puts(app::formatMessage(app::idText(secdb::kIdsFormatLine), {app::fmt::arg(name.gets())}));
    lines.push_back(line);
  }
  if (lines.size() <= 1) return kinds;
  const secdb::FormatChooser choose = secdb::g_formatChooser ? secdb::g_formatChooser : &secdb::chooseFormatFromList;
  // The chooser gets pointers into local vectors, valid only during the call.
  return choose(parent, present.data(), kinds, int32_t(lines.size()), lines.data());
}

// ---- the foreign indexes ----------------------------------------------------------------------

ImportFilter* SecurityList::importFilter(int16_t kind) const {
  // The list keeps ownership; a pointer obtained here dangles once deleteFilter runs for that
  // kind.
  const int32_t slot = secdb::filterSlot(kind);
  return slot < 0 ? nullptr : filters_[slot];
}

ImportFilter* SecurityList::currentFilter() const { return importFilter(formatKind_); }

void SecurityList::deleteFilter(int16_t kind) {
  const int32_t slot = secdb::filterSlot(kind);
  if (slot < 0) return;
  delete filters_[slot];
  filters_[slot] = nullptr;
}

// Reuses the slot's filter, so a repeated read refreshes the same object. Without a factory the
// slot stays null and the result is 0.
int16_t SecurityList::readForeignIndex(int16_t kind) {
  const int32_t slot = secdb::filterSlot(kind);
  if (slot < 0) return 0;
  Lock hold(lock_);
  if (!filters_[slot] && secdb::importFilterFactory().make) filters_[slot] = secdb::importFilterFactory().make(kind);
  int16_t found = 0;
  if (ImportFilter* f = filters_[slot]) {
    VPathString folder(directory_);
    // An empty directory goes in as null, meaning the current directory. Counts of 0 and -1 both
    // become 0, so no index and an unreadable one look alike to callers.
    found = f->readIdx(folder.isEmpty() ? nullptr : &folder) > 0 ? 1 : 0;
  }
  // Reading the index of a kind other than the list's own current one must not disturb its loaded
  // state.
  if (kind == formatKind_) loaded_ = found;
  return found;
}

int16_t SecurityList::readCtIndex() { return readForeignIndex(FORMAT_METASTOCK); }
int16_t SecurityList::readTcIndex() { return readForeignIndex(FORMAT_TELECHART); }
int16_t SecurityList::readCsiIndex() { return readForeignIndex(FORMAT_CSI); }
int16_t SecurityList::readAiqIndex() { return readForeignIndex(FORMAT_AIQ); }
