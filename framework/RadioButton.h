// Radio buttons and group boxes as the filter dialog relies on them: selecting a radio from
// code behaves like the user's click (the other radios of the box are deselected and the
// click handler runs), while a click on the radio that is already selected is no change at all.
#pragma once

#include "Components.h"
#include "Event.h"
#include "Form.h"

#include <QGroupBox>
#include <QRadioButton>

namespace vor::fw {

class TRadioButton : public QRadioButton, public FocusEvents {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent = nullptr, const QString& name = {});

    [[nodiscard]] bool Checked() const { return isChecked(); }
    // true on a radio that is not selected: selects it, deselects the other radios of its
    // parent (the group box) and runs OnClick; the handler's exceptions come out of this call.
    // true on the selected radio, and false on one that is not, change nothing and run nothing.
    // false on the selected radio leaves the box with no radio selected and runs no handler.
    void setChecked(bool checked);
    void setCaption(const QString& caption) { setText(caption); }

    // Runs after the radio became selected, by the user (guarded) or from code (see setChecked).
    Event<QObject*> OnClick;

private:
    bool m_fromCode = false;
};

// A group box: a container with enter and exit events whose font its radios share.
class TGroupBox : public QGroupBox, public FocusEvents {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr, const QString& name = {});
    void setCaption(const QString& caption) { setTitle(caption); }
    // Bold font in fontColor for the caption and, by inheritance, the radios inside.
    void setBold(bool bold, TColor fontColor = clWindowText);
};

}  // namespace vor::fw
