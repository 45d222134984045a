/*
 * Sets up the client side of a TLS link and turns its failures into sentences a user can act on.
 * clientContext makes the context that holds the trusted certificates and demands a verified peer.
 * A stream goes to handshake, which has prepare put the expected name on the connection, runs the
 * exchange and throws ENetError with the sentence from handshakeFailure. What was wrong with a
 * certificate is read from the connection's verify result, not from the error code.
 */
#include "Tls.h"

#include "Exceptions.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace vor::fw::tls {

namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;

std::unique_ptr<ssl::context> clientContext(const TlsSettings& settings) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    // With these off, TLS 1.2 is the oldest version offered.
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    beast::error_code ec;
    if (settings.caFile.isEmpty())
        context->set_default_verify_paths(ec);
    else
        context->load_verify_file(settings.caFile.toStdString(), ec);
    // The overloads that take ec don't throw, so a failure of either source becomes an ENetError
    // here.
    if (ec)
        throw ENetError("não foi possível ler os certificados confiáveis " +
                        (settings.caFile.isEmpty() ? std::string("do sistema") : settings.caFile.toStdString()) + ": " +
                        ec.message());
    // Without this, an OpenSSL client carries on with the handshake even when the certificate
    // fails its checks.
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

void prepare(Stream& stream, const std::string& host) {
    beast::error_code ec;
    // The server's name travels for servers that host several; an address is no name to send.
    boost::asio::ip::make_address(host, ec);
    // The parse result steers the rest: ec set means host is a name, ec clear means it is an
    // address.
    if (ec) SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
    // OpenSSL's own check of the name or address, which says which of them failed (a callback's
    // refusal reads only "unspecified certificate verification error").
    X509_VERIFY_PARAM* param = SSL_get0_param(stream.native_handle());
    if (!ec) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        // Refuses a wildcard for part of a label, such as w*.example.com; *.example.com still
        // matches.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    }
}

std::string handshakeFailure(Stream& stream, const std::string& where, const beast::error_code& ec) {
    // Asked first, because it says why a certificate failed. It is also X509_V_OK when no
    // certificate came at all, which leads to the general sentences at the end.
    const long verdict = SSL_get_verify_result(stream.native_handle());
    if (verdict != X509_V_OK) {
        const std::string head = "O certificado do servidor de aplicação " + where + " não pôde ser verificado: ";
        switch (verdict) {
            case X509_V_ERR_HOSTNAME_MISMATCH:
            case X509_V_ERR_IP_ADDRESS_MISMATCH:
                return head + "ele não é para o nome ou endereço discado (o certificado deve citá-lo em subjectAltName).";
            case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
                return head + "ele não vem de uma autoridade em que este computador confia (indique o certificado da "
                              "autoridade da empresa em [server] ca).";
            case X509_V_ERR_CERT_HAS_EXPIRED: return head + "ele venceu.";
            case X509_V_ERR_CERT_NOT_YET_VALID: return head + "ele ainda não vale (confira o relógio deste computador).";
            default:
                return head + "motivo técnico: " + X509_verify_cert_error_string(verdict) + ".";
        }
    }
    if (ec == beast::error::timeout)
        return "O servidor de aplicação " + where + " não completou a conexão segura a tempo.";
    return "Não foi possível estabelecer uma conexão segura com o servidor de aplicação " + where + ".";
}

void handshake(Stream& stream, const std::string& host, std::chrono::milliseconds timeout) {
    // Has to come first: the name goes out in the client's first message, and the certificate is
    // checked against it during the handshake.
    prepare(stream, host);
    beast::error_code ec;
    stream.next_layer().expires_after(timeout);
    stream.handshake(ssl::stream_base::client, ec);
    stream.next_layer().expires_never();
    if (ec) throw ENetError(handshakeFailure(stream, host, ec));
}

}  // namespace vor::fw::tls
