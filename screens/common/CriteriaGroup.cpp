/*
 * Handles one search criterion that is either everything or a picked list of codes. The radios and
 * the code string belong to the screen and are consulted at each call, so validate and selection
 * see whatever the last click or search left there.
 */
#include "CriteriaGroup.h"

#include "framework/Components.h"
#include "framework/Database.h"
#include "framework/RadioButton.h"
#include "framework/SearchButton.h"
#include "framework/Services.h"

#include <cassert>

namespace vor::screens {

bool CodeLookup::pick(QString& codes) const {
    assert(source && messages);
    if (query) {
        // Read afresh at every search: the tables may have changed since the last pick.
        query->Close();
        query->Open();
    }
    const QString caption = messages->Msg(titleKey) + QLatin1Char('|') + messages->Msg(emptyKey);
    return fw::PesquisaLista(*source, keyField, caption, false, codes);
}

CriteriaGroup::CriteriaGroup(fw::TRadioButton* todos, fw::TRadioButton* lista, fw::TBtnPesquisa* search,
                             QString& codes, CodeLookup lookup)
    : m_todos(todos), m_lista(lista), m_search(search), m_codes(codes), m_lookup(std::move(lookup)) {
    assert(todos && lista && search);
}

void CriteriaGroup::radioClicked() const {
    // Clears the screen's own string through the reference; a further click on the radio already
    // selected drops the pick too.
    m_codes.clear();
    m_search->setEnabled(m_lista->Checked());
}

bool CriteriaGroup::search() const { return m_lookup.pick(m_codes); }

void CriteriaGroup::validate(const QString& key) const {
    // Looking up the message lies inside the try as well, so a missing key also moves the focus
    // before the exception goes on.
    try {
        if (!m_todos->Checked() && fw::EmptyString(m_codes)) fw::MensErro(m_lookup.messages->Msg(key), true);
    } catch (...) {
        m_lista->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

bool CriteriaGroup::all() const { return m_todos->Checked(); }

QString CriteriaGroup::selection() const { return all() ? kAllCodes : m_codes; }

}  // namespace vor::screens
