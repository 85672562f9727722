#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"

namespace cli {

// Writes rows as JSON Lines: one object a row, keys the column names in column order.
// Currency and decimal are strings of their exact digits, dates "YYYY-MM-DDTHH:MM:SS" (extended
// dates with ".fffffff" when they have a fraction of a second), GUIDs "{...}", binary and OLE
// base64; floating-point values that JSON cannot hold (NaN, infinities) and dates outside the
// years 1-9999 become strings too.
class JsonRowWriter {
  public:
    // What a full buffer does: it is written out, or it grows, the rows held until flush(), as
    // a batch of rows is until the batches before it are written. Held rows that were never
    // flushed are dropped.
    enum class WhenFull { Write, Grow };

    JsonRowWriter(std::FILE* out, const std::vector<jet::Column>& columns,
                  WhenFull whenFull = WhenFull::Write);
    ~JsonRowWriter();
    void write(const std::vector<jet::Value>& row);
    void flush();

  private:
    // Room for `bytes` more at the write position, making room when the buffer is full.
    char* reserve(std::size_t bytes) {
        return used_ + bytes <= capacity_ ? buffer_.get() + used_ : makeRoom(bytes);
    }
    char* makeRoom(std::size_t bytes);
    // Inline: most texts appended are a few bytes of constant length, copied in registers.
    void append(std::string_view text) {
        std::memcpy(reserve(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    struct Key {
        std::string padded;  // `"name":` already escaped, then padding for writeKey's steps
        std::size_t size;    // without the padding
    };
    static char* writeKey(char* at, const Key& key);
    void appendString(std::string_view utf8);
    void appendString(std::u16string_view text);
    void appendInteger(std::int64_t value);
    void appendCurrency(jet::Currency value);
    void appendValue(const jet::Value& value);

    std::FILE* out_;
    WhenFull whenFull_;
    std::vector<Key> keys_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

}  // namespace cli
