#include "database_options.h"

#include <iostream>

#include "commands.h"
#include "database/error.h"

namespace cli {

void DatabaseOptions::addTo(CLI::App& command) {
    command.add_option("FILE", file, "The Access database (.mdb or .accdb)")->required();
    command.add_option("--password", password, "The database password");
    command.add_flag("--password-stdin", passwordFromStdin,
                     "Read the database password from the first line of standard input");
    command
        .add_option("--codepage", codePage,
                    "Code page of Jet 3 (Access 97) text; default 936 when the file says 1252")
        ->check(CLI::Range(1, 65535));
}

std::unique_ptr<jet::Database> DatabaseOptions::open() const {
    jet::OpenOptions options;
    options.password = password;
    if (passwordFromStdin) {
        if (!std::getline(std::cin, options.password)) {
            throw jet::Error("no password on standard input");
        }
        if (!options.password.empty() && options.password.back() == '\r') {
            options.password.pop_back();
        }
    }
    if (codePage != 0) options.codePage = codePage;
    options.writable = writable;
    return jet::Database::open(file, options);
}

int runReporting(const std::function<int()>& body) {
    try {
        return body();
    } catch (const jet::Error& e) {
        std::cout.flush();
        std::cerr << "shoupin-cli: " << e.what() << "\n";
        return kExitUsage;
    } catch (const database::Error& e) {
        std::cout.flush();
        std::cerr << "shoupin-cli: " << e.what() << "\n";
        return kExitUsage;
    }
}

}  // namespace cli
