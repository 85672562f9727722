#include "json_row_writer.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "jet/value_text.h"

namespace cli {
namespace {

constexpr std::size_t kFlushAt = 1 << 20;

template <typename Number>
void appendNumber(std::string& out, Number value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

template <typename Floating>
void appendFloating(std::string& out, Floating value) {
    if (std::isnan(value)) {
        out += "\"NaN\"";
    } else if (std::isinf(value)) {
        out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    } else {
        appendNumber(out, value);
    }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            switch (byte) {
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 15];
            }
        } else {
            out += c;
        }
    }
    out += '"';
}

JsonRowWriter::JsonRowWriter(std::FILE* out, const std::vector<jet::Column>& columns) : out_(out) {
    for (const jet::Column& column : columns) {
        std::string key;
        appendJsonString(key, column.name);
        key += ':';
        keys_.push_back(std::move(key));
    }
}

JsonRowWriter::~JsonRowWriter() {
    flush();
}

void JsonRowWriter::flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
    std::fflush(out_);
}

void JsonRowWriter::write(const std::vector<jet::Value>& row) {
    buffer_ += '{';
    for (std::size_t i = 0; i < row.size() && i < keys_.size(); ++i) {
        if (i != 0) buffer_ += ',';
        buffer_ += keys_[i];
        appendValue(row[i]);
    }
    buffer_ += "}\n";
    if (buffer_.size() >= kFlushAt) {
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        buffer_.clear();
    }
}

void JsonRowWriter::appendValue(const jet::Value& value) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            std::string& out = buffer_;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                appendFloating(out, v);
            } else if constexpr (std::is_integral_v<T>) {
                appendNumber(out, v);
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                appendJsonString(out, jet::formatCurrency(v));
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                const auto text = jet::formatDateTime(v);
                if (text) {
                    appendJsonString(out, *text);
                } else {
                    out += '"';
                    appendFloating(out, v.days);
                    out += '"';
                }
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                appendJsonString(out, jet::formatGuid(v));
            } else if constexpr (std::is_same_v<T, jet::Decimal>) {
                appendJsonString(out, v.digits);
            } else if constexpr (std::is_same_v<T, jet::ExtendedDateTime>) {
                appendJsonString(out, jet::formatExtendedDateTime(v).value_or(v.text));
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                std::string utf8;
                jet::appendUtf8(utf8, v);
                appendJsonString(out, utf8);
            } else if constexpr (std::is_same_v<T, jet::Binary>) {
                appendJsonString(out, jet::base64(v));
            }
        },
        value);
}

}  // namespace cli
