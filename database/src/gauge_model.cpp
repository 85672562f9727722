/*
 * Keeps a progress value within a minimum and a maximum, and reports it as a whole percentage.
 */
#include "database/gauge_model.h"

#include <cstdint>
#include <string>

#include "database/error.h"

namespace database {

int GaugeModel::percent() const {
    if (max_ == min_) return 0;
    // Widening to 64 bits keeps the subtraction and the multiplication by 100 from overflowing
    // int; division truncates, so 2 of 3 gives 66.
    const std::int64_t done = std::int64_t{progress_} - min_;
    return static_cast<int>(done * 100 / (std::int64_t{max_} - min_));
}

bool GaugeModel::setMaxValue(int value) {
    if (value == max_) return false;
    if (value < min_) {
        throw Error("the gauge's maximum " + std::to_string(value) + " is below its minimum " +
                    std::to_string(min_));
    }
    max_ = value;
    if (progress_ > max_) progress_ = max_;
    return true;
}

bool GaugeModel::setProgress(int value) {
    const int before = percent();
    progress_ = value < min_ ? min_ : value > max_ ? max_ : value;
    return percent() != before;
}

}  // namespace database
