#pragma once
// File → TLS: whether the listening sockets that the start button makes from
// now on speak TLS, and the certificate they show. Not remembered between
// runs: with nothing chosen, the start button listens in plain TCP.

#include "tls.h"

#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QWidget;

class TlsChoice final : public QObject {
public:
    // Adds the checkable item "TLS", unchecked, to `file`. Owned by `form`.
    TlsChoice(QMenu &file, QWidget &form);

    QAction *item() const { return item_; }

    // For this run, as the command line asks: TLS on or off, the files to
    // show (the kept certificate when they name none), and the context
    // made from them already, or null. Window's thread, as is the rest.
    void use(bool on, const tls::Credentials &credentials, std::shared_ptr<const tls::Context> context);

    // What the next listening socket speaks: true with `context` null (plain
    // TCP) or made; false after saying in the status log why it cannot be
    // made ("FILE: reason"). The first use makes the context, and the kept
    // certificate if it is not there yet.
    bool forListening(std::shared_ptr<const tls::Context> &context);

private:
    bool load();

    QAction *item_;
    tls::Credentials credentials_;
    std::shared_ptr<const tls::Context> context_;
};
