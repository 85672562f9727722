#include "database/select_statement.h"

#include <cctype>

#include "database/error.h"

namespace database {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Letters, digits, '_' and every non-ASCII character: what a table name may hold unbracketed.
bool isNameCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) || c == '_';
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool skipBlanks() {
        const std::size_t start = at_;
        while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
        return at_ > start;
    }
    bool keyword(std::string_view word) {
        if (text_.size() - at_ < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(text_[at_ + i])) != word[i]) return false;
        }
        const std::size_t after = at_ + word.size();
        if (after < text_.size() && isNameCharacter(text_[after])) return false;
        at_ = after;
        return true;
    }
    bool symbol(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    std::string name() {
        if (symbol('[')) {
            const std::size_t close = text_.find(']', at_);
            if (close == std::string_view::npos || close == at_) return {};
            std::string bracketed(text_.substr(at_, close - at_));
            at_ = close + 1;
            return bracketed;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && isNameCharacter(text_[at_])) ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    bool atEnd() const { return at_ == text_.size(); }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::string tableOfSelectStatement(std::string_view statement) {
    Scanner scan(statement);
    scan.skipBlanks();
    std::string table;
    const bool valid = scan.keyword("select") && (scan.skipBlanks(), scan.symbol('*')) &&
                       (scan.skipBlanks(), scan.keyword("from")) &&
                       (scan.skipBlanks(), !(table = scan.name()).empty()) &&
                       (scan.skipBlanks(), scan.atEnd());
    if (!valid) {
        throw Error("the statement \"" + std::string(statement) +
                    "\" is not supported: only \"select * from TABLE\" is, with a plain table "
                    "name or one in [brackets]");
    }
    return table;
}

}  // namespace database
