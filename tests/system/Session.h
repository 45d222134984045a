// A planner at the occupancy screen in the real host: HostWindow in-process (headless, so
// messages land in reported() instead of message boxes), the real package through the real
// loader, and the user's clicks, keys and focus moves on its widgets. The screen's classes live
// in the package, so the test reaches its parts by their names as the form description gives
// them, through the framework's own types.
#pragma once

#include "framework/Calendar.h"
#include "framework/DBControls.h"
#include "framework/DBSortGrid.h"
#include "framework/DataSet.h"
#include "framework/DateEditPlus.h"
#include "framework/DateTime.h"
#include "framework/MaskEdit.h"
#include "framework/PageControl.h"
#include "framework/StringGrid.h"
#include "framework/ToolBar.h"
#include "Processes.h"
#include "host/HostWindow.h"
#include "wire/Packet.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vor::systest {

// One row of a day list as the checks compare it: task, activity, planned start.
using DayRow = std::tuple<std::string, std::string, double>;

class Session {
public:
    // serverPort: the application server or the balancer in front of it; the filter dialog's
    // lookups go there too, the host has no database of its own.
    // caFile set: TLS to the server, its certificate verified against caFile.
    explicit Session(int serverPort, const QString& caFile = {}, const char* user = kUser, const char* password = kPassword) {
        host::Settings s;
        s.packagesDir = QStringLiteral(VOR_PACKAGES_DIR);
        s.serverPort = serverPort;
        s.optionsDir = m_options.path();
        s.tls = !caFile.isEmpty();
        s.caFile = caFile;
        m_host = std::make_unique<host::HostWindow>(s, true);
        QString error;
        EXPECT_TRUE(m_host->signInWith(user, password, error)) << error.toStdString();
        m_host->show();
        QApplication::setActiveWindow(m_host.get());
        QApplication::processEvents();
    }

    // Opens the screen as the host's menu item does, maximised in its child window so the
    // whole grid and all twelve calendars have room, as a planner would have it.
    bool open() {
        if (!m_host->startScreen(QStringLiteral("VOR00220"))) return false;
        if (m_host->workspace()->forms().size() != 1) return false;
        m_form = m_host->workspace()->forms().first();
        if (auto* frame = qobject_cast<QMdiSubWindow*>(m_form->parentWidget())) frame->showMaximized();
        QApplication::processEvents();
        return true;
    }

    [[nodiscard]] host::HostWindow& host() { return *m_host; }
    [[nodiscard]] const QStringList& reported() const { return m_host->reported(); }

    template <class T>
    [[nodiscard]] T* part(const char* name) const {
        T* p = m_form ? m_form->findChild<T*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(p, nullptr) << "no " << name << " on the screen";
        return p;
    }
    [[nodiscard]] fw::TClientDataSet& dataSet(const char* name) const { return *part<fw::TClientDataSet>(name); }
    [[nodiscard]] fw::TClientDataSet& resp() const { return dataSet("cdsResp"); }
    [[nodiscard]] fw::TClientDataSet& dayList() const { return dataSet("cdsAtividade"); }
    [[nodiscard]] fw::TDBSortGrid& operatorGrid() const { return *part<fw::TDBSortGrid>("dsgPadrao"); }
    [[nodiscard]] fw::TDBSortGrid& dayGrid() const { return *part<fw::TDBSortGrid>("dsgAtividade"); }
    [[nodiscard]] fw::TStringGrid& weekGrid() const { return *part<fw::TStringGrid>("stgSemana"); }
    [[nodiscard]] fw::TDBCalendar& calendar(const char* name) const { return *part<fw::TDBCalendar>(name); }
    [[nodiscard]] fw::TDateEditPlus& startDate() const { return *part<fw::TDateEditPlus>("depInicio"); }
    [[nodiscard]] fw::TDateEditPlus& endDate() const { return *part<fw::TDateEditPlus>("depFinal"); }
    [[nodiscard]] fw::TMaskEdit& startHour() const { return *part<fw::TMaskEdit>("medHoraIni"); }
    [[nodiscard]] fw::TMaskEdit& endHour() const { return *part<fw::TMaskEdit>("medHoraFin"); }
    [[nodiscard]] fw::TPageControl& pages() const { return *part<fw::TPageControl>("pgcAtividade"); }

    // The current operator's code as the responsible list holds it.
    [[nodiscard]] std::string currentOperator() const {
        const fw::TClientDataSet& r = resp();
        return r.cellText(r.RecNo(), r.FieldIndex(QStringLiteral("CDOPERADOR"))).toStdString();
    }

