/*
 * Connects in the constructor, so a ServerReading that exists is connected; a database::Error from
 * connecting leaves as CannotOpen.
 */
#include "server_reading.h"

#include "database/error.h"

namespace cli {

ServerReading::ServerReading(const DatabaseOptions& options)
    : login_(options.givenPassword()), reader_(serverSupport().reader(options.file, login_)) {
    try {
        reader_->connect();
    } catch (const database::Error& error) {
        throw CannotOpen(error.what());
    }
}

}  // namespace cli
