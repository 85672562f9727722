#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "jet/database.h"

namespace cli {

// Writes rows as CSV (RFC 4180): a header line of the column names, then one line a row, lines
// ended by CR LF. A field holding the delimiter, a quote, CR or LF is quoted, its quotes
// doubled. Values take the text form of the fill (dates "YYYY-MM-DD HH:MM:SS", yes/no
// True/False), binary data base64; NULL is `nullText`, and an empty text is written "" when
// that would read the same.
class CsvRowWriter {
  public:
    CsvRowWriter(std::FILE* out, const std::vector<jet::Column>& columns, std::string nullText,
                 char delimiter);
    ~CsvRowWriter();
    void write(const std::vector<jet::Value>& row);
    void flush();

  private:
    void appendField(std::string_view text, bool quoteEmpty);
    void appendText(std::u16string_view text, bool quoteEmpty);
    bool needsQuotes(std::string_view text, bool quoteEmpty) const;
    void endLine();

    std::FILE* out_;
    const std::vector<jet::Column>& columns_;
    std::string nullText_;
    char delimiter_;
    std::array<bool, 256> quotes_{};  // by byte: the characters that make a field quoted
    std::string buffer_;
};

}  // namespace cli
