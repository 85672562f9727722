#pragma once

namespace ui {

// Must run before the QApplication is constructed.
void prepareWebEngine();

}  // namespace ui
