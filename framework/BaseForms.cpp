#include "BaseForms.h"

#include "Exceptions.h"
#include "Guard.h"
#include "Host.h"

#include <QDir>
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

    panNavigator = new TPanel(this, QStringLiteral("panNavigator"));
    panNavigator->setGeometry(0, 493, 672, 26);
    setAlign(panNavigator, TAlign::alBottom);

    pgcPadrao = new QTabWidget(this);
    pgcPadrao->setObjectName(QStringLiteral("pgcPadrao"));
    pgcPadrao->tabBar()->hide();
    pgcPadrao->setDocumentMode(true);
    setAlign(pgcPadrao, TAlign::alClient);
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
        addAction(a);
        return a;
    };
    mnuIncluir = item("mnuIncluir", QStringLiteral("&Incluir"), QKeySequence(Qt::Key_Insert));
    mnuAlterar = item("mnuAlterar", QStringLiteral("&Alterar"), QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuExcluir = item("mnuExcluir", QStringLiteral("&Excluir"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    mnuProcurar = item("mnuProcurar", QStringLiteral("&Procurar"), QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuVerificar = item("mnuVerificar", QStringLiteral("&Verificar"), QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuCancelar = item("mnuCancelar", QStringLiteral("&Cancelar"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuConfirmar = item("mnuConfirmar", QStringLiteral("C&onfirmar"), QKeySequence(Qt::CTRL | Qt::Key_S));
}

QAction* TfrmPadraoGrid::addMenuItem(const QString& name, const QString& caption, const QKeySequence& shortcut,
                                     std::function<void()> handler) {
    QAction* a = caption == QLatin1String("-") ? mnuManutencao->addSeparator() : mnuManutencao->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    if (handler) connect(a, &QAction::triggered, this, [handler] { runGuarded(handler); });
    return a;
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
    btfSaveOpc->OnClick.connect([this](QObject*) { saveOptions(); });
    btfLoadOpc->OnClick.connect([this](QObject*) { loadOptions(); });
    msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));
    setDesignSize(318, 146);
}

QString TfrmFiltroPadrao::optionValue(const QString& name) const {
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : m_options)
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    return {};
}

void TfrmFiltroPadrao::setOptionValue(const QString& name, const QString& value) {
    const QString prefix = name + QLatin1Char('=');
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        if (!m_options[i].startsWith(prefix)) continue;
        if (value.isEmpty())
            m_options.removeAt(i);
        else
            m_options[i] = prefix + value;
        return;
    }
    if (!value.isEmpty()) m_options.append(prefix + value);
}

QString TfrmFiltroPadrao::optionsFile() const {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QStringLiteral("default");
    // Names come from the environment and the form: keep them to one plain path component.
    const auto safe = [](QString s) { return s.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_")); };
    return QDir(host().optionsFolder()).filePath(safe(user) + QLatin1Char('/') + safe(ScreenCode()) + QStringLiteral(".opc"));
}

void TfrmFiltroPadrao::btfSaveOpcClick(QObject*) {}

void TfrmFiltroPadrao::btfLoadOpcClick(QObject*) {
    QFile file(optionsFile());
    m_options.clear();
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(("Não foi possível ler as opções salvas em " + file.fileName() + ": " + file.errorString()).toStdString());
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.contains(QLatin1Char('='))) m_options.append(line);
    }
}

void TfrmFiltroPadrao::saveOptions() {
    runGuarded([this] {
        btfSaveOpcClick(btfSaveOpc);
        const QString path = optionsFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            throw Exception(("Não foi possível salvar as opções em " + path + ": " + file.errorString()).toStdString());
        QTextStream out(&file);
        out.setEncoding(QStringConverter::Utf8);
        for (const QString& line : m_options) out << line << '\n';
        out.flush();
        if (!file.commit())
            throw Exception(("Não foi possível salvar as opções em " + path + ": " + file.errorString()).toStdString());
    });
}

void TfrmFiltroPadrao::loadOptions() {
    runGuarded([this] { btfLoadOpcClick(btfLoadOpc); });
}

}  // namespace vor::fw
