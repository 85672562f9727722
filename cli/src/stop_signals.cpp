/*
 * Notes the first signal in a flag that the run polls between records, so the handler itself does
 * no work. The flag is shared by all instances and cleared by each new one.
 */
#include "stop_signals.h"

namespace cli {
namespace {

// previous_ has one slot for each of these, in this order; a signal added here needs another slot
// there.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void noteSignal(int signal) {
    if (receivedSignal == 0) receivedSignal = signal;
}

}  // namespace

StopSignals::StopSignals() {
    receivedSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    action.sa_flags = SA_RESTART;  // a write or sync under way goes on
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &action, &previous_[i]);
    }
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &previous_[i], nullptr);
    }
}

int StopSignals::received() const {
    return receivedSignal;
}

}  // namespace cli
