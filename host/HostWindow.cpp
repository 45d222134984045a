/*
 * Ties the framework's host services to one main window: screens come in as packages, show their
 * forms in the workspace, and call back here for server settings, session, messages, modal waits
 * and cursor. A start goes from a menu or caller through the loader to the package's iniProc, with
 * the launch values held aside for it. Sign-in tries end in signInAs, which gets a grant, settles
 * the branch and then stores the session that sessionToken, mayPlan and the change feed share.
 * Packages hold the code of their forms, so forms are destroyed before their package is unloaded.
 */
#include "HostWindow.h"

#include "framework/BaseForms.h"
#include "framework/BusyIndicator.h"
#include "framework/Exceptions.h"
#include "framework/Guard.h"
#include "framework/Package.h"
#include "framework/PickListDialog.h"
#include "framework/SignIn.h"
#include "BranchDialog.h"
#include "PasswordDialog.h"
#include "SignInDialog.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <cstdio>

namespace vor::host {

namespace {
// The product's icon, for every window of the host: a sheet of rows and day columns, some of
// them booked, over the product's blue.
QIcon productIcon() {
    QIcon icon;
    // The shapes are laid out on a grid of 16 by 16 units and scaled: at size 32 a unit is 2
    // pixels, so the white sheet starts at (4, 8) and is 24 by 20.
    for (const int size : {16, 32, 64}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        const double unit = size / 16.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1F, 0x4E, 0x8C));
        p.drawRoundedRect(QRectF(0, 0, size, size), 3 * unit, 3 * unit);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2 * unit, 4 * unit, 12 * unit, 10 * unit));
        p.setBrush(QColor(0xF2, 0xB1, 0x34));
        p.drawRect(QRectF(5 * unit, 6 * unit, 3 * unit, 2 * unit));
        p.drawRect(QRectF(8 * unit, 10 * unit, 5 * unit, 2 * unit));
        p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), std::max(1.0, unit / 2)));
        for (int x = 5; x < 14; x += 3) p.drawLine(QPointF(x * unit, 4 * unit), QPointF(x * unit, 14 * unit));
        for (int y = 6; y < 14; y += 2) p.drawLine(QPointF(2 * unit, y * unit), QPointF(14 * unit, y * unit));
        p.end();
        icon.addPixmap(picture);
    }
    return icon;
}

QString describe(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'f', 6);
    return QLatin1Char('"') + v.toString() + QLatin1Char('"');
}
}  // namespace

// The settings parameter is moved from, so everything after that reads m_settings. That member is
// declared before m_loader and m_branch, and members are initialised in declaration order:
// declared below them, it would be read before it exists.
HostWindow::HostWindow(Settings settings, bool headless)
    : m_settings(std::move(settings)),
      m_headless(headless),
      m_loader(m_settings.packagesDir,
               {QCoreApplication::applicationDirPath() + QStringLiteral("/../lib"), QCoreApplication::applicationDirPath()}),
      m_branch(m_settings.branch) {
    // Every window, dialogs and message boxes included, shows the product's icon.
    QApplication::setWindowIcon(productIcon());
    // A maximised child window's title joins this one with " - [...]": the same dash here.
    setWindowTitle(QStringLiteral("Vor - Filial %1").arg(m_branch));
    m_workspace = new fw::Workspace(this);
    // A child window larger than the main window stays reachable.
    m_workspace->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_workspace->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_workspace);
    connect(m_workspace, &QMdiArea::subWindowActivated, this, &HostWindow::onFormActivated);
    // Only created and wired here; adoptSession starts it, once there is a token.
    m_feed = std::make_unique<fw::ChangeFeed>(this);
    fw::forwardToScreens(*m_feed);
    auto* screens = menuBar()->addMenu(QStringLiteral("&Telas"));
    screens->addAction(QStringLiteral("&Abrir tela..."), QKeySequence(Qt::CTRL | Qt::Key_T), this, &HostWindow::askScreen);
    screens->addAction(QStringLiteral("Planilha de &Ocupação (VOR00220)"), this, [this] { startScreen(QStringLiteral("VOR00220")); });
    screens->addAction(QStringLiteral("&Horários Livres (VOR00223)"), this, [this] { startScreen(QStringLiteral("Vor00223")); });
    screens->addSeparator();
    screens->addAction(QStringLiteral("&Sair"), this, &QWidget::close);
    auto* user = menuBar()->addMenu(QStringLiteral("&Usuário"));
    user->addAction(QStringLiteral("Alterar &senha..."), this, &HostWindow::askNewPassword);
    auto* windows = menuBar()->addMenu(QStringLiteral("&Janelas"));
    windows->addAction(QStringLiteral("&Cascata"), m_workspace, &QMdiArea::cascadeSubWindows);
    windows->addAction(QStringLiteral("&Lado a lado"), m_workspace, &QMdiArea::tileSubWindows);
    // A widget of the status line, not a message: menus and child windows show their own
    // tips there, and a message would be gone after the first of them.
    m_statusLine = new QLabel(QStringLiteral("Servidor %1:%2 · módulo %3")
                                  .arg(m_settings.serverHost)
                                  .arg(m_settings.serverPort)
                                  .arg(m_settings.module),
                              this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    statusBar()->addWidget(m_statusLine, 1);
    resize(1100, 760);
    m_busy = std::make_unique<fw::BusyIndicator>(this);
    // Last, so that a call through the installed host finds the workspace, the feed and the busy
    // indicator built.
    fw::installHost(this);
}

