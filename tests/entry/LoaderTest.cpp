// The screen package through the real loader and the real shared library.
#include "common/AppServer.h"
#include "common/QtMain.h"
#include "framework/Package.h"
#include "host/HostWindow.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <algorithm>
#include <gtest/gtest.h>

using namespace vor;

namespace {

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override { startHost(m_server.port()); }

    void startHost(int port) {
        host::Settings s;
        s.packagesDir = QStringLiteral(VOR_PACKAGES_DIR);
        s.serverPort = port;
        m_host = std::make_unique<host::HostWindow>(s, true);
        QString error;
        ASSERT_TRUE(m_host->signInWith(test::AppServer::kUser, test::AppServer::kPassword, error)) << error.toStdString();
        m_host->show();
    }

    host::LoadedPackage& package() { return m_host->loader().load(QStringLiteral("PKG_VOR00220")); }
    template <class T>
    T& global(const char* name) {
        auto* p = reinterpret_cast<T*>(package().library->resolve(name));
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }
    bool& boIdCriado() { return global<bool>("boIdCriado"); }
    fw::TForm*& frmPlanilhaOcup() { return global<fw::TForm*>("frmPlanilhaOcup"); }

    [[nodiscard]] long callsOf(const char* method) {
        const auto methods = m_server.methods();
        return std::count(methods.begin(), methods.end(), std::string(method));
    }

    test::AppServer m_server{200};
    std::unique_ptr<host::HostWindow> m_host;
};

// The first start creates and shows exactly one screen, sets boIdCriado and ends on the
// default cursor.
TEST_F(PackageTest, FirstIniProcCreatesAndShowsExactlyOneScreen) {
    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    EXPECT_TRUE(boIdCriado());
    ASSERT_EQ(m_host->workspace()->forms().size(), 1);
    fw::TForm* form = m_host->workspace()->forms().first();
    EXPECT_EQ(form, frmPlanilhaOcup());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Caption(), QStringLiteral("Planilha de Ocupação"));
    EXPECT_EQ(form->ScreenCode(), QStringLiteral("VOR00220"));
    EXPECT_EQ(m_host->screenCursor(), 0);
    EXPECT_EQ(callsOf("GetHoraServidor"), 1);
}

// A later start creates nothing (no new connection) and shows the same instance restored, in
// front and active, whatever the user did with it: closed it, minimised it, or worked in
// another child window.
TEST_F(PackageTest, SecondIniProcShowsTheSameInstanceAgain) {
    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    fw::TForm* first = frmPlanilhaOcup();
    auto* frame = qobject_cast<QMdiSubWindow*>(first->parentWidget());
    ASSERT_NE(frame, nullptr);
    // What the child window's own menu does, as a user picks its items.
    const auto pick = [](QMdiSubWindow* window, const char* item) {
        for (QAction* a : window->systemMenu()->actions())
            if (a->text().remove(QLatin1Char('&')) == QLatin1String(item)) return a->trigger();
        ADD_FAILURE() << "no menu item " << item;
    };
    auto* other = m_host->workspace()->addSubWindow(new QWidget());
    other->setWindowTitle(QStringLiteral("Outra tela"));
    enum Left { Closed, Minimised, MaximisedThenMinimised, Behind };
    for (Left left : {Closed, Minimised, MaximisedThenMinimised, Behind}) {
        SCOPED_TRACE(left);
        switch (left) {
            case Closed: pick(frame, "Close"); break;
            case Minimised: pick(frame, "Minimize"); break;
            case MaximisedThenMinimised:
                pick(frame, "Maximize");
                pick(frame, "Minimize");
                break;
            case Behind:
                other->show();
                m_host->workspace()->setActiveSubWindow(other);
                break;
        }
        ASSERT_TRUE(left == Behind ? m_host->workspace()->activeSubWindow() == other
                                   : !frame->isVisible() || frame->isMinimized());
        ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
        EXPECT_EQ(m_host->workspace()->forms().size(), 1);
        EXPECT_EQ(frmPlanilhaOcup(), first);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_EQ(m_host->workspace()->activeSubWindow(), frame);
        EXPECT_EQ(m_host->workspace()->subWindowList(QMdiArea::StackingOrder).last(), frame);
    }
    EXPECT_EQ(callsOf("GetHoraServidor"), 1);  // no second creation step
    EXPECT_EQ(m_host->screenCursor(), 0);
    m_host->workspace()->removeSubWindow(other);
    delete other;
}

// A creation that raised leaves boIdCriado false and no screen; the next start creates anew.
TEST_F(PackageTest, FailedCreationIsRetriedByTheNextIniProc) {
    m_server.stop();
    EXPECT_FALSE(m_host->startScreen(QStringLiteral("VOR00220")));
    EXPECT_FALSE(boIdCriado());
    EXPECT_TRUE(m_host->workspace()->forms().isEmpty());
    EXPECT_EQ(frmPlanilhaOcup(), nullptr);
    EXPECT_EQ(m_host->screenCursor(), 0);  // the entry leaves the hourglass; the host's report ends it
    ASSERT_EQ(m_host->reported().size(), 1);
    EXPECT_TRUE(m_host->reported()[0].contains(QStringLiteral("conectar"))) << m_host->reported()[0].toStdString();

    m_server.start();
    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    EXPECT_TRUE(boIdCriado());
    EXPECT_EQ(m_host->workspace()->forms().size(), 1);
    EXPECT_EQ(m_host->screenCursor(), 0);
}

