// The framework services the screens call. Those that need the host go through Host (Host.h);
// the rest are plain functions.
#pragma once

#include "Exceptions.h"
#include "wire/Rpc.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <cstdint>

class QWidget;

namespace vor::fw {

class TDataSource;

// The current branch code, asked of the host afresh at each call.
[[nodiscard]] QString FiliProc();
[[nodiscard]] QString WebURL();
[[nodiscard]] int WebPort();
[[nodiscard]] std::uint8_t ModuloAtiv();
// Starts a sibling screen package by name; params are zero-based in the caller's order.
void LoadBPL(const QString& name, const QVariantList& params = {});

// Busy indicator; see Host::ActiveShowAvi.
void ActiveShowAvi(QWidget* mainForm, int kind);
void DeactiveShowAvi();

// Turns the raw result of a remote call into its data packet. A failed result or a JSON-RPC
// error raises EServerError with the sentence the user reads (ServerFailures.h); the server's
// own words are in the log.
// flag and number are accepted for the callers' sake and change nothing.
[[nodiscard]] wire::Packet CheckResultServ(wire::Response result, bool flag, int number);

// Shows text as an error. With abort true (the only use here) it then raises EAbort, which
// ends the current handler without a second report; with abort false it returns.
void MensErro(const QString& text, bool abort);

// True when text has no characters at all. A text of blanks is not empty: callers that mean
// "blank" normalise first.
[[nodiscard]] bool EmptyString(const QString& text) noexcept;

// text brought to exactly width characters: a shorter text is filled with blanks on the
// right, a longer one is cut on the right. A negative width gives the empty text.
[[nodiscard]] QString Ajusta(const QString& text, int width);

// Portuguese month name of the date's month ("Janeiro" .. "Dezembro", "Março").
[[nodiscard]] QString NomeMes(double date);
// Portuguese weekday name of the date ("Domingo" .. "Sábado", "Terça").
[[nodiscard]] QString NomeDia(double date);

// The pick list: see Host::PesquisaLista.
bool PesquisaLista(TDataSource& source, const QString& keyField, const QString& caption, bool flag,
                   QString& selection);

}  // namespace vor::fw
