/*
 * Keeps a checkable menu item and the TLS context behind it. Checking the item, or asking for a
 * listening socket's context, goes through load(), which makes the context once and reuses it
 * until use() replaces it.
 */
#include "tlsmenu.h"

#include "display.h"
#include "exceptions.h"

#include <QAction>
#include <QMenu>

TlsChoice::TlsChoice(QMenu &file, QWidget &form) : QObject(&form), item_(file.addAction(QObject::tr("&TLS")))
{
    item_->setCheckable(true);
    // Chosen by the operator: the certificate is made, or found wanting,
    // now, not at the next start.
    connect(item_, &QAction::triggered, this, [this](bool on) {
        ShowingExceptions([&] {
            // setChecked() emits no triggered, so unchecking after a failure does not come back
            // into this handler.
            if (on && !load())
                item_->setChecked(false);
        });
    });
}

void TlsChoice::use(bool on, const tls::Credentials &credentials, std::shared_ptr<const tls::Context> context)
{
    credentials_ = credentials;
    context_ = std::move(context);
    item_->setChecked(on);
}

bool TlsChoice::forListening(std::shared_ptr<const tls::Context> &context)
{
    context = nullptr;
    if (!item_->isChecked())
        return true;
    if (!load())
        return false;
    context = context_;
    return true;
}

bool TlsChoice::load()
{
    if (context_)
        return true;
    std::string error;
    // A copy, so credentials_ stays as use() left it and a failed load can be tried again from the
    // same start.
    tls::Credentials files = credentials_;
    if ((!files.certificate.empty() || tls::KeepSelfSigned(tls::KeptFolder(), files, error)) &&
        (context_ = tls::MakeContext(files, error)))
        return true;
    display::AppendLine(StatusMemo, error);
    return false;
}
