// The situations of an activity, as the server's IDSITATIVTAR column gives them by letter, and
// the colour the screens write each one in.
#pragma once

#include "Components.h"

#include <QChar>
#include <QString>
#include <array>

namespace vor::fw {

// In the order the screens offer them (their toggles, the server's situation arguments).
enum class TSituacao { Pendente, Andamento, Paralisada, Concluida };

struct SituationCode {
    TSituacao situation;
    QChar letter;
    TColor colour;     // of an activity's text in a list
    const char* name;  // UTF-8, as the toggles' hints and the printed documents write it
};

inline constexpr std::array<SituationCode, 4> kSituations = {{
    {TSituacao::Pendente, QChar(u'P'), clNavy, "Pendente"},
    {TSituacao::Andamento, QChar(u'A'), clGreen, "Em Andamento"},
    {TSituacao::Paralisada, QChar(u'I'), clRed, "Paralisada"},
    {TSituacao::Concluida, QChar(u'C'), clGrayText, "Concluída"},
}};

// The situation written as letter; null for anything else (an empty or unknown code, or more
// than one letter).
[[nodiscard]] inline const SituationCode* findSituation(const QString& letter) {
    if (letter.size() != 1) return nullptr;
    for (const SituationCode& code : kSituations)
        if (code.letter == letter.front()) return &code;
    return nullptr;
}

}  // namespace vor::fw
