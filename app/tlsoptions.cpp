/*
 * Turns the TLS file names into a ready context before anything listens, falling back on a kept
 * self-signed certificate.
 */
#include "tlsoptions.h"

#include "translations.h"

#include <QFile>

std::string FileName(const QString &given)
{
    return QFile::encodeName(given).toStdString();
}

QString LoadTlsOptions(TlsOptions &options)
{
    // Works on a copy, so the caller's credentials stay as given unless a context was made.
    tls::Credentials files = options.credentials;
    if (!options.on && files.certificate.empty() && files.key.empty() && files.clientCa.empty())
        return {};
    if (files.certificate.empty() != files.key.empty())
        return app::translate("CommandLine", "--cert and --key go together");
    std::string error;
    // The pair check above means an empty certificate implies an empty key here.
    if (files.certificate.empty() && !tls::KeepSelfSigned(tls::KeptFolder(), files, error))
        return QString::fromLocal8Bit(error);
    options.context = tls::MakeContext(files, error);
    if (!options.context)
        return QString::fromLocal8Bit(error);
    options.credentials = files;
    return {};
}
