/*
 * Runs news searches against the client library and keeps the headlines they bring.
 * StartNewsCollection opens requests and stores their ids; the client answers through
 * HeadlineRelay, which accepts only those ids, stores the headline by article id and by date,
 * tells the item's callback and trims the oldest. A headline asks for its story in GetArticleBody
 * and receives it in StoryCallback. Both static callbacks get a user value rather than a trusted
 * pointer and resolve it through the live-object registry, so objects register when built and
 * unregister first when destroyed. User callbacks may delete the item, which shapes the order of
 * steps after them.
 */
#include "rt/rtnews.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/registry.h"
#include "rt/dataservicerights.h"
#include "rt/liveobjects.h"
#include "rt/privateprofile.h"
#include "rt/rtserver.h"
#include "rt/rtstrings.h"

using zevrt::LiveKind;

namespace {

constexpr const char* kRetrieving = "Retrieving article body...Please wait.";

// Runs of blanks and tabs count as one separator: "AB  CD " gives two words, and null or blank
// text gives none.
std::vector<CString> splitBlanks(const char* text) {
  std::vector<CString> out;
  std::string_view s(text ? text : "");
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

CString salesTelephone() {
  CString value;
  CRegistry("Software\\Brevant", HKEY_CURRENT_USER).GetString("RealTime", "Sales Telephone", "", value);
  return value;
}

}  // namespace

// ----- RTNewsHeadline ----------------------------------------------------------------------

RTNewsHeadline::RTNewsHeadline(uint32_t articleId, const char* headline, uint8_t source, const char* sourceText,
                               int32_t dateTime, int history)
    : m_history(history),
      m_source(source),
      m_sourceText(sourceText ? sourceText : ""),
      m_dateTime(dateTime),
      m_headline(headline ? headline : ""),
      m_articleId(articleId) {
  zevrt::registerLive(this, LiveKind::NewsHeadline);
}

// m_storyRequestId is left out and starts at 0, so the copy never closes or answers the other
// headline's request. The copy registers under its own address.
RTNewsHeadline::RTNewsHeadline(const RTNewsHeadline& other)
    : m_canDelete(other.m_canDelete),
      m_history(other.m_history),
      m_bodyUser(other.m_bodyUser),
      m_source(other.m_source),
      m_sourceText(other.m_sourceText),
      m_dateTime(other.m_dateTime),
      m_headline(other.m_headline),
      m_body(other.m_body),
      m_articleId(other.m_articleId),
      m_bodyCallback(other.m_bodyCallback) {
  zevrt::registerLive(this, LiveKind::NewsHeadline);
}

RTNewsHeadline& RTNewsHeadline::operator=(const RTNewsHeadline& other) {
  if (this == &other) return *this;
  // The pending story belongs to the article being overwritten, so its request is closed before
  // the fields change.
  CloseStoryRequest();
  m_canDelete = other.m_canDelete;
  m_history = other.m_history;
  m_bodyUser = other.m_bodyUser;
  m_source = other.m_source;
  m_sourceText = other.m_sourceText;
  m_dateTime = other.m_dateTime;
  m_headline = other.m_headline;
  m_body = other.m_body;
  m_articleId = other.m_articleId;
  m_bodyCallback = other.m_bodyCallback;
  return *this;
}

RTNewsHandle RTNewsHeadlineHandle(const RTNewsHeadline* headline) {
  return headline ? zevrt::headlineHandle(headline) : 0;
}

RTNewsHeadline* RTNewsHeadlineFromHandle(RTNewsHandle handle) {
  return static_cast<RTNewsHeadline*>(const_cast<void*>(zevrt::headlineOfHandle(handle)));
}

RTNewsHeadline::~RTNewsHeadline() {
  // Unregistered before the request is closed, so a story delivered from here on no longer
  // resolves to this object.
  zevrt::unregisterLive(this);
  CloseStoryRequest();
}

void RTNewsHeadline::AssertValid() const {}

void RTNewsHeadline::CloseStoryRequest() { RTServer::CloseEvent(m_storyRequestId); }

CString RTNewsHeadline::GetArticleBody(RTNewsBodyCallback callback, uintptr_t user, ServiceLimit limit) {
  if (!m_body.IsEmpty()) return m_body;
  if (!callback) return m_headline;
  m_bodyCallback = callback;
  m_bodyUser = user;
  if (RTServer::IsConnected() && RTServer::m_lpclientReqNewsStory) {
    // A headline follows one story request at a time; the earlier one is closed before its id is
    // overwritten.
    CloseStoryRequest();
    m_storyRequestId = RTServer::m_lpclientReqNewsStory(m_articleId, m_source, &RTNewsHeadline::StoryCallback,
                                                        zevrt::userValue(this), limit);
  }
  // The wait text is not stored in m_body, so HasBodyBeenRetrieved stays false and a later call
  // can ask again. Without a connection the callback is kept but no request is made.
  return CString(kRetrieving);
}

CString RTNewsHeadline::FormatBodyCopy(const char* text) {
  std::string out;
  for (const char* p = text; p && *p; ++p) {
    char c = *p;
    if (c == '\n' || c == '\r') {
      out += "\r\n";
      char complement = c == '\n' ? '\r' : '\n';
      // CR LF and LF CR each count as one line end, while two equal characters count as two:
      // "a\r\nb\n\nc" gets one break after a and two after b. At the end of the text p[1] is the
      // terminating zero and matches neither.
      if (p[1] == complement) ++p;
    } else if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return CString(out);
}

void RTNewsHeadline::SetArticleBody(const char* text) {
  if (!text) {
    m_body.Empty();
  } else {
    // Even an empty text leaves the headline and line ends here, so the body counts as retrieved;
    // only null leaves it empty.
    m_body = m_headline + "\r\n" + "\r\n" + FormatBodyCopy(text);
  }
  if (m_bodyCallback) m_bodyCallback(this, m_bodyUser);
}

// The request itself stays open: a story that still arrives is stored, but nobody is told.
void RTNewsHeadline::CancelBodyRetrieval() {
  m_bodyCallback = nullptr;
  m_bodyUser = 0;
}

BOOL RTNewsHeadline::GetNewsSource(CString& text) const {
  text = m_sourceText;
  return !text.IsEmpty();
}

int RTNewsHeadline::StoryCallback(uint32_t requestId, int32_t status, uint32_t, char* body, uintptr_t user) {
  RTNewsHeadline* headline = zevrt::liveObject<RTNewsHeadline>(user, LiveKind::NewsHeadline);
  if (!headline) return 0;
  // A story of an earlier, replaced request carries another id and is dropped.
  if (requestId == 0 || requestId != headline->m_storyRequestId) return 1;
  headline->m_storyRequestId = 0;  // a story ends its request
  try {
    // The id is cleared before this call because the body callback may ask for a story again. The
    // headline is not touched afterwards, as the callback may also have deleted it. A negative
    // status empties the body but still tells the callback.
    headline->SetArticleBody(status < 0 ? nullptr : body);
  } catch (...) {
  }
  return 1;
}

// ----- RTNewsItem ------------------------------------------------------------------------------

RTNewsItem::RTNewsItem(const char* search, int byKeyword, int caseSensitive, int wholeWords, int maxHeadlines,
                       int32_t startTime, int32_t endTime, const uint8_t* sources, int sourceCount,
                       RTNewsHeadlineCallback callback, uintptr_t user)
    : m_search(search ? search : ""),
      m_byKeyword(byKeyword),
      m_caseSensitive(caseSensitive),
      m_startTime(startTime),
      m_endTime(endTime),
      m_maxHeadlines(maxHeadlines),
      m_callback(callback),
      m_user(user),
      m_wholeWords(wholeWords) {
  SetNewsSources(sources, sourceCount);
  zevrt::registerLive(this, LiveKind::NewsItem);
}

RTNewsItem::~RTNewsItem() {
  // Unregistered first, so HeadlineRelay can't reach an item that is being taken apart. An
  // exception from stopping is held back, since leaving a destructor it would end the program, and
  // the headlines are still deleted.
  zevrt::unregisterLive(this);
  try {
    StopNewsCollection();
  } catch (...) {
  }
  RemoveAllHeadlines();
}

// m_byKeyword is set only by the constructor, so stopping frees the same kind of usage that
// starting charged.
ServiceLimit RTNewsItem::ChargedLimit() const { return m_byKeyword ? SERVICE_KEYWORD_NEWS : SERVICE_SYMBOL_NEWS; }

// Returns the client's request id, or 0 when no request was made.
uint32_t RTNewsItem::Request(const char* text, int current, ServiceLimit limit) {
  if (!RTServer::m_lpClientReqNewsHeadlines) return 0;
  return RTServer::m_lpClientReqNewsHeadlines(
      text, m_byKeyword, m_caseSensitive, m_wholeWords, m_maxHeadlines, m_sources.empty() ? nullptr : m_sources.data(),
      static_cast<int32_t>(m_sources.size()), m_startTime, m_endTime, &RTNewsItem::HeadlineRelay,
      zevrt::userValue(this), current, limit);
}

int RTNewsItem::StartNewsCollection(int showMessages, ServiceLimit limit) {
  if (!RTServer::IsConnected()) return 0;
  if (IsCollecting()) return 1;
  int32_t now = static_cast<int32_t>(std::time(nullptr));
  // An end time of 0 means an open window. A window that ended an hour ago gives 0; one ending in
  // an hour gives 1.
  int current = (m_endTime == 0 || m_endTime >= now) ? 1 : 0;
  CDataServiceRights& rights = g_appDataServiceRights;

  // A symbol search normally makes one request per symbol; with the property set, or for keywords,
  // the whole search text goes out as one request further down.
  if (!m_byKeyword && RTServer::GetProperty(RTPROP_NEWS_ONE_REQUEST, 0) == 0) {
    std::vector<CString> symbols = splitBlanks(m_search);
    bool limitReached = false;
    CString failed;
    int failures = 0;
    for (const CString& symbol : symbols) {
      uint32_t id = 0;
      // Asked again for each symbol because every request made uses up one unit. With three
      // symbols and two units left, two are requested, the third counts as failed and the call
      // still returns 1.
      if (rights.HasEntitlementLimitBeenReached(SERVICE_SYMBOL_NEWS)) {
        limitReached = true;  // skipped symbols count as not collected
      } else {
        id = Request(symbol, current, limit);
      }
      if (id) {
        rights.UtilizeService(SERVICE_SYMBOL_NEWS);
        m_requests.push_back(id);
      } else {
        if (!failed.IsEmpty()) failed += " ";
        failed += symbol;
        ++failures;
      }
    }
    if (failures && showMessages) {
      if (limitReached) {
        CString text = zevrt::loadString(zevrt::IDS_NEWS_LIMIT_REACHED);
        text += salesTelephone();
        text += ".";
        // The limit message takes precedence over the list of failed symbols. When every symbol
        // fails without the limit being reached, no message is shown and the result is 0.
        MessageBox(nullptr, text, "Symbol News Search", MB_OK | MB_ICONINFORMATION);
      } else if (failures < static_cast<int>(symbols.size())) {
        CString text;
        text.Format(zevrt::loadString(zevrt::IDS_NEWS_UNAVAILABLE), failures, static_cast<int>(symbols.size()));
        CNewsUnavailableDlg(text, failed).DoModal();
      }
    }
    return m_requests.empty() ? 0 : 1;
  }

  ServiceLimit charged = ChargedLimit();
  if (rights.HasEntitlementLimitBeenReached(charged)) return 0;
  uint32_t id = Request(m_search, current, limit);
  if (!id) return 0;
  rights.UtilizeService(charged);
  m_requests.push_back(id);
  return 1;
}

int RTNewsItem::StopNewsCollection() {
  std::vector<uint32_t> open;
  // The list is emptied before anything is closed, so HeadlineRelay turns away headlines that
  // arrive meanwhile.
  open.swap(m_requests);
  for (uint32_t id : open) {
    g_appDataServiceRights.FreeServiceUsage(ChargedLimit());
    RTServer::CloseEvent(id);
  }
  return 1;
}

// Adopts a request made elsewhere: HeadlineRelay then accepts its headlines and StopNewsCollection
// closes it. 0 stands for no request and is ignored.
void RTNewsItem::AddRTNewsEvent(uint32_t id) {
  if (id) m_requests.push_back(id);
}

int RTNewsItem::GetRTNewsEvents(CDWordArray& ids) const {
  ids.RemoveAll();
  for (uint32_t id : m_requests) ids.Add(id);
  return static_cast<int>(m_requests.size());
}

int RTNewsItem::RemoveRTNewsEvent(uint32_t id) {
  if (id == 0) return 0;
  auto it = std::find(m_requests.begin(), m_requests.end(), id);
  if (it == m_requests.end()) return 0;
  // Dropped from the list before closing, so a late headline of this request is refused.
  m_requests.erase(it);
  RTServer::CloseEvent(id);
  return 1;
}

void RTNewsItem::AddHeadlineToDateSort(RTNewsHeadline* headline) {
  // A headline goes behind those of the same time, which keeps arrival order among equals: 20
  // added to 10, 20, 20, 30 lands at index 3.
  auto at = std::upper_bound(m_byDate.begin(), m_byDate.end(), headline->GetDateAndTime(),
                             [](int32_t t, const RTNewsHeadline* h) { return t < h->GetDateAndTime(); });
  m_byDate.insert(at, headline);
}

void RTNewsItem::RemoveFromDateSort(RTNewsHeadline* headline) {
  // Searched by address, not by date, so the right one is found among headlines of equal time.
  auto it = std::find(m_byDate.begin(), m_byDate.end(), headline);
  if (it != m_byDate.end()) m_byDate.erase(it);
}

int RTNewsItem::AddHeadline(uint32_t articleId, const char* headline, uint8_t source, const char* sourceText,
                            int32_t dateTime, int status, int history) {
  RTNewsHeadline* added = nullptr;
  // A status below 1 brings no headline; the callback gets null and the status alone.
  if (status >= 1) {
    // An article already held is not stored twice; the callback still hears of the status, with a
    // null headline, and its result is not used.
    if (m_byId.count(articleId)) {
      if (m_callback) m_callback(nullptr, ARTICLE_ADDED, this, status, m_user);
      return 0;
    }
    auto fresh = std::make_unique<RTNewsHeadline>(articleId, headline, source, sourceText, dateTime, history);
    added = fresh.get();
    m_byId[articleId] = fresh.release();
    AddHeadlineToDateSort(added);
  }
  if (!m_callback) return added ? 1 : 0;
  return m_callback(added, ARTICLE_ADDED, this, status, m_user);
}

int RTNewsItem::RemoveArticle(uint32_t articleId, int value) {
  auto it = m_byId.find(articleId);
  if (it == m_byId.end()) return 0;
  RTNewsHeadline* headline = it->second;
  RemoveFromDateSort(headline);
  if (!headline->CanDelete()) return 0;
  m_byId.erase(it);
  // The headline is already out of both lists but lives until this function returns, so the
  // callback can still read it. The item is not touched after the callback, which may delete it.
  std::unique_ptr<RTNewsHeadline> doomed(headline);
  if (m_callback) m_callback(headline, ARTICLE_REMOVED, this, value, m_user);
  return 1;
}

int RTNewsItem::RemoveOldestHeadlines(int count) {
  if (count <= 0 || m_byDate.empty()) return 0;
  int n = std::min(count, static_cast<int>(m_byDate.size()));
  std::vector<uint32_t> ids;
  ids.reserve(static_cast<size_t>(n));
  // Ids are gathered first because each removal shifts m_byDate. An id whose headline the callback
  // has already removed is simply not found.
  for (int i = 0; i < n; ++i) ids.push_back(m_byDate[static_cast<size_t>(i)]->GetArticleID());
  // Counts down so that the callback receives how many are still to go: 2, 1, 0 for three
  // headlines.
  for (int i = n - 1; i >= 0; --i) {
    RemoveArticle(ids[static_cast<size_t>(i)], i);
    if (!zevrt::isLive(this, LiveKind::NewsItem)) break;
  }
  // The number attempted, not the number deleted: headlines marked as not deletable are counted
  // too.
  return n;
}

// Deletes without telling the callback and without asking CanDelete. Both lists are emptied before
// the first headline goes, so neither holds a deleted one.
void RTNewsItem::RemoveAllHeadlines() {
  std::map<uint32_t, RTNewsHeadline*> all;
  all.swap(m_byId);
  m_byDate.clear();
  for (auto& [id, headline] : all) delete headline;
}

int RTNewsItem::GetHeadlines(std::vector<RTNewsHeadline*>& headlines) const {
  headlines.clear();
  for (const auto& [id, headline] : m_byId) headlines.push_back(headline);
  return static_cast<int>(headlines.size());
}

RTNewsHeadline* RTNewsItem::GetNewsHeadline(uint32_t articleId) const {
  auto it = m_byId.find(articleId);
  return it == m_byId.end() ? nullptr : it->second;
}

// Needs an exact match: in 10, 20, 20, 30 the time 20 gives index 1 and 25 gives -1.
int RTNewsItem::GetFirstIndexAtDate(int32_t dateTime) const {
  auto at = std::lower_bound(m_byDate.begin(), m_byDate.end(), dateTime,
                             [](const RTNewsHeadline* h, int32_t t) { return h->GetDateAndTime() < t; });
  if (at == m_byDate.end() || (*at)->GetDateAndTime() != dateTime) return -1;
  return static_cast<int>(at - m_byDate.begin());
}

void RTNewsItem::SetNewsSources(const uint8_t* sources, int count) {
  // A negative count keeps the present sources; 0 or a null list clears them.
  if (count < 0) return;
  m_sources.clear();
  if (count > 0 && sources) m_sources.assign(sources, sources + count);
}

// Compares the search settings only; headlines, requests, callback and the number kept play no
// part.
bool RTNewsItem::operator==(const RTNewsItem& other) const {
  return m_search == other.m_search && m_byKeyword == other.m_byKeyword &&
         m_caseSensitive == other.m_caseSensitive && m_wholeWords == other.m_wholeWords &&
         m_startTime == other.m_startTime && m_endTime == other.m_endTime && m_sources == other.m_sources &&
         m_maxHeadlines == other.m_maxHeadlines;
}

// Orders by search text alone, so two items can be unequal although neither is less than the
// other.
bool RTNewsItem::operator<(const RTNewsItem& other) const { return std::strcmp(m_search, other.m_search) < 0; }
bool RTNewsItem::operator>(const RTNewsItem& other) const { return std::strcmp(m_search, other.m_search) > 0; }

int RTNewsItem::HeadlineRelay(uint32_t requestId, int32_t status, uint32_t articleId, char* headline,
                              uint8_t source, char* sourceText, int32_t dateTime, int32_t history, uintptr_t user) {
  RTNewsItem* item = zevrt::liveObject<RTNewsItem>(user, LiveKind::NewsItem);
  if (!item) return 0;
  if (std::find(item->m_requests.begin(), item->m_requests.end(), requestId) == item->m_requests.end()) return 0;
  try {
    int result = item->AddHeadline(articleId, headline, source, sourceText, dateTime, status, history);
    // The callback may have deleted the item, so it is checked before any member is read. With
    // 1000 kept, the 1001st headline removes one.
    if (zevrt::isLive(item, LiveKind::NewsItem) && status == 1 && item->GetHeadlineCount() > item->m_maxKept) {
      item->RemoveOldestHeadlines(item->GetHeadlineCount() - item->m_maxKept);
    }
    return result;
  } catch (...) {
    // Exceptions stop here rather than pass into the client library that made the call.
    return 0;
  }
}

// ----- CNewsUnavailableDlg ---------------------------------------------------------------------

CNewsUnavailableDlg::CNewsUnavailableDlg(const char* message, const char* symbols, HWND parent)
    : zevrt::ResearchDialog(IDD, parent ? CWnd::FromHandle(parent) : nullptr),
      m_message(message ? message : ""),
      m_symbols(splitBlanks(symbols)) {}

BOOL CNewsUnavailableDlg::OnInitDialog() {
  zevrt::ResearchDialog::OnInitDialog();
  SetDlgItemText(IDC_MESSAGE, m_message);
  for (const CString& symbol : m_symbols)
    SendDlgItemMessage(IDC_SYMBOLS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(symbol.GetString()));
  // TRUE lets Windows give the focus to the dialog's default control.
  return TRUE;
}
