// The period panel every data screen shows: "Data Inicial" and "Data Final", each a date and an
// hour field, checked on exit and as a whole by the shared period checks (fw::TPeriodFields),
// and the default period a screen starts on.
#pragma once

#include "framework/DateTime.h"
#include "framework/PeriodFields.h"

#include <QPixmap>
#include <memory>

class QLabel;
class QWidget;

namespace vor::fw {
class TDateEditPlus;
class TMaskEdit;
class TMessages;
}  // namespace vor::fw

namespace vor::screens {

struct PeriodPanelLook {
    // One row (start left, end right) across the top of a screen, or two rows (start over end)
    // in a narrow options column.
    enum class Rows { One, Two };
    Rows rows = Rows::One;
    // The date edits' button picture; a null picture keeps the edit's own.
    QPixmap dateGlyph;
};

class PeriodPanel {
public:
    // Builds the labels lblde and lblAte and the fields depInicio, medHoraIni, depFinal and
    // medHoraFin into parent (the screen's panel for them), in that tab order, and binds each
    // field's exit to its check. messages is the screen's table; it must hold
    // fw::periodMessageLines() by the time a check runs. Nothing is owned but the checks.
    PeriodPanel(QWidget* parent, fw::TMessages* messages, const PeriodPanelLook& look = {});

    [[nodiscard]] QLabel* startLabel() const noexcept { return m_startLabel; }
    [[nodiscard]] QLabel* endLabel() const noexcept { return m_endLabel; }
    [[nodiscard]] fw::TDateEditPlus* startDate() const noexcept { return m_startDate; }
    [[nodiscard]] fw::TMaskEdit* startHour() const noexcept { return m_startHour; }
    [[nodiscard]] fw::TDateEditPlus* endDate() const noexcept { return m_endDate; }
    [[nodiscard]] fw::TMaskEdit* endHour() const noexcept { return m_endHour; }
    // The checks over the four fields, for a screen's whole-period check and its own reports.
    [[nodiscard]] fw::TPeriodFields& checks() const noexcept { return *m_checks; }

    // The period a screen opens on: day 08:00 to day plus 30, 18:00. day is a date-time; its
    // time of day is dropped, never rounded into the next day.
    void setDefault(fw::TDateTime day) const;

private:
    QLabel* m_startLabel = nullptr;
    QLabel* m_endLabel = nullptr;
    fw::TDateEditPlus* m_startDate = nullptr;
    fw::TMaskEdit* m_startHour = nullptr;
    fw::TDateEditPlus* m_endDate = nullptr;
    fw::TMaskEdit* m_endHour = nullptr;
    std::unique_ptr<fw::TPeriodFields> m_checks;
};

}  // namespace vor::screens
