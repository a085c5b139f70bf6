#pragma once
// The price-data formats a security list shows: the own database and the
// price folders of four other vendors, read through the import filters of
// KADMOS32 (CompuTrac/MetaStock, TeleChart 2000, CSI, AIQ Trading Expert).
//
// The list and the loader hold a filter through ImportFilter, one interface
// over the four filter classes. The adapters that call into KADMOS32 are
// inline templates at the end of this header, made by the factory that
// attachImportFilters() installs: only the program (and tests) that call it
// refer to the library, so the price database itself links without it.
// Until then a foreign list holds no securities, and a directory probe finds
// the own index and "master" files only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/scoped_hook.h"
#include "calendar/date.h"
#include "filters/aiq_filter.h"
#include "filters/csi_filter.h"
#include "filters/ct_filter.h"
#include "filters/tc_filter.h"
#include "platform/base/path.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"

class Security;
class VWindow;

// One filter object of a foreign format, positions 16-bit as the filters
// count them. Texts, paths and Dates returned live in the filter until its
// next call.
class ImportFilter {
 public:
  virtual ~ImportFilter();
  virtual int16_t kind() const = 0;
  // The KADMOS32 object (CtToZevFilter, TCtoZevFilter, ...).
  virtual VObject* filterObject() = 0;
  // The index of a folder (null: the current directory): the number of
  // securities, 0 without an index, -1 when it cannot be read.
  virtual int32_t readIdx(VPathString* folder) = 0;
  virtual int32_t count() = 0;
  virtual const char* getSecSymbol(int16_t i) = 0;
  virtual const char* getSecName(int16_t i) = 0;
  virtual const char* filename(int16_t i) = 0;
  virtual int32_t numberRecs(int16_t i) = 0;
  virtual Date* beginDate(int16_t i) = 0;
  virtual Date* endDate(int16_t i) = 0;
  // CompuTrac/MetaStock and CSI keep one per security; the others are daily.
  virtual char period(int16_t i) = 0;
  // The position of a data file (a name for CompuTrac/MetaStock, a path for
  // the others); -1 when none.
  virtual int32_t indexOfDatFile(const char* file) = 0;
  // Fills an empty security with position i between the dates (null: no
  // limit); 0 when the import failed.
  virtual int16_t importTo(Security* s, int16_t i, Date* from, Date* to, int32_t option) = 0;
  // Whether a folder holds this format's data (its index file is found).
  virtual int16_t findsData(VPathString* folder) = 0;
  // Removes the security of a data file (CompuTrac/MetaStock only; 0 for
  // the others).
  virtual int16_t deleteFile(VPathString* file) = 0;
};

namespace secdb {

// The import filters of the foreign kinds, installed by attachImportFilters
// (the shell at start-up); by default both are null: no filters.
struct ImportFilterFactory {
  // A new filter of a foreign kind (the caller owns it); null for another kind.
  ImportFilter* (*make)(int16_t kind) = nullptr;
  // A view of a filter object that its caller keeps (deleting the view
  // leaves the object); null when the object is not of the kind.
  ImportFilter* (*wrap)(int16_t kind, VObject* filter) = nullptr;
};
const ImportFilterFactory& importFilterFactory();
// Installs a factory (empty: none) and returns the one it replaces.
ImportFilterFactory setImportFilterFactory(ImportFilterFactory factory);

using ScopedImportFilterFactory = platform::ScopedHook<&setImportFilterFactory, ImportFilterFactory>;

// String ids of the formats' texts.
constexpr uint32_t kIdsOwnFormatName = 7000;
constexpr uint32_t kIdsFormatLine = 7001;          // display name
constexpr uint32_t kIdsFormatSelectTitle = 25503;  // the file-type selection's caption

// The index of the file kind of a format kind in the table, -1 for none.
int32_t formatTableIndex(int16_t kind);

}  // namespace secdb

namespace secdb {

// Asks which of the kinds present to use: lines[i] names kinds[i]; the
// answer is the kind chosen, 0 when the user chose none. The default is a
// plain pick list of the class library (kind ListSelect of the modal hook);
// the program installs its file-type selection dialog.
using FormatChooser = int16_t (*)(VWindow* parent, const int16_t* kinds, int16_t kindSet, int32_t count,
                                  const VString* lines);
int16_t chooseFormatFromList(VWindow* parent, const int16_t* kinds, int16_t kindSet, int32_t count,
                             const VString* lines);
// Installs a chooser (null: the default) and returns the one it replaces.
FormatChooser setFormatChooser(FormatChooser chooser);
using ScopedFormatChooser = platform::ScopedHook<&setFormatChooser, FormatChooser>;

}  // namespace secdb

// ---- the adapters over KADMOS32 ------------------------------------------------------------

