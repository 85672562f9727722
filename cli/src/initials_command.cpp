#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "accurate_options.h"
#include "commands.h"
#include "encoding/codepage936.h"
#include "encoding/initials.h"

namespace cli {
namespace {

struct InitialsOptions {
    std::vector<std::string> texts;
    bool raw = false;
    AccurateFlags accurate;
};

// The code of one text, in the form the text came in: UTF-8, or code-page-936 bytes with --raw.
class Coder {
  public:
    explicit Coder(std::shared_ptr<const encoding::AccurateInitials> accurate)
        : accurate_(std::move(accurate)) {}

    std::string ofUtf8(const std::string& text) const {
        if (accurate_) return accurate_->ofUtf8(text);
        return encoding::cp936ToUtf8(encoding::GetInitials(encoding::utf8ToCp936(text)));
    }
    std::string ofCp936(std::string_view bytes) const {
        return accurate_ ? accurate_->ofCp936(bytes) : encoding::GetInitials(bytes);
    }

  private:
    std::shared_ptr<const encoding::AccurateInitials> accurate_;
};

// Code-page-936 bytes in and out: every LF-terminated line is one text, and so is a last line
// without LF.
int runRaw(const Coder& coder) {
    const std::string input(std::istreambuf_iterator<char>(std::cin), {});
    std::string output;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        output += coder.ofCp936(std::string_view(input).substr(start, end - start));
        output += '\n';
        start = end + 1;
    }
    std::cout << output << std::flush;
    return kExitOk;
}

int run(const InitialsOptions& options) {
    std::ios::sync_with_stdio(false);
    std::shared_ptr<const encoding::AccurateInitials> accurate;
    try {
        accurate = options.accurate.encoder();
    } catch (const std::exception& error) {
        std::cerr << "shoupin-cli initials: " << error.what() << '\n';
        return kExitUsage;
    }
    const Coder coder(accurate);
    if (options.raw && options.texts.empty()) return runRaw(coder);
    if (!options.texts.empty()) {
        for (const std::string& text : options.texts) {
            const std::string initials =
                options.raw ? coder.ofCp936(encoding::utf8ToCp936(text)) : coder.ofUtf8(text);
            std::cout << initials << '\n';
        }
    } else {
        for (std::string line; std::getline(std::cin, line);) {
            std::cout << coder.ofUtf8(line) << '\n';
        }
    }
    std::cout << std::flush;
    return kExitOk;
}

}  // namespace

Command addInitialsCommand(CLI::App& app) {
    auto options = std::make_shared<InitialsOptions>();
    CLI::App* command = app.add_subcommand(
        "initials", "Print the first-letter pinyin code of each TEXT (or of each input line)");
    command->add_option("TEXT", options->texts, "Texts in UTF-8; without any, standard input");
    command->add_flag("--raw", options->raw,
                      "Standard input and output are code-page-936 bytes, one text a line");
    options->accurate.addTo(*command);
    return {command, [options] { return run(*options); }};
}

}  // namespace cli
