/*
 * Groups windows into workspaces, of which one is current, and stores a group in a .ZWS file from
 * which its windows come back scaled to the present work area. The manager owns the list and the
 * current index; a new window joins the current workspace, which is made if there is none, and a
 * switch hides the old workspace before it shows the next. Saving writes a header and one record a
 * window: documents serialize straight into the archive, charts travel as a block with its length.
 * The flags busy_, closing_, closingCurrent_ and quiet_ hold back the side effects of window
 * events that this work itself sets off.
 */
#include "realtime/workspace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <new>

#include "chart/chart.h"
#include "chart/chart_choose.h"
#include "chart/chartmdi.h"
#include "platform/mfc/afx_file.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/vregion.h"
#include "platform/win32/fileapi.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/sysparams.h"
#include "rt/rtserver.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/program_settings.h"

namespace realtime {

namespace {

// The result ends in a separator, because displayName compares it with a folder cut just after its
// last separator. It stays empty if the directory cannot be had.
std::string currentDirectory() {
  char buf[MAX_PATH] = {};
  GetCurrentDirectory(sizeof buf, buf);
  std::string dir = buf;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

size_t lastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

// A single ampersand in a menu text marks the access key and is not drawn, so "R&D" must go in as
// "R&&D" to be read as "R&D".
std::string withDoubledAmpersands(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

void showStop(const char* text) { AfxMessageBox(text, MB_OK | MB_ICONSTOP); }

// Takes the frame of the document's first view and gives null for a document without views. Hide
// and Show pass over such a member, while write() gives up the save.
CFrameWnd* frameOf(CDocument* document) {
  POSITION pos = document->GetFirstViewPosition();
  CView* view = pos ? document->GetNextView(pos) : nullptr;
  return view ? view->GetParentFrame() : nullptr;
}

}  // namespace

// ----- Pieces ---------------------------------------------------------------------------

RECT scaleSavedRect(const RECT& saved, int32_t savedWidth, int32_t savedHeight, int32_t width, int32_t height) {
  // A saved size of zero or less cannot be divided by, so the rectangle is then taken unscaled.
  // Otherwise each edge is scaled by itself with integer division: a left edge of 100 saved at
  // width 1024 becomes 100 * 1280 / 1024 = 125 at width 1280.
  if (savedWidth <= 0 || savedHeight <= 0) return saved;
  RECT r;
  r.left = static_cast<int32_t>(static_cast<int32_t>(saved.left) * width / savedWidth);
  r.right = static_cast<int32_t>(static_cast<int32_t>(saved.right) * width / savedWidth);
  r.top = static_cast<int32_t>(static_cast<int32_t>(saved.top) * height / savedHeight);
  r.bottom = static_cast<int32_t>(static_cast<int32_t>(saved.bottom) * height / savedHeight);
  return r;
}

// Keeps the root and as many last folders as fit. "C:\data\lists\tech" has 18 characters; with a
// limit of 17 it becomes "C:\...\lists\tech", exactly 17. With a limit of 7 the bare name "tech"
// is returned. The bare name is given whole even when it is longer than the limit, so callers must
// not rely on maxChars as a hard bound.
std::string abbreviatePath(const std::string& path, size_t maxChars) {
  if (path.size() <= maxChars) return path;
  const size_t sep = lastSeparator(path);
  const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  // The 4 stands for three dots and a separator: if not even these fit beside the name, no folder
  // is tried.
  if (sep == std::string::npos || name.size() + 4 > maxChars) return name;
  // The root ("C:\" or "\"), then "...", then the last folders that fit.
  size_t rootEnd = path.find_first_of("\\/", path.size() > 1 && path[1] == ':' ? 2 : 0);
  std::string root = rootEnd == std::string::npos ? std::string() : path.substr(0, rootEnd + 1);
  std::string tail = path.substr(sep);  // "\name"
  size_t cut = sep;
  // Walks back one separator at a time and keeps the longest tail that still fits with the root
  // and the dots. It stops at the root's own separator, so the root does not appear twice.
  while (cut > 0) {
    const size_t prev = path.find_last_of("\\/", cut - 1);
    if (prev == std::string::npos || prev < root.size()) break;
    const std::string longer = path.substr(prev);
    if (root.size() + 3 + longer.size() > maxChars) break;
    tail = longer;
    cut = prev;
  }
  const std::string shortened = root + "..." + tail;
  // The first tail, the separator and the name, was taken without checking it against the root's
  // length, so the sum is checked here.
  return shortened.size() <= maxChars ? shortened : name;
}

// The access keys run 1 to 9 and then 0 for the tenth entry (position 9); position 10 gets 1
// again.
std::string workspaceMenuText(int position, const std::string& displayName) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "&%d ", (position + 1) % 10);
  return prefix + withDoubledAmpersands(displayName);
}

// The order of the reads is the file format and must match writeWorkspaceHeader. Load reads the
// same fields after the version by itself, so a change of the header has to be made there too.
WorkspaceHeader readWorkspaceHeader(CArchive& ar) {
  int32_t magic = 0;
  WorkspaceHeader h;
  ar >> magic;
  // Checked before any other field, so a foreign file is refused before its bytes are taken for
  // sizes or counts.
  if (magic != kWorkspaceMagic) AfxThrowArchiveException(CArchiveException::badSchema, nullptr, "not a workspace file");
  ar >> h.version;
  if (h.version < 0 || h.version > kWorkspaceVersion)
    AfxThrowArchiveException(CArchiveException::badSchema, nullptr, "workspace file of a later version");
  ar >> h.width >> h.height >> h.count >> h.zoomed;
  if (h.count < 0) AfxThrowArchiveException(CArchiveException::badIndex, nullptr, "negative window count");
  return h;
}

void writeWorkspaceHeader(CArchive& ar, const WorkspaceHeader& h) {
  ar << kWorkspaceMagic << h.version << h.width << h.height << h.count << h.zoomed;
}

// The rectangle starts as zeros, so a failed query gives a size of 0 by 0. Saved in a header, that
// makes scaleSavedRect leave the rectangles as they are on loading.
SIZE currentWorkArea() {
  RECT r{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// ----- The new-workspace dialog ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CNewWorkSpaceDlg, CDialog)
  ON_LBN_DBLCLK(kIdcWindowKinds, OnDoubleClick)
END_MESSAGE_MAP()

BOOL CNewWorkSpaceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(kIdcWindowKinds, this);
  // The codes differ from the order shown, so the code goes with each item as its data, and OnOK
  // reads it from there instead of using the position.
  static const struct {
    const char* text;
    int code;
  } kinds[] = {{"Chart Window", 2}, {"News Window", 1}, {"Quote List", 0}, {"Time and Sales Window", 4},
               {"Portfolio Window", 3}};
  int selected = 0;
  for (const auto& k : kinds) {
    const int at = m_list.AddString(k.text);
    m_list.SetItemData(at, static_cast<DWORD_PTR>(k.code));
    if (k.code == m_choice) selected = at;
  }
  m_list.SetCurSel(selected);
  return TRUE;
}

// With no line selected the choice becomes -1, which runNewWorkspaceDialog hands on to its caller
// together with IDOK.
void CNewWorkSpaceDlg::OnOK() {
  const int at = m_list.GetCurSel();
  m_choice = at < 0 ? -1 : static_cast<int>(m_list.GetItemData(at));
  CDialog::OnOK();
}

// ----- CWorkSpace -----------------------------------------------------------------------

std::string CWorkSpace::displayName(const std::string& cwd) const {
  // A workspace in the given directory shows by its bare name: "C:\Data\tech" with cwd "c:/data/"
  // gives "tech", since letter case and the kind of separator do not count. One from elsewhere is
  // shortened, to 17 characters if it has a file and to 7 if not.
  if (name_.empty()) return kUntitledText;
  const size_t sep = lastSeparator(name_);
  if (sep != std::string::npos) {
    const std::string dir = name_.substr(0, sep + 1);
    // The sizes are compared first because this form of std::equal has no end for cwd and would
    // read beyond a shorter one.
    if (dir.size() == cwd.size() && std::equal(dir.begin(), dir.end(), cwd.begin(), [](char a, char b) {
          if ((a == '/' || a == '\\') && (b == '/' || b == '\\')) return true;
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return name_.substr(sep + 1);
  }
  return abbreviatePath(name_, hasFile_ ? 17 : 7);
}

// Null must be turned away first: document members and blanked entries hold a null chart, so a
// null window would otherwise match them.
bool CWorkSpace::ContainsView(const ChartMdi* window) const {
  if (!window) return false;
  return std::any_of(members_.begin(), members_.end(), [&](const Member& m) { return m.chart == window; });
}

bool CWorkSpace::ContainsDocument(const CDocument* document) const {
  if (!document) return false;
  return std::any_of(members_.begin(), members_.end(), [&](const Member& m) { return m.document == document; });
}

// Entries blanked by RemoveMember or CloseMembers do not count, so a workspace can be empty here
// while members_ still has elements.
bool CWorkSpace::IsEmpty() const {
  return std::none_of(members_.begin(), members_.end(), [](const Member& m) { return m.document || m.chart; });
}

// modified_ covers changes to the workspace itself, such as windows added or removed. Documents
// are asked afresh on each call, so their edits show without any notice to the workspace.
bool CWorkSpace::IsModified() const {
  if (modified_) return true;
  return std::any_of(members_.begin(), members_.end(),
                     [](const Member& m) { return m.document && m.document->IsModified(); });
}

// Hide, Show and the loaders set quiet_ around their own placement changes, so that a report
// arriving from these does not count as a change by the user. Clearing the mark also clears the
// documents' flags, as IsModified would otherwise stay true through them.
void CWorkSpace::UpdateModified(bool modified) {
  if (quiet_) return;
  if (!modified)
    for (const Member& m : members_)
      if (m.document) m.document->SetModifiedFlag(FALSE);
  modified_ = modified;
  owner_.UpdatePane();
}

// A window already in the list is left as it is and the call still succeeds, without marking the
// workspace modified. A new one marks it, which is why OpenWorkSpace clears the mark once all
// windows are loaded.
bool CWorkSpace::AddMember(const Member& member) {
  const void* key = member.document ? static_cast<const void*>(member.document) : member.chart;
  for (const Member& m : members_)
    if ((m.document && m.document == key) || (m.chart && m.chart == key)) return true;
  members_.push_back(member);
  const bool was = modified_;
  modified_ = true;
  if (!was) owner_.UpdatePane();
  return true;
}

bool CWorkSpace::RemoveMember(const void* window) {
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if ((it->document && it->document == window) || (it->chart && it->chart == window)) {
      // While closing_ is set the entry is blanked instead of erased, so the list keeps its length
      // and order, and the modified mark is left alone.
      if (closing_) {
        *it = Member{};
      } else {
        members_.erase(it);
        modified_ = true;
        // A workspace that has lost its last window has nothing to save, so no question about
        // changes should come up for it.
        if (IsEmpty()) modified_ = false;
      }
      owner_.UpdatePane();
      return true;
    }
  }
  return false;
}

// Notes what Show needs to bring the windows back alike: their order, the active window and
// whether it was maximised. This has to come before the frames are hidden, since the z-order and
// the active window are read from the live MDI client.
void CWorkSpace::Hide() {
  CMDIFrameWnd* mdi = owner_.frame_ ? dynamic_cast<CMDIFrameWnd*>(owner_.frame_) : nullptr;
  if (mdi) {
    // Front to back: the MDI children's z-order, when every member is among them.
    std::vector<Member> ordered;
    std::vector<bool> taken(members_.size(), false);
    for (HWND h = ::GetWindow(mdi->m_hWndMDIClient, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
      for (size_t i = 0; i < members_.size(); ++i) {
        // Charts are not matched to a window handle here. A workspace holding one therefore ends
        // with a shorter ordered list and keeps its old order under the size check below.
        if (taken[i] || !members_[i].document) continue;
        CFrameWnd* f = frameOf(members_[i].document);
        if (f && f->m_hWnd == h) {
          ordered.push_back(members_[i]);
          taken[i] = true;
        }
      }
    }
    if (ordered.size() == members_.size()) members_ = ordered;
    BOOL maximized = FALSE;
    CMDIChildWnd* active = mdi->MDIGetActive(&maximized);
    activeWindow_ = active;
    zoomed_ = false;
    // The maximised child is restored before it is hidden and the state kept in zoomed_, from
    // which Show maximises it again. quiet_ covers the size change this causes.
    if (active && maximized) {
      quiet_ = true;
      mdi->MDIRestore(active);
      quiet_ = false;
      zoomed_ = true;
    }
  }
  for (const Member& m : members_)
    if (m.document)
      if (CFrameWnd* f = frameOf(m.document)) f->ShowWindow(SW_HIDE);
  if (owner_.frame_) owner_.frame_->Invalidate();
}

void CWorkSpace::Show() {
  CWnd* last = nullptr;
  // Back to front, so that the first member ends up in front.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (!it->document) continue;
    if (CFrameWnd* f = frameOf(it->document)) {
      // Shown without activation, so that focus does not pass through each window in turn; the one
      // wanted is activated once at the end.
      f->ShowWindow(SW_SHOWNOACTIVATE);
      it->document->UpdateFrameCounts();
      last = f;
    }
  }
  // With no remembered window the last one shown is taken, which is the first member in the list
  // having a frame, the frontmost.
  if (!activeWindow_) activeWindow_ = last;
  // The remembered window may have been closed since. Its pointer is only compared with the
  // members' present frames, and it is used only if one of them matches.
  bool member = false;
  for (const Member& m : members_)
    if (m.document && frameOf(m.document) == activeWindow_) member = true;
  CMDIFrameWnd* mdi = owner_.frame_ ? dynamic_cast<CMDIFrameWnd*>(owner_.frame_) : nullptr;
  if (member && mdi) {
    mdi->MDIActivate(activeWindow_);
    if (zoomed_) {
      quiet_ = true;
      mdi->MDIMaximize(activeWindow_);
      quiet_ = false;
    }
  }
}

// Works on a copy, back to front, and blanks the list beforehand. A closing window that reports
// itself through RemoveMember then finds no entry, and the loop cannot be upset by changes to
// members_. closing_ stays set afterwards: the workspace is not meant to be used again.
void CWorkSpace::CloseMembers() {
  closing_ = true;
  activeWindow_ = nullptr;
  std::vector<Member> members = members_;
  for (Member& m : members_) m = Member{};
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->document) it->document->OnCloseDocument();
    else if (it->chart) it->chart->free();
  }
  members_.clear();
}

// Lets each document ask about its own changes first, then asks once for the workspace. False
// means that the user cancelled or a save failed, and the caller must not go on closing. Answering
// no returns true and leaves the marks set.
bool CWorkSpace::SaveModified(CWnd* parent) {
  closing_ = true;
  // A copy is walked because a window that goes away during a prompt changes members_ through
  // RemoveMember.
  for (const Member& m : std::vector<Member>(members_)) {
    if (m.document && !m.document->SaveModified()) {
      closing_ = false;
      return false;
    }
  }
  closing_ = false;
  if (!IsModified()) return true;
  char text[MAX_PATH + 64];
  std::snprintf(text, sizeof text, kSaveChangesText, displayName(currentDirectory()).c_str());
  switch (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL: return false;
    case IDYES: return Save(parent, false);
    default: return true;
  }
}

void CWorkSpace::write(CArchive& ar) {
  const SIZE area = currentWorkArea();
  WorkspaceHeader h;
  h.width = area.cx;
  h.height = area.cy;
  // The count must use the same test as the loop that writes the records, since Load reads exactly
  // that many. A window added with isChart false is neither counted nor written.
  int32_t count = 0;
  for (const Member& m : members_)
    if (m.document || m.isChart) ++count;
  h.count = count;
  h.zoomed = zoomed_ ? 1 : 0;
  writeWorkspaceHeader(ar, h);
  for (const Member& m : members_) {
    if (m.document) {
      CDocTemplate* tmpl = m.document->GetDocTemplate();
      CFrameWnd* frame = frameOf(m.document);
      if (!tmpl || !frame) AfxThrowArchiveException(CArchiveException::genericException, nullptr, "member without frame");
      CString newName;
      tmpl->GetDocString(newName, CDocTemplate::fileNewName);
      WINDOWPLACEMENT wp{};
      wp.length = sizeof wp;
      if (!frame->GetWindowPlacement(&wp))
        AfxThrowArchiveException(CArchiveException::genericException, nullptr, "no placement");
      ar << int32_t{0} << newName;
      // A minimised window is reported as SW_SHOWMINIMIZED but stored as SW_MINIMIZE, which does
      // not activate it when it is applied on loading. The rectangle is the normal position, so
      // such a window keeps the place it will be restored to.
      ar << static_cast<int16_t>(wp.showCmd == SW_SHOWMINIMIZED ? SW_MINIMIZE : wp.showCmd);
      ar << static_cast<int32_t>(wp.rcNormalPosition.left) << static_cast<int32_t>(wp.rcNormalPosition.top)
         << static_cast<int32_t>(wp.rcNormalPosition.right) << static_cast<int32_t>(wp.rcNormalPosition.bottom);
      m.document->Serialize(ar);
    } else if (m.isChart) {
      writeChart(ar, m.chart);
    }
  }
}

// With nothing to write, the result is closing_: while closing that passes as success without a
// message, otherwise the user is told and the save fails. An empty path, from a cancelled dialog
// or a missing chooser, returns false without a message.
bool CWorkSpace::Save(CWnd* /*parent*/, bool saveAs) {
  bool anyWritable = std::any_of(members_.begin(), members_.end(), [](const Member& m) { return m.document || m.isChart; });
  if (!anyWritable) {
    if (!closing_) AfxMessageBox(kNothingToSaveText, MB_OK | MB_ICONEXCLAMATION);
    return closing_;
  }
  std::string path = name_;
  if (!hasFile_ || saveAs || name_.empty()) {
    const auto& chooser = owner_.fileChooser();
    const size_t sep = lastSeparator(name_);
    const std::string dir = sep == std::string::npos ? owner_.workspaceDirectory() : name_.substr(0, sep + 1);
    const std::string base = sep == std::string::npos ? name_ : name_.substr(sep + 1);
    path = chooser ? chooser(false, dir, base, kSaveFilter, kSaveTitle) : std::string();
    if (path.empty()) return false;
  } else {
    path += ".ZWS";
  }
  const size_t sep = lastSeparator(path);
  const size_t dot = path.rfind('.');
  // A dot counts as an extension only after the last separator: "C:\a.b\list" becomes
  // "C:\a.b\list.ZWS", while "list.zws" stays as it is.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) path += ".ZWS";
  CFile file;
  CFileException fe;
  bool ok = false;
  if (file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::modeAtomicReplace,
                &fe)) {
    try {
      CArchive ar(&file, CArchive::store, 4096);
      try {
        write(ar);
        ar.Close();
      } catch (...) {
        // Abort drops the buffered bytes before the archive goes out of scope, as its destructor
        // would otherwise try to flush them into a file already given up.
        ar.Abort();
        throw;
      }
      // Closed before ok is set, so that an error on closing also counts as a failed save.
      file.Close();
      ok = true;
    } catch (CException& e) {
      file.Abort();
      std::clog << "\nWorkspace " << path << " not saved: " << e.GetErrorMessage().GetString() << "\n" << std::flush;
    }
  }
  if (!ok) {
    showStop(kSaveFailedText);
    return false;
  }
  const size_t dot2 = path.rfind('.');
  // Names are kept without the extension: the next save appends it again, and OpenWorkSpace finds
  // an open workspace by the name in this form.
  name_ = path.substr(0, dot2);
  hasFile_ = true;
  UpdateModified(false);
  return true;
}

namespace {

// A private temporary file that goes with the object.
struct PrivateFile {
  // mkstemp puts the final name into path itself, so path must stay declared before fd. Whoever
  // closes fd early has to set it to -1, or the destructor closes the number a second time.
  std::string path = (std::filesystem::temp_directory_path() / "zws-chart-XXXXXX").string();
  int fd = ::mkstemp(path.data());
  ~PrivateFile() {
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
  }
};

}  // namespace

// The archive needs the block's length ahead of its bytes, and that is not known until the chart
// is written. So the chart goes to a temporary file first and is copied from there after the kind
// 1 and the size.
void CWorkSpace::writeChart(CArchive& ar, ChartMdi* window) {
  if (!owner_.writer_)
    AfxThrowArchiveException(CArchiveException::genericException, nullptr, "chart windows cannot be written yet");
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  HWND h = window ? window->hwnd() : nullptr;
  if (!h || !::GetWindowPlacement(h, &wp))
    AfxThrowArchiveException(CArchiveException::genericException, nullptr, "chart window without placement");
  PrivateFile file;
  if (file.fd < 0) AfxThrowArchiveException(CArchiveException::genericException, nullptr, "no temporary file for a chart");
  {
    VArchiver block;
    const int32_t show = wp.showCmd == SW_SHOWMINIMIZED ? SW_MINIMIZE : static_cast<int32_t>(wp.showCmd);
    if (!block.openWrite(file.path))
      AfxThrowArchiveException(CArchiveException::genericException, nullptr, "chart block not opened");
    // The block has its own version and its own order of edges, top, bottom, left, right, unlike
    // the document records. restoreChart reads them in this order.
    block << int32_t{1} << show << static_cast<int32_t>(wp.rcNormalPosition.top)
          << static_cast<int32_t>(wp.rcNormalPosition.bottom) << static_cast<int32_t>(wp.rcNormalPosition.left)
          << static_cast<int32_t>(wp.rcNormalPosition.right);
    const bool wrote = owner_.writer_(block, window);
    // close() stands first so that the block is closed even when the writer reported failure; the
    // file is read back only after that.
    if (!block.close() || !wrote)
      AfxThrowArchiveException(CArchiveException::genericException, nullptr, "chart block not written");
  }
  std::ifstream in(file.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators read the buffer directly and do not set the stream's state, so this test mainly
  // catches a file that could not be opened.
  if (!in.good() && !in.eof()) AfxThrowArchiveException(CArchiveException::genericException, nullptr, "chart block");
  ar << int32_t{1} << static_cast<int32_t>(bytes.size());
  // Copied in pieces of at most 8192 bytes: a block of 20000 goes as 8192, 8192 and 3616.
  for (size_t done = 0; done < bytes.size(); done += 8192)
    ar.Write(bytes.data() + done, static_cast<UINT>(std::min<size_t>(8192, bytes.size() - done)));
}

// Copies the whole block out of the archive before opening it. The archive then stands at the next
// record however much of the block the restorer reads. The kind has already been read by Load.
void CWorkSpace::restoreChart(CArchive& ar, int32_t savedWidth, int32_t savedHeight, SIZE area) {
  int32_t length = 0;
  ar >> length;
  if (length < 0) AfxThrowArchiveException(CArchiveException::badIndex, nullptr, "negative chart block length");
  PrivateFile file;
  if (file.fd < 0) AfxThrowArchiveException(CArchiveException::genericException, nullptr, "no temporary file for a chart");
  char piece[8192];
  bool written = true;
  for (int32_t left = length; left > 0;) {
    const UINT n = static_cast<UINT>(std::min<int32_t>(left, sizeof piece));
    if (ar.Read(piece, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile, nullptr, "chart block cut short");
    // write() may take fewer bytes than offered, so the rest is offered again. After a failure the
    // reading goes on without writing, and the error is thrown below.
    for (UINT done = 0; done < n && written;) {
      const ssize_t w = ::write(file.fd, piece + done, n - done);
      if (w <= 0) written = false;
      else done += static_cast<UINT>(w);
    }
    left -= static_cast<int32_t>(n);
  }
  const int closed = ::close(file.fd);
  file.fd = -1;
  if (closed != 0 || !written)
    AfxThrowArchiveException(CArchiveException::genericException, nullptr, "chart block not copied");
  VArchiver block;
  if (!block.openRead(file.path)) AfxThrowArchiveException(CArchiveException::genericException, nullptr, "chart block");
  int32_t version = 0, show = 0, top = 0, bottom = 0, left = 0, right = 0;
  block >> version >> show >> top >> bottom >> left >> right;
  if (block.failed() || (version != 1 && version != 2))
    AfxThrowArchiveException(CArchiveException::badSchema, nullptr, "chart block");
  if (version == 2) return;  // a place without a window
  const RECT scaled = scaleSavedRect(RECT{left, top, right, bottom}, savedWidth, savedHeight, area.cx, area.cy);
  VRectangle frame;
  frame.fromRect(scaled);
  ChartMdi* window =
      owner_.restorer_ ? owner_.restorer_(block, show == SW_MINIMIZE ? -1 : 0, show == SW_SHOWNORMAL ? &frame : nullptr)
                       : nullptr;
  if (!window) AfxThrowArchiveException(CArchiveException::genericException, nullptr, "chart window not restored");
  if (HWND h = window->hwnd()) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ::GetWindowPlacement(h, &wp);
    wp.rcNormalPosition = scaled;
    quiet_ = true;
    ::SetWindowPlacement(h, &wp);
    quiet_ = false;
  }
  AddMember(Member{nullptr, window, true});
  collectNotices(window);
}

// The same mark on a security, historyLimitReached, leads to different notices: for a chart of
// period 'I' it is the intraday history limit, for others the daily symbol limit. A notice already
// noted or already told in this run is not looked for again.
void CWorkSpace::collectNotices(ChartMdi* window) {
  const Chart* c = window ? window->getChart() : nullptr;
  if (!c) return;
  // The chart asked its securities for live data as it opened: their marks
  // say what the service's limits refused.
  const std::vector<Security*>& securities = c->getSecurities();
  auto anyMarked = [&](int16_t Security::*mark) {
    return std::any_of(securities.begin(), securities.end(), [&](const Security* s) { return s && s->*mark; });
  };
  const chart::OncePerRun& told = chart::oncePerRun();
  if (c->period == 'I') {
    if (!notices_.intradayLimit && !told.intradayHistoryLimitTold)
      notices_.intradayLimit = anyMarked(&Security::historyLimitReached);
    if (!notices_.notLive && !told.liveIntradayLimitTold) notices_.notLive = anyMarked(&Security::intradayLimitReached);
  } else if (!notices_.dailyLimit && !told.symbolsPerDayLimitTold) {
    notices_.dailyLimit = anyMarked(&Security::historyLimitReached);
  }
}

// The notices are collected chart by chart and told together after the load. They are taken over
// and cleared first, and each flag is set before its box opens, because a modal box keeps
// processing messages and the same notice could otherwise come up again.
void CWorkSpace::tellLoadNotices(CWnd* parent) {
  const LoadNotices notices = notices_;
  notices_ = LoadNotices{};
  chart::OncePerRun& told = chart::oncePerRun();
  if (notices.dailyLimit && !told.symbolsPerDayLimitTold) {
    told.symbolsPerDayLimitTold = true;
    showStop(app::loadString(chart::kIdsSymbolsPerDayLimit).c_str());
  }
  if (notices.intradayLimit && !told.intradayHistoryLimitTold) {
    told.intradayHistoryLimitTold = true;
    showStop(app::loadString(chart::kIdsIntradayHistoryLimit).c_str());
  }
  if (notices.notLive && !told.liveIntradayLimitTold) {
    told.liveIntradayLimitTold = true;
    CNonLiveDlg notice(parent);
    notice.DoModal();
  }
}

// Expects the archive just behind the magic and version, which OpenWorkSpace has read. Any
// exception leaves the windows restored so far in the workspace, for OpenWorkSpace to close.
void CWorkSpace::Load(CArchive& ar, int32_t /*version*/) {
  int32_t width = 0, height = 0, count = 0, zoomed = 0;
  ar >> width >> height >> count >> zoomed;
  if (count < 0) AfxThrowArchiveException(CArchiveException::badIndex, nullptr, "negative window count");
  const SIZE area = currentWorkArea();
  CWinApp* app = AfxGetApp();
  for (int32_t i = 0; i < count; ++i) {
    int32_t kind = 0;
    ar >> kind;
    if (kind != 0) {
      restoreChart(ar, width, height, area);
      continue;
    }
    CString newName;
    ar >> newName;
    // The name stored by write() picks the template; an empty one stands for "New Watch". The
    // first template with exactly this name is used.
    const std::string wanted = newName.IsEmpty() ? std::string("New Watch") : std::string(newName.GetString());
    CDocTemplate* tmpl = nullptr;
    if (app) {
      POSITION pos = app->GetFirstDocTemplatePosition();
      while (pos && !tmpl) {
        CDocTemplate* t = app->GetNextDocTemplate(pos);
        CString s;
        if (t && t->GetDocString(s, CDocTemplate::fileNewName) && wanted == s.GetString()) tmpl = t;
      }
    }
    if (!tmpl) AfxThrowArchiveException(CArchiveException::genericException, nullptr, "unknown window kind");
    int16_t show = 0;
    int32_t l = 0, t = 0, r = 0, b = 0;
    ar >> show >> l >> t >> r >> b;
    const RECT scaled = scaleSavedRect(RECT{l, t, r, b}, width, height, area.cx, area.cy);
    CDocument* doc = tmpl->CreateNewDocument();
    if (!doc) AfxThrowMemoryException();
    // Points at a local of this pass while the window is being made, so each way out, the
    // exceptions included, has to reset it to null.
    restoreRect_ = &scaled;
    const BOOL autoDelete = doc->m_bAutoDelete;
    // With auto-delete on, a frame that fails halfway could delete the document along with its
    // last view, and the delete below would then free it twice.
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
      restoreRect_ = nullptr;
      delete doc;
      AfxThrowMemoryException();
    }
    doc->SetModifiedFlag(TRUE);
    try {
      doc->Serialize(ar);
    } catch (...) {
      restoreRect_ = nullptr;
      frame->DestroyWindow();
      throw;
    }
    doc->SetModifiedFlag(FALSE);
    // Comes after Serialize, so that the views' first update finds the loaded content.
    tmpl->InitialUpdateFrame(frame, doc, TRUE);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    frame->GetWindowPlacement(&wp);
    wp.rcNormalPosition = scaled;
    wp.showCmd = static_cast<UINT>(show);
    quiet_ = true;
    frame->SetWindowPlacement(&wp);
    quiet_ = false;
    AddMember(Member{doc, nullptr, false});
    restoreRect_ = nullptr;
  }
  CMDIFrameWnd* mdi = owner_.frame_ ? dynamic_cast<CMDIFrameWnd*>(owner_.frame_) : nullptr;
  if (zoomed && mdi) {
    if (CMDIChildWnd* active = mdi->MDIGetActive()) {
      activeWindow_ = active;
      zoomed_ = true;
      quiet_ = true;
      mdi->MDIMaximize(active);
      quiet_ = false;
    }
  }
  // Set last, so a load that throws does not get here and CloseCurrentWorkSpace does not note the
  // broken file as the last workspace on this account.
  hasFile_ = true;
}

// ----- CWorkSpaceManager ----------------------------------------------------------------

namespace {

// The file dialog of the window core, for a program that installs no chooser
// of its own; filters come as "text|patterns|...|", as the constants hold them.
std::string chooseWithFileDialog(bool open, const std::string& dir, const std::string& name, const char* filter,
                                 const char* title) {
  // The dialog wants strings ended by zero and an empty string at the close, so each bar becomes a
  // zero and one more is added: "text|patterns|" turns into two strings and the end mark.
  std::string pairs = filter ? filter : "";
  for (char& c : pairs)
    if (c == '|') c = '\0';
  pairs.push_back('\0');
  char file[MAX_PATH] = {};
  name.copy(file, sizeof file - 1);
  OPENFILENAME request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
  request.lpstrFilter = pairs.c_str();
  request.nFilterIndex = 1;
  request.lpstrFile = file;
  request.nMaxFile = sizeof file;
  request.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  request.lpstrTitle = title;
  request.lpstrDefExt = "zws";
  // Opening demands an existing file, saving asks before overwriting one. Cancelling or a failed
  // dialog both give an empty path.
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
  const BOOL chosen = open ? GetOpenFileName(&request) : GetSaveFileName(&request);
  return chosen ? std::string(file) : std::string();
}

}  // namespace

CWorkSpaceManager::CWorkSpaceManager() : chooser_(&chooseWithFileDialog) {}
CWorkSpaceManager::~CWorkSpaceManager() = default;

int CWorkSpaceManager::AddWorkSpace(const std::string& name) {
  spaces_.push_back(std::make_unique<CWorkSpace>(*this, name));
  return static_cast<int>(spaces_.size()) - 1;
}

// Tries WorkSpaceN from counter_ on until no such .ZWS file exists, and returns the path without
// extension. The counter stays at the number found, so numbers already seen as taken are not
// tested again.
std::string CWorkSpaceManager::nextDefaultName() {
  std::string dir = directory_.empty() ? currentDirectory() : directory_;
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  for (;;) {
    char name[64];
    std::snprintf(name, sizeof name, "WorkSpace%d", counter_);
    CFileStatus st;
    if (!CFile::GetStatus((dir + name + ".ZWS").c_str(), st)) return dir + name;
    ++counter_;
  }
}

void CWorkSpaceManager::prepareWorkspace(int index) {
  CWorkSpace* ws = GetWorkSpace(index);
  if (!ws || !ws->GetName().empty()) return;
  // The directory becomes the current one, so displayName finds the new name there and shows it
  // without its folder.
  if (!directory_.empty()) SetCurrentDirectory(directory_.c_str());
  ws->SetName(nextDefaultName());
}

bool CWorkSpaceManager::ensureCurrent() {
  if (GetCurrentWorkSpace()) return true;
  const int index = AddWorkSpace("");
  prepareWorkspace(index);
  SetCurrentWorkSpace(index, true);
  UpdateWindowMenu();
  UpdatePane();
  return GetCurrentWorkSpace() != nullptr;
}

bool CWorkSpaceManager::AddChartWindow(ChartMdi* window, bool isChart) {
  if (!window || !ensureCurrent()) return false;
  return GetCurrentWorkSpace()->AddMember(CWorkSpace::Member{nullptr, window, isChart});
}

bool CWorkSpaceManager::AddDocumentWindow(CDocument* document) {
  if (!document || !ensureCurrent()) return false;
  return GetCurrentWorkSpace()->AddMember(CWorkSpace::Member{document, nullptr, false});
}

// A window in another workspace makes that one current before it is removed, because closing an
// emptied workspace works on the current one. Without a current workspace nothing is done, which
// also covers reports arriving while CloseCurrentWorkSpace has the index at -1. The result is true
// in each case.
bool CWorkSpaceManager::removeWindow(const void* window, bool isDocument) {
  CWorkSpace* cur = GetCurrentWorkSpace();
  if (!cur) return true;
  auto holds = [&](CWorkSpace* ws) {
    return isDocument ? ws->ContainsDocument(static_cast<const CDocument*>(window))
                      : ws->ContainsView(static_cast<const ChartMdi*>(window));
  };
  auto removeFromCurrent = [&]() {
    CWorkSpace* ws = GetCurrentWorkSpace();
    ws->RemoveMember(window);
    // While a load, a save or a closing runs, an emptied workspace must stay, as the running code
    // still uses its index or pointer.
    if (ws->IsEmpty() && !busy_ && !ws->closing()) CloseCurrentWorkSpace(-1);
  };
  if (holds(cur)) {
    removeFromCurrent();
    return true;
  }
  for (int i = 0; i < GetCount(); ++i) {
    if (i != current_ && holds(spaces_[i].get())) {
      SetCurrentWorkSpace(i, true);
      removeFromCurrent();
      return true;
    }
  }
  return true;
}

bool CWorkSpaceManager::RemoveChartWindow(ChartMdi* window) { return removeWindow(window, false); }
bool CWorkSpaceManager::RemoveDocumentWindow(CDocument* document) { return removeWindow(document, true); }

CWorkSpace* CWorkSpaceManager::GetWorkSpace(int index) const {
  return index >= 0 && index < GetCount() ? spaces_[index].get() : nullptr;
}

int CWorkSpaceManager::FindWorkSpaceByName(const std::string& name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (spaces_[i]->GetName() == name) return i;
  return -1;
}

CWorkSpace* CWorkSpaceManager::FindWorkSpaceOfView(const ChartMdi* window) const {
  for (const auto& ws : spaces_)
    if (ws->ContainsView(window)) return ws.get();
  return nullptr;
}

CWorkSpace* CWorkSpaceManager::FindWorkSpaceOfDocument(const CDocument* document) const {
  for (const auto& ws : spaces_)
    if (ws->ContainsDocument(document)) return ws.get();
  return nullptr;
}

// Without force the switch is refused while busy_ is set. A bad index is found before anything is
// hidden, so the old workspace then stays in view.
bool CWorkSpaceManager::SetCurrentWorkSpace(int index, bool force) {
  if (!force && busy_) return false;
  if (index == current_ && GetWorkSpace(index)) return true;
  CWorkSpace* next = GetWorkSpace(index);
  if (!next) return false;
  if (CWorkSpace* old = GetCurrentWorkSpace()) old->Hide();
  current_ = index;
  next->Show();
  UpdatePane();
  return true;
}

bool CWorkSpaceManager::ActivateNext(bool forward, bool force) {
  if ((!force && busy_) || current_ < 0 || GetCount() == 0) return false;
  const int n = GetCount();
  // Adding n - 1 instead of subtracting 1 keeps the remainder from going negative: with three
  // workspaces, going back from 0 gives (0 + 2) % 3 = 2.
  const bool ok = SetCurrentWorkSpace(forward ? (current_ + 1) % n : (current_ + n - 1) % n, true);
  UpdateWindowMenu();
  return ok;
}

// next is an index into the list as it stands before the closing, or -1 for no wish.
// closingCurrent_ stops a second call set off by the windows being closed.
void CWorkSpaceManager::CloseCurrentWorkSpace(int next) {
  if (closingCurrent_) return;
  CWorkSpace* ws = GetCurrentWorkSpace();
  if (!ws) return;
  closingCurrent_ = true;
  if (ws->hasFile()) lastWorkspace_ = ws->GetName();
  const int closed = current_;
  // Taken away before the windows close, so that their reports to removeWindow end there at once.
  current_ = -1;
  UpdatePane();
  ws->CloseMembers();
  spaces_.erase(spaces_.begin() + closed);
  // Erasing moves later entries down by one: closing 1 with next 3 must show 2. Without a usable
  // next, the workspace that moved into the closed place is shown, or the first if the last one
  // was closed.
  if (next > closed) --next;
  if (next < 0 || next >= GetCount()) next = closed < GetCount() ? closed : 0;
  if (GetCount() > 0) SetCurrentWorkSpace(next, true);
  UpdatePane();
  UpdateWindowMenu();
  closingCurrent_ = false;
}

// Returns the new index, or -1 also when the workspace was already open and has just been brought
// to the front, so -1 does not always mean failure. A given path skips both the file dialog and
// the check for the nightly run.
int CWorkSpaceManager::OpenWorkSpace(CWnd* parent, const char* givenPath) {
  std::string path;
  if (!givenPath) {
    path = chooser_ ? chooser_(true, directory_, "", kOpenFilter, kOpenTitle) : std::string();
    if (path.empty()) return -1;
    // The server's nightly run rewrites the data that the windows would load.
    if (RTServer::IsProcessingEOD()) {
      showStop(kEndOfDayText);
      return -1;
    }
  } else {
    path = givenPath;
  }
  const size_t sep = lastSeparator(path);
  const size_t dot = path.rfind('.');
  const bool hasExt = dot != std::string::npos && (sep == std::string::npos || dot > sep);
  const std::string name = hasExt ? path.substr(0, dot) : path;
  std::string ext = hasExt ? path.substr(dot + 1) : std::string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A chosen older group file opens its charts; a given path is a workspace.
  const bool group = !givenPath && ext == "GRP";
  // The extension given is dropped in favour of .zws, so "list.txt" opens "list.zws".
  if (!group) path = name + ".zws";
  const int existing = FindWorkSpaceByName(name);
  if (existing >= 0 && spaces_[existing]->hasFile()) {
    SetCurrentWorkSpace(existing, true);
    UpdateWindowMenu();
    return -1;
  }
  const bool wasBusy = busy_;
  // Keeps an emptied workspace from being closed and an unforced switch from happening while the
  // index is in use. The former value is put back at the end, since a caller may have set it
  // already.
  busy_ = true;
  const int previous = current_;
  int index = -1;
  bool ok = false;
  CFile file;
  if (group) {
    index = AddWorkSpace(name);
    SetCurrentWorkSpace(index, true);
    UpdateWindowMenu();
    ok = openGroup(path, *spaces_[index]);
  } else if (file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
    try {
      CArchive ar(&file, CArchive::load, 4096);
      // Reads just the magic and version; Load goes on from there. The workspace is added only
      // after both are accepted, so a foreign file leaves the current one in view and index at -1.
      const WorkspaceHeader h = [&] {
        int32_t magic = 0, version = 0;
        ar >> magic;
        if (magic != kWorkspaceMagic) AfxThrowArchiveException(CArchiveException::badSchema);
        ar >> version;
        if (version < 0 || version > kWorkspaceVersion) AfxThrowArchiveException(CArchiveException::badSchema);
        WorkspaceHeader hh;
        hh.version = version;
        return hh;
      }();
      index = AddWorkSpace(name);
      SetCurrentWorkSpace(index, true);
      UpdateWindowMenu();
      spaces_[index]->Load(ar, h.version);
      ar.Close();
      file.Close();
      ok = true;
    } catch (CException& e) {
      file.Abort();
      std::clog << "\nWorkspace " << path << " not opened: " << e.GetErrorMessage().GetString() << "\n" << std::flush;
    } catch (const std::bad_alloc&) {
      file.Abort();
    }
  }
  if (ok) {
    spaces_[index]->UpdateModified(false);
    spaces_[index]->tellLoadNotices(parent);
  } else {
    if (index >= 0) {
      const bool wasClosing = closingCurrent_;
      if (current_ != index) SetCurrentWorkSpace(index, true);
      // The failed workspace was appended last, so previous lies before it and stays valid when it
      // is erased.
      CloseCurrentWorkSpace(previous >= 0 ? previous : -1);
      closingCurrent_ = wasClosing;
    }
    if (previous >= 0 && previous < GetCount()) SetCurrentWorkSpace(previous, true);
    if (!group) showStop(kOpenFailedText);  // the group reader has told why
    index = -1;
  }
  busy_ = wasBusy;
  UpdateWindowMenu();
  return index;
}

// Opens each chart of the group in turn, a name without drive or leading slash being taken from
// the chart directory. A chart beyond the end of places gets no rectangle. The result is true even
// if single charts could not be opened; only a failing reader gives false.
bool CWorkSpaceManager::openGroup(const std::string& path, CWorkSpace& ws) {
  std::vector<std::string> charts;
  std::vector<RECT> places;
  if (!groupReader_ || !groupReader_(path, charts, places)) return false;
  std::string dir = appSettingsArchive.chartDirectory.gets();
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  for (size_t i = 0; i < charts.size(); ++i) {
    std::string file = charts[i];
    const bool drive = file.size() > 1 && file[1] == ':';
    if (!drive && !(file.size() > 0 && file[0] == '/')) file = dir + file;
    ChartMdi* window = chartOpener_ ? chartOpener_(file, i < places.size() ? &places[i] : nullptr) : nullptr;
    if (!window) continue;  // the opener has told why
    // The charts belong to the workspace now, not to their files.
    window->fileName.reset();
    window->fileDirectory.reset();
    ws.AddMember(CWorkSpace::Member{nullptr, window, true});
  }
  // From now on a plain save writes without asking, to the group's path with .ZWS in place of its
  // extension.
  ws.setHasFile(true);
  return true;
}

bool CWorkSpaceManager::SaveCurrentWorkSpace(CWnd* parent, bool saveAs) {
  CWorkSpace* ws = GetCurrentWorkSpace();
  if (!ws) return false;
  const bool was = busy_;
  busy_ = true;
  const bool ok = ws->Save(parent, saveAs);
  busy_ = was;
  UpdateWindowMenu();
  UpdatePane();
  return ok;
}

// Each workspace is made current before it is asked about, so the user sees the windows in
// question; force is needed because busy_ is set here. The first refusal ends the loop and leaves
// that workspace in view.
bool CWorkSpaceManager::SaveModifiedAll(CWnd* parent) {
  const bool was = busy_;
  busy_ = true;
  bool ok = true;
  for (int i = 0; i < GetCount() && ok; ++i) {
    SetCurrentWorkSpace(i, true);
    ok = spaces_[i]->SaveModified(parent);
  }
  busy_ = was;
  return ok;
}

void CWorkSpaceManager::CloseAll() {
  const bool was = busy_;
  busy_ = true;
  // Collects afresh, in list order, the names of the workspaces that have a file; those without
  // one are left out.
  reopen_.clear();
  for (auto& ws : spaces_) {
    if (ws->hasFile()) reopen_.push_back(ws->GetName());
    ws->CloseMembers();
  }
  spaces_.clear();
  current_ = -1;
  busy_ = was;
  UpdatePane();
}

std::string CWorkSpaceManager::paneText() const {
  const CWorkSpace* ws = GetCurrentWorkSpace();
  if (!ws) return kNoWorkspaceText;
  std::string text = abbreviatePath(ws->GetName(), 7);
  return ws->IsModified() ? "*" + text : text;
}

void CWorkSpaceManager::UpdatePane() {
  if (paneSink_) paneSink_(paneText());
}

// Finds the submenu holding the exit command, removes whatever follows that command and appends
// the present list. It can thus be called any number of times, but other items placed after the
// exit command would be lost. The command id carries the list position, so the menu has to be
// rebuilt after each change of the list.
void CWorkSpaceManager::UpdateWindowMenu() {
  if (!frame_) return;
  HMENU menu = ::GetMenu(frame_->m_hWnd);
  if (!menu) return;
  for (int s = ::GetMenuItemCount(menu) - 1; s >= 0; --s) {
    HMENU sub = ::GetSubMenu(menu, s);
    if (!sub) continue;
    for (int i = ::GetMenuItemCount(sub) - 1; i >= 0; --i) {
      if (::GetMenuItemID(sub, i) != kCmdExit) continue;
      while (::GetMenuItemCount(sub) > i + 1) ::DeleteMenu(sub, static_cast<UINT>(i + 1), MF_BYPOSITION);
      if (!spaces_.empty()) ::AppendMenu(sub, MF_SEPARATOR, 0, nullptr);
      const std::string cwd = currentDirectory();
      for (int p = 0; p < GetCount(); ++p) {
        const std::string text = workspaceMenuText(p, spaces_[p]->displayName(cwd));
        ::AppendMenu(sub, MF_STRING | (p == current_ ? MF_CHECKED : MF_UNCHECKED), kCmdWorkspaceFirst + p,
                     text.c_str());
      }
      ::DrawMenuBar(frame_->m_hWnd);
      return;
    }
  }
}

bool CWorkSpaceManager::holdsWindows(int index) const {
  const CWorkSpace* ws = GetWorkSpace(index);
  return ws && !ws->IsEmpty();
}

// kind goes in as the preselected code and is changed only on OK, so a cancelled dialog leaves the
// caller's value.
INT_PTR CWorkSpaceManager::runNewWorkspaceDialog(CWnd* parent, int& kind) {
  CNewWorkSpaceDlg dialog(parent);
  dialog.m_choice = kind;
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) kind = dialog.m_choice;
  return result;
}

void CWorkSpaceManager::openWorkspace(HWND owner) { OpenWorkSpace(CWnd::FromHandle(owner), nullptr); }

void CWorkSpaceManager::saveCurrentWorkspace(HWND owner, bool saveAs) {
  SaveCurrentWorkSpace(CWnd::FromHandle(owner), saveAs);
}

// Gives the full name for a workspace with a file, the untitled text for one without a name, and
// the short display name for one that has a name but no file yet.
std::string CWorkSpaceManager::promptName(int index) const {
  const CWorkSpace* ws = GetWorkSpace(index);
  if (!ws) return {};
  if (ws->hasFile() || ws->GetName().empty()) return ws->GetName().empty() ? kUntitledText : ws->GetName();
  return ws->displayName(currentDirectory());
}

}  // namespace realtime
