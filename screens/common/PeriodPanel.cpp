/*
 * Builds the fields and captions of a period, places them at fixed pixel positions in one of two
 * arrangements, and ties each field's exit to a shared checking object. The widgets are created
 * under the caller's parent, while the checking object belongs to the panel, so the panel has to
 * live as long as its fields can still report an exit.
 */
#include "PeriodPanel.h"

#include "framework/Calendar.h"
#include "framework/Components.h"
#include "framework/DateEditPlus.h"
#include "framework/MaskEdit.h"

#include <QLabel>
#include <cmath>

namespace vor::screens {

using namespace fw;

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& caption, QPoint at) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(at);
    // No layout manages these labels, so each is fitted to its caption here.
    l->adjustSize();
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, toQColor(clWindowText));
    l->setPalette(pal);
    return l;
}

TDateEditPlus* dateEdit(QWidget* parent, const char* name, QPoint at, const QPixmap& glyph) {
    auto* edit = new TDateEditPlus(parent, QLatin1String(name));
    edit->setGeometry(at.x(), at.y(), 100, 19);
    edit->setColor(clInfoBk);
    edit->setValidDateColor(clBlue);
    edit->setSaveTime(false);
    edit->setNomeSemana({QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                         QStringLiteral("Quarta"), QStringLiteral("Quinta"), QStringLiteral("Sexta"),
                         QStringLiteral("Sábado")});
    if (!glyph.isNull()) edit->setGlyph(glyph);
    return edit;
}

TMaskEdit* hourEdit(QWidget* parent, const char* name, QPoint at, bool compact) {
    auto* edit = new TMaskEdit(parent, QLatin1String(name));
    edit->setGeometry(at.x(), at.y(), compact ? 33 : 40, 19);
    edit->setColor(clInfoBk);
    // Blanks around the colon keep the five-character shape of an hour such as 08:00 while none is
    // entered.
    edit->setText(QStringLiteral("  :  "));
    if (compact) {
        // Five characters in 33 pixels: no inner margins and a 10-pixel font, so that the
        // platform's font, wider than the design font, keeps the minutes in view.
        edit->setTextMargins(0, 0, 0, 0);
        edit->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; }"));
        QFont small = edit->font();
        small.setPixelSize(10);
        edit->setFont(small);
    }
    return edit;
}

}  // namespace

PeriodPanel::PeriodPanel(QWidget* parent, TMessages* messages, const PeriodPanelLook& look) {
    const bool oneRow = look.rows == PeriodPanelLook::Rows::One;
    // The one row across a screen's top has the hour fields at their design width; the two rows
    // of an options column leave them room for the platform's font.
    m_startLabel = label(parent, "lblde", QStringLiteral("Data Inicial"), oneRow ? QPoint(6, 12) : QPoint(6, 9));
    // In one row the date spans 73 to 173 and the compact hour 175 to 208, clear of the next label
    // at 237. In two rows the hour spans 178 to 218, and the end fields sit 25 pixels below the
    // start fields.
    m_startDate = dateEdit(parent, "depInicio", oneRow ? QPoint(73, 9) : QPoint(73, 6), look.dateGlyph);
    m_startHour = hourEdit(parent, "medHoraIni", oneRow ? QPoint(175, 9) : QPoint(178, 6), oneRow);
    m_endLabel = label(parent, "lblAte", QStringLiteral("Data Final"), oneRow ? QPoint(237, 11) : QPoint(6, 34));
    m_endDate = dateEdit(parent, "depFinal", oneRow ? QPoint(296, 9) : QPoint(73, 31), look.dateGlyph);
    m_endHour = hourEdit(parent, "medHoraFin", oneRow ? QPoint(398, 9) : QPoint(178, 31), oneRow);
    // Each call links just two widgets, so the pairs are chained, each starting from the widget
    // the previous one ended on.
    QWidget::setTabOrder(m_startDate, m_startHour);
    QWidget::setTabOrder(m_startHour, m_endDate);
    QWidget::setTabOrder(m_endDate, m_endHour);

    m_checks = std::make_unique<TPeriodFields>(m_startDate, m_startHour, m_endDate, m_endHour, messages);
    // The handlers capture the checks object rather than the panel; its address stays the same
    // even if the panel is moved.
    TPeriodFields* checks = m_checks.get();
    m_startDate->OnExit.connect([checks](QObject*) { checks->startDateExit(); });
    m_endDate->OnExit.connect([checks](QObject*) { checks->endDateExit(); });
    m_startHour->OnExit.connect([checks](QObject*) { checks->startHourExit(); });
    m_endHour->OnExit.connect([checks](QObject*) { checks->endHourExit(); });
}

void PeriodPanel::setDefault(TDateTime day) const {
    // The whole part of a date-time is its day, so 45000.75 becomes 45000, where rounding would
    // give 45001.
    const TDateTime date = std::trunc(day);
    m_startDate->setDate(date);
    m_startHour->setText(QStringLiteral("08:00"));
    // One unit is one day, so this adds thirty days whatever the month's length: 1 January gives
    // 31 January.
    m_endDate->setDate(date + 30);
    m_endHour->setText(QStringLiteral("18:00"));
}

}  // namespace vor::screens
