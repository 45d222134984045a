#include "Tls.h"

#include "Exceptions.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace vor::fw::tls {

namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;

std::unique_ptr<ssl::context> clientContext(const TlsSettings& settings) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    beast::error_code ec;
    if (settings.caFile.isEmpty())
        context->set_default_verify_paths(ec);
    else
        context->load_verify_file(settings.caFile.toStdString(), ec);
    if (ec)
        throw ENetError("não foi possível ler os certificados confiáveis " +
                        (settings.caFile.isEmpty() ? std::string("do sistema") : settings.caFile.toStdString()) + ": " +
                        ec.message());
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

void prepare(Stream& stream, const std::string& host) {
    beast::error_code ec;
    // The server's name travels for servers that host several; an address is no name to send.
    boost::asio::ip::make_address(host, ec);
    if (ec) SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
    stream.set_verify_callback(ssl::host_name_verification(host));
}

std::string handshakeFailure(Stream& stream, const std::string& where, const beast::error_code& ec) {
    const long verdict = SSL_get_verify_result(stream.native_handle());
    if (verdict != X509_V_OK)
        return "O certificado do servidor de aplicação " + where + " não pôde ser verificado (" +
               X509_verify_cert_error_string(verdict) + ").";
    if (ec == beast::error::timeout)
        return "O servidor de aplicação " + where + " não completou a conexão segura a tempo.";
    return "Não foi possível estabelecer uma conexão segura com o servidor de aplicação " + where + ".";
}

void handshake(Stream& stream, const std::string& host, std::chrono::milliseconds timeout) {
    prepare(stream, host);
    beast::error_code ec;
    stream.next_layer().expires_after(timeout);
    stream.handshake(ssl::stream_base::client, ec);
    stream.next_layer().expires_never();
    if (ec) throw ENetError(handshakeFailure(stream, host, ec));
}

}  // namespace vor::fw::tls
