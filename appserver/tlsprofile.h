#pragma once

#include <QSslConfiguration>

namespace kdr::ServerSecurity {

// The protocols and ciphers the server offers: TLS 1.3, and TLS 1.2 only with ECDHE key
// exchange (forward secrecy) and AEAD ciphers. Everything else is refused at the handshake.
void applyTlsProfile(QSslConfiguration &config);

} // namespace kdr::ServerSecurity
