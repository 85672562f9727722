#pragma once

class QWidget;

namespace ui {

// Tells whether a window's activation is one the window answers: becoming active on showing,
// or by taking over from another window of the program. Coming back from one of the
// program's dialogs or from another program does not count.
class ActivationTracker {
  public:
    ActivationTracker();

    // The window is about to be shown or brought to the front.
    void expectActivation() { expected_ = true; }

    // To be called on every activation change of the window; true when it answers this one.
    bool answers(const QWidget& window);

  private:
    bool expected_ = false;
};

}  // namespace ui
