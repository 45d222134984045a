// The week grid's string grid: ColCount by RowCount texts addressed as Cells(col, row), the
// first row and column fixed (they stay in view while the body scrolls). Each cell shows its
// text the grid's default way: one line from the cell's top left, cut off at its edge, and its
// whole text as a hint. Only the cells that hold a text take room, and the fixed row's texts
// may be made on demand from the column, so a grid of millions of columns costs little more
// than the cells it shows.
#pragma once

#include "Components.h"

#include <QAbstractTableModel>
#include <QFlags>
#include <QHash>
#include <QTableView>
#include <functional>

namespace vor::fw {

enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goRowSizing = 1u << 5,
    goColSizing = 1u << 6,
    goEditing = 1u << 7,
    goTabs = 1u << 8,  // Tab moves between the cells; without it Tab leaves the grid
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)

class StringGridModel;

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr, const QString& name = {});
    ~TStringGrid() override;

    [[nodiscard]] int ColCount() const noexcept { return m_cols; }
    [[nodiscard]] int RowCount() const noexcept { return m_rows; }
    // Resize the grid; texts of cells that remain are kept, new cells are empty. Counts below
    // the fixed ones (or 1) are raised to them.
    void setColCount(int count);
    void setRowCount(int count);
    [[nodiscard]] int FixedCols() const noexcept { return m_fixedCols; }
    [[nodiscard]] int FixedRows() const noexcept { return m_fixedRows; }
    // 0 or 1 fixed columns and rows (the system's screens use 1 and 1); other values are held at 1.
    void setFixedCols(int count);
    void setFixedRows(int count);

    // The text of a cell; the empty text outside the grid.
    [[nodiscard]] QString Cells(int col, int row) const;
    // Sets a cell's text; a cell outside the grid is ignored (the desktop grid raises there;
    // the screens never write outside, and ignoring keeps a paint from failing).
    void setCells(int col, int row, const QString& text);
    // Makes the texts of the fixed row, from the first column after the fixed one on, by
    // texts(col) whenever they are read or shown, in place of texts of their own (which are
    // dropped). nullptr: the fixed row holds texts of its own again, all empty.
    void setFixedRowTexts(std::function<QString(int col)> texts);
    // Empties every cell from column col and row row on (the body, for col and row 1), as
    // setting each to the empty text would, in time proportional to the cells that held one.
    void clearCellsFrom(int col, int row);

    [[nodiscard]] int DefaultColWidth() const noexcept { return m_defaultColWidth; }
    void setDefaultColWidth(int width);
    [[nodiscard]] int DefaultRowHeight() const noexcept { return m_defaultRowHeight; }
    // Every row's height becomes height (the fixed row included).
    void setDefaultRowHeight(int height);
    [[nodiscard]] int RowHeights(int row) const;
    void setRowHeights(int row, int height);
    [[nodiscard]] int ColWidths(int col) const;
    void setColWidths(int col, int width);

    [[nodiscard]] TGridOptions Options() const noexcept { return m_options; }
    void setOptions(TGridOptions options);
    void setColor(TColor color);
    // Flat (no 3-D border) or sunken.
    void setCtl3D(bool on) { setFrameShape(on ? QFrame::StyledPanel : QFrame::Box); }

    // The rectangle of cell (col, row) in widget coordinates (empty when out of the grid).
    [[nodiscard]] QRect cellRectOf(int col, int row) const;

private:
    friend class StringGridModel;
    friend class StringGridDelegate;
    void applyOptions();
    void applySizes();
    void resizeStore(int cols, int rows);
    [[nodiscard]] static qint64 key(int col, int row) {
        return (static_cast<qint64>(row) << 32) | static_cast<quint32>(col);
    }
    // The text of a cell inside the grid.
    [[nodiscard]] QString cell(int col, int row) const;

    StringGridModel* m_model = nullptr;
    QHash<qint64, QString> m_texts;  // the cells that hold a text
    std::function<QString(int col)> m_fixedRowTexts;
    int m_cols = 5;
    int m_rows = 5;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    int m_fixedRowHeight = 24;
    int m_fixedColWidth = 64;
    TGridOptions m_options = TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect);
};

}  // namespace vor::fw

Q_DECLARE_OPERATORS_FOR_FLAGS(vor::fw::TGridOptions)
