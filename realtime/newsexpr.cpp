/*
 * Turns a keyword search expression into the list of its phrases. ExtractSearchTerms builds a
 * parser whose expression and operand methods descend through the grammar by recursion and pull
 * tokens from the lexer through advance. They call reduce in the order an LR parser would, and
 * production 6 is the step that puts a finished phrase into m_terms. m_token and m_lexeme hold the
 * one token of lookahead that these methods share, so parse loads it before the first rule runs.
 */
#include "realtime/newsexpr.h"

#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A quote ends a word even without a blank: ab"c d" gives the texts ab and c d, which operand then
// joins into the phrase ab c d. The '\0' stops the scan in next at the end of the string.
bool endsText(char c) { return c == '\0' || isBlank(c) || c == '"' || c == '(' || c == ')'; }

// word must be lower case, since only s is folded. s need not end after n characters; it points
// into the expression.
bool isWord(const char* s, size_t n, const char* word) {
  if (std::strlen(word) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

int CNewsLexClass::next(CString& lexeme) {
  lexeme.Empty();
  while (isBlank(*m_at)) ++m_at;
  const char c = *m_at;
  // m_at stays on the terminator, so further calls answer eof again.
  if (c == '\0') return kNewsTokenEof;
  if (c == '(' || c == ')') {
    lexeme = CString(c);
    ++m_at;
    return c == '(' ? kNewsTokenOpen : kNewsTokenClose;
  }
  if (c == '"') {
    const char* close = std::strchr(m_at + 1, '"');
    if (!close) {
      // An unclosed quote matches nothing; the rest is not read.
      m_at += std::strlen(m_at);
      return kNewsTokenError;
    }
    // Quoted text never reaches the isWord tests, so "and" in quotes is a search word, not an
    // operator.
    lexeme = CString(m_at + 1, static_cast<int>(close - m_at - 1));
    m_at = close + 1;
    return kNewsTokenText;
  }
  const char* start = m_at;
  while (!endsText(*m_at)) ++m_at;
  const size_t n = static_cast<size_t>(m_at - start);
  lexeme = CString(start, static_cast<int>(n));
  if (isWord(start, n, "and")) return kNewsTokenAnd;
  if (isWord(start, n, "or")) return kNewsTokenOr;
  if (isWord(start, n, "not")) return kNewsTokenNot;
  return kNewsTokenText;
}

const char* CNewsLexClass::tokenToConstChar(int token) {
  switch (token) {
    case kNewsTokenText: return "text";
    case kNewsTokenOpen: return "(";
    case kNewsTokenClose: return ")";
    case kNewsTokenAnd: return "and";
    case kNewsTokenOr: return "or";
    case kNewsTokenNot: return "not";
    case kNewsTokenEof: return "eof";
    case kNewsTokenError: return "%error";
    default: return "SSLexTokenNotFound";
  }
}

void CNewsYaccStackElement::AppendText(const char* s) {
  if (!s) return;
  m_text += " ";
  m_text += s;
  m_text.TrimLeft();
  m_text.TrimRight();
}

CNewsYaccStackElement CNewsYaccClass::reduce(int production, const CNewsYaccStackElement* parts, int size) {
  CNewsYaccStackElement result;
  switch (production) {
    case 7:  // phrase -> text
      if (size >= 1) result.AppendText(parts[0].m_text);
      break;
    case 8:  // phrase -> phrase text
      if (size >= 2) {
        result.AppendText(parts[0].m_text);
        result.AppendText(parts[1].m_text);
      }
      break;
    case 6:  // expression -> phrase
      // A phrase made only of empty quotes has no text and adds no term.
      if (size >= 1 && !parts[0].m_text.IsEmpty()) {
        m_terms.Add(parts[0].m_text);
        result.m_value = TRUE;
      }
      break;
    case 2:
      if (size >= 3) result.m_value = parts[0].m_value && parts[2].m_value;
      break;
    case 3:
      if (size >= 3) result.m_value = parts[0].m_value || parts[2].m_value;
      break;
    case 4:
      if (size >= 3) result.m_value = parts[0].m_value && !parts[2].m_value;
      break;
    case 5:
      if (size >= 3) result.m_value = parts[1].m_value;
      break;
    case 1:
      if (size >= 1) result.m_value = parts[0].m_value;
      break;
    default:
      break;
  }
  return result;
}

void CNewsYaccClass::advance() { m_token = m_lexer.next(m_lexeme); }

// expression: operand ((and | or | not) operand)*, grouped from the left.
bool CNewsYaccClass::expression(CNewsYaccStackElement& out) {
  CNewsYaccStackElement left;
  if (!operand(left)) return false;
  while (m_token == kNewsTokenAnd || m_token == kNewsTokenOr || m_token == kNewsTokenNot) {
    // The left side is reduced before the next operator is looked at: a or b and c is read as (a
    // or b) and c.
    const int production = m_token == kNewsTokenAnd ? 2 : (m_token == kNewsTokenOr ? 3 : 4);
    CNewsYaccStackElement parts[3];
    parts[0] = left;
    parts[1].m_text = m_lexeme;
    advance();
    if (!operand(parts[2])) return false;
    left = reduce(production, parts, 3);
  }
  out = left;
  return true;
}

// operand: ( expression ) | text text*
bool CNewsYaccClass::operand(CNewsYaccStackElement& out) {
  if (m_token == kNewsTokenOpen) {
    // Brackets nest on the call stack: a pasted run of thousands is an
    // error, not a stack overflow.
    if (m_depth >= kMaxNesting) return false;
    CNewsYaccStackElement parts[3];
    parts[0].m_text = m_lexeme;
    advance();
    ++m_depth;
    const bool inner = expression(parts[1]);
    // Lowered before the result is tested, so the depth is right on failure too.
    --m_depth;
    if (!inner) return false;
    if (m_token != kNewsTokenClose) return false;
    parts[2].m_text = m_lexeme;
    advance();
    out = reduce(5, parts, 3);
    return true;
  }
  if (m_token != kNewsTokenText) return false;
  CNewsYaccStackElement token;
  token.m_text = m_lexeme;
  CNewsYaccStackElement phrase = reduce(7, &token, 1);
  // token holds its own copy of the lexeme, because advance overwrites m_lexeme.
  advance();
  while (m_token == kNewsTokenText) {
    CNewsYaccStackElement parts[2];
    parts[0] = phrase;
    parts[1].m_text = m_lexeme;
    phrase = reduce(8, parts, 2);
    advance();
  }
  // The phrase is complete here, whatever follows: its term is found.
  out = reduce(6, &phrase, 1);
  return true;
}

BOOL CNewsYaccClass::parse() {
  m_terms.RemoveAll();
  advance();
  CNewsYaccStackElement start;
  if (!expression(start)) return FALSE;
  // An expression can end early at a stray bracket: a ) b gives FALSE, with a already in m_terms.
  if (m_token != kNewsTokenEof) return FALSE;
  start = reduce(1, &start, 1);
  return TRUE;
}

void ExtractSearchTerms(const char* expression, CStringArray& terms) {
  CNewsYaccClass parser(expression);
  parser.parse();  // the terms read before an error are used all the same
  terms.RemoveAll();
  terms.Append(parser.GetTermList());
}
