/*
 * Holds a compound document as a tree of elements in memory, read from and written to an OLE file
 * through libgsf. Opening or creating one takes a lock, builds a Document and hands out a root
 * Storage; the storages and streams below share that Document and work directly on their Element.
 * Changes stay in the tree and set dirty until a storage's Commit or the root's last Release
 * writes the whole file anew. CreateStreamOnHGlobal gives a stream on plain memory with no
 * document behind it.
 */
#include "platform/storage/storage.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/win32/filemap.h"

namespace platform::storage {

// Turns UTF-8 into UTF-16. A code point from 0x10000 up becomes a surrogate pair: F0 9F 98 80 is
// 0x1F600, less 0x10000 leaves 0xF600, whose upper and lower ten bits give D83D DE00.
std::u16string widen(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t n = 1;
    // The longest form is tested first, since a lead byte of 0xF0 or more would pass the two
    // shorter tests as well.
    if (c >= 0xF0 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      n = 2;
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// The way back from widen. A high surrogate takes the next unit with it: D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. One at the very end of the text has no
// partner and is written alone as three.
std::string narrow(const std::u16string& t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    uint32_t cp = t[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < t.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (t[++i] - 0xDC00);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

// Both write and read call this first; call_once keeps gsf_init to one run per process, also when
// two threads arrive together.
void initGsf() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

// A stream's seek over bytes of the given size: the new position, never before
// the start (past the end is allowed, as a later write fills it).
HRESULT seekTo(int64_t move, DWORD origin, size_t size, size_t& pos, uint64_t* newPosition) {
  // An unknown origin gives -1 and is refused like a target before the start, with pos left as it
  // was. For a size of 10, a move of -4 from the end gives 6 and one of +5 gives 15.
  const int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(pos)
                       : origin == STREAM_SEEK_END ? static_cast<int64_t>(size)
                                                   : -1;
  if (base < 0 || base + move < 0) return STG_E_INVALIDFUNCTION;
  pos = static_cast<size_t>(base + move);
  if (newPosition) *newPosition = pos;
  return S_OK;
}

// Look-ups ignore case for a to z only; other letters, accented ones too, must match exactly.
// "Data1" and "DATA1" meet at one key, while Element::name keeps the spelling given.
std::u16string keyOf(const std::u16string& name) {
  std::u16string k = name;
  for (char16_t& c : k)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return k;
}

// A node of the tree: a storage uses children, a stream uses data. Shared ownership lets an open
// Stream or Storage keep its node after DestroyElement has taken it out of the parent.
struct Element {
  bool storage = false;
  std::u16string name;
  std::map<std::u16string, std::shared_ptr<Element>> children;  // by upper-case name
  std::vector<uint8_t> data;
  // True while a Stream or Storage object stands on this element. The find and create methods of
  // Storage refuse such an element, so it has one object at a time.
  bool open = false;
};

// The lock of a document: a file in the runtime folder named after the
// document's path, so that it holds across the rename of every commit.
int lockDocument(const std::string& path, bool exclusive) {
  // Answers the descriptor that holds the lock, -1 when the lock file can't be opened, or -2 when
  // the lock is refused. Callers turn the two failures into different codes.
  std::string maps = platform::win32::mappingDirectory();
  if (maps.empty()) return -1;
  std::string dir = platform::path::directory(maps) + "/storage";
  ::mkdir(dir.c_str(), 0700);
  std::string name;
  // Other bytes become % and two hex digits, so a slash makes no subfolder: /a/b gives %2fa%2fb.
  // The % itself is written this way too, which keeps the names of different short paths apart.
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_') {
      name.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02x", c);
      name += buf;
    }
  }
  // A long name would pass the file system's usual limit of 255 bytes. It becomes its last 120
  // characters, a ~ and 16 hex digits, 137 in all; the hash covers the whole path, so long paths
  // with the same ending differ.
  if (name.size() > 200) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
    char buf[24];
    std::snprintf(buf, sizeof buf, "~%016llx", static_cast<unsigned long long>(h));
    name = name.substr(name.size() - 120) + buf;
  }
  int fd = ::open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // LOCK_NB gives an answer at once instead of waiting for the holder. The lock belongs to this
  // open of the file, so a second open within the same process collides with it as well.
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd);
    return -2;
  }
  return fd;
}

