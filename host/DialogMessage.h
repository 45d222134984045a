// The red line of text under a dialog's fields that says why the last try failed; the dialog
// grows to show all of it.
#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QLabel;

namespace vor::host {

// Adds the message line, hidden, at the end of layout (the dialog's own).
[[nodiscard]] QLabel* addMessageLine(QDialog* dialog, QBoxLayout* layout);
// Shows text in line, the dialog grown to show all of it over none of its fields and buttons.
void showMessageLine(QDialog& dialog, QLabel& line, const QString& text);

}  // namespace vor::host
