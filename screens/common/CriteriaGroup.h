// The criteria a screen narrows its operators by (department, team, job title, the operators
// themselves): "Todos", or a list of codes picked from a lookup with the search button. One
// policy for every screen: a lookup is read afresh at every search, so a pick list never shows
// what the tables held at an earlier pick; its title and its empty-list text come from the
// screen's message table; the codes picked never hold "T", which stands for all only in what
// goes to the server.
#pragma once

#include <QString>

namespace vor::fw {
class TADOIBQuery;
class TBtnPesquisa;
class TDataSource;
class TMessages;
class TRadioButton;
}  // namespace vor::fw

namespace vor::screens {

// What the server takes for "all" in place of a code list.
inline const QString kAllCodes = QStringLiteral("T");

// One lookup a user picks codes from. None of the pointers is owned; all outlive the lookup.
struct CodeLookup {
    // The lookup query, read afresh at every pick; null where source shows a record set the
    // screen loads itself (the responsible list).
    fw::TADOIBQuery* query = nullptr;
    fw::TDataSource* source = nullptr;
    QString keyField;
    // Keys in messages of the pick list's title and of its text when there is nothing to pick.
    QString titleKey;
    QString emptyKey;
    fw::TMessages* messages = nullptr;

    // Reads the query afresh and shows the pick list over source with codes marked; returns
    // whether the user confirmed, codes then holding the pick (a code list, or empty). A query
    // that fails raises before the pick list shows, codes unchanged; a key missing from the
    // table raises fw::Exception naming it.
    bool pick(QString& codes) const;
};

// A group box with the radios "Todos" and "Lista" and a search button enabled with "Lista".
// The group holds no state of its own: the codes live in the screen's member (stDept, ...).
class CriteriaGroup {
public:
    // The widgets and the codes (not owned) of one criterion, and its lookup.
    CriteriaGroup(fw::TRadioButton* todos, fw::TRadioButton* lista, fw::TBtnPesquisa* search, QString& codes,
                  CodeLookup lookup);

    // What a click on either radio does: empties the codes and enables the search button
    // exactly when "Lista" is selected.
    void radioClicked() const;
    // What a click on the search button does: CodeLookup::pick into the codes.
    bool search() const;
    // A group on "Lista" without codes: shows the text of key from the lookup's message table
    // through MensErro, puts the focus on "Lista" and raises (EAbort); anything else raised in
    // the check gets the same focus. Returns when the group passes.
    void validate(const QString& key) const;

    // The criterion as the server takes it: kAllCodes on "Todos", else the codes.
    [[nodiscard]] QString selection() const;
    [[nodiscard]] bool all() const;

private:
    fw::TRadioButton* m_todos;
    fw::TRadioButton* m_lista;
    fw::TBtnPesquisa* m_search;
    QString& m_codes;
    CodeLookup m_lookup;
};

}  // namespace vor::screens