// Shared by the Storage and Stream objects of one open document. The last of them to go runs the
// destructor, and closing lockFd gives up the lock; a child stream that outlives the root object
// therefore keeps the document locked.
struct Document {
  std::string path;
  std::shared_ptr<Element> root = std::make_shared<Element>();
  bool writable = false;
  bool dirty = false;
  int lockFd = -1;
  ~Document() {
    if (lockFd >= 0) ::close(lockFd);
  }

  // Walks the tree depth first and closes a child before its parent; write closes the root last.
  static void writeChildren(GsfOutfile* parent, const Element& e) {
    for (const auto& [key, child] : e.children) {
      std::string name = narrow(child->name);
      GsfOutput* out = gsf_outfile_new_child(parent, name.c_str(), child->storage ? TRUE : FALSE);
      if (!out) continue;
      if (child->storage) {
        writeChildren(GSF_OUTFILE(out), *child);
      } else if (!child->data.empty()) {
        gsf_output_write(out, child->data.size(), child->data.data());
      }
      gsf_output_close(out);
      g_object_unref(out);
    }
  }

  // Builds the complete file in memory first, so the one on disk is touched only by the final
  // replacement. Since dirty is cleared only after that succeeds, a later Commit tries a failed
  // write again.
  HRESULT write() {
    initGsf();
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    if (!ole) {
      g_object_unref(memory);
      return STG_E_INSUFFICIENTMEMORY;
    }
    writeChildren(ole, *root);
    // The OLE layer puts its directory and allocation tables out on close, so the bytes in memory
    // are complete only from here on.
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    // This points into the memory output, which must stay referenced until the file is written.
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    gsf_off_t size = gsf_output_size(memory);
    bool ok = platform::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes),
                                                                   static_cast<size_t>(size)));
    g_object_unref(memory);
    if (!ok) return STG_E_WRITEFAULT;
    dirty = false;
    return S_OK;
  }

  // Copies the contents of streams into the elements, so no libgsf object is needed once read
  // returns. The first child that can't be read ends the walk with false, and read then reports an
  // invalid header.
  static bool readChildren(GsfInfile* in, Element& e) {
    int n = gsf_infile_num_children(in);
    for (int i = 0; i < n; ++i) {
      GsfInput* child = gsf_infile_child_by_index(in, i);
      if (!child) return false;
      auto el = std::make_shared<Element>();
      const char* name = gsf_infile_name_by_index(in, i);
      el->name = widen(name ? name : "");
      bool ok = true;
      // libgsf can present a stream as a GsfInfile too, but with -1 children. The count tells them
      // apart, and an empty storage, with 0, stays a storage.
      if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
        el->storage = true;
        ok = readChildren(GSF_INFILE(child), *el);
      } else {
        auto size = static_cast<size_t>(gsf_input_size(child));
        el->data.resize(size);
        ok = size == 0 || gsf_input_read(child, size, el->data.data()) != nullptr;
      }
      g_object_unref(child);
      if (!ok) return false;
      e.children[keyOf(el->name)] = el;
    }
    return true;
  }

  HRESULT read() {
    initGsf();
    std::string content;
    if (!platform::readFile(path, &content)) return STG_E_FILENOTFOUND;
    // FALSE leaves the bytes with content, which must therefore outlive the input; both end within
    // this method.
    GsfInput* in = gsf_input_memory_new(reinterpret_cast<const guint8*>(content.data()),
                                        static_cast<gsf_off_t>(content.size()), FALSE);
    GError* err = nullptr;
    GsfInfile* ole = in ? gsf_infile_msole_new(in, &err) : nullptr;
    if (err) g_error_free(err);
    bool ok = ole && readChildren(ole, *root);
    if (ole) g_object_unref(ole);
    if (in) g_object_unref(in);
    root->storage = true;
    return ok ? S_OK : STG_E_INVALIDHEADER;
  }
};

// Names have 1 to 31 characters. Here n is the index of the current one, so the 31st passes with n
// = 30 and the 32nd fails. Callers check this before keyOf, which can't take a null name.
bool validName(LPCOLESTR name) {
  if (!name || !*name) return false;
  size_t n = 0;
  for (const OLECHAR* p = name; *p; ++p, ++n)
    if (*p == u'/' || *p == u'\\' || *p == u':' || *p == u'!' || n >= 31) return false;
  return true;
}

