/*
 * Turns a call that the application server did not complete into the Portuguese sentence shown to
 * the user. Both overloads of failureText look the failure kind up in byKind first, and an empty
 * answer from there means "not known", which sends them on to their own fallback. The fallbacks
 * differ: a failed result without a kind may show its own message, while an RPC error goes by its
 * code and never shows the server's text. Both end in general(), so the user is never left with an
 * empty sentence.
 */
#include "ServerFailures.h"

#include <string_view>

namespace vor::fw {

namespace {

// Both endings start in lower case because they are appended after a "; " that the caller's text
// already holds.
constexpr const char* kTryAgainThenAdmin = "tente de novo e, se continuar, avise o administrador do sistema.";
constexpr const char* kOtherVersion =
    "a versão deste programa pode não ser a do servidor: avise o administrador do sistema.";

std::string general() { return std::string("O servidor de aplicação não concluiu a operação; ") + kTryAgainThenAdmin; }

// The sentence for kind; empty for a kind this program does not know.
std::string byKind(std::string_view kind) {
    namespace f = wire::failure;
    // A kind added to the wire but not here matches none of these tests and ends in the general
    // sentence, so each new kind needs its own line.
    if (kind == f::kTimeout)
        return "A operação demorou mais que o prazo do servidor de aplicação e foi cancelada; tente de novo em "
               "instantes ou com um período menor.";
    if (kind == f::kBusy)
        return "O servidor de aplicação está ocupado demais para atender a operação agora; tente de novo em instantes.";
    if (kind == f::kStopping)
        return "O servidor de aplicação está sendo reiniciado e não concluiu a operação; tente de novo em instantes.";
    if (kind == f::kClientGone)
        return "A operação foi cancelada porque a conexão com o servidor de aplicação foi encerrada; tente de novo.";
    if (kind == f::kUnavailable)
        return std::string("O servidor de aplicação está sem acesso ao banco de dados; tente de novo em instantes e, se "
                           "continuar, avise o administrador do sistema.");
    if (kind == f::kDatabase)
        return std::string("O banco de dados do servidor de aplicação não conseguiu executar a operação; ") +
               kTryAgainThenAdmin;
    if (kind == f::kArguments)
        return "O servidor de aplicação não aceitou os critérios enviados; confira o período e as seleções e tente de "
               "novo.";
    if (kind == f::kStatement) return std::string("O servidor de aplicação não executa esta consulta; ") + kOtherVersion;
    if (kind == f::kInternal)
        return std::string("O servidor de aplicação teve um erro interno e não concluiu a operação; ") + kTryAgainThenAdmin;
    return {};
}

}  // namespace

std::string failureText(const wire::FailedResult& failed) {
    if (failed.kind.empty()) return failed.message.empty() ? general() : failed.message;
    // The message that came with a named kind is dropped, even when the kind is unknown.
    std::string text = byKind(failed.kind);
    return text.empty() ? general() : text;
}

std::string failureText(const wire::RpcError& error) {
    // The kind wins over the code: kInvalidParams with kind kTimeout gives the timeout sentence,
    // not the one about dates and selections.
    if (std::string text = byKind(error.kind); !text.empty()) return text;
    switch (error.code) {
        case wire::rpc::kParseError:
        case wire::rpc::kInvalidRequest:
            return std::string("O servidor de aplicação não entendeu o pedido deste programa; ") + kOtherVersion;
        case wire::rpc::kMethodNotFound:
            return std::string("O servidor de aplicação não conhece esta operação; ") + kOtherVersion;
        case wire::rpc::kInvalidParams:
            return std::string("O servidor de aplicação não aceitou os valores enviados; confira as datas e as seleções "
                               "e tente de novo; se continuar, ") +
                   kOtherVersion;
        default: break;
    }
    return general();
}

}  // namespace vor::fw
