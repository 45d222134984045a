// The data grid over a data source. Two things the screens rely on are not Qt's: the options
// decide whether a cell editor may open at all (the responsible grid takes dgEditing away to
// stay out of edit mode), and a cell-painting handler paints each cell with the data set
// positioned on the painted row, as the desktop grid does, without moving the data set's
// current record or running its after-scroll handler.
#pragma once

#include "Canvas.h"
#include "Components.h"
#include "DataSet.h"
#include "Event.h"

#include <QFlags>
#include <QPointer>
#include <QTableView>
#include <memory>
#include <vector>

namespace vor::fw {

// The desktop grid's options. dgConfirmDelete and dgCancelOnExit are kept because the form
// descriptions list them; this grid never deletes or inserts records, so they change nothing.
// dgColLines and dgRowLines draw the lines between cells, each on its own.
enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgTitles = 1u << 1,
    dgIndicator = 1u << 2,
    dgColumnResize = 1u << 3,
    dgColLines = 1u << 4,
    dgRowLines = 1u << 5,
    dgTabs = 1u << 6,
    dgRowSelect = 1u << 7,
    dgAlwaysShowSelection = 1u << 8,
    dgConfirmDelete = 1u << 9,
    dgCancelOnExit = 1u << 10,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)

enum TGridDrawStateFlag : unsigned { gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)

class TDBSortGrid;

// One column of the grid: the field it shows, its title and width.
class TColumn {
public:
    TColumn(TDBSortGrid* grid, int index, QString fieldName, QString title, int width)
        : m_grid(grid), m_index(index), m_fieldName(std::move(fieldName)), m_title(std::move(title)), m_width(width) {}
    [[nodiscard]] QString FieldName() const { return m_fieldName; }
    [[nodiscard]] QString Title() const { return m_title; }
    // The width as set; <= 0 means the grid's default for the field.
    [[nodiscard]] int Width() const noexcept { return m_width; }
    [[nodiscard]] int Index() const noexcept { return m_index; }
    [[nodiscard]] TDBSortGrid* Grid() const noexcept { return m_grid; }

private:
    TDBSortGrid* m_grid = nullptr;
    int m_index = 0;
    QString m_fieldName;
    QString m_title;
    int m_width = 0;
};

class TDBSortGrid : public QTableView, public FocusEvents {
    Q_OBJECT
public:
    explicit TDBSortGrid(QWidget* parent = nullptr, const QString& name = {});
    ~TDBSortGrid() override;

    [[nodiscard]] TDataSource* DataSource() const noexcept { return m_source; }
    // Shows source's data set; the grid's current row follows its current record from then on.
    void setDataSource(TDataSource* source);

    // Appends a column; width <= 0 takes the default for the field (wide enough for its title
    // and its kind of value). Returns the column, which lives as long as the grid.
    TColumn& addColumn(const QString& fieldName, const QString& title, int width = 0);
    [[nodiscard]] int ColumnCount() const noexcept { return static_cast<int>(m_columns.size()); }
    // The column at index; throws Exception outside 0..ColumnCount()-1.
    [[nodiscard]] TColumn& Columns(int index) const;

    [[nodiscard]] TDBGridOptions Options() const noexcept { return m_options; }
    void setOptions(TDBGridOptions options);
    [[nodiscard]] bool ReadOnly() const noexcept { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // True when a cell editor may open: dgEditing is in the options and the grid is not
    // read-only. Otherwise typing, F2 and double clicks start no edit.
    [[nodiscard]] bool editingAllowed() const noexcept;
    // True while a cell editor is open.
    [[nodiscard]] bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // The current column (0-based), and the field it shows.
    [[nodiscard]] int SelectedIndex() const noexcept { return m_selectedIndex; }
    // Makes index the current column (runs OnColExit and OnColEnter, guarded, on a change).
    void setSelectedIndex(int index);
    // The field of the current column in the current record; throws EDatabaseError when the
    // data set is closed or has no such field, Exception when the grid has no columns.
    [[nodiscard]] TField SelectedField() const;

    void setColor(TColor color);
    [[nodiscard]] TColor Color() const noexcept { return m_color; }
    // false: no border around the grid.
    void setBorder(bool border);
    void setTitleFont(const QFont& font, TColor color);
    void setTitleFontColor(TColor color);
    // Paint the standard cell before the handler runs (true, as the desktop grid does). false
    // leaves the cells to the handler, for one that paints each cell whole; a cell the handler
    // does not reach, or any cell once it has failed, still gets the standard drawing.
    void setDefaultDrawing(bool on) { m_defaultDrawing = on; }

    // The canvas of the cell being painted: a cell-painting handler draws through it. Outside
    // painting it is a canvas that draws nothing (its colours are kept for the next cell).
    [[nodiscard]] TCanvas& Canvas() noexcept { return m_canvas ? *m_canvas : m_idleCanvas; }

    // Test aid: every TCanvas the grid hands out logs its drawing calls to log (nullptr: none).
    void setCanvasLog(QStringList* log) { m_canvasLog = log; }
    // The rectangle of a data cell in viewport coordinates (empty when not shown).
    [[nodiscard]] QRect cellRect(int row, int column) const;

    // Cell painting, for every data cell painted, with the data set on the painted row.
    Event<QObject*, const QRect&, int, const TColumn&, TGridDrawState> OnDrawColumnCell;
    Event<QObject*> OnColEnter;
    Event<QObject*> OnColExit;
    Event<TColumn&> OnCellClick;
    Event<TColumn&> OnTitleClick;
    Event<QObject*> OnDblClick;

    using QTableView::edit;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class GridDelegate;
    void attach();
    void applyColumns();
    void setModelColumns();
    void fitWidths();
    void applyOptions();
    void followDataSet(int row);
    [[nodiscard]] int defaultWidth(const TColumn& column) const;
    void paintCell(QPainter* painter, const QRect& rect, const QModelIndex& index, bool selected);
    void reportPaintFailure(const QString& text);

    QPointer<TDataSource> m_source;
    QPointer<TDataSet> m_attached;
    DataSetModel* m_model = nullptr;
    std::vector<std::unique_ptr<TColumn>> m_columns;
    TDBGridOptions m_options = TDBGridOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                              dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit);
    TColor m_color = 0x80000005;  // clWindow
    QStringList* m_canvasLog = nullptr;
    TCanvas* m_canvas = nullptr;
    TCanvas m_idleCanvas{nullptr};
    int m_selectedIndex = 0;
    bool m_readOnly = false;
    bool m_defaultDrawing = true;
    bool m_following = false;
    bool m_paintFailed = false;
};

}  // namespace vor::fw

Q_DECLARE_OPERATORS_FOR_FLAGS(vor::fw::TDBGridOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(vor::fw::TGridDrawState)