// A cursor on one stream element: the position is its own, the bytes belong to the element and are
// there for the next Stream opened on it. It starts with one reference, which belongs to whoever
// receives the pointer.
class Stream final : public IStream {
 public:
  Stream(std::shared_ptr<Document> doc, std::shared_ptr<Element> el) : doc_(std::move(doc)), el_(std::move(el)) {
    el_->open = true;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      // Frees the element for the next open; it has to come before the delete, which ends el_.
      el_->open = false;
      delete this;
    }
    return n;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    // The position may lie past the end after a Seek or a smaller SetSize. A read there succeeds
    // with 0 bytes, so the count tells the end, not the result code. With 10 bytes and position 8,
    // a read of 5 gives 2.
    size_t have = pos_ < el_->data.size() ? el_->data.size() - pos_ : 0;
    size_t n = std::min<size_t>(have, size);
    if (n) std::memcpy(buffer, el_->data.data() + pos_, n);
    pos_ += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Write(const void* data, ULONG size, ULONG* written) override {
    // Cleared first, so that the refusals below report nothing written.
    if (written) *written = 0;
    if (!doc_->writable) return STG_E_ACCESSDENIED;
    if (!data && size) return STG_E_INVALIDPOINTER;
    // resize fills a gap left by Seek with zeros: with 4 bytes and position 6, writing 3 makes 9
    // bytes, of which the fifth and sixth are zero.
    if (pos_ + size > el_->data.size()) el_->data.resize(pos_ + size);
    if (size) std::memcpy(el_->data.data() + pos_, data, size);
    pos_ += size;
    doc_->dirty = true;
    if (written) *written = size;
    return S_OK;
  }
  HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) override {
    return seekTo(move, origin, el_->data.size(), pos_, newPosition);
  }
  HRESULT SetSize(uint64_t size) override {
    if (!doc_->writable) return STG_E_ACCESSDENIED;
    // Cuts the end off or adds zeros; pos_ stays, even when it now lies past the end.
    el_->data.resize(static_cast<size_t>(size));
    doc_->dirty = true;
    return S_OK;
  }
  // Nothing to do: the bytes are already in the shared tree, and a storage's Commit takes them to
  // the file.
  HRESULT Commit(DWORD) override { return S_OK; }
  uint64_t Size() const override { return el_->data.size(); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IStream)) return E_NOINTERFACE;
    *out = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT Stat(STATSTG* out, DWORD flags) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = STATSTG{};
    if (!(flags & STATFLAG_NONAME)) out->name = el_->name;
    out->type = STGTY_STREAM;
    out->cbSize = el_->data.size();
    out->grfMode = (doc_->writable ? STGM_READWRITE : STGM_READ) | STGM_SHARE_EXCLUSIVE;
    return S_OK;
  }

 private:
  std::shared_ptr<Document> doc_;
  std::shared_ptr<Element> el_;
  size_t pos_ = 0;
  ULONG refs_ = 1;
};

