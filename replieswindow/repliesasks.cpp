// The Replies window's questions: which rules file to load or save, and
// whether edits neither applied nor saved may go.

#include "replieswindow.h"

#include "lastfolder.h"
#include "rulesfile.h"

#include "dialogfocus.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>

using replies::Rule;

namespace {

// The rules file last loaded or saved is offered again, never loaded
// unasked (lastfolder.h).
const QString rulesFile = QStringLiteral("replies");

}  // namespace

// Runs `then` once the table's edits, if any were neither applied nor
// saved, have been saved or let go; not at all if the operator cancels.
void RepliesWindow::afterEdits(const std::function<void()> &then)
{
    if (!edited_) {
        then();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, tr("Replies"),
                                tr("The rules have been changed."),
                                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                this);  // the window's until it closes
    box->setObjectName(QStringLiteral("unsavedRules"));
    box->setInformativeText(tr("Do you want to save your changes?"));
    box->setDefaultButton(QMessageBox::Save);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, then](int answer) {
        if (answer == QMessageBox::Discard)
            then();
        else if (answer == QMessageBox::Save)
            save(then);
    });
    box->open();
}

// A file dialog of the window's, shown until it is answered; `chosen`
// takes the path.
void RepliesWindow::askFile(bool saving, const char *name, const QString &title,
                            const std::function<void(const QString &)> &chosen)
{
    auto *dialog = new QFileDialog(this, title);  // the window's until it closes
    dialog->setObjectName(QLatin1String(name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilter(tr("Reply rules (*.rules *.txt);;All files (*)"));
    if (const QString last = LastFile(rulesFile); QFileInfo(last).isFile())
        dialog->selectFile(last);
    else if (!last.isEmpty())
        dialog->setDirectory(last);
    connect(dialog, &QFileDialog::fileSelected, this, chosen);
    targetwidgets::GiveBackFocusAfter(*dialog);
    // Nothing had the focus in the window (a question box's button had it):
    // the table takes it.
    connect(dialog, &QDialog::finished, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !QApplication::activeModalWidget() && !isAncestorOf(QApplication::focusWidget()))
                table_->setFocus(Qt::OtherFocusReason);
        });
    });
    dialog->open();
}

void RepliesWindow::warn(const char *name, const QString &title, const QString &text)
{
    // The window's until it closes.
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void RepliesWindow::load()
{
    afterEdits([this] {
        askFile(false, "loadFile", tr("Load reply rules"), [this](const QString &path) {
            replies::Parsed parsed;
            if (!replies::ReadRulesFile(path, parsed)) {
                QStringList lines;
                for (const replies::ParseError &e : parsed.errors)
                    lines << replies::FileErrorText(path, e);
                warn("loadError", tr("Load reply rules"),
                     tr("The rules were not loaded:\n%1").arg(lines.join(u'\n')));
                return;
            }
            RememberFile(rulesFile, path);
            setRules(parsed.rules, false);
            edited_ = false;
        });
    });
}

// Saves the table, then runs `then`. A rule marked wrong is never written:
// the file would not load.
void RepliesWindow::save(const std::function<void()> &then)
{
    std::vector<QString> errors;
    const std::vector<Rule> rules = tableRules(&errors);
    QStringList wrong;
    for (size_t i = 0; i < errors.size(); ++i)
        if (!errors[i].isEmpty())
            wrong << tr("rule %1: %2").arg(i + 1).arg(errors[i]);
    if (!wrong.isEmpty()) {
        constexpr qsizetype shown = 10;
        if (wrong.size() > shown)
            wrong = wrong.mid(0, shown) << tr("and %1 more").arg(wrong.size() - shown);
        warn("saveRefused", tr("Save reply rules"),
             tr("The rules were not saved, since a file with these would not load:\n%1")
                 .arg(wrong.join(u'\n')));
        return;
    }
    askFile(true, "saveFile", tr("Save reply rules"), [this, rules, then](const QString &path) {
        QString why;
        if (!replies::WriteRulesFile(path, rules, &why)) {
            warn("saveError", tr("Save reply rules"),
                 tr("%1 could not be written: %2").arg(path, why));
            return;
        }
        RememberFile(rulesFile, path);
        edited_ = false;
        if (then)
            then();
    });
}

