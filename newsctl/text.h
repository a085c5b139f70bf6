#pragma once
// The story text of the body window: CText keeps the story as one string,
// lays it out as one line per paragraph (no wrapping; wide lines scroll
// sideways), tracks the first visible line, the horizontal offset and the
// selection as pointers into the string, draws the visible lines with the
// selection in the highlight colours, maps points to characters and words,
// gives the rectangles of ranges and copies the selection. CKeywordText adds
// the keyword index (newsctl/keywordmap.h), refinds the keywords whenever
// the text changes, and draws every occurrence in bold.
//
// A paragraph ends at CR LF, a lone CR or a lone LF; the next line starts
// after those two characters or that one, and a line is drawn up to that
// same end, so no character is lost whichever ends a story uses. A trailing
// end adds no empty line.
//
// Sizes: a line is as high as the letter W; the document is as wide as the
// widest line plus twice the margin (10). Every measurement goes through
// MeasureText, which a test may replace with metrics of its own.
//
// Scroll members answer the change they made, for moving the window's
// content: the line ones old minus new (SetTopLine new minus old), the
// pixel ones new minus old; the offset is 0 or negative.
#include "newsctl/keywordmap.h"
#include "platform/mfcwin/afxwin.h"

class CText : public CObject {
 public:
  CText();
  ~CText() override;
  CText(const CText&) = delete;
  CText& operator=(const CText&) = delete;

  virtual void OnTextChanged() {}
  // Draws the visible lines (target and relayout are not used).
  virtual void Draw(CDC* dc, const RECT* target = nullptr, BOOL relayout = FALSE);
  // Draws the run at (x, y) unless measureOnly; its size, (0, 0) without a
  // context, a run or a length.
  virtual CSize DrawText(CDC* dc, int x, int y, const char* run, int length, BOOL measureOnly);
  // dc null: a memory context for the screen; rect null: the document
  // rectangle stays. An all-zero rectangle lays out without limits.
  virtual void Layout(CDC* dc, const RECT* rect);
  // Resets the view and the selection, takes the text (empty for null),
  // OnTextChanged, then Layout; the new text, or null for a null text.
  virtual const char* SetText(const char* text, const RECT* rect = nullptr, CDC* dc = nullptr);
  // The next line's start, or null when this line is the last; width 0 is
  // set to the line's measured width.
  virtual const char* BreakLine(CDC* dc, int x, int y, const char* start, int& width);
  // Only CKeywordText's drawing uses the bold run.
  virtual CSize DrawHighlightedText(CDC* dc, int x, int y, const char* run, int length, BOOL measureOnly);

  void SetViewSize(int width, int height, CDC* dc);
  // A point font of face and size (points) for the screen; null keeps it.
  void SetFont(const char* face, int pointSize);

  int ScrollLinesUp(int n);
  int ScrollLinesDown(int n);
  int ScrollPagesUp(int n) { return ScrollLinesUp(n * m_linesPerPage); }
  int ScrollPagesDown(int n) { return ScrollLinesDown(n * m_linesPerPage); }
  int SetTopLine(int line);
  int ScrollToTop();
  int ScrollToBottom();
  int ScrollLeft(int pixels);
  int ScrollRight(int pixels);
  int ScrollPagesLeft(int n) { return ScrollLeft(n * m_docWidth); }
  int ScrollPagesRight(int n) { return ScrollRight(n * m_docWidth); }
  int SetHScroll(int offset);
  int ScrollToLeftEdge();
  int ScrollToRightEdge();

  // Orders the two; FALSE (and no selection) for null, equal or outside
  // the text.
  BOOL SetSelection(const char* a, const char* b);
  void SelectAll();
  void ClearSelection() { m_selStart = m_selEnd = nullptr; }
  BOOL HasSelection() const { return m_selStart && m_selEnd && m_selStart < m_selEnd; }
  int GetSelectionLength() const { return HasSelection() ? static_cast<int>(m_selEnd - m_selStart) : 0; }
  const char* GetSelectionStart() const { return m_selStart; }
  const char* GetSelectionEnd() const { return m_selEnd; }
  // With a buffer: as much as fits with its zero, TRUE when all did;
  // without: the clipboard as CF_TEXT. FALSE without a selection.
  BOOL CopySelection(char* buffer = nullptr, int size = 0) const;
  void GetSelectedText(CString& out) const;

  // The text position under a point (null for an empty text).
  const char* HitTest(int x, int y, CDC* dc);
  int LineAtY(int y) const;
  int LineOfPosition(const char* position) const;
  void GetRangeRect(const char* from, const char* to, RECT& out, CDC* dc);
  void GetSelectionRect(RECT& out, CDC* dc) { GetRangeRect(m_selStart, m_selEnd, out, dc); }

  // The word under the point as [start, end); with allowSeparator a point on
  // separators gives the word after them.
  BOOL FindWordAt(int x, int y, BOOL allowSeparator, CDC* dc, const char*& start, const char*& end);
  BOOL SelectWordAt(int x, int y, BOOL allowSeparator, CDC* dc);
  BOOL GetWordAt(int x, int y, BOOL allowSeparator, CDC* dc, CString& out);
  BOOL GetWordRect(int x, int y, CDC* dc, RECT& out);
  BOOL IsInSelection(int x, int y, CDC* dc);

