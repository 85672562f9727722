/*
 * Prints the code of each text given as an argument or, without arguments, of each line of
 * standard input. Input is checked as UTF-8 and coded by a Coder, which uses the accurate encoder
 * when the options produce one and the plain code-page-936 lookup otherwise. With --raw and no
 * arguments, the whole input is handled as code-page-936 bytes and skips the UTF-8 check. Errors
 * are printed and turned into exit codes here, without runReporting.
 */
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

// Whole UTF-8 sequences of the shortest form, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot begin a sequence: 0x80 to 0xBF are continuation bytes,
        // 0xC0 and 0xC1 would only start overlong forms, and 0xF5 upwards would exceed U+10FFFF.
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4. For E4 B8 AD, `c` goes from 0x4 to 0x138 to 0x4E2D.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Two-byte overlong forms were already refused by their lead byte, so only lengths 3 and 4
        // are tested: E0 80 80 decodes to 0, below 0x800, and fails.
        const bool shortest = length < 3 || (length == 3 ? c >= 0x800 : c >= 0x10000);
        if (!shortest || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

// The code of one text, in the form the text came in: UTF-8, or code-page-936 bytes with --raw.
class Coder {
  public:
    // A null pointer is allowed and selects the plain lookup in both methods.
    explicit Coder(std::shared_ptr<const encoding::AccurateInitials> accurate)
        : accurate_(std::move(accurate)) {}

    std::string ofUtf8(const std::string& text) const {
        if (accurate_) return accurate_->ofUtf8(text);
        // GetInitials works on code-page-936 bytes, so the text is converted on the way in and its
        // code on the way out.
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
    // Stream-buffer iterators take every byte as it is, where formatted reading would skip white
    // space.
    const std::string input(std::istreambuf_iterator<char>(std::cin), {});
    std::string output;
    std::size_t start = 0;
    while (start < input.size()) {
        // Searching for the LF byte cannot split a character, since the second byte of a
        // code-page-936 pair is 0x40 or higher.
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        output += coder.ofCp936(std::string_view(input).substr(start, end - start));
        output += '\n';
        // For "a\n", `start` becomes 2, the size of the input, and the loop ends, so a final LF
        // adds no empty text. An empty line in between still yields an empty output line.
        start = end + 1;
    }
    std::cout << output << std::flush;
    return kExitOk;
}

int run(const InitialsOptions& options) {
    // Has to come before the first input or output on the standard streams to have a defined
    // effect.
    std::ios::sync_with_stdio(false);
    std::shared_ptr<const encoding::AccurateInitials> accurate;
    try {
        accurate = options.accurate.encoder();
    } catch (const std::exception& error) {
        std::cerr << "shoupin-cli: " << error.what() << '\n';
        return kExitUsage;
    }
    const Coder coder(accurate);
    if (options.raw && options.texts.empty()) return runRaw(coder);
    if (!options.texts.empty()) {
        for (const std::string& text : options.texts) {
            if (!isUtf8(text)) {
                std::cerr << "shoupin-cli: TEXT \"" << text << "\" is not UTF-8\n";
                return kExitUsage;
            }
            // Arguments are UTF-8 even with --raw, so they are converted first; the option then
            // affects only the bytes printed.
            const std::string initials =
                options.raw ? coder.ofCp936(encoding::utf8ToCp936(text)) : coder.ofUtf8(text);
            std::cout << initials << '\n';
        }
    } else {
        int number = 0;
        for (std::string line; std::getline(std::cin, line);) {
            ++number;
            if (!isUtf8(line)) {
                // The codes of the lines before the bad one are pushed out first, so they precede
                // the message.
                std::cout.flush();
                std::cerr << "shoupin-cli: standard input: line " << number
                          << " is not UTF-8; for code-page-936 (GBK) bytes use --raw\n";
                return kExitFailed;
            }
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
    // The action owns a share of the options, which CLI11 fills by reference after this function
    // has returned.
    return {command, [options] { return run(*options); }};
}

}  // namespace cli
