#pragma once
// LSimpleParser: reads numbers out of short texts typed by the user (the text of a numeric value,
// the numeric fields of the production dialogs). It scans a terminated text from left to right,
// records the first error as a text with its column, clamps out-of-range numbers to the bound
// they violate, and hands the error out as a CError.
//
// The parser does not own the text: the caller keeps it alive while the parser reads it. The
// reads return -1 for success and 0 for failure, as the system's boolean reads do; callers test
// for non-zero. After a failure the out value is defined: 0, or the violated bound.

#include <cstdint>

#include "system/defines/XAString.h"
#include "system/modules/CError.h"

class LSimpleParser {
public:
  // A null text counts as the empty text.
  explicit LSimpleParser(const char* text);
  virtual ~LSimpleParser() = default;
  LSimpleParser(const LSimpleParser&) = delete;
  LSimpleParser& operator=(const LSimpleParser&) = delete;

  // No error; position and line start at the start of the text; line 0.
  void Reset(const char* text);

  // Records "At line %d, col %d: <message>" unless an error is recorded already; returns 0.
  int32_t SetError(const char* message);
  bool HasError() const { return !m_error.IsEmpty(); }
  // The error text as an error with code 0, or an empty CError.
  CError GetError() const;

  // Skips blanks and tabs; true when it skipped any.
  bool SkipSpaces();
  // -1 at the terminator; otherwise the error "Nothing else expected!" and 0.
  int32_t ExpectEnd();

  int32_t ParseUnsigned(uint32_t& out, uint32_t min, uint32_t max);
  int32_t ParseInt(int32_t& out, int32_t min, int32_t max);
  int32_t ReadInt(int32_t& out);
  int32_t ReadIntInRange(int32_t& out, int32_t min, int32_t max) { return ParseInt(out, min, max); }
  int32_t ParseDouble(double& out, double min, double max);
  // Within -1e308 .. 1e308.
  int32_t ReadDouble(double& out);
  int32_t ReadFloatInRange(float& out, float min, float max);

  int32_t RangeErrorUnsigned(uint32_t min, uint32_t max);
  int32_t RangeErrorInt(int32_t min, int32_t max);
  int32_t RangeErrorDouble(double min, double max);

  // The column of the next character to read, counted from 0 at the start of the line.
  int32_t GetColumn() const { return int32_t(m_position - m_lineStart); }
  const char* GetPosition() const { return m_position; }

private:
  // The first error's text; empty while there is none.
  XAString<char> m_error;
  // The next character to read; points into the caller's text.
  const char* m_position { "" };
  // The start of the current line: the start of the text, as the parser does not advance lines.
  const char* m_lineStart { "" };
  int32_t m_line { 0 };
};
