#pragma once
// What the command line asks of TLS: --tls, --cert, --key and --tls-ca.

#include "tls.h"

#include <QString>

#include <memory>
#include <string>

struct TlsOptions {
    bool on = false;               // --tls: the start button listens in TLS
    tls::Credentials credentials;  // no certificate: the kept one
    std::shared_ptr<const tls::Context> context;  // made by LoadTlsOptions
};

// A file name as given, in the bytes the system takes it as.
std::string FileName(const QString &given);

// When any of them is given, makes the context now (and the kept
// certificate, if it is to be used and is not there yet), so that a file
// that will not do ends the program before any window. "" when all is
// well, else what is wrong ("FILE: reason").
QString LoadTlsOptions(TlsOptions &options);
