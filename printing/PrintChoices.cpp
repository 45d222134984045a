/*
 * Puts a print job's two questions to the user through Qt's modal dialogs, unless a replacement
 * object has been installed to answer them.
 */
#include "PrintChoices.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace vor::printing {

namespace {

class DialogChoices : public PrintChoices {
public:
    bool choosePrinter(QPrinter& printer, QWidget* parent) override {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Imprimir"));
        return dialog.exec() == QDialog::Accepted;
    }
    QString choosePdfFile(const QString& suggested, QWidget* parent) override {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Salvar como PDF"), suggested,
                                            QStringLiteral("Documentos PDF (*.pdf)"));
    }
};

PrintChoices* g_installed = nullptr;

}  // namespace

PrintChoices& printChoices() {
    static DialogChoices dialogs;
    // Decided at each call, so a replacement takes effect at once; it is held by bare pointer and
    // has to be uninstalled before it is destroyed.
    return g_installed ? *g_installed : dialogs;
}

void installPrintChoices(PrintChoices* choices) { g_installed = choices; }

}  // namespace vor::printing
