#include "csv_row_writer.h"

#include "jet/value_text.h"

namespace cli {
namespace {

// Small enough to stay in the processor's cache, and to need few pages of fresh memory (each
// first touched costs a fault); a write to the output of 64 KB costs little beside it.
constexpr std::size_t kFlushAt = 64 << 10;

}  // namespace

CsvRowWriter::CsvRowWriter(std::FILE* out, const std::vector<jet::Column>& columns,
                           std::string nullText, char delimiter)
    : out_(out), columns_(columns), nullText_(std::move(nullText)), delimiter_(delimiter) {
    // Set before the header is written, since appendField already consults the table. The cast
    // keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    for (const char c : {delimiter, '"', '\r', '\n'}) quotes_[static_cast<unsigned char>(c)] = true;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) buffer_ += delimiter_;
        appendField(columns_[i].name, false);
    }
    endLine();
}

CsvRowWriter::~CsvRowWriter() {
    flush();
}

void CsvRowWriter::write(const std::vector<jet::Value>& row) {
    // Values beyond the known columns are dropped, and a short row gives a short line.
    for (std::size_t i = 0; i < row.size() && i < columns_.size(); ++i) {
        if (i > 0) buffer_ += delimiter_;
        const jet::Value& value = row[i];
        if (jet::isNull(value)) {
            appendField(nullText_, false);
        } else if (const auto* text = std::get_if<std::u16string>(&value)) {
            // When null is written as nothing, an empty text is written as "" so that a reader can
            // tell the two apart.
            appendText(*text, nullText_.empty());
        } else if (const auto* binary = std::get_if<jet::Binary>(&value)) {
            appendField(jet::base64(*binary), false);
        } else {
            appendField(jet::formatValueText(value, columns_[i]), false);
        }
    }
    endLine();
}

// Converted straight into the buffer and looked at there; the rare field that needs quotes is
// written again, quoted.
void CsvRowWriter::appendText(std::u16string_view text, bool quoteEmpty) {
    const std::size_t start = buffer_.size();
    jet::appendUtf8(buffer_, text);
    const std::string_view written = std::string_view(buffer_).substr(start);
    if (needsQuotes(written, quoteEmpty)) {
        // Copied out first because written points into the buffer that is cut back and refilled
        // next.
        const std::string field(written);
        buffer_.resize(start);
        appendField(field, quoteEmpty);
    }
}

// One pass with a table: fields are short, and find_first_of would search once per character.
bool CsvRowWriter::needsQuotes(std::string_view text, bool quoteEmpty) const {
    if (text.empty()) return quoteEmpty;
    for (const char c : text) {
        if (quotes_[static_cast<unsigned char>(c)]) return true;
    }
    return false;
}

void CsvRowWriter::appendField(std::string_view text, bool quoteEmpty) {
    if (!needsQuotes(text, quoteEmpty)) {
        buffer_ += text;
        return;
    }
    buffer_ += '"';
    for (const char c : text) {
        // A quote inside a quoted field is doubled: 5"x becomes "5""x".
        if (c == '"') buffer_ += '"';
        buffer_ += c;
    }
    buffer_ += '"';
}

void CsvRowWriter::endLine() {
    buffer_ += "\r\n";
    if (buffer_.size() >= kFlushAt) flush();
}

void CsvRowWriter::flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    std::fflush(out_);
    buffer_.clear();
}

}  // namespace cli