// The order matters: forms may use the workspace, their package's code and the installed host
// until they are gone, so the feed stops first and the host is taken out last.
HostWindow::~HostWindow() {
    m_feed->stop();
    // Child windows still open close after this body, while the window is half destroyed: their
    // activation must no longer reach onFormActivated.
    disconnect(m_workspace, nullptr, this, nullptr);
    // The workspace is a child widget, deleted only after this body, so it can still destroy each
    // package's forms before their code is unloaded.
    m_loader.unloadAll([this](const QString& path) { m_workspace->destroyFormsOf(path); });
    if (fw::hostInstalled() && &fw::host() == this) fw::installHost(nullptr);
}

bool HostWindow::startScreen(const QString& code, const QVariantList& values) {
    return fw::runGuarded([&] {
        LoadedPackage* pkg = nullptr;
        try {
            // VOR00220 is looked for as PKG_VOR00220, and if that fails under the bare code; a
            // code that already begins with the prefix, in any case, is used as it is.
            pkg = &m_loader.load(code.startsWith(QLatin1String("PKG_"), Qt::CaseInsensitive) ? code : QStringLiteral("PKG_") + code);
        } catch (const PackageError&) {
            pkg = &m_loader.load(code);
        }
        // iniProc takes no arguments: the values wait in this object, which must live until the
        // call returns.
        const fw::LaunchValues launched{values};
        pkg->iniProc();
    });
}

void HostWindow::unloadPackage(const QString& name) {
    m_loader.unload(name, [this](const QString& path) { m_workspace->destroyFormsOf(path); });
}

void HostWindow::askScreen() {
    bool ok = false;
    const QString code = QInputDialog::getText(this, QStringLiteral("Abrir tela"), QStringLiteral("Código da tela:"),
                                               QLineEdit::Normal, QStringLiteral("VOR00220"), &ok);
    if (ok && !code.trimmed().isEmpty()) startScreen(code.trimmed());
}

QStringList HostWindow::writeShots(const QString& dir) {
    QDir().mkpath(dir);
    QStringList written;
    for (fw::TForm* form : m_workspace->forms()) {
        if (!form->isVisible()) continue;
        for (const auto& [name, select] : form->screenViews()) {
            if (select) fw::runGuarded(select);
            // Lets the chosen view lay out and paint before the picture is taken.
            QCoreApplication::processEvents();
            // A view with no name takes the screen's code, so two unnamed views of a form would
            // write the same file.
            const QString file = QDir(dir).filePath((name.isEmpty() ? form->ScreenCode() : name) + QStringLiteral(".png"));
            if (composeShot().save(file)) written << file;
        }
        // A screen that prints also writes its documents; found by name, as the host knows no screen.
        if (form->metaObject()->indexOfMethod("writeDocuments(QString)") >= 0) {
            QStringList documents;
            QMetaObject::invokeMethod(form, "writeDocuments", Qt::DirectConnection, Q_RETURN_ARG(QStringList, documents),
                                      Q_ARG(QString, dir));
            written << documents;
        }
    }
    return written;
}

