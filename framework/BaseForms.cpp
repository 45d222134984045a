/*
 * Builds the two base forms that screens derive from: a grid screen with a button panel and a
 * maintenance menu, and a filter dialog with confirm, save and load buttons. The constructors
 * create named components that derived forms then place, fill and bind. A filter's options are
 * name=value lines kept in memory. Saving lets the virtual handler update those lines and then
 * writes them to a file; loading refills them from the file in the base handler, from which a
 * derived handler takes its values.
 */
#include "BaseForms.h"

#include <QUrl>

#include "Exceptions.h"
#include "Guard.h"
#include "Host.h"

#include <QDialog>
#include <algorithm>
#include <QDialogButtonBox>
#include <QDir>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QFile>
#include <QGroupBox>
#include <QSaveFile>
#include <QStyle>
#include <QTextStream>
#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTabBar>

namespace vor::fw {

namespace {
QFont screenFont() {
    // A copy, so the application's own font is unchanged. The size is in pixels, as the fixed
    // component positions are.
    QFont f = QApplication::font();
    f.setPixelSize(11);
    return f;
}
}  // namespace

// ---- TfrmPadraoGrid --------------------------------------------------------------------

TfrmPadraoGrid::TfrmPadraoGrid(QWidget* parent) : TForm(parent) {
    setFont(screenFont());
    panMenu = new TPanel(this, QStringLiteral("panMenu"));
    panMenu->setGeometry(0, 0, 672, 30);
    panMenu->setBevelLowered(true);
    setAlign(panMenu, TAlign::alTop);

    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setGeometry(8, 8, 52, 13);

    const auto makeButton = [this](const QString& name, int left, QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new TButtonFlat(panMenu, name);
        b->setGeometry(left, 4, 21, 21);
        b->setIcon(style()->standardIcon(icon));
        b->setHint(hint);
        return b;
    };
    sbtImprimir = makeButton(QStringLiteral("sbtImprimir"), 261, QStyle::SP_FileDialogDetailedView, QStringLiteral("Imprimir"));
    sbtAjuda = makeButton(QStringLiteral("sbtAjuda"), 297, QStyle::SP_DialogHelpButton, QStringLiteral("Ajuda"));
    sbtFechar = makeButton(QStringLiteral("sbtFechar"), 333, QStyle::SP_DialogCloseButton, QStringLiteral("Fechar"));
    sbtFechar->OnClick.connect([this](QObject*) { closeForm(); });
    sbtAjuda->OnClick.connect([this](QObject*) { showHelp(); });
    auto* help = new QAction(this);
    help->setObjectName(QStringLiteral("actAjuda"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    // Limits F1 to focus inside this screen, so several open screens do not compete for the key.
    help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Runs straight from a Qt signal, and an exception must not escape into Qt's event loop;
    // runGuarded stands in between.
    connect(help, &QAction::triggered, this, [this] { runGuarded([this] { showHelp(); }); });
    // A shortcut works once its action sits on a widget. This action is in no menu, so without
    // this line F1 would do nothing.
    addAction(help);

    panNavigator = new TPanel(this, QStringLiteral("panNavigator"));
    panNavigator->setGeometry(0, 493, 672, 26);
    setAlign(panNavigator, TAlign::alBottom);

    pgcPadrao = new QTabWidget(this);
    pgcPadrao->setObjectName(QStringLiteral("pgcPadrao"));
    pgcPadrao->tabBar()->hide();
    pgcPadrao->setDocumentMode(true);
    setAlign(pgcPadrao, TAlign::alClient);
    // Created without a parent because addTab, two lines down, takes it over.
    tshPadrao = new QWidget();
    tshPadrao->setObjectName(QStringLiteral("tshPadrao"));
    pgcPadrao->addTab(tshPadrao, QString());
    panDbgPadrao = new TPanel(tshPadrao, QStringLiteral("panDbgPadrao"));
    setAlign(panDbgPadrao, TAlign::alClient);
    scbFolhaDados = new QWidget(panDbgPadrao);
    scbFolhaDados->setObjectName(QStringLiteral("scbFolhaDados"));
    setAlign(scbFolhaDados, TAlign::alClient);
    dbgPadrao = new QTableView(scbFolhaDados);
    dbgPadrao->setObjectName(QStringLiteral("dbgPadrao"));

    // Starts without a data set; a screen that uses it has to supply one.
    dtsPadrao = new TDataSource(this, nullptr, QStringLiteral("dtsPadrao"));
    msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));
    msgMensagensPadroes = new TMessages(this, QStringLiteral("msgMensagensPadroes"));
    msgMensagensPadroes->setMessages({QStringLiteral("Excl|Confirma exclusão?"),
                                      QStringLiteral("Salvar|Deseja salvar as alterações?")});

    mnuManutencao = new QMenu(QStringLiteral("&Manutenção"), this);
    mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));
    const auto item = [this](const char* name, const QString& caption, const QKeySequence& key) {
        auto* a = mnuManutencao->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Added to the form besides the menu: with this shortcut context Qt looks for focus within
        // the widgets that hold the action, and focus is in the form, not in the closed menu.
        addAction(a);
        return a;
    };
    // None of these seven actions gets a handler here; they do nothing until a screen connects
    // them. Ctrl+A, Ctrl+V and Ctrl+Z are also editing keys, which an editable Qt text field
    // claims first while it has the focus.
    mnuIncluir = item("mnuIncluir", QStringLiteral("&Incluir"), QKeySequence(Qt::Key_Insert));
    mnuAlterar = item("mnuAlterar", QStringLiteral("&Alterar"), QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuExcluir = item("mnuExcluir", QStringLiteral("&Excluir"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    mnuProcurar = item("mnuProcurar", QStringLiteral("&Procurar"), QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuVerificar = item("mnuVerificar", QStringLiteral("&Verificar"), QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuCancelar = item("mnuCancelar", QStringLiteral("&Cancelar"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuConfirmar = item("mnuConfirmar", QStringLiteral("C&onfirmar"), QKeySequence(Qt::CTRL | Qt::Key_S));
}

void TfrmPadraoGrid::setScreenCode(const QString& code) {
    lblCodTela->setText(code);
    // Never narrower than 52: a code measuring 40 pixels gets 52, one measuring 60 gets 62.
    lblCodTela->setFixedWidth(std::max(52, lblCodTela->fontMetrics().horizontalAdvance(code) + 2));
}

// Takes the standard grid out of view without deleting it, so dbgPadrao stays a valid pointer. The
// width is set to 0 before the grid is aligned left, so that it claims no strip of the page.
void TfrmPadraoGrid::hideStandardGrid() {
    dbgPadrao->setModel(nullptr);
    dbgPadrao->resize(0, dbgPadrao->height());
    dbgPadrao->hide();
    setAlign(dbgPadrao, TAlign::alLeft);
}

// A caption of "-" gives a separator, which is named and returned like an item. An empty shortcut
// or handler is simply left out, and the caller can connect the returned action later.
QAction* TfrmPadraoGrid::addMenuItem(const QString& name, const QString& caption, const QKeySequence& shortcut,
                                     std::function<void()> handler) {
    QAction* a = caption == QLatin1String("-") ? mnuManutencao->addSeparator() : mnuManutencao->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    // The handler is copied into the lambda, so the caller's function need not outlive this call.
    // With the form as context, Qt drops the connection when the form is destroyed.
    if (handler) connect(a, &QAction::triggered, this, [handler] { runGuarded(handler); });
    return a;
}

// While the window is open, another request just brings it forward, so its title and text stay
// those of the call that built it.
void TfrmPadraoGrid::showHelp() {
    if (!m_help) {
        // A window of its own, not modal: a planner reads it beside the screen it explains.
        auto* window = new QDialog(this, Qt::Window);
        window->setObjectName(QStringLiteral("frmAjuda"));
        // Closing deletes the window, so m_help has to be a pointer that clears itself; the test
        // above then builds a new window next time.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Ajuda - %1 (%2)").arg(Caption(), ScreenCode()));
        auto* layout = new QVBoxLayout(window);
        auto* text = new QTextBrowser(window);
        text->setObjectName(QStringLiteral("txtAjuda"));
        // Keeps a clicked link from replacing the help text in the browser.
        text->setOpenLinks(false);
        const QString body = helpText();
        text->setHtml(body.isEmpty() ? QStringLiteral("<p>Esta tela não tem ajuda.</p>") : body);
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox(window);
        buttons->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::rejected, window, &QWidget::close);
        layout->addWidget(buttons);
        window->resize(520, 480);
        m_help = window;
    }
    // show() changes nothing for a window already visible; the next two calls lift it above the
    // others and give it the keyboard.
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

// ---- TfrmFiltroPadrao ------------------------------------------------------------------

TfrmFiltroPadrao::TfrmFiltroPadrao(QWidget* parent) : TForm(parent) {
    setFormStyle(TFormStyle::fsNormal);  // a dialog: never a child window of the workspace
    setFont(screenFont());
    grbFiltroPadrao = new QGroupBox(this);
    grbFiltroPadrao->setObjectName(QStringLiteral("grbFiltroPadrao"));
    grbFiltroPadrao->setGeometry(0, 0, 263, 146);
    panMenu = new TPanel(this, QStringLiteral("panMenu"));
    panMenu->setGeometry(263, 0, 55, 146);
    panMenu->setBevelLowered(true);
    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setGeometry(2, 128, 52, 13);
    QFont small = lblCodTela->font();
    small.setPixelSize(10);  // the screen code must fit the narrow side panel
    lblCodTela->setFont(small);
    panBotoes = new TPanel(panMenu, QStringLiteral("panBotoes"));
    panBotoes->setGeometry(2, 2, 51, 100);
    const auto makeButton = [this](const QString& name, int top, QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new TButtonFlat(panBotoes, name);
        b->setGeometry(14, top, 23, 23);
        b->setIcon(style()->standardIcon(icon));
        b->setHint(hint);
        return b;
    };
    sbtConfirma = makeButton(QStringLiteral("sbtConfirma"), 4, QStyle::SP_DialogApplyButton, QStringLiteral("Confirmar"));
    btfSaveOpc = makeButton(QStringLiteral("btfSaveOpc"), 34, QStyle::SP_DialogSaveButton, QStringLiteral("Salvar opções"));
    btfLoadOpc = makeButton(QStringLiteral("btfLoadOpc"), 64, QStyle::SP_DialogOpenButton, QStringLiteral("Carregar opções"));
    // Bound to saveOptions, not to btfSaveOpcClick, so the file work surrounds the handler that
    // derived dialogs override. sbtConfirma gets no handler here: confirming is the derived
    // dialog's work.
    btfSaveOpc->OnClick.connect([this](QObject*) { saveOptions(); });
    btfLoadOpc->OnClick.connect([this](QObject*) { loadOptions(); });
    msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));
    setDesignSize(318, 146);
}

// The "=" belongs to the prefix, so asking for stDep does not match the line stDept=01. The first
// match wins and the value is all that follows: stDept=A=B gives A=B. An absent name gives an
// empty string.
QString TfrmFiltroPadrao::optionValue(const QString& name) const {
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : m_options)
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    return {};
}

// Rewrites the first line of that name in place, or appends one if there is none. An empty value
// is not stored: it removes the line, which optionValue then reads back as empty.
void TfrmFiltroPadrao::setOptionValue(const QString& name, const QString& value) {
    const QString prefix = name + QLatin1Char('=');
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        if (!m_options[i].startsWith(prefix)) continue;
        if (value.isEmpty())
            m_options.removeAt(i);
        else
            m_options[i] = prefix + value;
        // Leaves at once, because removeAt has shifted the later lines and the loop must not go on
        // over them.
        return;
    }
    if (!value.isEmpty()) m_options.append(prefix + value);
}

// Gives folder/user/branch/screen.opc. User a.b in branch 01 on screen VOR00221 gets
// a%2Eb/01/VOR00221.opc below the host's options folder.
QString TfrmFiltroPadrao::optionsFile() const {
    // The signed-in login, not the desktop's account: planners who share a desktop or a
    // terminal server each keep their own filters, and each branch its own.
    QString user = host().signedInUser();
    if (user.isEmpty()) user = QStringLiteral("default");
    // One path component each, and two different names never share one: percent-encoded, the
    // dot included, so no name can climb out of the folder either.
    const auto safe = [](const QString& s) {
        return QString::fromLatin1(QUrl::toPercentEncoding(s, QByteArray(), QByteArrayLiteral(".")));
    };
    return QDir(host().optionsFolder())
        .filePath(safe(user) + QLatin1Char('/') + safe(host().FiliProc()) + QLatin1Char('/') + safe(ScreenCode()) +
                  QStringLiteral(".opc"));
}

// The base has no values of its own to add; derived dialogs override this to update the option
// lines before saveOptions writes them.
void TfrmFiltroPadrao::btfSaveOpcClick(QObject*) {}

void TfrmFiltroPadrao::btfLoadOpcClick(QObject*) {
    QFile file(optionsFile());
    // Cleared before the file is looked for, so a missing file means no options instead of
    // leftovers from an earlier load.
    m_options.clear();
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(("Não foi possível ler as opções salvas em " + file.fileName() + ": " + file.errorString()).toStdString());
    QTextStream in(&file);
    // Has to match the encoding that saveOptions writes, or accented values would change on the
    // way.
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Lines without "=" are dropped here, so the next save no longer writes them.
        if (line.contains(QLatin1Char('='))) m_options.append(line);
    }
}

void TfrmFiltroPadrao::saveOptions() {
    runGuarded([this] {
        btfSaveOpcClick(btfSaveOpc);
        const QString path = optionsFile();
        // QSaveFile does not create folders, and those of this user and branch may not exist
        // before the first save. If they cannot be made, the open below fails and reports it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Writes to a temporary file that replaces the old one at commit, so a save that fails
        // midway leaves the former options whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            throw Exception(("Não foi possível salvar as opções em " + path + ": " + file.errorString()).toStdString());
        QTextStream out(&file);
        out.setEncoding(QStringConverter::Utf8);
        // One option per line: a value must hold no line break, or loading would cut it there.
        for (const QString& line : m_options) out << line << '\n';
        // The stream buffers its text; what is still in the buffer at commit would be missing from
        // the file.
        out.flush();
        if (!file.commit())
            throw Exception(("Não foi possível salvar as opções em " + path + ": " + file.errorString()).toStdString());
        host().showInfo(QStringLiteral("Opções salvas."));
    });
}

void TfrmFiltroPadrao::loadOptions() {
    runGuarded([this] { btfLoadOpcClick(btfLoadOpc); });
}

}  // namespace vor::fw
