// The columns the real host's pick list shows for a data source: titles and widths, as a
// planner sees them over the records the screen handed it.
#pragma once

#include "framework/DataSet.h"
#include "framework/PickListDialog.h"

#include <QFontMetrics>
#include <QTreeWidget>
#include <vector>

namespace vor::test {

struct PickColumn {
    QString title;
    int width = 0;
    // Characters of the list's font that fit the column (average width).
    int characters = 0;
};

inline std::vector<PickColumn> pickListColumns(fw::TDataSource& source, const QString& keyField, const QString& caption) {
    const auto dialog = fw::PickListDialog::build(source, keyField, caption, false, {});
    QTreeWidget* list = dialog->list();
    const QFontMetrics metrics(list->font());
    std::vector<PickColumn> columns;
    for (int c = 0; c < list->columnCount(); ++c) {
        const int width = list->columnWidth(c);
        columns.push_back({list->headerItem()->text(c), width, width / metrics.averageCharWidth()});
    }
    return columns;
}

}  // namespace vor::test
