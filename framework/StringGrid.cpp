/*
 * Shows a sparse table of texts through Qt's table view, with the fixed row and column drawn by
 * the view's two headers. The texts live in one hash in the grid; the model keeps no copy, but
 * turns a body index or header section into grid coordinates and asks cell(), and the delegate
 * paints what the model returns. Setters change the hash or the counts first and then have the
 * model signal, so the view reads the new state. A change of counts resets the model and puts body
 * sizes back to the defaults, so single widths and heights are set after the counts.
 */
#include "StringGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vor::fw {

// The body is the grid without its fixed row and column; those are the view's headers, which
// is what keeps them in view while the body scrolls.
class StringGridModel : public QAbstractTableModel {
public:
    explicit StringGridModel(TStringGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}
    // Never negative, as resizeStore holds the counts at no less than the fixed ones: the default
    // 5 rows with 1 fixed give 4. A valid parent has no rows, since a table's cells have no
    // children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_grid->m_rows - m_grid->m_fixedRows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_grid->m_cols - m_grid->m_fixedCols;
    }
    // A cell's hint is its whole text, which its width may cut off.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        const QString text = m_grid->cell(index.column() + m_grid->m_fixedCols, index.row() + m_grid->m_fixedRows);
        if (role == Qt::ToolTipRole && text.isEmpty()) return {};
        return text;
    }
    // Section 0 is the first column or row after the fixed one, so the offset is added back: with
    // one fixed column, horizontal section 2 reads cell(3, 0).
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
        if (role == Qt::ToolTipRole) {
            const QVariant text = headerData(section, orientation, Qt::DisplayRole);
            return text.toString().isEmpty() ? QVariant() : text;
        }
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Horizontal)
            return m_grid->m_fixedRows > 0 ? m_grid->cell(section + m_grid->m_fixedCols, 0) : QString();
        return m_grid->m_fixedCols > 0 ? m_grid->cell(0, section + m_grid->m_fixedRows) : QString();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    void resetAll() {
        beginResetModel();
        endResetModel();
    }
    // One signal over the whole body in place of one per cell. An empty body has no valid corner
    // indexes to name, hence the test.
    void bodyChanged() {
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
    }
    void fixedRowChanged() {
        if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    // Takes grid coordinates. With one fixed row and column, (3, 2) is the body index at row 1,
    // column 2; (3, 0) is horizontal section 2; (0, 2) is vertical section 1. The corner (0, 0) is
    // in neither the body nor a header section, so it signals nothing.
    void cellChanged(int col, int row) {
        const int c = col - m_grid->m_fixedCols, r = row - m_grid->m_fixedRows;
        if (c >= 0 && r >= 0) {
            emit dataChanged(index(r, c), index(r, c), {Qt::DisplayRole});
        } else if (r < 0 && c >= 0) {
            emit headerDataChanged(Qt::Horizontal, c, c);
        } else if (c < 0 && r >= 0) {
            emit headerDataChanged(Qt::Vertical, r, r);
        }
    }

private:
    TStringGrid* m_grid;
};

// One line from the top left, cut off at the edge; lines as the options say.
class StringGridDelegate : public QStyledItemDelegate {
public:
    explicit StringGridDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        // The view goes on to the next cell with the same painter, so the clip and the pens must
        // not outlive this call.
        p->save();
        p->fillRect(r, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        p->setClipRect(r);
        p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            QString line = text;
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            // This drawText takes the baseline, not the top, so the ascent is added: a cell top of
            // 24 and an ascent of 11 put it at 37.
            p->drawText(r.left() + 2, r.top() + 2 + option.fontMetrics.ascent(), line);
        }
        p->setPen(pal.color(QPalette::Mid));
        if (m_grid->m_options.testFlag(goVertLine)) p->drawLine(r.topRight(), r.bottomRight());
        if (m_grid->m_options.testFlag(goHorzLine)) p->drawLine(r.bottomLeft(), r.bottomRight());
        p->restore();
    }

private:
    TStringGrid* m_grid;
};

