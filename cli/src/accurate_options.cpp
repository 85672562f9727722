/*
 * Turns the accurate mode's flags into an encoder: addTo binds the options to the struct's fields,
 * which CLI11 fills while parsing, so the struct must outlive the parse and encoder is to be
 * called after it.
 */
#include "accurate_options.h"

namespace cli {

void AccurateFlags::addTo(CLI::App& command) {
    auto* accurateFlag =
        command.add_flag("--accurate", accurate,
                         "Accurate mode: every Chinese character, polyphones by their phrase, "
                         "full-width forms as ASCII");
    // needs makes --surname without --accurate a usage error; encoder alone would silently ignore
    // it.
    command.add_flag("--surname", surname, "Read the start of each text as a surname")
        ->needs(accurateFlag);
    command
        .add_option("--overrides", overrides,
                    "Your own words, phrase=CODE a line (UTF-8), matched before all others")
        ->needs(accurateFlag);
}

std::shared_ptr<const encoding::AccurateInitials> AccurateFlags::encoder() const {
    if (!accurate) return nullptr;
    encoding::AccurateOptions options;
    options.surname = surname;
    // Without an overrides file, userWords keeps its default.
    if (overrides) {
        options.userWords =
            std::make_shared<encoding::PhraseList>(encoding::PhraseList::load(*overrides));
    }
    return std::make_shared<encoding::AccurateInitials>(std::move(options));
}

}  // namespace cli
