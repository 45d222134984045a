// TLS on the host's side of the server link (OpenSSL through Boost.Beast): the certificate is
// verified against a CA file or the system's trust store, and must name the server's host name
// or address. Internal to the framework: TNetConnection and the sign-in use it.
#pragma once

#include "Host.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace vor::fw::tls {

using Stream = boost::asio::ssl::stream<boost::beast::tcp_stream&>;

// A client context that verifies peers against settings.caFile, or the system's trust store when
// it is empty. Throws ENetError when the CA file cannot be read.
[[nodiscard]] std::unique_ptr<boost::asio::ssl::context> clientContext(const TlsSettings& settings);

// Makes stream ask for host (a name or an address) and verify that the certificate names it;
// call before the handshake.
void prepare(Stream& stream, const std::string& host);

// The plain sentence for a handshake with the server at where that ended with ec: the
// certificate could not be verified, the server did not answer in time, or it speaks no TLS.
[[nodiscard]] std::string handshakeFailure(Stream& stream, const std::string& where, const boost::beast::error_code& ec);

// Runs the handshake on stream within timeout, asking for and verifying host (a name or an
// address). Throws ENetError with a plain message: the certificate could not be verified, or the
// server speaks no TLS, or it did not answer in time.
void handshake(Stream& stream, const std::string& host, std::chrono::milliseconds timeout);

}  // namespace vor::fw::tls
