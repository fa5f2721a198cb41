/*
 * Shows one log's selected bytes, or those of its caret's line, as hex rows under a caption.
 * follow() ties the log's caretMoved signal to refresh(), which asks the log afresh each time and
 * rewrites the rows only when the bytes differ from those last shown.
 */
#include "hexpane.h"

#include "hexrows.h"
#include "logview.h"
#include "receivedline.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QString byteCount(qsizetype n)
{
    return n == 1 ? QObject::tr("1 byte") : QObject::tr("%1 bytes").arg(n);
}

}  // namespace

HexPane::HexPane(QWidget *parent)
    : QWidget(parent), caption_(new QLabel(this)), rows_(new QPlainTextEdit(this))  // both the pane's
{
    setObjectName(QStringLiteral("hexPane"));
    setAccessibleName(tr("Hex pane"));
    auto *layout = new QVBoxLayout(this);  // the pane's
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(caption_);
    layout->addWidget(rows_);
    caption_->setBuddy(rows_);
    rows_->setReadOnly(true);
    rows_->setLineWrapMode(QPlainTextEdit::NoWrap);
    rows_->setAccessibleName(tr("Bytes in hex"));
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(13);
    rows_->setFont(fixed);
    follow(nullptr);
}

void HexPane::follow(LogView *log)
{
    disconnect(moved_);
    log_ = log;
    if (log)
        moved_ = connect(log, &LogView::caretMoved, this, &HexPane::refresh);
    // Cleared together, as refresh() compares with bytes_: were only the rows cleared, a new log
    // with the same bytes at its caret would leave them blank.
    bytes_.clear();
    rows_->clear();
    refresh();
}

QString HexPane::caption() const
{
    return caption_->text();
}

QString HexPane::rows() const
{
    return rows_->toPlainText();
}

void HexPane::refresh()
{
    QString said = tr("No line");
    QByteArray bytes;
    if (log_ && log_->lineCount() > 0) {
        const auto [from, to] = log_->selection();
        if (from != to) {
            bytes = log_->bytesBetween(from, to);
            said = tr("The selection: %1").arg(byteCount(bytes.size()));
        } else if (from.line < log_->lineCount()) {
            std::string_view line = log_->line(from.line);
            const int socket = text::SocketOfLine(line);
            // Cuts the tag up to and with the first " : ", so that offset 0 is the first byte
            // after it.
            if (socket != -1)
                line.remove_prefix(line.find(" : ") + 3);
            // A copy, since the view from line() lasts only until the log is next used.
            bytes = QByteArray(line.data(), qsizetype(line.size()));
            said = socket == -1 ? tr("Line %1: %2").arg(from.line + 1).arg(byteCount(bytes.size()))
                                : tr("Line %1, from socket %2: %3")
                                      .arg(from.line + 1)
                                      .arg(socket)
                                      .arg(byteCount(bytes.size()));
        }
    }
    caption_->setText(said);
    // The caption is set before this, since another line may hold equal bytes; the rows then stay
    // as they are, with their scroll position.
    if (bytes == bytes_)
        return;
    bytes_ = bytes;
    rows_->setPlainText(text::HexRows(std::string_view(bytes.constData(), size_t(bytes.size()))));
}