TStringGrid::TStringGrid(QWidget* parent, const QString& name) : QTableView(parent) {
    setObjectName(name);
    // The grid is the parent of the model and of the delegate, so Qt deletes both with it.
    m_model = new StringGridModel(this);
    setModel(m_model);
    setItemDelegate(new StringGridDelegate(this));
    // The delegate draws the lines as the options say; the view's own grid would add a second set.
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setCornerButtonEnabled(false);
    for (QHeaderView* h : {horizontalHeader(), verticalHeader()}) {
        h->setTextElideMode(Qt::ElideNone);
        h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
        h->setHighlightSections(false);
        h->setSectionsClickable(false);
        // Lets sections go below the style's own minimum, down to one pixel.
        h->setMinimumSectionSize(1);
    }
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    applyOptions();
    applySizes();
}

TStringGrid::~TStringGrid() = default;

// Texts outside the new size are erased, so they don't come back when the grid grows again: after
// going from 5 columns to 3 and back, columns 3 and 4 hold no text of their own.
void TStringGrid::resizeStore(int cols, int rows) {
    cols = std::max({cols, m_fixedCols, 1});
    rows = std::max({rows, m_fixedRows, 1});
    if (cols == m_cols && rows == m_rows) return;
    if (cols < m_cols || rows < m_rows) {
        for (auto it = m_texts.begin(); it != m_texts.end();) {
            // Undoes key(): the low 32 bits are the column, the high 32 the row. The loop walks
            // the stored texts, not the cells, so its cost doesn't depend on the counts.
            const int col = static_cast<int>(static_cast<quint32>(it.key()));
            const int row = static_cast<int>(it.key() >> 32);
            it = col >= cols || row >= rows ? m_texts.erase(it) : std::next(it);
        }
    }
    m_cols = cols;
    m_rows = rows;
    m_model->resetAll();
    applySizes();
}

QString TStringGrid::cell(int col, int row) const {
    const auto it = m_texts.constFind(key(col, row));
    // A text of the cell's own wins over a made one. Made texts aren't stored, so the function
    // runs again at each read and should be quick.
    if (it != m_texts.constEnd()) return *it;
    if (m_fixedRowTexts && row < m_fixedRows && col >= m_fixedCols) return m_fixedRowTexts(col);
    return {};
}

void TStringGrid::setColCount(int count) { resizeStore(count, m_rows); }
void TStringGrid::setRowCount(int count) { resizeStore(m_cols, count); }

void TStringGrid::setFixedCols(int count) {
    m_fixedCols = count <= 0 ? 0 : 1;
    resizeStore(m_cols, m_rows);
    // resizeStore returns early when the counts stay the same, yet the body has shifted by the
    // fixed column, so the reset is made here.
    m_model->resetAll();
    applyOptions();
    applySizes();
}

void TStringGrid::setFixedRows(int count) {
    m_fixedRows = count <= 0 ? 0 : 1;
    resizeStore(m_cols, m_rows);
    m_model->resetAll();
    applyOptions();
    applySizes();
}

QString TStringGrid::Cells(int col, int row) const {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows) return {};
    return cell(col, row);
}

void TStringGrid::setCells(int col, int row, const QString& text) {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows) return;
    // An equal text needs no work, with one exception: a fixed-row text that merely equals the
    // made one is still stored, so that it stays when the made one changes. Emptying a fixed-row
    // cell drops its own text, and the made one shows again.
    if (cell(col, row) == text && (text.isEmpty() || m_texts.contains(key(col, row)))) return;
    if (text.isEmpty())
        m_texts.remove(key(col, row));
    else
        m_texts.insert(key(col, row), text);
    m_model->cellChanged(col, row);
}

void TStringGrid::setFixedRowTexts(std::function<QString(int col)> texts) {
    // Stored texts would hide the made ones, as cell() looks at them first. With a fixed column
    // the corner keeps its text, since the function isn't asked for it.
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        const int col = static_cast<int>(static_cast<quint32>(it.key()));
        const int row = static_cast<int>(it.key() >> 32);
        it = row < m_fixedRows && col >= m_fixedCols ? m_texts.erase(it) : std::next(it);
    }
    m_fixedRowTexts = std::move(texts);
    m_model->fixedRowChanged();
}

// Removes stored texts only; those made by m_fixedRowTexts stay, even when row is 0.
void TStringGrid::clearCellsFrom(int col, int row) {
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        const int c = static_cast<int>(static_cast<quint32>(it.key()));
        const int r = static_cast<int>(it.key() >> 32);
        it = c >= col && r >= row ? m_texts.erase(it) : std::next(it);
    }
    m_model->bodyChanged();
    m_model->fixedRowChanged();
}

