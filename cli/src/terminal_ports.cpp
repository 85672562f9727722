/*
 * Carries a run's messages, progress and password prompt to a terminal. Progress goes through the
 * gauge model, which decides whether a redraw is due. A message first ends the bar's line, so the
 * two do not mix when both streams show on one screen.
 */
#include "terminal_ports.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace cli {

void TerminalMessages::showMessage(const std::string& text) {
    progress_.finish();
    std::string lines = text;
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    out_ << lines << '\n' << std::flush;
}

void TerminalProgress::setMaxValue(int value) {
    if (model_.setMaxValue(value)) draw();
}

void TerminalProgress::setProgress(int value) {
    if (model_.setProgress(value)) draw();
}

void TerminalProgress::draw() {
    const int percent = model_.percent();
    const std::string counts =
        std::to_string(model_.progress()) + "/" + std::to_string(model_.maxValue());
    if (terminal_) {
        constexpr int kWidth = 40;
        // Rounded down: 50% fills 20 of the 40 places, 99% fills 39, and only 100% fills the bar.
        const int filled = percent * kWidth / 100;
        err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent
             << "% " << counts << std::flush;
        drawn_ = true;
    } else if (percent / 10 != lastLine_) {
        // 30% to 39% share the step 3 and print one line. lastLine_ starts at -1, so the first
        // draw prints even at 0%.
        lastLine_ = percent / 10;
        err_ << percent << "% " << counts << '\n' << std::flush;
    }
}

void TerminalProgress::finish() {
    if (drawn_) err_ << '\n' << std::flush;
    // Reset so that a second finish() without a draw between adds no blank line.
    drawn_ = false;
}

std::optional<database::Credentials> CommandLineLogin::login(const std::string&,
                                                             const std::string& userName) {
    if (password_) return database::Credentials{userName, *password_};
    // Without a terminal there is nobody to ask, so the password is empty and standard input is
    // left unread.
    if (!isatty(STDIN_FILENO)) return database::Credentials{userName, ""};
    std::cerr << "Password for " << userName << " (empty for none): " << std::flush;
    termios saved{};
    // Echo is switched off only when the old settings could be read, since they are needed to
    // restore it.
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    std::string password;
    const bool typed = static_cast<bool>(std::getline(std::cin, password));
    if (quiet) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << '\n';
    // End of input gives no credentials, unlike an empty line, which is an empty password.
    if (!typed) return std::nullopt;
    return database::Credentials{userName, password};
}

std::string readPasswordLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    // getline removes only the line feed, so input with CR LF line ends would leave a carriage
    // return in the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace cli
