// The one place where a call the application server did not serve becomes the sentence its user
// reads. The server names why in words a program relies on (wire/Rpc.h's failure kinds, the
// JSON-RPC codes); its own message is for the log and is kept there by the connection.
#pragma once

#include "wire/Rpc.h"

#include <string>

namespace vor::fw {

// The Portuguese sentence for a failed result: chosen by its kind, saying what happened and
// what to do. A result that names no kind carries a message written for the user ("Acesso
// negado à filial 0002."), which is returned as it stands. Never throws for any kind, known or
// not: a kind this program does not know gets a general sentence.
[[nodiscard]] std::string failureText(const wire::FailedResult& failed);

// The same for a call the server refused as malformed (a JSON-RPC error): by its kind when it
// names one, else by its code. The server's message (English, meant for a programmer) is never
// returned.
[[nodiscard]] std::string failureText(const wire::RpcError& error);

}  // namespace vor::fw