// Unloading the package and loading it again starts over: the next start creates a new screen.
TEST_F(PackageTest, UnloadingAndLoadingAgainStartsOver) {
    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    m_host->unloadPackage(QStringLiteral("PKG_VOR00220"));
    EXPECT_TRUE(m_host->workspace()->forms().isEmpty());
    EXPECT_EQ(m_host->loader().loaded(QStringLiteral("PKG_VOR00220")), nullptr);
    EXPECT_FALSE(boIdCriado());
    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    EXPECT_EQ(m_host->workspace()->forms().size(), 1);
    EXPECT_EQ(callsOf("GetHoraServidor"), 2);
}

// The start sections run once each, the filter dialog's unit before the screen's; a second
// Initialize starts nothing again (boIdCriado is not cleared under a live screen).
TEST_F(PackageTest, StartSectionsRunOnceAndInOrder) {
    host::LoadedPackage& pkg = package();
    ASSERT_EQ(pkg.info->unitCount, 3);
    std::vector<std::pair<std::string, int>> units;
    for (int i = 0; i < pkg.info->unitCount; ++i) units.emplace_back(pkg.info->units[i].name, pkg.info->units[i].startedAs);
    EXPECT_EQ(units, (std::vector<std::pair<std::string, int>>{{"Pkg_Vor00220", 1}, {"Cli_Vor00221", 2}, {"Cli_Vor00220", 3}}));
    EXPECT_EQ(pkg.contains, (QStringList{QStringLiteral("Pkg_Vor00220"), QStringLiteral("Cli_Vor00221"), QStringLiteral("Cli_Vor00220")}));
    EXPECT_EQ(pkg.requires_, QStringList{QStringLiteral("vorframework")});
    const auto* description = reinterpret_cast<const char*>(pkg.library->resolve("PACKAGEINFO"));
    ASSERT_NE(description, nullptr);
    EXPECT_NE(std::string(description).find("Contains=Pkg_Vor00220,Cli_Vor00221,Cli_Vor00220"), std::string::npos);

    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    reinterpret_cast<VorProcFn>(pkg.library->resolve("Initialize"))();
    EXPECT_TRUE(boIdCriado());
    EXPECT_EQ(pkg.info->units[2].startedAs, 3);
}

// A sibling package that is not installed is reported plainly, naming it and the values asked.
TEST_F(PackageTest, MissingSiblingPackageIsReportedWithItsValues) {
    m_host->LoadBPL(QStringLiteral("VOR09990"), {QStringLiteral("VOR00200"), QStringLiteral("0000012345"), QStringLiteral("00001")});
    ASSERT_EQ(m_host->reported().size(), 1);
    const QString text = m_host->reported()[0];
    EXPECT_TRUE(text.contains(QStringLiteral("\"VOR09990\" não está instalado"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"VOR00200\", \"0000012345\", \"00001\""))) << text.toStdString();
    // A name is never a path out of the package folder.
    EXPECT_TRUE(m_host->loader().findPackage(QStringLiteral("../lib/libvorframework")).isEmpty());
}

// LoadBPL hands its values to the launched package through the package interface: zero-based,
// in the caller's order, with their types, readable while its IniProc runs; each launch gets
// its own values, none included.
TEST(LaunchValues, ReachTheLaunchedPackageInOrder) {
    const std::vector<QVariantList> launches = {
        {QStringLiteral("VOR00200"), QStringLiteral("0000012345"), QStringLiteral("00001")},  // the activity screen's
        {QStringLiteral("000123"), QDate(2024, 3, 10)},                                         // the day screen's
        {},                                                                                    // free hours, printing
        {45361.5, QStringLiteral("")},
    };
    host::Settings s;
    s.packagesDir = QStringLiteral(VOR_TEST_PACKAGES_DIR);
    host::HostWindow window(s, true);
    for (const QVariantList& values : launches) window.LoadBPL(QStringLiteral("TSTVALORES"), values);
    EXPECT_TRUE(window.reported().isEmpty()) << window.reported().join(QLatin1Char('\n')).toStdString();

    host::LoadedPackage* pkg = window.loader().loaded(QStringLiteral("TSTVALORES"));
    ASSERT_NE(pkg, nullptr);
    using Received = const std::vector<QVariantList>* (*)();
    auto received = reinterpret_cast<Received>(pkg->library->resolve("ReceivedValues"));
    ASSERT_NE(received, nullptr);
    ASSERT_EQ(received()->size(), launches.size());
    for (std::size_t i = 0; i < launches.size(); ++i) {
        const QVariantList& got = (*received())[i];
        ASSERT_EQ(got.size(), launches[i].size()) << "launch " << i;
        for (qsizetype k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].typeId(), launches[i][k].typeId()) << "launch " << i << " value " << k;
            EXPECT_EQ(got[k], launches[i][k]) << "launch " << i << " value " << k;
        }
    }
    EXPECT_TRUE(fw::launchValues().isEmpty());  // nothing is left over once the launch is done
}

}  // namespace

VOR_QT_TEST_MAIN()
