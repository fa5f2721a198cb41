#include "replieswindow.h"

#include "replies.h"
#include "rulesfile.h"

#include "localtext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using replies::Kind;
using replies::Rule;

namespace {

constexpr int placeRole = Qt::UserRole;  // on the hits cell: the rule's place in force, or -1
QString rulesFilter()
{
    return RepliesWindow::tr("Reply rules (*.rules *.txt);;All files (*)");
}

// The rules file last loaded or saved, kept between runs but never loaded
// unasked: the Load and Save dialogs start at it (or in its folder, if it
// has gone).
const QString lastRulesKey = QStringLiteral("replies/lastFile");

QString lastRulesFile()
{
    const QFileInfo last(QSettings().value(lastRulesKey).toString());
    if (last.filePath().isEmpty())
        return {};
    return last.isFile() ? last.absoluteFilePath() : last.dir().exists() ? last.absolutePath() : QString();
}

void rememberRulesFile(const QString &path)
{
    QSettings().setValue(lastRulesKey, QFileInfo(path).absoluteFilePath());
}

// The kind chosen from a list, not typed.
class KindDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);  // owned by the view, which deletes it when editing ends
        for (int k = 0; k <= int(Kind::echo); ++k)
            box->addItem(replies::KindName(Kind(k)));
        box->setAccessibleName(RepliesWindow::tr("Kind"));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        box->setCurrentIndex(box->findText(index.data().toString()));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

QTableWidgetItem *checkItem(bool checked)
{
    auto *item = new QTableWidgetItem;  // owned by the table it is set in
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

}  // namespace

RepliesWindow::RepliesWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Replies"));
    setObjectName(QStringLiteral("replies"));

    table_ = new QTableWidget(0, Columns, this);
    table_->setObjectName(QStringLiteral("rules"));
    table_->setAccessibleName(tr("Rules"));
    table_->setHorizontalHeaderLabels({tr("On"), tr("Kind"), tr("Pattern"),
                                       tr("Reply"), tr("Delay"), tr("Once"),
                                       tr("Hits")});
    table_->setItemDelegateForColumn(KindColumn, new KindDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the buttons; the arrows move between cells,
    // F2 or typing edits one and Space turns On and Once.
    table_->setTabKeyNavigation(false);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    table_->horizontalHeader()->setSectionResizeMode(Pattern, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(Reply, QHeaderView::Stretch);
    table_->verticalHeader()->setSectionsMovable(false);
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (filling_)
            return;
        mark(item->row());
        showEcho();
        tryLine();
    });

    auto button = [this](const QString &text, const char *name, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto *edits = new QHBoxLayout;
    edits->addWidget(button(tr("&Add"), "add", [this] {
        addRow(Rule{}, -1);
        const int row = table_->rowCount() - 1;
        table_->setCurrentCell(row, Pattern);
        table_->setFocus();
        table_->editItem(table_->item(row, Pattern));
    }));
    edits->addWidget(button(tr("&Remove"), "remove", [this] {
        if (table_->currentRow() >= 0)
            table_->removeRow(table_->currentRow());
        showEcho();
        tryLine();
    }));
    edits->addWidget(button(tr("Move &Up"), "up", [this] { moveRow(-1); }));
    edits->addWidget(button(tr("Move &Down"), "down", [this] { moveRow(1); }));
    edits->addStretch();
    edits->addWidget(button(tr("&Load..."), "load", [this] { load(); }));
    edits->addWidget(button(tr("&Save..."), "save", [this] { save(); }));

    echo_ = new QCheckBox(tr("&Echo every line no rule above answers"), this);
    echo_->setObjectName(QStringLiteral("echo"));
    connect(echo_, &QCheckBox::toggled, this, &RepliesWindow::setEcho);

    tryLine_ = new QLineEdit(this);
    tryLine_->setObjectName(QStringLiteral("tryLine"));
    tryLine_->setAccessibleName(tr("Line to try"));
    tryResult_ = new QLabel(this);
    tryResult_->setObjectName(QStringLiteral("tryResult"));
    tryResult_->setTextFormat(Qt::PlainText);
    tryResult_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    connect(tryLine_, &QLineEdit::textChanged, this, &RepliesWindow::tryLine);
    auto *trying = new QFormLayout;
    trying->addRow(tr("&Try a line:"), tryLine_);
    trying->addRow(tryResult_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &RepliesWindow::apply);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(edits);
    layout->addWidget(echo_);
    layout->addLayout(trying);
    layout->addWidget(buttons);
    resize(720, 420);

    hitsTimer_ = new QTimer(this);
    hitsTimer_->setInterval(500);
    connect(hitsTimer_, &QTimer::timeout, this, &RepliesWindow::refreshHits);
    connect(this, &QDialog::finished, hitsTimer_, &QTimer::stop);
}

