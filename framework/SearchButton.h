// The search button of the filter dialog's criteria: a flat 21 by 21 button that opens a pick
// list. It knows the radio that stands for "pick a list" and the data source to pick from, so
// a form can reach both from the button alone.
#pragma once

#include "Components.h"

#include <QPointer>

namespace vor::fw {

class TDataSource;
class TRadioButton;

class TBtnPesquisa : public TButtonFlat {
    Q_OBJECT
public:
    // A 21 by 21 flat button with a magnifier glyph (normal and disabled) and the hint
    // "Pesquisar"; the form may give another glyph strip with setGlyph.
    explicit TBtnPesquisa(QWidget* parent = nullptr, const QString& name = {});

    [[nodiscard]] TRadioButton* Associate() const noexcept { return m_associate; }
    void setAssociate(TRadioButton* radio) { m_associate = radio; }
    [[nodiscard]] TDataSource* DataSource() const noexcept { return m_dataSource; }
    void setDataSource(TDataSource* source) { m_dataSource = source; }

    // The glyph strip the button draws when the form gives none: two 16 by 16 images side by
    // side, normal then disabled.
    [[nodiscard]] static QPixmap defaultGlyph();

private:
    QPointer<TRadioButton> m_associate;
    QPointer<TDataSource> m_dataSource;
};

}  // namespace vor::fw
