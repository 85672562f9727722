#pragma once

#include <csignal>

#include "database/ports.h"

namespace cli {

// While it lives, SIGINT, SIGTERM and SIGHUP ask a run to stop after its current record
// instead of ending the process; the handlers before it come back when it goes.
class StopSignals : public database::StopRequest {
  public:
    StopSignals();
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool stopRequested() override { return received() != 0; }
    // The first signal that came, 0 while none has.
    int received() const;

  private:
    struct sigaction previous_[3];
};

}  // namespace cli
