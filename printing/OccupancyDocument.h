// The occupancy printout: for each operator a section of pages, either the day list's columns
// (one row per activity) or a week grid per week of the period (hours 8:00 to 22:00 down, the
// seven days across, every activity's whole text wrapped in its cell). Every page has a header
// with the branch, the period, the operator and "página N de M".
//
// The document never holds its pages: counting lays each operator out once and keeps only the
// number of pages per operator; printing and the preview lay an operator out again, from rows
// fetched again, when they reach its pages. Memory follows the largest operator, not the page
// count.
#pragma once

#include "PrintLayout.h"
#include "framework/DateTime.h"

#include <QImage>
#include <QPageLayout>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace vor::printing {

enum class Layout { List, Week };

struct Operator {
    QString code;
    QString name;
};

// One activity as the printout reads it (GetAtividadeImpressao's fields).
struct Activity {
    QString situation;  // IDSITATIVTAR
    QString task;       // NRTAREFA
    QString activity;   // NRPLATIVTARE
    QString process;    // NMPROCESSO
    std::optional<fw::TDateTime> start;  // DTINPATIVTAR
    std::optional<fw::TDateTime> end;    // DTFIPATIVTAR
    QString client;     // NMFANTCLIE
    QString prospect;   // NMFANTPROS
    QString city;       // NMMUNICIPIO
    QString workItem;   // NMITEMTRAB
    QString reference;  // DSREFETAREFA
};

struct DocumentOptions {
    QString branch;
    fw::TDateTime start = 0;  // the period's bounds, date and hour
    fw::TDateTime end = 0;
    std::array<bool, 4> situations{true, true, true, false};  // P, A, I, C
    Layout layout = Layout::List;
};

// The rows of one operator; may throw (the document passes it on).
using Fetch = std::function<std::vector<Activity>(const Operator&)>;
// Told the operators done and their number; returns false to cancel.
using Progress = std::function<bool(int done, int total)>;

// The situation's name as the screens show it ("Pendente", ...), or the code itself.
[[nodiscard]] QString situationName(const QString& code);
// The text of an activity in a week cell: its start (hh:mm; the whole date and hour when it
// began before the period's first day), then client, prospect, reference and process.
[[nodiscard]] QString weekCellText(const Activity& activity, fw::TDateTime firstDay);
// Where the week layout puts an activity: the day (a whole date) and the hour row (0 for 8:00
// to 14 for 22:00). By its planned start; one that began before firstDay (or has no start) on
// firstDay's 8:00; an hour before 8:00 in the 8:00 row, one after 22:59 in the 22:00 row.
struct WeekSlot {
    fw::TDateTime day = 0;
    int row = 0;
};
[[nodiscard]] WeekSlot weekSlot(const Activity& activity, fw::TDateTime firstDay);
// The day list's cells of an activity, in the list's column order.
[[nodiscard]] std::vector<QString> listCells(const Activity& activity);

class OccupancyDocument {
public:
    OccupancyDocument(DocumentOptions options, std::vector<Operator> operators, Fetch fetch);

    // A4 with 10 mm margins; portrait for the list, landscape for the week.
    [[nodiscard]] QPageLayout pageLayout() const;

    // Counts every operator's pages, fetching each operator's rows. Returns false when progress
    // cancelled (the count is then unusable). Failures of fetch pass on.
    bool paginate(const Progress& progress = {});
    [[nodiscard]] int pageCount() const noexcept { return m_firstPage.empty() ? 0 : m_firstPage.back(); }
    [[nodiscard]] bool paginated() const noexcept { return !m_firstPage.empty(); }

    // Paints every page onto device (a PDF writer or a printer), one page after the other,
    // fetching each operator's rows again. paginate() must have run. Returns false when
    // progress cancelled; the pages painted so far stay on the device.
    bool print(QPagedPaintDevice& device, const Progress& progress = {});

    // Page n (0-based) as a picture of the whole sheet at dpi, for the preview. Keeps the last
    // operator's layout, so leafing through its pages does not fetch again.
    [[nodiscard]] QImage renderPage(int n, double dpi);

    [[nodiscard]] const std::vector<Operator>& operators() const noexcept { return m_operators; }
    [[nodiscard]] const DocumentOptions& options() const noexcept { return m_options; }

private:
    // The pages of one operator: a table per section (the list: one; the week: one per week).
    struct Section {
        QString subtitle;               // the week's dates; empty for the list
        std::vector<double> widths;
        LaidOutRow header;
        std::vector<LaidOutRow> rows;
        std::vector<PageRows> pages;
        QString emptyNote;              // shown under the header when there are no rows
    };
    struct OperatorPages {
        int operatorIndex = -1;
        std::vector<Section> sections;
        [[nodiscard]] int pageCount() const;
    };

    [[nodiscard]] OperatorPages layOut(int operatorIndex, const std::vector<Activity>& activities) const;
    [[nodiscard]] std::vector<Section> listSections(const std::vector<Activity>& activities) const;
    [[nodiscard]] std::vector<Section> weekSections(const std::vector<Activity>& activities) const;
    // Paints page (of the whole document, 0-based) of op; the painter is in dots with its
    // origin at the top left of the printable area.
    void paintPage(QPainter& painter, const OperatorPages& op, int pageInOperator, int page) const;
    [[nodiscard]] QSizeF bodySize() const;  // printable area in dots
    [[nodiscard]] double headerHeight() const;

    DocumentOptions m_options;
    std::vector<Operator> m_operators;
    Fetch m_fetch;
    std::vector<int> m_firstPage;  // operator i's pages start at m_firstPage[i]; the last entry is the total
    std::optional<OperatorPages> m_cached;
    CellStyle m_listStyle;
    CellStyle m_weekStyle;
};

}  // namespace vor::printing
