#pragma once

namespace database {

// The rules of the progress gauge, apart from any drawing: a minimum of 0, a maximum and a
// progress kept between them, and the whole-number percentage that the gauge shows.
class GaugeModel {
  public:
    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    int progress() const { return progress_; }
    // floor(100 * (progress - min) / (max - min)), or 0 when the bounds are equal.
    int percent() const;

    // Setting the current maximum again does nothing. A value below the minimum is refused
    // with an Error; any other is taken, lowering the progress to it where it was higher.
    // Returns whether the gauge is to repaint: whenever a value was taken.
    bool setMaxValue(int value);
    // Clamped to minValue() .. maxValue(). Returns whether the gauge is to repaint: when the
    // percentage changed.
    bool setProgress(int value);

  private:
    int min_ = 0;
    int max_ = 100;
    int progress_ = 0;
};

}  // namespace database