namespace secdb::detail {

template <class F, int16_t Kind>
class ImportFilterOf final : public ImportFilter {
 public:
  ImportFilterOf(F* filter, bool owned) : f_(filter), owned_(owned) {}
  ~ImportFilterOf() override {
    if (owned_) delete f_;
  }
  ImportFilterOf(const ImportFilterOf&) = delete;
  ImportFilterOf& operator=(const ImportFilterOf&) = delete;

  int16_t kind() const override { return Kind; }
  VObject* filterObject() override { return f_; }
  int32_t readIdx(VPathString* folder) override { return f_->readIdx(folder); }
  int32_t count() override { return f_->numOfSecurities(); }
  const char* getSecSymbol(int16_t i) override { return f_->getSecSymbol(i); }
  const char* getSecName(int16_t i) override { return f_->getSecName(i); }
  const char* filename(int16_t i) override { return f_->filename(i); }
  int32_t numberRecs(int16_t i) override { return f_->numberRecs(i); }
  Date* beginDate(int16_t i) override { return f_->beginDate(i); }
  Date* endDate(int16_t i) override { return f_->endDate(i); }
  char period(int16_t i) override {
    if constexpr (Kind == FORMAT_METASTOCK || Kind == FORMAT_CSI) {
      return f_->period(i);
    } else {
      (void)i;
      return 'D';
    }
  }
  int32_t indexOfDatFile(const char* file) override { return file ? f_->indexOfDatFile(file) : -1; }
  int16_t importTo(Security* s, int16_t i, Date* from, Date* to, int32_t option) override {
    return f_->importTo(s, i, from, to, option);
  }
  int16_t findsData(VPathString* folder) override {
    if constexpr (Kind == FORMAT_METASTOCK) {
      return folder && platform::path::exists(platform::path::join(folder->view(), CtToZevFilter::indexName)) ? 1 : 0;
    } else if constexpr (Kind == FORMAT_TELECHART) {
      return f_->TC2000DataPath(nullptr, folder) ? 1 : 0;
    } else if constexpr (Kind == FORMAT_CSI) {
      return F::CSIFileName(nullptr, folder) ? 1 : 0;
    } else {
      return F::AIQFileName(nullptr, folder) ? 1 : 0;
    }
  }
  int16_t deleteFile(VPathString* file) override {
    if constexpr (Kind == FORMAT_METASTOCK) {
      return f_->deleteCtFile(file) ? 1 : 0;
    } else {
      (void)file;
      return 0;
    }
  }

 private:
  F* f_;
  bool owned_;
};

template <class F, int16_t Kind>
ImportFilter* wrapIf(VObject* o) {
  F* f = dynamic_cast<F*>(o);
  return f ? new ImportFilterOf<F, Kind>(f, false) : nullptr;
}

inline ImportFilter* makeImportFilter(int16_t kind) {
  switch (kind) {
    case FORMAT_METASTOCK: return new ImportFilterOf<CtToZevFilter, FORMAT_METASTOCK>(new CtToZevFilter, true);
    case FORMAT_TELECHART: return new ImportFilterOf<TCtoZevFilter, FORMAT_TELECHART>(new TCtoZevFilter, true);
    case FORMAT_CSI: return new ImportFilterOf<CSItoZevFilter, FORMAT_CSI>(new CSItoZevFilter, true);
    case FORMAT_AIQ: return new ImportFilterOf<AIQtoZevFilter, FORMAT_AIQ>(new AIQtoZevFilter, true);
    default: return nullptr;
  }
}

inline ImportFilter* wrapImportFilter(int16_t kind, VObject* o) {
  switch (kind) {
    case FORMAT_METASTOCK: return wrapIf<CtToZevFilter, FORMAT_METASTOCK>(o);
    case FORMAT_TELECHART: return wrapIf<TCtoZevFilter, FORMAT_TELECHART>(o);
    case FORMAT_CSI: return wrapIf<CSItoZevFilter, FORMAT_CSI>(o);
    case FORMAT_AIQ: return wrapIf<AIQtoZevFilter, FORMAT_AIQ>(o);
    default: return nullptr;
  }
}

inline int16_t updateCtFileOf(Security* s, const char* path) {
  if (!s || !path) return 0;
  CtToZevFilter filter;
  VPathString p(path);
  return filter.updateCtFile(s, &p) ? 1 : 0;
}

inline int16_t deleteCtFileOf(const char* path) {
  if (!path) return 0;
  CtToZevFilter filter;
  VPathString p(path);
  return filter.deleteCtFile(&p) ? 1 : 0;
}

}  // namespace secdb::detail

// Installs the import filters for every list and loader of the process (the
// shell calls it at start-up, beside initSecurityAccessTable).
inline void attachImportFilters() {
  secdb::setImportFilterFactory({&secdb::detail::makeImportFilter, &secdb::detail::wrapImportFilter});
  setForeignFormats({&secdb::detail::updateCtFileOf, &secdb::detail::deleteCtFileOf});
}

inline void detachImportFilters() {
  secdb::setImportFilterFactory({});
  setForeignFormats({});
}
