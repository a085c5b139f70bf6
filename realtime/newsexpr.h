#pragma once
// Keyword search expressions ("Interest AND rates NOT market"): the lexer,
// the parser and the search terms they collect. The program parses an
// expression only for its terms, which the story body then highlights.
//
// Tokens: text (a run of anything but blank, tab, CR, LF, '"', '(' and ')'
// that is not an operator word, or everything between two double quotes,
// blanks included), "(", ")", and the operator words and, or, not in any
// mix of case. The longest match wins, so "android" and "order" are text.
//
// Grammar, with the production numbers the reduce step sees:
//   0 goal -> start eof           5 expression -> ( expression )
//   1 start -> expression         6 expression -> phrase
//   2 expression -> expression and expression
//   3 expression -> expression or expression
//   4 expression -> expression not expression
//   7 phrase -> text              8 phrase -> phrase text
// The operators share one precedence and group from the left; not is the
// binary and-not (there is no leading not).
//
// Each phrase (the words between operators and brackets, joined by single
// blanks, trimmed) becomes a term when it is complete, left to right. A
// syntax error, an unclosed quote or an unclosed bracket ends the parse;
// the terms found before it stay. Brackets nest at most 256 deep.
#include "platform/mfc/afx.h"

enum NewsToken : int {
  kNewsTokenText = 1,
  kNewsTokenOpen = 3,
  kNewsTokenClose = 4,
  kNewsTokenAnd = 6,
  kNewsTokenOr = 7,
  kNewsTokenNot = 8,
  kNewsTokenEof = -1,
  kNewsTokenError = -2,  // also what the lexer answers for an unclosed quote
};

class CNewsLexClass {
 public:
  explicit CNewsLexClass(const char* expression) : m_text(expression ? expression : ""), m_at(m_text.GetString()) {}

  // The next token and its lexeme (the text without its quotes); eof at
  // the end and from then on.
  int next(CString& lexeme);

  // A token's name; "SSLexTokenNotFound" for any other number.
  static const char* tokenToConstChar(int token);

 private:
  CString m_text;
  const char* m_at;
};

class CNewsYaccStackElement {
 public:
  // Nothing for null; else text += " " + s, trimmed of white space.
  void AppendText(const char* s);

  CString m_text;
  BOOL m_value = FALSE;
};

class CNewsYaccClass {
 public:
  explicit CNewsYaccClass(const char* expression) : m_lexer(expression) {}
  virtual ~CNewsYaccClass() = default;

  // TRUE when the whole expression was read by the grammar.
  BOOL parse();
  const CStringArray& GetTermList() const { return m_terms; }

  // The reduce step: a new element made from the production's parts
  // (tokens as elements whose text is the lexeme), in the order of an LR
  // parse.
  virtual CNewsYaccStackElement reduce(int production, const CNewsYaccStackElement* parts, int size);

 private:
  void advance();
  bool expression(CNewsYaccStackElement& out);
  bool operand(CNewsYaccStackElement& out);

  CNewsLexClass m_lexer;
  CStringArray m_terms;
  int m_token = kNewsTokenEof;
  CString m_lexeme;
  int m_depth = 0;
  static constexpr int kMaxNesting = 256;
};

// The search terms of an expression, left to right (empty for null).
void ExtractSearchTerms(const char* expression, CStringArray& terms);