void RepliesWindow::showRulesInForce()
{
    setRules(replies::Current(), true);
    refreshHits();
    hitsTimer_->start();
}

void RepliesWindow::setRules(const std::vector<Rule> &rules, bool placesInForce)
{
    table_->setRowCount(0);
    for (size_t i = 0; i < rules.size(); ++i)
        addRow(rules[i], placesInForce ? int(i) : -1);
    showEcho();
    tryLine();
}

void RepliesWindow::addRow(const Rule &rule, int placeInForce)
{
    filling_ = true;
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, On, checkItem(rule.on));
    table_->setItem(row, KindColumn, new QTableWidgetItem(replies::KindName(rule.kind)));
    table_->setItem(row, Pattern, new QTableWidgetItem(rule.pattern));
    table_->setItem(row, Reply, new QTableWidgetItem(rule.reply));
    table_->setItem(row, Delay, new QTableWidgetItem(replies::DelayText(rule.delayMs)));
    table_->setItem(row, Once, checkItem(rule.once));
    auto *hits = new QTableWidgetItem;
    hits->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    hits->setData(placeRole, placeInForce);
    table_->setItem(row, Hits, hits);
    filling_ = false;
    mark(row);
}

// Marks what is wrong with the row in the cell it is in, its tooltip saying
// why; returns it ("" when the row is sound).
QString RepliesWindow::mark(int row)
{
    std::vector<QString> errors;
    const std::vector<Rule> rules = tableRules(&errors);
    const QString &wrong = errors[size_t(row)];
    const Rule &rule = rules[size_t(row)];
    const bool badDelay = !replies::ParseDelay(table_->item(row, Delay)->text().trimmed());
    filling_ = true;
    for (int column : {KindColumn, Pattern, Reply, Delay}) {
        QTableWidgetItem *item = table_->item(row, column);
        const bool here = !wrong.isEmpty() && (column == Delay ? badDelay : column == Pattern && !badDelay);
        item->setData(Qt::BackgroundRole, here ? QVariant(QColor(255, 200, 200)) : QVariant());
        item->setToolTip(here ? wrong : QString());
        // An echo has neither pattern nor reply of its own.
        const bool used = rule.kind != Kind::echo || (column != Pattern && column != Reply);
        item->setFlags(used ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
    filling_ = false;
    return wrong;
}

std::vector<Rule> RepliesWindow::tableRules(std::vector<QString> *errors) const
{
    std::vector<Rule> rules;
    for (int row = 0; row < table_->rowCount(); ++row) {
        Rule r;
        r.on = table_->item(row, On)->checkState() == Qt::Checked;
        r.kind = replies::KindNamed(table_->item(row, KindColumn)->text()).value_or(Kind::equals);
        if (r.kind != Kind::echo) {
            r.pattern = table_->item(row, Pattern)->text();
            r.reply = table_->item(row, Reply)->text();
        }
        const QString delay = table_->item(row, Delay)->text().trimmed();
        const std::optional<int> ms = replies::ParseDelay(delay);
        r.delayMs = ms.value_or(0);
        r.once = table_->item(row, Once)->checkState() == Qt::Checked;
        QString wrong;
        if (!ms)
            wrong = tr("bad delay '%1'").arg(delay);
        else if (r.kind != Kind::echo && r.pattern.isEmpty())
            wrong = tr("missing pattern");
        else
            wrong = replies::RuleError(r);
        if (errors)
            errors->push_back(wrong);
        rules.push_back(r);
    }
    return rules;
}

void RepliesWindow::moveRow(int by)
{
    const int from = table_->currentRow();
    const int to = from + by;
    if (from < 0 || to < 0 || to >= table_->rowCount())
        return;
    filling_ = true;
    for (int column = 0; column < Columns; ++column) {
        QTableWidgetItem *a = table_->takeItem(from, column);
        QTableWidgetItem *b = table_->takeItem(to, column);
        table_->setItem(from, column, b);
        table_->setItem(to, column, a);
    }
    filling_ = false;
    table_->setCurrentCell(to, table_->currentColumn());
    tryLine();
}

void RepliesWindow::apply()
{
    std::vector<QString> errors;
    std::vector<Rule> rules = tableRules(&errors);
    // A row that is wrong is kept in the table, marked, but never in force.
    for (size_t i = 0; i < rules.size(); ++i)
        if (!errors[i].isEmpty())
            rules[i].on = false;
    replies::Apply(rules);
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->item(row, Hits)->setData(placeRole, row);
    refreshHits();
}

void RepliesWindow::load()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Load reply rules"), lastRulesFile(), rulesFilter());
    if (path.isEmpty())
        return;
    replies::Parsed parsed;
    if (!replies::ReadRulesFile(path, parsed)) {
        QMessageBox::warning(this, tr("Load reply rules"),
                             tr("The rules were not loaded:\n%1")
                                 .arg(replies::FileErrorsText(path, parsed.errors)));
        return;
    }
    rememberRulesFile(path);
    setRules(parsed.rules, false);
}

void RepliesWindow::save()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save reply rules"), lastRulesFile(), rulesFilter());
    if (path.isEmpty())
        return;
    QString why;
    if (!replies::WriteRulesFile(path, tableRules(), &why)) {
        QMessageBox::warning(this, tr("Save reply rules"), tr("%1 could not be written: %2").arg(path, why));
        return;
    }
    rememberRulesFile(path);
}