// Covers the fixed column too, and overrides widths set earlier by setColWidths.
void TStringGrid::setDefaultColWidth(int width) {
    m_defaultColWidth = width;
    m_fixedColWidth = width;
    applySizes();
}

void TStringGrid::setDefaultRowHeight(int height) {
    m_defaultRowHeight = height;
    m_fixedRowHeight = height;
    applySizes();
}

void TStringGrid::applySizes() {
    // Setting the default size resizes every section, so no loop over the columns is needed,
    // which matters on a grid of millions of them.
    horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
    verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    horizontalHeader()->setFixedHeight(m_fixedRowHeight);
    verticalHeader()->setFixedWidth(m_fixedColWidth);
}

// A body row's height is held by the header view alone, the fixed row's by m_fixedRowHeight; so
// the latter outlasts a change of counts and the former doesn't.
int TStringGrid::RowHeights(int row) const {
    if (row < m_fixedRows) return m_fixedRowHeight;
    return verticalHeader()->sectionSize(row - m_fixedRows);
}

void TStringGrid::setRowHeights(int row, int height) {
    if (row < 0 || row >= m_rows) return;
    if (row < m_fixedRows) {
        m_fixedRowHeight = height;
        horizontalHeader()->setFixedHeight(height);
    } else {
        verticalHeader()->resizeSection(row - m_fixedRows, height);
    }
}

int TStringGrid::ColWidths(int col) const {
    if (col < m_fixedCols) return m_fixedColWidth;
    return horizontalHeader()->sectionSize(col - m_fixedCols);
}

void TStringGrid::setColWidths(int col, int width) {
    if (col < 0 || col >= m_cols) return;
    if (col < m_fixedCols) {
        // The fixed column is no section of a header: its width is that of the whole vertical
        // header.
        m_fixedColWidth = width;
        verticalHeader()->setFixedWidth(width);
    } else {
        horizontalHeader()->resizeSection(col - m_fixedCols, width);
    }
}

void TStringGrid::setOptions(TGridOptions options) {
    m_options = options;
    applyOptions();
}

// Depends on the fixed counts as well as on m_options, so it has to run after a change of either.
// The final repaint is needed because the delegate reads the line options while it paints.
void TStringGrid::applyOptions() {
    horizontalHeader()->setVisible(m_fixedRows > 0);
    verticalHeader()->setVisible(m_fixedCols > 0);
    horizontalHeader()->setSectionResizeMode(m_options.testFlag(goColSizing) ? QHeaderView::Interactive
                                                                             : QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(m_options.testFlag(goRowSizing) ? QHeaderView::Interactive
                                                                           : QHeaderView::Fixed);
    setSelectionMode(m_options.testFlag(goRangeSelect) ? QAbstractItemView::ContiguousSelection
                                                       : QAbstractItemView::SingleSelection);
    setTabKeyNavigation(m_options.testFlag(goTabs));
    viewport()->update();
}

void TStringGrid::setColor(TColor color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, toQColor(color));
    setPalette(pal);
}

QRect TStringGrid::cellRectOf(int col, int row) const {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows) return {};
    if (col >= m_fixedCols && row >= m_fixedRows) {
        // The model takes the row before the column, the reverse of the grid. visualRect answers
        // in viewport coordinates, hence the shift that follows.
        const QRect r = visualRect(m_model->index(row - m_fixedRows, col - m_fixedCols));
        return r.translated(viewport()->pos());
    }
    // With the default sizes, no scrolling and a frame of 1, cell (2, 0) gets x = 64 + 64 + 1 =
    // 129 and y = 1, and is 64 wide and 24 high.
    const int x = col < m_fixedCols ? 0 : horizontalHeader()->sectionViewportPosition(col - m_fixedCols) + verticalHeader()->width();
    const int y = row < m_fixedRows ? 0 : verticalHeader()->sectionViewportPosition(row - m_fixedRows) + horizontalHeader()->height();
    return {x + frameWidth(), y + frameWidth(), ColWidths(col), RowHeights(row)};
}

}  // namespace vor::fw