    // ---- what a user does -----------------------------------------------------------------

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // A click on a page's tab.
    void pickPage(const QString& caption) {
        QTabBar* bar = pages().tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == caption) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                return;
            }
        ADD_FAILURE() << "no tab " << caption.toStdString();
    }

    // A click on a row of the operator grid (the first data column).
    void clickOperatorRow(int row) {
        fw::TDBSortGrid& grid = operatorGrid();
        grid.scrollTo(grid.model()->index(row, 0));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(row, 1).center());
    }

    // A click on a button of the navigator under the operator grid.
    void navigate(fw::TNavigateBtn button) { click(part<fw::TDBNavigator>("dbnPadrao")->button(button)); }

    // Moves the focus as a click into w would, and lets the focus events run.
    static void focus(QWidget* w) {
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    // Types a new period into the four fields, then leaves the period panel for the operator
    // grid, which checks the period and fetches the day list.
    void typePeriod(const QDate& first, const QString& firstHour, const QDate& last, const QString& lastHour) {
        typeDate(startDate(), first);
        typeHour(startHour(), firstHour);
        typeDate(endDate(), last);
        typeHour(endHour(), lastHour);
        focus(&operatorGrid());
    }

    // ---- what the screen shows ------------------------------------------------------------

    [[nodiscard]] static std::vector<std::string> column(const fw::TDataSet& d, const char* field) {
        std::vector<std::string> out;
        const int c = d.FieldIndex(QLatin1String(field));
        for (int r = 0; r < d.RecordCount(); ++r) out.push_back(d.cellText(r, c).toStdString());
        return out;
    }
    [[nodiscard]] std::vector<DayRow> dayRows() const {
        const fw::TDataSet& d = dayList();
        const int task = d.FieldIndex(QStringLiteral("NRTAREFA"));
        const int activity = d.FieldIndex(QStringLiteral("NRPLATIVTARE"));
        const int start = d.FieldIndex(QStringLiteral("DTINPATIVTAR"));
        std::vector<DayRow> out;
        for (int r = 0; r < d.RecordCount(); ++r)
            out.emplace_back(d.cellText(r, task).toStdString(), d.cellText(r, activity).toStdString(),
                             d.cellNumber(r, start));
        return out;
    }
    // The texts the day grid shows in the column of field, row by row.
    [[nodiscard]] std::vector<std::string> dayGridColumn(const char* field) const {
        fw::TDBSortGrid& grid = dayGrid();
        int column = -1;
        for (int c = 0; c < grid.ColumnCount(); ++c)
            if (grid.Columns(c).FieldName() == QLatin1String(field)) column = c;
        std::vector<std::string> out;
        if (column < 0) return out;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            out.push_back(grid.model()->index(r, column).data(Qt::DisplayRole).toString().toStdString());
        return out;
    }

    // The period that the fields stand for, as the day list's fetch reads them.
    [[nodiscard]] double periodStart() const {
        return fw::StrToDateTime(startDate().Text() + QLatin1Char(' ') + startHour().Text());
    }
    [[nodiscard]] double periodEnd() const {
        return fw::StrToDateTime(endDate().Text() + QLatin1Char(' ') + endHour().Text());
    }

private:
    static void typeDate(fw::TDateEditPlus& field, const QDate& date) {
        focus(field.lineEdit());
        field.lineEdit()->selectAll();
        QTest::keyClicks(field.lineEdit(), date.toString(QStringLiteral("dd/MM/yyyy")));
    }
    static void typeHour(fw::TMaskEdit& field, const QString& hhmm) {
        focus(&field);
        QTest::keyClick(&field, Qt::Key_Home);
        QTest::keyClicks(&field, hhmm);  // the mask steps over its colon
    }

    QTemporaryDir m_options;
    std::unique_ptr<host::HostWindow> m_host;
    fw::TForm* m_form = nullptr;
};

// The rows of a day-list packet straight from the database.
inline std::vector<DayRow> dayRows(const wire::Packet& p) {
    const auto task = static_cast<std::size_t>(p.fieldIndex("NRTAREFA"));
    const auto activity = static_cast<std::size_t>(p.fieldIndex("NRPLATIVTARE"));
    const auto start = static_cast<std::size_t>(p.fieldIndex("DTINPATIVTAR"));
    std::vector<DayRow> out;
    for (std::size_t r = 0; r < p.rowCount(); ++r)
        out.emplace_back(std::string(p.text(r, task)), std::string(p.text(r, activity)), p.number(r, start));
    return out;
}

inline std::vector<std::string> textColumn(const wire::Packet& p, const char* field) {
    const auto c = static_cast<std::size_t>(p.fieldIndex(field));
    std::vector<std::string> out;
    for (std::size_t r = 0; r < p.rowCount(); ++r) out.emplace_back(p.text(r, c));
    return out;
}

// Runs steps as soon as the nested event loop of a modal window is running: HostWindow's
// showModal (and the pick list's exec) return only when the window is hidden, so what the user
// does in it must be queued before the click that opens it.
// The window waited for is a new one: steps queued from inside a modal window (the filter
// dialog's search button opening the pick list after a call to the server) must not run on
// the window that is already up while the call is still under way.
inline void whenModalShows(std::function<void(QWidget&)> steps) {
    auto attempts = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    QPointer<QWidget> already = QApplication::activeModalWidget();
    *poll = [steps = std::move(steps), attempts, poll, already] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal != already.data()) {
            steps(*modal);
            // A window the steps left open would keep the nested loop, and the test, waiting.
            if (modal->isVisible()) {
                ADD_FAILURE() << modal->objectName().toStdString() << " was left open";
                modal->hide();
            }
            *poll = nullptr;  // breaks the cycle
            return;
        }
        // Bounded: 10 s for the window to show; a test that never opens it fails, not hangs.
        if (++*attempts > 500) {
            ADD_FAILURE() << "no modal window showed";
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(0, *poll);
}

}  // namespace vor::systest
