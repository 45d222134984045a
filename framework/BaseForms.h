// The base forms of the screens. TfrmPadraoGrid is the base of data screens (a menu row, a
// page with a data grid, a navigator bar); TfrmFiltroPadrao the base of filter dialogs (a
// group box of criteria, a confirm button, saved options).
#pragma once

#include "Components.h"
#include "DataSet.h"
#include "Form.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>

namespace vor::fw {

class TfrmPadraoGrid : public TForm {
    Q_OBJECT
public:
    explicit TfrmPadraoGrid(QWidget* parent = nullptr);

    // The help, print and close buttons; descendants rebind OnClick where they replace them.
    QLabel* lblCodTela = nullptr;
    TPanel* panMenu = nullptr;
    TButtonFlat* sbtAjuda = nullptr;
    TButtonFlat* sbtImprimir = nullptr;
    TButtonFlat* sbtFechar = nullptr;
    QTabWidget* pgcPadrao = nullptr;
    QWidget* tshPadrao = nullptr;
    TPanel* panDbgPadrao = nullptr;
    QWidget* scbFolhaDados = nullptr;
    QTableView* dbgPadrao = nullptr;
    TPanel* panNavigator = nullptr;
    QMenu* mnuManutencao = nullptr;
    QAction* mnuIncluir = nullptr;
    QAction* mnuAlterar = nullptr;
    QAction* mnuExcluir = nullptr;
    QAction* mnuProcurar = nullptr;
    QAction* mnuVerificar = nullptr;
    QAction* mnuCancelar = nullptr;
    QAction* mnuConfirmar = nullptr;
    TDataSource* dtsPadrao = nullptr;
    TMessages* msgPadrao = nullptr;
    TMessages* msgMensagensPadroes = nullptr;

    // Shows code in the title's code label: 52 pixels at the design font, wider where the
    // platform's bold font needs more for the code.
    void setScreenCode(const QString& code);
    // Takes the standard grid out of the layout, for a screen that shows none.
    void hideStandardGrid();

    // Adds a menu item to mnuManutencao whose trigger (click or shortcut, while the form has
    // the focus) runs handler inside the guard.
    QAction* addMenuItem(const QString& name, const QString& caption, const QKeySequence& shortcut,
                         std::function<void()> handler);

    [[nodiscard]] QString ScreenCode() const override { return lblCodTela->text(); }

    // The form's menus, which the host shows in its menu bar while the form is active.
    [[nodiscard]] QList<QMenu*> formMenus() const { return {mnuManutencao}; }

    // The screen's help for planners, as rich text in Portuguese: what it shows, its keys, its
    // messages. Empty: the help window says that the screen has none.
    [[nodiscard]] virtual QString helpText() const { return {}; }
    // Opens the help window (Ajuda, F1) over the screen, or brings it to the front; never
    // waits for it to close.
    void showHelp();
    // The help window once opened, else nullptr.
    [[nodiscard]] QWidget* helpWindow() const { return m_help; }

private:
    QPointer<QWidget> m_help;
};

class TfrmFiltroPadrao : public TForm {
    Q_OBJECT
public:
    explicit TfrmFiltroPadrao(QWidget* parent = nullptr);

    QLabel* lblCodTela = nullptr;
    QGroupBox* grbFiltroPadrao = nullptr;
    TPanel* panMenu = nullptr;
    TPanel* panBotoes = nullptr;
    TButtonFlat* sbtConfirma = nullptr;
    TButtonFlat* btfSaveOpc = nullptr;
    TButtonFlat* btfLoadOpc = nullptr;
    TMessages* msgPadrao = nullptr;

    // The saved options: lines "name=value".
    [[nodiscard]] QStringList& Options() noexcept { return m_options; }
    // The value of name in the options; empty when absent.
    [[nodiscard]] QString optionValue(const QString& name) const;
    // Sets the value of name; an empty value removes the line, a new name adds one.
    void setOptionValue(const QString& name, const QString& value);

    // Screen code of the dialog, naming its options file.
    [[nodiscard]] QString ScreenCode() const override { return lblCodTela->text(); }
    // The options file of this user and screen.
    [[nodiscard]] QString optionsFile() const;

    // Named events of the save and load buttons. The base versions do the storage side: the
    // file is read into the list before a load and written from the list after a save, so
    // what a descendant puts into the list in its own btfSaveOpcClick is what gets stored.
    virtual void btfSaveOpcClick(QObject* sender);
    virtual void btfLoadOpcClick(QObject* sender);

    // What the two buttons run: the named event inside the guard, then (save) the file.
    // Failures are reported by the guard; a failed write leaves the previous file intact.
    void saveOptions();
    void loadOptions();

private:
    QStringList m_options;
};

}  // namespace vor::fw