  const char* GetText() const { return m_text.IsEmpty() ? nullptr : m_text.GetString(); }
  const char* GetTextEnd() const { return m_text.GetString() + m_text.GetLength(); }
  int GetLineCount() const { return static_cast<int>(m_lines.GetSize()); }
  const char* GetLine(int i) const { return static_cast<const char*>(m_lines[i]); }
  int GetFirstVisibleLine() const { return m_firstVisible; }
  int GetLinesPerPage() const { return m_linesPerPage; }
  int GetHOffset() const { return m_hOffset; }
  int GetDocWidth() const { return m_docWidth; }
  int GetLineHeight() const { return m_lineHeight; }
  int GetViewWidth() const { return m_viewWidth; }
  int GetViewHeight() const { return m_viewHeight; }
  int GetMargin() const { return m_margin; }
  const RECT& GetDocRect() const { return m_docRect; }
  CFont* GetFont() const { return m_pFont; }

  // Where the paragraph that holds p ends (its CR or LF, or the text's
  // end) and where the next line starts (null after the last paragraph).
  const char* ParagraphEnd(const char* p, const char** next) const;

 protected:
  // The run's size in the context's current font, or with bold in the bold
  // copy of the text's font; with extents, where each character ends.
  virtual CSize MeasureText(CDC* dc, const char* run, int length, BOOL bold, int* extents);
  // Where each character of a run ends as DrawText lays it out; its width.
  virtual int RunExtents(CDC* dc, const char* run, int length, int* extents);
  void UpdateMetrics(int lineHeight);
  // The x of position on line (margin and offset included).
  int XOfPosition(CDC* dc, int line, const char* position);
  // The end of a line for selection: the next line's start or the text's end.
  const char* LineEnd(int line) const;

  // The widths of the ASCII characters in one font: the drawing layer's
  // widths add up character by character, so plain ASCII runs are measured
  // from the table; other runs go to the drawing layer.
  struct FontWidths {
    HFONT font = nullptr;
    int height = 0;
    int widths[128] = {};
  };
  const FontWidths* WidthsOf(HDC dc, HFONT font) const;
  // The bold copy of the text's font (or of the context's), kept while that
  // font stays; null when there is neither.
  CFont* BoldFont(CDC* dc);

  int m_margin = 10;
  CFont* m_pFont = nullptr;
  const char* m_selEnd = nullptr;
  const char* m_selStart = nullptr;
  int m_viewWidth = 0;
  int m_viewHeight = 0;
  int m_hOffset = 0;
  int m_docWidth = 0;
  int m_lineHeight = 0;
  CPtrArray m_lines;
  RECT m_docRect{0, 0, 0, 0};
  CString m_text;
  int m_linesPerPage = 0;
  int m_firstVisible = 0;

 private:
  mutable CArray<FontWidths*, FontWidths*> m_widths;
  // Within one layout or hit test the context's state stays, so its tables
  // are looked up once (MeasurePass).
  struct PassMemo {
    HDC dc = nullptr;
    const FontWidths* plain = nullptr;
    const FontWidths* bold = nullptr;
  };
  PassMemo m_pass;
  friend class MeasurePass;
  void ForgetFonts();
  CFont m_bold;
  HFONT m_boldOf = nullptr;
};

class CKeywordText : public CText {
 public:
  void OnTextChanged() override { RefindKeywords(); }
  CSize DrawText(CDC* dc, int x, int y, const char* run, int length, BOOL measureOnly) override;
  CSize DrawHighlightedText(CDC* dc, int x, int y, const char* run, int length, BOOL measureOnly) override;

  // Adds it and scans the text for it; nothing for null.
  void AddKeyword(const char* keyword, int caseSensitive);
  BOOL FindKeyword(const char* keyword, int caseSensitive);
  BOOL RemoveKeyword(const char* keyword) {
    m_mergedValid = false;
    return m_keywords.RemoveKeyword(keyword);
  }
  void RemoveAllKeywords() {
    m_mergedValid = false;
    m_keywords.RemoveAllKeywords();
  }
  // TRUE for an empty text; else scans for every keyword, FALSE.
  BOOL RefindKeywords();
  BOOL EnableHighlight(BOOL on);
  void SetWholeWordsOnly(BOOL on) { m_wholeWordsOnly = on; }
  BOOL GetWholeWordsOnly() const { return m_wholeWordsOnly; }
  const CKeywordMap& GetKeywordMap() const { return m_keywords; }

 protected:
  int RunExtents(CDC* dc, const char* run, int length, int* extents) override;

 private:
  struct Piece {
    const char* at;
    int length;
    bool bold;
    bool cut;  // a bold part cut at the run's end counts one pixel less
  };
  // The plain and bold parts of a run; false when it is drawn plainly.
  bool Pieces(const char* run, int length, CArray<Piece, const Piece&>& out) const;
  // Every occurrence of every keyword in the text, in order of position,
  // gathered from the index once per change of text or keywords, so that a
  // run finds what touches it with one binary search.
  void MergeLocations() const;

  // Scratch of one drawn or measured run, kept for its capacity.
  CArray<Piece, const Piece&> m_pieces;
  mutable CKeywordLocationArray m_locations;
  mutable CKeywordLocationArray m_merged;
  mutable int m_longest = 0;
  mutable bool m_mergedValid = false;

  BOOL m_wholeWordsOnly = FALSE;
  CKeywordMap m_keywords;
  BOOL m_highlight = TRUE;
};
