/*
 * Turns the changes and skips that a run reports into text on up to two streams. A null stream
 * turns its half off. The constructor writes the headers, so they are there even when no record
 * follows, and the streams must outlive the object.
 */
#include "run_listing.h"

#include <nlohmann/json.hpp>

#include <ostream>

#include "encoding/codepage936.h"

namespace cli {
namespace {

// Tabs, line ends and backslashes escaped, so that each record stays one line of four fields.
std::string tsvField(const std::string& utf8) {
    std::string field;
    for (const char c : utf8) {
        switch (c) {
            case '\t':
                field += "\\t";
                break;
            case '\n':
                field += "\\n";
                break;
            case '\r':
                field += "\\r";
                break;
            // Without this, a text holding a backslash and a t would read the same as an escaped
            // tab.
            case '\\':
                field += "\\\\";
                break;
            default:
                field += c;
        }
    }
    return field;
}

// Quotes a field only when it holds a comma, a quote or a line end, and doubles the quotes inside:
// a,"b" becomes "a,""b""".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + "\"";
}

}  // namespace

RunListing::RunListing(std::ostream* changes, Format format, std::ostream* skips)
    : changes_(changes), format_(format), skips_(skips) {
    if (changes_ && format_ == Format::Tsv) *changes_ << "record\tsource\told\tnew\n";
    if (skips_) *skips_ << "record,reason\r\n";
}

void RunListing::changed(int record, const std::string& source,
                         const std::optional<std::string>& old, const std::string& code) {
    if (!changes_) return;
    const std::string sourceText = encoding::cp936ToUtf8(source);
    const std::string codeText = encoding::cp936ToUtf8(code);
    if (format_ == Format::Json) {
        // The ordered type keeps the keys in the order written here. NULL becomes JSON null,
        // distinct from an empty text, while in TSV both leave the field empty. Bytes that are not
        // valid UTF-8 are replaced in the dump instead of making it throw.
        const nlohmann::ordered_json line = {
            {"record", record},
            {"source", sourceText},
            {"old",
             old ? nlohmann::ordered_json(encoding::cp936ToUtf8(*old)) : nlohmann::ordered_json()},
            {"new", codeText},
        };
        *changes_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    } else {
        *changes_ << record << '\t' << tsvField(sourceText) << '\t'
                  << (old ? tsvField(encoding::cp936ToUtf8(*old)) : "") << '\t'
                  << tsvField(codeText) << '\n';
    }
}

void RunListing::skipped(int record, const std::string& reason) {
    // Flushed line by line, so that the skips reported so far have left the stream's buffer if the
    // run ends abruptly.
    if (skips_) *skips_ << record << ',' << csvField(reason) << "\r\n" << std::flush;
}

}  // namespace cli
