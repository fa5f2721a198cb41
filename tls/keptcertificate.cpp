// KeptFolder and KeepSelfSigned: the certificate a listener shows when it is
// given none, made once and kept.

#include "context.h"

#include <QFile>
#include <QStandardPaths>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace tls {

namespace {

// The freeing function is a template argument, so a pointer of these types carries no deleter
// value and cannot be made with the wrong one.
template <auto free>
struct Freer {
    template <class T>
    void operator()(T *p) const { free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION_free>>;
using Number = std::unique_ptr<BIGNUM, Freer<BN_free>>;

std::string hostName()
{
    // Zeroed and filled to one byte less than its size, so that a name cut short still ends in a
    // zero byte.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

// `x` is given as both issuer and subject because the certificate signs itself. X509_add_ext
// stores a copy, so the extension made here is freed on return.
bool addExtension(X509 *x, int nid, const char *value)
{
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
    const Extension e(X509V3_EXT_conf_nid(nullptr, &v3, nid, value));
    return e && X509_add_ext(x, e.get(), -1) == 1;
}

// A random serial: clients that have seen an earlier one from this host
// must not take the two for one certificate.
bool setSerial(X509 *x)
{
    // At most 127 random bits: the number is not negative and fits in 16 bytes.
    const Number serial(BN_new());
    return serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
           BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x)) != nullptr;
}

Certificate selfSigned(EVP_PKEY *key)
{
    Certificate x(X509_new());
    // Version numbers count from 0, so 2 is X.509 v3, the version that may carry extensions.
    if (!x || X509_set_version(x.get(), 2) != 1 || !setSerial(x.get()))
        return nullptr;
    // 3650 days, or 315360000 seconds, counted from now; leap days are not added.
    constexpr long tenYears = 10L * 365 * 24 * 3600;
    // An hour back, for a client whose clock is a little behind ours.
    if (!X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(x.get()), tenYears) || X509_set_pubkey(x.get(), key) != 1)
        return nullptr;
    // This points into the certificate itself, so the entry added below needs no setting back, and
    // the same name then serves as issuer.
    X509_NAME *name = X509_get_subject_name(x.get());
    const std::string host = hostName();
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(host.c_str()),
                                   -1, -1, 0) != 1 ||
        X509_set_issuer_name(x.get(), name) != 1)
        return nullptr;
    // The key identifier is a hash of the public key, so the key must be set before this. Signing
    // comes last because the signature covers all that was set earlier.
    if (!addExtension(x.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") ||
        !addExtension(x.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(x.get(), key, EVP_sha256()) == 0)
        return nullptr;
    return x;
}

std::string pem(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO, so it is copied out.
    return size > 0 ? std::string(data, size_t(size)) : std::string();
}

// Written whole under a temporary name, then renamed: a run that stops
// half way leaves no half file under the name a later run reads.
bool writeFile(const std::string &path, const std::string &bytes, mode_t mode, std::string &error)
{
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    // The mode given to open is narrowed by the umask and ignored for a file left from an earlier
    // run; fchmod sets it exactly before any byte is written.
    bool ok = fd != -1 && ::fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A short write moves on by what was taken and an interrupted one is tried again; anything
        // else ends the loop as a failure.
        ok = n > 0 || (n == -1 && errno == EINTR);
        done += n > 0 ? size_t(n) : 0;
    }
    // The bytes must reach the disk before the rename, or a crash could leave the final name on an
    // empty file.
    ok = ok && ::fsync(fd) == 0;
    // Kept now because close may change errno.
    const int writeError = errno;
    if (fd != -1)
        ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    error = (fd == -1 ? temporary : path) + ": " + std::strerror(ok ? errno : writeError);
    ::unlink(temporary.c_str());
    return false;
}

bool exists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool makeFolder(const std::string &folder, std::string &error)
{
    // Each level in turn, the way mkdir -p does; the last one ours alone.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        // For "/a/b" the levels are "/a" with mode 0755, then "/a/b" with 0700. The search starts
        // at 1 to pass over the root's slash. A level that exists already keeps its mode.
        const std::string level = folder.substr(0, slash);
        if (::mkdir(level.c_str(), slash == std::string::npos ? 0700 : 0755) != 0 && errno != EEXIST) {
            error = level + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

bool make(const Credentials &c, std::string &error)
{
    ERR_clear_error();
    const Key key(EVP_EC_gen("P-256"));
    // Without a key there is no certificate either, so the one check below covers both failures.
    const Certificate x = key ? selfSigned(key.get()) : nullptr;
    const Bio keyText(BIO_new(BIO_s_mem())), certificateText(BIO_new(BIO_s_mem()));
    if (!x || !keyText || !certificateText ||
        PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(certificateText.get(), x.get()) != 1) {
        error = c.certificate + ": cannot make a certificate: " + LastError();
        return false;
    }
    // The key first: the certificate's being there says that both are.
    return writeFile(c.key, pem(keyText.get()), 0600, error) &&
           writeFile(c.certificate, pem(certificateText.get()), 0644, error);
}

}  // namespace

std::string KeptFolder()
{
    // In the bytes the file system uses for names, since the folder goes on to POSIX and OpenSSL
    // calls.
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).toStdString();
}

bool KeepSelfSigned(const std::string &folder, Credentials &credentials, std::string &error)
{
    Credentials kept{folder + "/cert.pem", folder + "/key.pem", credentials.clientCa};
    // If either file is missing both are made anew, as a key and a certificate are of use only as
    // a pair. `credentials` changes only on success, and the client CA is carried over.
    if (!(exists(kept.certificate) && exists(kept.key)) && !(makeFolder(folder, error) && make(kept, error)))
        return false;
    credentials = std::move(kept);
    return true;
}

}  // namespace tls