QPixmap HostWindow::composeShot() {
    // Headless there is no window manager to compose dialogs over the main window: paint every
    // visible dialog over the main window's picture at its place.
    QPixmap picture = grab();
    QPainter painter(&picture);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || !(w->windowFlags() & Qt::Dialog)) continue;
        QPoint at = w->pos() - pos();
        // A dialog that would begin outside the picture or run past its right edge is centred: in
        // a window of 1100 by 760, one of 400 by 200 at x 800 would end at 1200, so it goes to
        // (350, 280).
        if (at.x() < 0 || at.y() < 0 || at.x() + w->width() > width())
            at = QPoint((width() - w->width()) / 2, (height() - w->height()) / 2);
        painter.drawPixmap(at, w->grab());
    }
    return picture;
}

// Takes the menus of the form active before out of the menu bar and puts in those of the form
// active now. Only grid forms bring menus; for another form, or none, the cast gives null and just
// the host's own menus stay.
void HostWindow::onFormActivated() {
    for (const QPointer<QAction>& a : m_formMenuActions)
        if (a) menuBar()->removeAction(a);
    m_formMenuActions.clear();
    if (auto* grid = qobject_cast<fw::TfrmPadraoGrid*>(m_workspace->activeForm()))
        for (QMenu* menu : grid->formMenus()) m_formMenuActions << menuBar()->addMenu(menu);
}

void HostWindow::message(const QString& title, const QString& text) {
    m_reported << text;
    if (m_headless) {
        std::fprintf(stderr, "vorhost: %s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return;
    }
    QMessageBox::critical(this, title, text);
}

QString HostWindow::FiliProc() { return m_branch; }
QString HostWindow::WebURL() { return m_settings.serverHost; }
int HostWindow::WebPort() { return m_settings.serverPort; }
std::uint8_t HostWindow::ModuloAtiv() { return static_cast<std::uint8_t>(m_settings.module); }

// Looks the package up first, so that a missing one gives a message with the values asked for and
// a normal return to the calling screen. What load or iniProc throws is not caught here and
// reaches the caller, unlike in startScreen.
void HostWindow::LoadBPL(const QString& name, const QVariantList& params) {
    const QString path = m_loader.findPackage(name);
    if (path.isEmpty()) {
        QStringList values;
        for (const QVariant& v : params) values << describe(v);
        message(QStringLiteral("Tela não instalada"),
                QStringLiteral("O pacote de tela \"%1\" não está instalado em %2.\nValores pedidos: %3.")
                    .arg(name, m_loader.shownPackagesDir(),
                         values.isEmpty() ? QStringLiteral("nenhum") : values.join(QStringLiteral(", "))));
        return;
    }
    LoadedPackage& pkg = m_loader.load(name);
    const fw::LaunchValues values(params);
    pkg.iniProc();
}

void HostWindow::ActiveShowAvi(QWidget*, int kind) { m_busy->show(kind); }
void HostWindow::DeactiveShowAvi() { m_busy->hide(); }

void HostWindow::showError(const QString& text) { message(QStringLiteral("Erro"), text); }

void HostWindow::reportException(const QString& text) {
    // Whatever raised has ended; an hourglass left by a start-up it broke off would stay over
    // an idle host.
    setScreenCursor(fw::crDefault);
    message(QStringLiteral("Erro"), text);
}

bool HostWindow::PesquisaLista(fw::TDataSource& source, const QString& keyField, const QString& caption, bool flag,
                               QString& selection) {
    return fw::PickListDialog::execute(source, keyField, caption, flag, selection, this);
}

// Blocks the caller while a nested event loop keeps the windows working; the form's Hide event,
// which closing it also sends, ends the loop. The form must still exist then, because the filter
// is removed from it.
void HostWindow::showModal(fw::TForm& form) {
    // setParent hides the form, so it has to come before show.
    if (form.parentWidget() != this) form.setParent(this, Qt::Dialog);
    form.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    struct HideWatcher : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide) loop->quit();
            return false;
        }
    } watcher;
    watcher.loop = &loop;
    form.installEventFilter(&watcher);
    form.show();
    form.activate();
    // The form may have hidden itself while it was shown or activated. That quit came before the
    // loop ran and has no effect on it, so exec would wait for a Hide event already gone.
    if (form.isVisible()) loop.exec();
    form.removeEventFilter(&watcher);
}

