// The two choices a print job asks of the user before it starts: the printer, and the file a
// PDF goes to. Both are modal dialogs, so they go through one replaceable object: the real
// dialogs by default, a recording double in tests.
#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace vor::printing {

class PrintChoices {
public:
    virtual ~PrintChoices() = default;
    // Lets the user set up printer; false when the user cancelled.
    virtual bool choosePrinter(QPrinter& printer, QWidget* parent) = 0;
    // The file to write a PDF to; empty when the user cancelled.
    virtual QString choosePdfFile(const QString& suggested, QWidget* parent) = 0;
};

// The choices in use: those installed, else the real dialogs.
[[nodiscard]] PrintChoices& printChoices();
// Installs choices (not owned); nullptr restores the real dialogs.
void installPrintChoices(PrintChoices* choices);

}  // namespace vor::printing
