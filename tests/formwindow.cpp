#include "formwindow.h"

#include "display.h"
#include "fixtures.h"
#include "net.h"
#include "nettesting.h"
#include "support/loopback.h"
#include "support/waitfor.h"

#include <QtTest>

namespace support {

ShownForm::ShownForm(bool active)
{
    net::Start();
    usesBefore = net::OpenUses();
    form.show();
    if (!active)
        return;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

ShownForm::~ShownForm()
{
    // A window closed by the test writes no more lines.
    QVERIFY(EndListeners(*form.Memo3, usesBefore, form.isVisible()));
    display::BeginClosing();
}

ListedClient::ListedClient(ShownForm &w, int port)
{
    const int before = w.form.ComboBox1->count();
    fd = connectClient(port);
    waitFor([&] { return w.form.ComboBox1->count() > before; });
    number = w.form.ComboBox1->itemText(w.form.ComboBox1->count() - 1).toInt();
}

Answering::Answering(QMessageBox::StandardButton answer)
{
    QObject::connect(&poll, &QTimer::timeout, [this, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        asked << box->text();
        box->button(answer)->click();
    });
    poll.start(5);
}

}  // namespace support
