// The situations of an activity, as the server's IDSITATIVTAR column gives them by letter, and
// the colour the screens write each one in.
#pragma once

#include "framework/Components.h"

#include <QChar>
#include <QString>
#include <array>

namespace vor::screens {

// In the order the screens offer them (their toggles, the server's situation arguments).
enum class Situation { Pending, InProgress, Halted, Concluded };

struct SituationCode {
    Situation situation;
    QChar letter;
    fw::TColor colour;  // of an activity's text in a list
    const char* name;   // UTF-8, as the toggles' hints and the printed documents write it
};

inline constexpr std::array<SituationCode, 4> kSituations = {{
    {Situation::Pending, QChar(u'P'), fw::clNavy, "Pendente"},
    {Situation::InProgress, QChar(u'A'), fw::clGreen, "Em Andamento"},
    {Situation::Halted, QChar(u'I'), fw::clRed, "Paralisada"},
    {Situation::Concluded, QChar(u'C'), fw::clGrayText, "Concluída"},
}};

// The situation written as letter; null for anything else (an empty or unknown code, or more
// than one letter).
[[nodiscard]] inline const SituationCode* findSituation(const QString& letter) {
    if (letter.size() != 1) return nullptr;
    for (const SituationCode& code : kSituations)
        if (code.letter == letter.front()) return &code;
    return nullptr;
}

// The four situation arguments of a call, in the order of kSituations: the letter of each one
// chosen, the empty text for each one left out.
[[nodiscard]] inline std::array<QString, 4> situationArguments(const std::array<bool, 4>& chosen) {
    std::array<QString, 4> arguments;
    for (const SituationCode& code : kSituations) {
        const auto i = static_cast<std::size_t>(code.situation);
        if (chosen[i]) arguments[i] = code.letter;
    }
    return arguments;
}

}  // namespace vor::screens