// A view of one storage element. Objects made by CreateStorage and OpenStorage have root_ false:
// their release leaves changes in the tree with dirty set, and the release of the root writes
// them.
class Storage final : public IStorage {
 public:
  Storage(std::shared_ptr<Document> doc, std::shared_ptr<Element> el, bool root)
      : doc_(std::move(doc)), el_(std::move(el)), root_(root) {
    el_->open = true;
  }
  ULONG AddRef() override { return ++refs_; }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IStorage)) return E_NOINTERFACE;
    *out = static_cast<IStorage*>(this);
    AddRef();
    return S_OK;
  }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      // Direct mode: what was written reaches the file.
      if (root_ && doc_->writable && doc_->dirty) doc_->write();
      el_->open = false;
      delete this;
    }
    return n;
  }

  HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** out) override {
    std::shared_ptr<Element> el;
    HRESULT hr = create(name, mode, false, &el);
    if (FAILED(hr)) return hr;
    *out = new Stream(doc_, el);
    return S_OK;
  }
  HRESULT OpenStream(LPCOLESTR name, void*, DWORD, DWORD, IStream** out) override {
    std::shared_ptr<Element> el;
    HRESULT hr = find(name, false, &el);
    // A bad name or a missing stream is reported before a null out. The element counts as open
    // only once the Stream is constructed, so a refusal here leaves it free.
    if (FAILED(hr) || !out) return FAILED(hr) ? hr : STG_E_INVALIDPOINTER;
    *out = new Stream(doc_, el);
    return S_OK;
  }
  HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStorage** out) override {
    std::shared_ptr<Element> el;
    HRESULT hr = create(name, mode, true, &el);
    if (FAILED(hr)) return hr;
    *out = new Storage(doc_, el, false);
    return S_OK;
  }
  HRESULT OpenStorage(LPCOLESTR name, IStorage*, DWORD, void*, DWORD, IStorage** out) override {
    std::shared_ptr<Element> el;
    HRESULT hr = find(name, true, &el);
    if (FAILED(hr) || !out) return FAILED(hr) ? hr : STG_E_INVALIDPOINTER;
    *out = new Storage(doc_, el, false);
    return S_OK;
  }
  // Removes the element and, for a storage, all that lies beneath it. An object still open on it
  // keeps working on its node, but the next write no longer reaches that node.
  HRESULT DestroyElement(LPCOLESTR name) override {
    if (!validName(name)) return STG_E_INVALIDNAME;
    if (!doc_->writable) return STG_E_ACCESSDENIED;
    auto it = el_->children.find(keyOf(name));
    if (it == el_->children.end()) return STG_E_FILENOTFOUND;
    el_->children.erase(it);
    doc_->dirty = true;
    return S_OK;
  }
  // Called on a child storage, this also writes the whole document. Without changes, or when
  // opened for reading, it succeeds without touching the file.
  HRESULT Commit(DWORD) override {
    if (!doc_->writable || !doc_->dirty) return S_OK;
    return doc_->write();
  }
  // The names as they were given, in the order of their upper-case keys rather than of creation.
  std::vector<std::u16string> ElementNames() const override {
    std::vector<std::u16string> names;
    for (const auto& [key, el] : el_->children) names.push_back(el->name);
    return names;
  }

 private:
  // Puts a new, empty element into this storage. One with the same key is replaced only with
  // STGM_CREATE and while no object is open on it; its kind is not compared, so a stream can give
  // way to a storage.
  HRESULT create(LPCOLESTR name, DWORD mode, bool storage, std::shared_ptr<Element>* out) {
    if (!validName(name)) return STG_E_INVALIDNAME;
    if (!doc_->writable) return STG_E_ACCESSDENIED;
    std::u16string key = keyOf(name);
    auto it = el_->children.find(key);
    if (it != el_->children.end()) {
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      if (it->second->open) return STG_E_ACCESSDENIED;
    }
    auto el = std::make_shared<Element>();
    el->storage = storage;
    el->name = name;
    el_->children[key] = el;
    doc_->dirty = true;
    *out = el;
    return S_OK;
  }
  // An element of the other kind counts as not found; one that is in use gives access denied.
  HRESULT find(LPCOLESTR name, bool storage, std::shared_ptr<Element>* out) {
    if (!validName(name)) return STG_E_INVALIDNAME;
    auto it = el_->children.find(keyOf(name));
    if (it == el_->children.end() || it->second->storage != storage) return STG_E_FILENOTFOUND;
    if (it->second->open) return STG_E_ACCESSDENIED;
    *out = it->second;
    return S_OK;
  }

  std::shared_ptr<Document> doc_;
  std::shared_ptr<Element> el_;
  bool root_;
  ULONG refs_ = 1;
};

// Makes the path absolute because lockDocument names the lock after it: "b.doc" opened from /a and
// "/a/b.doc" must meet at the same lock.
std::string documentPath(LPCOLESTR name) {
  std::string p = platform::path::resolve(narrow(name));
  if (!p.empty() && p[0] != '/') {
    char cwd[4096] = {};
    if (::getcwd(cwd, sizeof cwd - 1)) p = std::string(cwd) + "/" + p;
  }
  return p;
}

// The low two bits are the access mode: 0 reads, 1 writes, 2 does both.
bool writes(DWORD mode) { return (mode & 3) != STGM_READ; }
// Decides between the exclusive and the shared lock; 0x70 picks out the sharing bits. Opens for
// reading that deny nothing share the document with each other, while a writer needs it alone.
bool excludes(DWORD mode) {
  DWORD share = mode & 0x70;
  return writes(mode) || share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE ||
         share == STGM_SHARE_DENY_READ;
}

}  // namespace
}  // namespace platform::storage

