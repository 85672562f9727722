/*
 * Returns one constant style sheet, written as a raw string that ends at the first closing bracket
 * followed by a double quote. Rules with a # apply to the control with that object name, such as
 * Panel1 or DBGridEh1, so renaming a control silently drops its look. Where two rules of equal
 * weight match, the later one wins, so the order of the states matters: a button pressed with the
 * mouse is hovered as well, and takes the pressed colour because that rule follows the hover rule.
 */
#include "Skin.h"

namespace ui {

// Focused borders are as wide as normal ones, so a control keeps its size when it gains focus. The
// round radio indicator comes from a radius of 6px on a 12px square. Scroll bars show no arrow
// buttons, as those parts are given zero size, and the handle's minimum of 20px keeps it large
// enough to drag in a very long table. The three memos are transparent and show the surface behind
// them. The red, bold captions belong to the grid's horizontal header alone: that rule adds to the
// general header rule and leaves the row header as it is.
QString skinStyleSheet() {
    // Colours of text stay with the controls that set their own; the sheet gives frames,
    // surfaces and states.
    return QStringLiteral(R"(
QWidget#Form1, QWidget#Form2 { background: #e8eef6; }
QFrame#Panel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fc, stop:1 #dbe5f1);
                border: 1px solid #9fb4d0; }
QGroupBox { border: 1px solid #9fb4d0; border-radius: 3px; margin-top: 7px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; color: #1d4f91; }
QPushButton, QToolButton {
    border: 1px solid #6f8fbf; border-radius: 3px; padding: 1px 4px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #c9d8ee); }
QPushButton:hover, QToolButton:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #a9c4ea); }
QPushButton:pressed, QToolButton:pressed { background: #9db9e2; }
QPushButton:focus { border: 1px solid #1d4f91; }
QPushButton:disabled { color: #8a94a3; background: #e3e7ed; }
QLineEdit, QComboBox, QSpinBox {
    border: 1px solid #8ea6c8; background: #ffffff; selection-background-color: #3d6fb4; }
QLineEdit:read-only { background: #f2f5f9; }
QLineEdit:focus, QComboBox:focus { border: 1px solid #1d4f91; }
QTextEdit#Memo1, QTextEdit#Memo2, QTextEdit#Memo3 { border: none; background: transparent; }
QComboBox QAbstractItemView { border: 1px solid #8ea6c8; selection-background-color: #3d6fb4; }
QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px; }
QCheckBox::indicator { border: 1px solid #6f8fbf; background: #ffffff; }
QCheckBox::indicator:checked { background: #3d6fb4; }
QRadioButton::indicator { border: 1px solid #6f8fbf; border-radius: 6px; background: #ffffff; }
QRadioButton::indicator:checked { background: #3d6fb4; }
QProgressBar { border: 1px solid #6f8fbf; background: #ffffff; text-align: center; }
QProgressBar::chunk { background: #3d6fb4; }
QScrollBar:vertical { width: 14px; background: #e8eef6; margin: 0; }
QScrollBar:horizontal { height: 14px; background: #e8eef6; margin: 0; }
QScrollBar::handle { background: #b3c6e2; border: 1px solid #8ea6c8; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 20px; }
QScrollBar::handle:horizontal { min-width: 20px; }
QScrollBar::handle:hover { background: #9db9e2; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QMenuBar { background: #dbe5f1; border-bottom: 1px solid #9fb4d0; }
QMenuBar::item:selected { background: #b3c6e2; }
QMenu { background: #ffffff; border: 1px solid #8ea6c8; }
QMenu::item { padding: 3px 20px; }
QMenu::item:selected { background: #3d6fb4; color: #ffffff; }
QToolBar { background: #dbe5f1; border: 1px solid #9fb4d0; spacing: 2px; }
QStatusBar { background: #dbe5f1; border-top: 1px solid #9fb4d0; }
QTabWidget::pane { border: 1px solid #9fb4d0; }
QTabBar::tab { border: 1px solid #9fb4d0; padding: 3px 10px; background: #dbe5f1; }
QTabBar::tab:selected { background: #ffffff; }
QTableView { gridline-color: #b8c8de; background: #ffffff; border: 1px solid #8ea6c8;
             selection-background-color: #3d6fb4; selection-color: #ffffff; }
QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fc, stop:1 #d3dfee);
                       border: none; border-right: 1px solid #b8c8de; border-bottom: 1px solid #b8c8de;
                       padding: 1px 4px; }
QTableView#DBGridEh1 QHeaderView::section:horizontal { color: red; font-weight: bold; }
QTableCornerButton::section { background: #dbe5f1; border: none; }
QDialog, QMessageBox, QFileDialog { background: #e8eef6; }
)");
}

}  // namespace ui
