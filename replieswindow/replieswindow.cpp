#include "replieswindow.h"

#include "replies.h"

#include "accessevents.h"
#include "dialogfocus.h"
#include "lineeditaccessible.h"
#include "restingnews.h"

#include "localtext.h"
#include "showntext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using replies::Kind;
using replies::Rule;

namespace {

// A check cell's state in its accessible name: a screen reader reads a
// cell's text, and this one has none.
void sayCheck(QTableWidgetItem *item)
{
    item->setData(Qt::AccessibleTextRole, item->checkState() == Qt::Checked ? RepliesWindow::tr("checked")
                                                                            : RepliesWindow::tr("not checked"));
}

constexpr int placeRole = Qt::UserRole;  // on the hits cell: the rule's place in force, or -1
// On the reply cell: whether its backslashes begin escapes, as its file said,
// so that saving writes the file as it was read.
constexpr int escapesRole = Qt::UserRole + 1;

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
    sayCheck(item);
    return item;
}

}  // namespace

RepliesWindow::RepliesWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Replies"));
    targetwidgets::InstallLineEditAccessible();
    setObjectName(QStringLiteral("replies"));

    table_ = new QTableWidget(0, Columns, this);
    table_->setObjectName(QStringLiteral("rules"));
    table_->setAccessibleName(tr("Rules"));
    table_->setHorizontalHeaderLabels({tr("On"), tr("Kind"), tr("Pattern"),
                                       tr("Reply"), tr("Delay"), tr("Once"),
                                       tr("At most"), tr("Hits")});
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
        edited_ = true;
        if (item->column() == On || item->column() == Once) {
            filling_ = true;
            sayCheck(item);
            filling_ = false;
        }
        renew(item->row());
        showEcho();
        tryLine();
        tellCommitted(item->row(), item->column());
    });
    // Return ends a cell's edit (in its editor) and tries a line, nothing
    // more: it is not OK's, which would put the table in force and close.
    table_->installEventFilter(this);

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
        edited_ = true;
        const int row = table_->rowCount() - 1;
        table_->setCurrentCell(row, Pattern);
        table_->setFocus();
        table_->editItem(table_->item(row, Pattern));
    }));
    edits->addWidget(button(tr("&Remove"), "remove", [this] {
        if (const int row = table_->currentRow(); row >= 0) {
            table_->removeRow(row);
            trial_.erase(size_t(row));
            edited_ = true;
            targetwidgets::TellNews(tr("rule %1 removed, %2 left").arg(row + 1).arg(table_->rowCount()));
        }
        showEcho();
        tryLine();
    }));
    edits->addWidget(button(tr("Move &Up"), "up", [this] { moveRow(-1); }));
    edits->addWidget(button(tr("Move &Down"), "down", [this] { moveRow(1); }));
    edits->addStretch();
    edits->addWidget(button(tr("&Load..."), "load", [this] { load(); }));
    edits->addWidget(button(tr("&Save..."), "save", [this] { save({}); }));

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
    tryNews_ = new targetwidgets::RestingNews(this);
    connect(tryLine_, &QLineEdit::textChanged, this, &RepliesWindow::tryLine);
    tryLine_->installEventFilter(this);
    auto *trying = new QFormLayout;
    trying->addRow(tr("&Try a line:"), tryLine_);
    trying->addRow(tryResult_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { apply([this] { accept(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &RepliesWindow::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { apply({}); });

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
    // Shown again, the window shows the rules in force afresh: what it held
    // (a compiled regex a rule) goes meanwhile.
    connect(this, &QDialog::finished, this, [this] {
        table_->setRowCount(0);
        trial_.clear();
    });
}

bool RepliesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *pressed = static_cast<QKeyEvent *>(event);
        const int key = pressed->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
        if (watched == table_ && key == Qt::Key_F1 && pressed->modifiers() == Qt::ShiftModifier) {
            tellCellError();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Escape, Cancel and the window's close: the edits go only once the
// operator has said so.
void RepliesWindow::reject()
{
    afterEdits([this] { QDialog::reject(); });
}

void RepliesWindow::showRulesInForce()
{
    setRules(replies::Current(), true);
    edited_ = false;
    refreshHits();
    hitsTimer_->start();
}

void RepliesWindow::setRules(const std::vector<Rule> &rules, bool placesInForce)
{
    table_->setRowCount(0);
    trial_.clear();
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
    auto *reply = new QTableWidgetItem(rule.reply);
    reply->setData(escapesRole, rule.escapes);
    table_->setItem(row, Reply, reply);
    table_->setItem(row, Delay, new QTableWidgetItem(replies::DelayText(rule.delayMs)));
    table_->setItem(row, Once, checkItem(rule.once));
    table_->setItem(row, Rate, new QTableWidgetItem(replies::RateText(rule.perSecond)));
    auto *hits = new QTableWidgetItem;
    hits->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    hits->setData(placeRole, placeInForce);
    table_->setItem(row, Hits, hits);
    filling_ = false;
    QString unusable;
    const Rule read = rowRule(row, &unusable);
    trial_.insert(size_t(row), read, unusable.isEmpty());
    mark(row);
}

// The row's rule made ready afresh, and marked.
void RepliesWindow::renew(int row)
{
    QString unusable;
    const Rule rule = rowRule(row, &unusable);
    trial_.set(size_t(row), rule, unusable.isEmpty());
    mark(row);
}

// Marks what is wrong with the row in the cell it is in, its tooltip saying
// why.
void RepliesWindow::mark(int row)
{
    const QString wrong = rowError(row);
    const Rule rule = rowRule(row);
    const Kind kind = rule.kind;
    const int at = !replies::ParseDelay(table_->item(row, Delay)->text().trimmed())  ? Delay
                   : !replies::ParseRate(table_->item(row, Rate)->text().trimmed()) ? Rate
                   : !wrong.isEmpty() && wrong == replies::ReplyError(rule)          ? Reply
                                                                                     : Pattern;
    filling_ = true;
    for (int column : {KindColumn, Pattern, Reply, Delay, Rate}) {
        QTableWidgetItem *item = table_->item(row, column);
        const bool here = !wrong.isEmpty() && column == at;
        item->setData(Qt::BackgroundRole, here ? QVariant(QColor(255, 200, 200)) : QVariant());
        item->setToolTip(here ? wrong : QString());
        item->setData(Qt::AccessibleDescriptionRole, here ? wrong : QString());
        // An echo has neither pattern nor reply of its own.
        const bool used = kind != Kind::echo || (column != Pattern && column != Reply);
        item->setFlags(used ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
    filling_ = false;
}

// The row's rule as its cells give it. `unusable`, if given, takes what the
// cells alone say against it (a delay, a rate, no pattern), or "".
Rule RepliesWindow::rowRule(int row, QString *unusable) const
{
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
    r.escapes = table_->item(row, Reply)->data(escapesRole).toBool();
    const QString rate = table_->item(row, Rate)->text().trimmed();
    const std::optional<int> perSecond = replies::ParseRate(rate);
    r.perSecond = perSecond.value_or(0);
    if (unusable) {
        if (!ms)
            *unusable = tr("bad delay '%1'").arg(delay);
        else if (!perSecond)
            *unusable = tr("bad rate '%1'").arg(rate);
        else if (r.kind != Kind::echo && r.pattern.isEmpty())
            *unusable = tr("missing pattern");
        else
            unusable->clear();
    }
    return r;
}

// Why the row's rule cannot be used, or "": its cells, then its regex
// (compiled when the row was last renewed).
QString RepliesWindow::rowError(int row) const
{
    QString wrong;
    rowRule(row, &wrong);
    return wrong.isEmpty() ? trial_.error(size_t(row)) : wrong;
}

std::vector<Rule> RepliesWindow::tableRules(std::vector<QString> *errors) const
{
    std::vector<Rule> rules;
    for (int row = 0; row < table_->rowCount(); ++row) {
        rules.push_back(rowRule(row));
        if (errors)
            errors->push_back(rowError(row));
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
    trial_.swap(size_t(from), size_t(to));
    edited_ = true;
    table_->setCurrentCell(to, table_->currentColumn());
    tryLine();
    targetwidgets::TellNews(tr("rule %1 moved to %2").arg(from + 1).arg(to + 1));
}

void RepliesWindow::tellCommitted(int row, int column)
{
    const QString header = table_->horizontalHeaderItem(column)->text();
    const QTableWidgetItem *item = table_->item(row, column);
    QString said = column == On || column == Once
                       ? tr("%1 %2").arg(header, item->data(Qt::AccessibleTextRole).toString())
                       : tr("%1: %2").arg(header, item->text());
    if (const QString wrong = rowError(row); !wrong.isEmpty())
        said = tr("rule %1: %2, not in force").arg(row + 1).arg(wrong);
    targetwidgets::TellNews(said);
}

// Shift+F1 on a cell: what is wrong with it, shown and spoken, as its
// tooltip says to the mouse.
void RepliesWindow::tellCellError()
{
    const QTableWidgetItem *item = table_->currentItem();
    if (!item)
        return;
    const QString wrong = rowError(item->row());
    const QString said = wrong.isEmpty() ? tr("rule %1: nothing wrong").arg(item->row() + 1)
                                         : tr("rule %1: %2").arg(item->row() + 1).arg(wrong);
    QToolTip::showText(table_->viewport()->mapToGlobal(table_->visualItemRect(item).bottomLeft()), said, table_);
    targetwidgets::TellNews(said);
}

// Puts the table in force, then runs `then`; asks first when no rule would
// be on while some are.
void RepliesWindow::apply(const std::function<void()> &then)
{
    std::vector<QString> errors;
    std::vector<Rule> rules = tableRules(&errors);
    // A row that is wrong is kept in the table, marked, but never in force.
    int on = 0;
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!errors[i].isEmpty())
            rules[i].on = false;
        on += rules[i].on;
    }
    const auto applyNow = [this, rules, then] {
        replies::Apply(rules);
        edited_ = false;
        for (int row = 0; row < table_->rowCount(); ++row)
            table_->item(row, Hits)->setData(placeRole, row);
        refreshHits();
        if (then)
            then();
    };
    const int onNow = replies::RulesOn();
    if (on > 0 || onNow == 0) {
        applyNow();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, tr("Replies"),
                                onNow == 1 ? tr("The rule on now would be turned off.")
                                           : tr("The %1 rules on now would be turned off.").arg(onNow),
                                QMessageBox::Apply | QMessageBox::Cancel, this);  // the window's until it closes
    box->setObjectName(QStringLiteral("applyNoRule"));
    box->setInformativeText(tr("No rule of the table would be on."));
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [applyNow](int answer) {
        if (answer == QMessageBox::Apply)
            applyNow();
    });
    box->open();
}

// The switch turns on the table's echo rule, made at the end if there is
// none, or turns every echo rule off.
void RepliesWindow::setEcho(bool on)
{
    if (filling_)
        return;
    bool found = false;
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (!isEcho(row))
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
        edited_ = true;
    }
    tryLine();
}

bool RepliesWindow::isEcho(int row) const
{
    return table_->item(row, KindColumn)->text() == replies::KindName(Kind::echo);
}

void RepliesWindow::showEcho()
{
    bool on = false;
    for (int row = 0; row < table_->rowCount() && !on; ++row)
        on = isEcho(row) && table_->item(row, On)->checkState() == Qt::Checked;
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
    int gaveUp = -1;
    const std::optional<replies::Answer> answer = trial_.answer(text::LocalText(tryLine_->text()), 0, &gaveUp);
    QString said;
    if (!answer)
        said = tr("this line would get no reply");
    else if (answer->delayMs > 0)
        said = tr("this line would get, after %1: %2")
                   .arg(replies::DelayText(answer->delayMs), text::ShownText(answer->reply));
    else
        said = tr("this line would get: %1").arg(text::ShownText(answer->reply));
    if (gaveUp >= 0)
        said += tr(" (rule %1: pattern too complex for it)").arg(gaveUp + 1);
    tryResult_->setText(said);
    // Spoken only while a line is typed there: the table's edits say their own.
    if (tryLine_->hasFocus())
        tryNews_->tell(said);
}

void ShowRepliesWindow(QWidget *parent)
{
    static QPointer<RepliesWindow> window;
    if (!window) {
        window = new RepliesWindow(parent);  // owned by the parent
        targetwidgets::GiveBackFocusAfter(*window);
    }
    if (!window->isVisible())
        window->showRulesInForce();
    window->show();
    window->raise();
    window->activateWindow();
}
