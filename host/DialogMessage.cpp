#include "DialogMessage.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>

#include <algorithm>

namespace vor::host {

QLabel* addMessageLine(QDialog* dialog, QBoxLayout* layout) {
    auto* line = new QLabel(dialog);
    line->setObjectName(QStringLiteral("lblMensagem"));
    line->setStyleSheet(QStringLiteral("color: #b00000"));
    line->setWordWrap(true);
    line->hide();
    layout->addWidget(line);
    return line;
}

void showMessageLine(QDialog& dialog, QLabel& line, const QString& text) {
    line.setText(text);
    line.show();
    // A wrapped label asks its height for a width, which the dialog's minimum size does not
    // follow by itself: give the label the height its whole text needs at the width it will
    // have, and the dialog grows instead of drawing the text over the fields and buttons.
    const QMargins margins = dialog.layout()->contentsMargins();
    const int labelWidth = std::max(dialog.width(), dialog.minimumWidth()) - margins.left() - margins.right();
    line.setMinimumHeight(line.heightForWidth(labelWidth));
    dialog.layout()->activate();
    if (dialog.height() < dialog.minimumHeight()) dialog.resize(dialog.width(), dialog.minimumHeight());
}

}  // namespace vor::host