using namespace platform::storage;

HRESULT StgCreateDocfile(LPCOLESTR name, DWORD mode, DWORD, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!name || !*name) return STG_E_INVALIDNAME;
  if (!writes(mode)) return STG_E_INVALIDPARAMETER;
  auto doc = std::make_shared<Document>();
  doc->path = documentPath(name);
  doc->writable = true;
  // Taken before the file is looked for, so that no other holder can create or replace it between
  // the test and the write. The returns below give the lock up through the Document's destructor.
  doc->lockFd = lockDocument(doc->path, true);
  if (doc->lockFd == -2) return STG_E_SHAREVIOLATION;
  if (doc->lockFd < 0) return STG_E_ACCESSDENIED;
  struct stat st;
  const bool exists = ::stat(doc->path.c_str(), &st) == 0;
  if (exists && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
  doc->root->storage = true;
  if (exists) {
    // The file that is there stays whole until the new document's first
    // successful commit replaces it: a failure or a crash before then
    // loses nothing.
    doc->dirty = true;
  } else {
    // A new name is taken at once; an unwritable folder is told here.
    HRESULT hr = doc->write();
    if (FAILED(hr)) return hr;
  }
  *out = new Storage(doc, doc->root, true);
  return S_OK;
}

HRESULT StgOpenStorage(LPCOLESTR name, IStorage*, DWORD mode, void*, DWORD, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!name || !*name) return STG_E_INVALIDNAME;
  auto doc = std::make_shared<Document>();
  doc->path = documentPath(name);
  doc->writable = writes(mode);
  struct stat st;
  // Tested before locking, since lockDocument creates its file and a missing document would
  // otherwise leave one behind.
  if (::stat(doc->path.c_str(), &st) != 0) return STG_E_FILENOTFOUND;
  // Held from before the read until the last object goes, so no other opener can commit a change
  // to what was read.
  doc->lockFd = lockDocument(doc->path, excludes(mode));
  if (doc->lockFd == -2) return STG_E_SHAREVIOLATION;
  if (doc->lockFd < 0) return STG_E_ACCESSDENIED;
  HRESULT hr = doc->read();
  if (FAILED(hr)) return hr;
  *out = new Storage(doc, doc->root, true);
  return S_OK;
}

namespace {

// A stream on memory: the bytes are the stream's own.
class MemoryStream final : public IStream {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IStream)) return E_NOINTERFACE;
    *out = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    const size_t have = pos_ < data_.size() ? data_.size() - pos_ : 0;
    const size_t n = have < size ? have : size;
    if (n) std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Write(const void* data, ULONG size, ULONG* written) override {
    if (written) *written = 0;
    if (!data && size) return STG_E_INVALIDPOINTER;
    // The position moves only after the growth has succeeded. A write that runs out of memory
    // leaves bytes and position as they were and reports 0 written.
    const size_t end = pos_ + size;
    if (end > data_.size()) {
      try {
        // Grows by doubling: a writer of many small records is not charged
        // a copy per record.
        if (end > data_.capacity()) data_.reserve(std::max(end, data_.capacity() * 2));
        data_.resize(end);
      } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
      }
    }
    if (size) std::memcpy(data_.data() + pos_, data, size);
    pos_ = end;
    if (written) *written = size;
    return S_OK;
  }
  HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) override {
    return seekTo(move, origin, data_.size(), pos_, newPosition);
  }
  HRESULT SetSize(uint64_t size) override {
    try {
      data_.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  uint64_t Size() const override { return data_.size(); }
  // The flags play no part, as this stream has no name to leave out.
  HRESULT Stat(STATSTG* out, DWORD) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = STATSTG{};
    out->type = STGTY_STREAM;
    out->cbSize = data_.size();
    out->grfMode = STGM_READWRITE;
    return S_OK;
  }

 private:
  // Private, so a MemoryStream can't be a local variable; it ends through the delete in Release.
  ~MemoryStream() override = default;
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  ULONG refs_ = 1;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(void* hglobal, BOOL, IStream** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  // Only a null handle is accepted: the stream makes and grows its own bytes. The BOOL is ignored,
  // as there is no handle to free on release.
  if (hglobal) return STG_E_INVALIDPARAMETER;
  *out = new MemoryStream;
  return S_OK;
}
