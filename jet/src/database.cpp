#include "jet/database.h"

namespace jet {

std::unique_ptr<Database> Database::open(const std::string& path, const OpenOptions&) {
    throw Error(path + ": the Access file engine cannot read files yet");
}

}  // namespace jet