QWidget* HostWindow::mainForm() { return this; }
void HostWindow::adoptForm(fw::TForm* form) { m_workspace->adopt(form); }
void HostWindow::showForm(fw::TForm* form) { m_workspace->showForm(form); }

// Qt keeps override cursors on a stack. This window has at most one there: the hourglass pushes
// it, another cursor pops it and pushes its own, and the default only pops.
void HostWindow::setScreenCursor(int cursor) {
    if (cursor == m_cursor) return;
    if (m_cursor != fw::crDefault) QApplication::restoreOverrideCursor();
    if (cursor == fw::crHourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (cursor != fw::crDefault) QApplication::setOverrideCursor(Qt::ArrowCursor);
    m_cursor = cursor;
}

int HostWindow::screenCursor() { return m_cursor; }

fw::DbConnection& HostWindow::dtmDBGeral() {
    // Opened at the first use; if opening throws, m_db stays empty and the next call tries again.
    if (!m_db) m_db = fw::openServerDbConnection();
    return *m_db;
}

QString HostWindow::optionsFolder() { return m_settings.optionsDir; }

QString HostWindow::signedInUser() { return m_user; }

void HostWindow::showInfo(const QString& text) {
    if (m_headless) std::fprintf(stderr, "vorhost: %s\n", text.toLocal8Bit().constData());
    statusBar()->showMessage(text, 5000);
}

QString HostWindow::sessionToken() { return m_token; }

// The planning branches of the last grant outlive a cleared token, so both are checked: during a
// renewal the answer is no.
bool HostWindow::mayPlan(const QString& branch) { return !m_token.isEmpty() && m_planBranches.contains(branch); }

fw::TlsSettings HostWindow::serverTls() { return {m_settings.tls, m_settings.caFile}; }

bool HostWindow::signInWith(const QString& user, const QString& password, QString& error) {
    return signInAs(user, password, false, error);
}

// One try, all or nothing: user, token and branch change only after the server has accepted the
// credentials and branchFor has found a branch. Either failure returns false with error set and
// the former values kept.
bool HostWindow::signInAs(const QString& user, const QString& password, bool mayAsk, QString& error) {
    fw::SessionGrant grant;
    try {
        grant = fw::signIn(m_settings.serverHost, m_settings.serverPort, user, password, serverTls());
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
    const std::optional<QString> branch = branchFor(user, grant.branches, mayAsk, error);
    if (!branch) return false;
    // Only the first sign-in can change it; the title of a later one may hold a maximised
    // screen's name.
    if (*branch != m_branch) {
        m_branch = *branch;
        setWindowTitle(QStringLiteral("Vor - Filial %1").arg(m_branch));
    }
    m_branchChosen = true;
    adoptSession(user, grant);
    return true;
}

// The cases in order: a branch already fixed must be among those given; none given is an error; a
// single one is taken without asking, even if the settings name another; several are offered in
// the dialog.
std::optional<QString> HostWindow::branchFor(const QString& user, const QStringList& branches, bool mayAsk,
                                             QString& error) {
    // Screens may already show the chosen branch's data: a new sign-in (the session had ended)
    // goes on in it. A branch asked for by name (--user and VOR_PASSWORD: scripts, benchmarks)
    // is that branch or none, never another one silently.
    if (m_branchChosen || !mayAsk) {
        if (branches.contains(m_branch)) return m_branch;
        error = QStringLiteral("O usuário %1 não tem acesso à filial %2.").arg(user, m_branch);
        return std::nullopt;
    }
    if (branches.isEmpty()) {
        error = QStringLiteral("O usuário %1 não tem acesso a nenhuma filial.").arg(user);
        return std::nullopt;
    }
    if (branches.size() == 1) return branches.first();
    // The settings' branch is only the one offered first (one desktop file serves every branch);
    // a user who was not given it gets the first of their own, with nothing to correct.
    QWidget* over = QApplication::activeModalWidget();
    // A modal dialog that is open, such as the sign-in one, becomes the parent, so that the list
    // opens over it and not behind it.
    std::optional<QString> chosen = BranchDialog::choose(over ? over : this, branches, m_branch);
    if (!chosen) error = QStringLiteral("Escolha uma filial para entrar.");
    return chosen;
}

// Also reached from a password change, which keeps the user and the branch but replaces the token
// and the planning branches.
void HostWindow::adoptSession(const QString& user, const fw::SessionGrant& grant) {
    m_user = user;
    m_token = grant.token;
    m_planBranches = grant.planBranches;
    // One subscription for every screen, with the same session; a later sign-in (the session
    // had ended) only hands it the new token.
    if (!m_feedStarted) m_feed->start(m_settings.serverHost, m_settings.serverPort, m_token, serverTls());
    else m_feed->setToken(m_token);
    m_feedStarted = true;
}

void HostWindow::askNewPassword() {
    PasswordDialog dialog(this, [this](const QString& current, const QString& fresh) -> PasswordDialog::Failure {
        try {
            // Adopted only if changePassword returns; when it throws, the old token stays in use.
            adoptSession(m_user, fw::changePassword(m_settings.serverHost, m_settings.serverPort, m_token, current,
                                                    fresh, serverTls()));
            return {};
        } catch (const fw::EPasswordRefused& e) {
            return {QString::fromStdString(e.what()), e.field() == fw::EPasswordRefused::Field::Current
                                                          ? PasswordDialog::Field::Current
                                                          : PasswordDialog::Field::New};
        } catch (const std::exception& e) {
            return {QString::fromStdString(e.what()), PasswordDialog::Field::None};
        }
    });
    if (dialog.exec() == QDialog::Accepted) showInfo(QStringLiteral("Senha alterada."));
}

namespace {
QString passwordFromEnvironment() { return qEnvironmentVariable("VOR_PASSWORD"); }
}  // namespace

// Credentials given from outside get one try, with no dialog after a failure; headless without
// them fails; otherwise the dialog runs, and a try in it may ask for the branch.
bool HostWindow::signIn() {
    const QString user = m_settings.user.isEmpty() ? m_user : m_settings.user;
    const QString password = passwordFromEnvironment();
    if (!user.isEmpty() && !password.isEmpty()) {
        QString error;
        if (signInWith(user, password, error)) return true;
        message(QStringLiteral("Entrar"), error);
        return false;
    }
    if (m_headless) {
        message(QStringLiteral("Entrar"),
                QStringLiteral("Sem janela não há como pedir a senha: use --user USUÁRIO e a variável VOR_PASSWORD."));
        return false;
    }
    // The parent is null while the window is not visible. The notice that the session ended is
    // left out only when token and user are both empty, as before the first sign-in.
    SignInDialog dialog(isVisible() ? this : nullptr, user, m_token.isEmpty() && m_user.isEmpty() ? QString()
                                                          : QStringLiteral("A sessão terminou; entre novamente."),
                        [this](const QString& u, const QString& p) {
                            QString error;
                            return signInAs(u, p, true, error) ? QString() : error;
                        });
    return dialog.exec() == QDialog::Accepted;
}

// The token goes first, so that the ended session is no longer handed out during the sign-in.
// m_user stays: it can fill in the name again and makes the dialog say that the session ended. If
// the user cancels, the token remains empty.
bool HostWindow::renewSession() {
    m_token.clear();
    return signIn();
}

}  // namespace vor::host
