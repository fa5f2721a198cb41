#pragma once
// TLS for listening sockets: which certificate a listener shows, and the
// context that its connections' sessions (session.h) are made from.
//
// A failure is a text "FILE: reason", naming the file it is about, for the
// caller to say where its user will see it.

#include <memory>
#include <string>

namespace tls {

// The files a listener's TLS comes from, each PEM. An empty `certificate`
// stands for the certificate kept in the program's data folder (made at
// its first use); `key` then stays empty too. With `clientCa`, every client
// must show a certificate signed by one of its certificates.
struct Credentials {
    std::string certificate;
    std::string key;
    std::string clientCa;
};

class Context;  // context.h

// A context for TLS 1.2 and 1.3 from `credentials`, shared by every session
// made from it, read-only once made and so safe to share between threads.
// Null, with `error` set, when a file cannot be read or holds nothing of
// use, or the key does not match the certificate.
std::shared_ptr<const Context> MakeContext(const Credentials &credentials, std::string &error);

// The certificate's SHA-256 fingerprint as `openssl x509 -fingerprint
// -sha256` writes it: 32 bytes in upper-case hex pairs joined by ':'.
std::string Fingerprint(const Context &context);

// The folder the self-signed certificate is kept in: the program's data
// folder (QStandardPaths::AppDataLocation). Needs the application's name set.
std::string KeptFolder();

// The self-signed certificate kept in `folder` (cert.pem, with its key,
// mode 0600, in key.pem), made there with the folder if they are not both
// there yet: ECDSA P-256, CN the host's name, alternative names localhost,
// 127.0.0.1 and ::1, valid ten years. Later calls, and later runs, find and
// keep it. False, with `error`, when it can be neither found nor made.
bool KeepSelfSigned(const std::string &folder, Credentials &credentials, std::string &error);

}  // namespace tls
