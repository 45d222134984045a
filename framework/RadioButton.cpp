#include "RadioButton.h"

#include "Guard.h"

namespace vor::fw {

TRadioButton::TRadioButton(QWidget* parent, const QString& name) : QRadioButton(parent) {
    setObjectName(name);
    // toggled(true) is the change to selected; a click on the selected radio emits no toggle,
    // which is exactly the "no change, no handler" rule.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (on && !m_fromCode) runGuarded([this] { OnClick(this); });
    });
}

void TRadioButton::setChecked(bool checked) {
    if (checked == isChecked()) return;
    if (!checked) {
        // Qt refuses to clear the selected radio of an exclusive box; the system allows it.
        m_fromCode = true;
        setAutoExclusive(false);
        QRadioButton::setChecked(false);
        setAutoExclusive(true);
        m_fromCode = false;
        return;
    }
    m_fromCode = true;
    QRadioButton::setChecked(true);
    m_fromCode = false;
    OnClick(this);
}

TGroupBox::TGroupBox(QWidget* parent, const QString& name) : QGroupBox(parent) { setObjectName(name); }

void TGroupBox::setBold(bool bold, TColor fontColor) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, toQColor(fontColor));
    pal.setColor(QPalette::ButtonText, toQColor(fontColor));
    setPalette(pal);
}

}  // namespace vor::fw
