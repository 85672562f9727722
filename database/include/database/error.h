#pragma once

#include <stdexcept>

namespace database {

// Every fault of the data-access layer: a clear message of what is wrong.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace database
