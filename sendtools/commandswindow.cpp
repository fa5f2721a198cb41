#include "commandswindow.h"

#include "commandsfile.h"
#include "lastfolder.h"
#include "sendtools.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The commands file last loaded or saved is offered again, never loaded
// unasked (lastfolder.h).
const QString commandsFile = QStringLiteral("commands");

QString filter()
{
    return CommandsWindow::tr("Commands (*.commands *.txt);;All files (*)");
}

}  // namespace

CommandsWindow::CommandsWindow(SendTools &tools, QWidget *parent) : QDialog(parent), tools_(tools)
{
    setWindowTitle(tr("Commands"));
    setObjectName(QStringLiteral("commands"));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("text"));
    text_->setAccessibleName(tr("Commands file"));
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setTabChangesFocus(true);
    text_->setPlaceholderText(tr("hello => HELLO\\x21\nticks => TICK every 100ms times 5"));
    errors_ = new QLabel(this);
    errors_->setObjectName(QStringLiteral("errors"));
    errors_->setTextFormat(Qt::PlainText);
    errors_->setWordWrap(true);
    errors_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setAccessibleName(tr("Commands in force"));
    connect(list_, &QListWidget::itemActivated, this, [this] { tools_.guarded([this] { runChosen(); }); });

    auto button = [this](const QString &text, const char *name, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, slot] { tools_.guarded(slot); });
        return b;
    };
    auto *edits = new QHBoxLayout;
    edits->addWidget(button(tr("&Load..."), "load", [this] { load(); }));
    edits->addWidget(button(tr("&Save..."), "save", [this] { save(); }));
    edits->addWidget(button(tr("&Apply"), "apply", [this] { apply(); }));
    edits->addStretch();
    edits->addWidget(button(tr("R&un"), "run", [this] { runChosen(); }));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_, 3);
    layout->addWidget(errors_);
    layout->addLayout(edits);
    layout->addWidget(list_, 2);
    layout->addWidget(buttons);
    resize(640, 480);
    connect(&tools_, &SendTools::commandsChanged, this, &CommandsWindow::listInForce);
}

void CommandsWindow::showInForce()
{
    text_->setPlainText(tools_.commandsText());
    errors_->clear();
    listInForce();
}

void CommandsWindow::listInForce()
{
    list_->clear();
    const std::vector<commands::Command> &in = tools_.commands();
    for (size_t i = 0; i < in.size(); ++i) {
        const QString key = i < size_t(SendTools::keyed) ? QStringLiteral("Ctrl+%1").arg(i + 1) : QString();
        list_->addItem(QStringLiteral("%1\t%2").arg(key, in[i].name));
    }
    if (!in.empty())
        list_->setCurrentRow(0);
}

bool CommandsWindow::apply()
{
    const commands::Parsed parsed = commands::ParseCommands(text_->toPlainText());
    if (!parsed.errors.empty()) {
        QStringList lines;
        for (const commands::ParseError &e : parsed.errors)
            lines << tr("line %1: %2").arg(e.line).arg(e.what);
        errors_->setText(lines.join(QLatin1Char('\n')));
        return false;
    }
    const size_t n = parsed.commands.size();
    tools_.setCommands(parsed.commands, text_->toPlainText());
    errors_->setText(n == 1 ? tr("1 command") : tr("%1 commands").arg(n));
    return true;
}

bool CommandsWindow::loadFile(const QString &path, QString *error)
{
    if (!tools_.loadCommands(path, error))
        return false;
    showInForce();
    return true;
}

void CommandsWindow::load()
{
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Load commands"), LastFile(commandsFile), filter());
    if (path.isEmpty())
        return;
    QString why;
    if (!loadFile(path, &why)) {
        QMessageBox::warning(this, tr("Load commands"), tr("The commands were not loaded:\n%1").arg(why));
        return;
    }
    RememberFile(commandsFile, path);
}

void CommandsWindow::save()
{
    // What is saved loads again: the text as it stands, once it is sound.
    if (!apply())
        return;
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save commands"), LastFile(commandsFile), filter());
    if (path.isEmpty())
        return;
    QString why;
    if (!commands::WriteCommandsFile(path, text_->toPlainText(), &why)) {
        QMessageBox::warning(this, tr("Save commands"), tr("%1 could not be written: %2").arg(path, why));
        return;
    }
    RememberFile(commandsFile, path);
}

void CommandsWindow::runChosen()
{
    if (list_->currentRow() >= 0)
        tools_.run(size_t(list_->currentRow()));
}

void ShowCommandsWindow(QWidget &window, SendTools &tools)
{
    static QPointer<CommandsWindow> shown;
    if (!shown || shown->parentWidget() != &window)
        shown = new CommandsWindow(tools, &window);  // owned by the window
    if (!shown->isVisible())
        shown->showInForce();
    shown->show();
    shown->raise();
    shown->activateWindow();
}
