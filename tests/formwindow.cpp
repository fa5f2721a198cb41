/*
 * Drives the real main window as an operator would, setting fields, clicking and pressing keys,
 * and reads results back from its status log and its list of connections. A window's life brackets
 * the listeners started in it: the count of socket-layer uses is taken before the first, and
 * teardown waits on that count before the form goes. Client helpers connect over loopback and poll
 * with waitFor, because server and window share the test's process.
 */
#include "formwindow.h"

#include "display.h"
#include "fixtures.h"
#include "net.h"
#include "nettesting.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit2.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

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

int ShownForm::listen(const QString &portText)
{
    form.Edit1->setText(portText);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Its port line follows the "made" line.
    static const QRegularExpression made("^listen socket (\\d+) is made\\.$");
    static const QRegularExpression listens("^listen socket \\d+ listens on port \\d+$");
    const qsizetype n = form.Memo3->lineCount();
    qsizetype at = n - 1;
    // With "listen socket 7 is made." at 0 and its port line at 1, this steps back to 0 and 7 is
    // captured. An empty log leaves -1, which matches nothing and gives 0.
    if (at > 0 && listens.match(form.Memo3->lineText(at)).hasMatch())
        --at;
    const auto m = made.match(at < 0 ? QString() : form.Memo3->lineText(at));
    return m.hasMatch() ? localPort(m.captured(1).toInt()) : 0;
}

int ShownForm::listen()
{
    return listen(QString::number(freePort()));
}

void ShownForm::serve(int listenSocket)
{
    WorkerThread::Start<TWaitClientThread>(listenSocket);
}

QString ShownForm::lastStatus() const
{
    const qsizetype n = form.Memo3->lineCount();
    return n == 0 ? QString() : form.Memo3->lineText(n - 1);
}

int ShownForm::count(const QString &line) const
{
    return int(lines(form.Memo3).count(line));
}

void ShownForm::key(QKeyCombination key)
{
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
}

QWidget *ShownForm::focus() const
{
    return QApplication::focusWidget();
}

ListedClient numberedClient(ShownForm &w, int number)
{
    return ListedClient(w.list(), [&] { return numberedClient(number, [&](int l) { w.serve(l); }); });
}

Answering::Answering(QMessageBox::StandardButton answer)
{
    // A modal box runs its own event loop inside the call that opened it, so a timer answers it
    // from there. The text is kept before the click, which closes the box. The box must offer
    // `answer` among its buttons.
    QObject::connect(&poll, &QTimer::timeout, [this, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        asked << box->text();
        box->button(answer)->click();
    });
    poll.start(5);
}

void FormClient::choose(ServingForm &w) const
{
    w.form.ComboBox1->setCurrentIndex(w.form.ComboBox1->findText(QString::number(listed.number)));
}

std::optional<std::string> FormClient::line(int ms)
{
    std::string got;
    bool whole = false;
    // Once a line is in, `whole` stops any further call from reading the next one over it.
    waitFor([&] { return whole = whole || reader.readLine(got, 0); }, ms);
    if (!whole)
        return std::nullopt;
    if (!got.empty() && got.back() == '\r')
        got.pop_back();
    return got;
}

bool FormClient::send(const std::string &text) const
{
    return sendAll(listed.fd.get(), text + "\r\n");
}

QList<QWidget *> controls(Ui::TForm1 &ui)
{
    return {ui.Button1, ui.Memo1, ui.Edit1, ui.Memo2, ui.Memo3, ui.Button2, ui.Label1,
            ui.Label2, ui.Label3, ui.Label4, ui.ComboBox1, ui.Label5, ui.Button3};
}

QList<QRect> placesOf(Ui::TForm1 &ui)
{
    QList<QRect> places;
    for (QWidget *control : controls(ui))
        places << control->geometry();
    return places;
}

}  // namespace support