// The switch turns on the table's echo rule, made at the end if there is
// none, or turns every echo rule off.
void RepliesWindow::setEcho(bool on)
{
    if (filling_)
        return;
    const std::vector<Rule> rules = tableRules();
    bool found = false;
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (rules[size_t(row)].kind != Kind::echo)
            continue;
        found = true;
        table_->item(row, On)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        if (on)
            break;
    }
    if (on && !found) {
        Rule echo;
        echo.kind = Kind::echo;
        addRow(echo, -1);
    }
    tryLine();
}

void RepliesWindow::showEcho()
{
    bool on = false;
    for (const Rule &r : tableRules())
        on = on || (r.on && r.kind == Kind::echo);
    filling_ = true;
    echo_->setChecked(on);
    filling_ = false;
}

void RepliesWindow::refreshHits()
{
    const std::vector<std::uint64_t> hits = replies::Hits();
    for (int row = 0; row < table_->rowCount(); ++row) {
        QTableWidgetItem *item = table_->item(row, Hits);
        const int place = item->data(placeRole).toInt();
        const QString shown = place >= 0 && size_t(place) < hits.size() ? QString::number(hits[size_t(place)]) : QString();
        if (item->text() != shown) {
            filling_ = true;
            item->setText(shown);
            filling_ = false;
        }
    }
}

void RepliesWindow::tryLine()
{
    std::vector<QString> errors;
    std::vector<Rule> rules = tableRules(&errors);
    for (size_t i = 0; i < rules.size(); ++i)
        if (!errors[i].isEmpty())
            rules[i].on = false;
    const std::optional<replies::Answer> answer = replies::Try(rules, text::LocalText(tryLine_->text()), 0);
    if (!answer)
        tryResult_->setText(tr("this line would get no reply"));
    else if (answer->delayMs > 0)
        tryResult_->setText(tr("this line would get, after %1: %2")
                                .arg(replies::DelayText(answer->delayMs), text::Decoded(answer->reply)));
    else
        tryResult_->setText(tr("this line would get: %1").arg(text::Decoded(answer->reply)));
}

void ShowRepliesWindow(QWidget *parent)
{
    static QPointer<RepliesWindow> window;
    if (!window)
        window = new RepliesWindow(parent);  // owned by the parent
    if (!window->isVisible())
        window->showRulesInForce();
    window->show();
    window->raise();
    window->activateWindow();
}
