#include "fixtures.h"

#include "display.h"
#include "displaytesting.h"
#include "showntext.h"

#include <QPlainTextDocumentLayout>
#include <QTextDocument>

#include <cstring>
#include <new>

namespace support {

QStringList lines(const QPlainTextEdit *log)
{
    return display::StatusLines(log);
}

QStringList lines(const LogView *log)
{
    QStringList out;
    for (qsizetype i = 0; i < log->lineCount(); ++i)
        out << text::ShownText(log->line(i));
    return out;
}

struct FallibleLog::Layout : QPlainTextDocumentLayout {
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
    void documentChanged(int from, int removed, int added) override
    {
        if (failing)
            throw std::bad_alloc();
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }
    bool failing = false;
};

FallibleLog::FallibleLog()
{
    auto *doc = new QTextDocument(this);
    doc->setDocumentLayout(layout_ = new Layout(doc));
    setDocument(doc);
}

void FallibleLog::setFailing(bool failing)
{
    layout_->failing = failing;
}

Targets::Targets()
{
    combo.setEditable(true);
    display::Bind(&status, &recv, &combo);
}

Targets::~Targets()
{
    display::BeginClosing();
}

const QString defect = QStringLiteral("プログラムにバグがあります。チェックしてください。");

int count(QPlainTextEdit &log, const QString &line)
{
    return int(lines(&log).count(line));
}

QString closedLine(int socket)
{
    return QString("connection of socket %1 is closed").arg(socket);
}

int socketOf(QPlainTextEdit &status, int clientPort)
{
    const QStringList all = lines(&status);
    const QString established = QString(" port=%1").arg(clientPort);
    for (qsizetype at = 0; at < all.size(); ++at) {
        if (!all[at].startsWith("connection is established from client=") || !all[at].endsWith(established))
            continue;
        for (qsizetype next = at + 1; next < all.size(); ++next)
            if (all[next].startsWith("comm socket no="))
                return all[next].mid(qsizetype(std::strlen("comm socket no="))).toInt();
    }
    return -1;
}

int acceptedSocket(QPlainTextEdit &status, int clientPort, int ms)
{
    int n = -1;
    waitFor([&] { return (n = socketOf(status, clientPort)) != -1; }, ms);
    return n;
}

QStringList sortedTexts(const LogView &recv)
{
    QStringList texts;
    for (const QString &l : lines(&recv))
        texts << l.section(" : ", 1);
    texts.sort();
    return texts;
}

}  // namespace support
