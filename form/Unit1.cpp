#include "Unit1.h"

#include "accessevents.h"
#include "announcements.h"
#include "announcer.h"
#include "bindtargets.h"
#include "closequestion.h"
#include "connections.h"
#include "connectionsitem.h"
#include "connectionswindow.h"
#include "display.h"
#include "exceptions.h"
#include "finder.h"
#include "focusring.h"
#include "format.h"
#include "keys.h"
#include "lineeditaccessible.h"
#include "localtext.h"
#include "menubar.h"
#include "menus.h"
#include "net.h"
#include "recording.h"
#include "resetsettings.h"
#include "sendshown.h"
#include "sendtools.h"
#include "sendpreview.h"
#include "tlsmenu.h"
#include "Unit2.h"
#include "windowfit.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QTimer>

#include <cctype>
#include <climits>
#include <cstdio>
#include <exception>
#include <utility>

TForm1 *Form1 = nullptr;

namespace {

// The form description records fonts in points; the window is drawn with
// 15-pixel characters, as it was designed.
void usePixelHeight(QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(15);
    widget->setFont(font);
}

// Draws the socket list's entries with the list's own delegate, each entry
// as high as the form gives (15 pixels) rather than as high as the style
// makes it.
class FixedItemHeight final : public QAbstractItemDelegate {
public:
    FixedItemHeight(QAbstractItemDelegate *drawing, int height, QObject *parent)
        : QAbstractItemDelegate(parent), drawing_(drawing), height_(height)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        drawing_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {drawing_->sizeHint(option, index).width(), height_};
    }

private:
    QAbstractItemDelegate *drawing_;  // the list's own, which it keeps
    int height_;
};

// Reads a decimal int from the start of a text the way C's "%d" does
// (leading white space, optional sign, digits; the rest ignored). Returns
// false when there is no number or it does not fit an int.
bool parseInt(const std::string &text, int &value)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long n = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        n = n * 10 + (text[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (digits == 0)
        return false;
    n = negative ? -n : n;
    if (n < INT_MIN || n > INT_MAX)
        return false;
    value = int(n);
    return true;
}

// A box's text as it stands: its lines (the document's blocks) joined by LF
// and nothing else changed. toPlainText() would also turn no-break spaces
// into spaces and line separators (U+2028) into line breaks.
QString textAsItStands(const QPlainTextEdit &box)
{
    QString text;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        if (block != box.document()->begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

// A digit typed as text: no Ctrl, Alt or Meta with it (Shift makes digits on
// some layouts).
bool isDigitKey(const QKeyEvent &key)
{
    const QString text = key.text();
    return text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9') &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// The socket number of the selected entry, or -1 when nothing is selected.
int selectedSocket()
{
    const int position = display::SelectedPosition();
    if (position == -1)
        return -1;
    int s = -1;
    return parseInt(display::EntryText(position), s) ? s : -1;
}

}  // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    // Minimise but no maximise; the controls keep their places on resize.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    usePixelHeight(this);
    for (QWidget *memo : {static_cast<QWidget *>(Memo1), static_cast<QWidget *>(Memo2), static_cast<QWidget *>(Memo3)})
        usePixelHeight(memo);

    ComboBox1->view()->setItemDelegate(new FixedItemHeight(ComboBox1->view()->itemDelegate(), 15, this));

    // The socket list's selection follows the operator's choice alone: typing
    // is completed by our own rule (see completeTypedEntry), and the combo
    // box's own rule, which selects the entry equal to the field (ignoring
    // case) whenever the field's editing finishes or Return is pressed in
    // it, is taken off. The wheel chooses nothing either (see eventFilter).
    QLineEdit *field = ComboBox1->lineEdit();
    ComboBox1->setCompleter(nullptr);
    QObject::disconnect(field, &QLineEdit::editingFinished, ComboBox1, nullptr);
    QObject::disconnect(field, &QLineEdit::returnPressed, ComboBox1, nullptr);
    // Keys reach the list itself, which hands them to its field directly.
    ComboBox1->installEventFilter(this);
    field->installEventFilter(this);
    Memo2->installEventFilter(this);

    // Every handler runs through ShowingExceptions: what it throws must not
    // unwind through the toolkit's signal code.
    connect(Button1, &QPushButton::clicked, this, [this] { ShowingExceptions([this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { ShowingExceptions([this] { Button2Click(Button2); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { ShowingExceptions([this] { Button3Click(Button3); }); });
    // Only the operator's own choosing or typing is a change: entries that
    // workers add or remove must not move the focus.
    connect(ComboBox1, &QComboBox::activated, this, [this] {
        listDigit_.invalidate();  // a number chosen, not typed: what follows is not the rest of it
        ShowingExceptions([this] { ComboBox1Change(ComboBox1); });
    });
    connect(field, &QLineEdit::textEdited, this, [this](const QString &typed) {
        ShowingExceptions([&] {
            completeTypedEntry(typed);
            ComboBox1Change(ComboBox1);
        });
    });

    followListSelection();

    // For the operator without a mouse or without sight.
    InstallKeys(*this, *this);
    new FocusRing(this);  // owned by the form, as are the two below
    targetwidgets::InstallLineEditAccessible();
    Announcer *announcer = AnnounceEvents(*this, *this);
    // The menus first: they move the controls down, and the find bar takes
    // its place from where the received log is then.
    recording = new Recording(this);
    menus = MakeMenus(*this, *this, *recording, [this] { SendToAll(); });
    // Before anything takes room from the controls: their places now are the designed ones.
    fit = new WindowFit(*this, *this, *menus.view);
    logCommands_ = InstallLogCommands(*this, Memo1, Memo3, [this](int socket) {
        ShowingExceptions([&] { chooseSocket(socket); });
    });
    AddLogCommands(menus, logCommands_);
    menus.view->addSeparator();
    menus.spokenLines = AddSpokenLinesMenu(*menus.view, *this, *Memo1, *announcer, [] { return selectedSocket(); });
    auto *preview = new SendPreview(*Memo2, menus.send, [this] { return sendBoxLine(); });  // owned by the form
    fit->follow(*logCommands_.finder, *preview, menus.hex);
    sendTools = new SendTools(*this, SendBox{
        Memo2, [this](const QString &typed) { return bytesToSend(typed); }, [] { return selectedSocket(); },
        [this] { return listedSockets(); }, [this](int socket, const std::string &line, const std::string &origin) { sendTo(socket, line, origin.c_str()); },
        [](const std::function<void()> &run) { ShowingExceptions(run); }});
    sendTools->addMenus(*menus.bar, menus.help->menuAction());
    addConnectionsWindow();
    AddResetSettings(*this);
    NameShortcutsInMenus(*menus.bar);
    // Buttons draw their own focus from the first moment, not after the first key.
    setAttribute(Qt::WA_KeyboardFocusChange);

    FormCreate(this);
}

// What the socket list's popup shows selected, to a screen reader too, is
// the entry Enter sends to; and what a screen reader selects there becomes
// the operator's choice. While the popup is open its selection follows the
// mouse, and Enter there takes its current entry, not its selected one: the
// current entry follows the selection then.
void TForm1::followListSelection()
{
    QAbstractItemView *view = ComboBox1->view();
    QItemSelectionModel *selection = view->selectionModel();
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm1::settleListSelection);
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this, view, selection] {
        const QModelIndexList selected = selection->selectedIndexes();
        if (!view->isVisible()) {
            settleListSelection();
        } else if (!selected.isEmpty() && selection->currentIndex() != selected.first()) {
            // The popup moves both at once: a screen reader's selection.
            pickedInPopup_ = selected.first();
            selection->setCurrentIndex(selected.first(), QItemSelectionModel::NoUpdate);
        } else {
            pickedInPopup_ = QPersistentModelIndex();
        }
    });
    // What a screen reader selected in the popup is chosen once it closes,
    // however it closes: it showed as the choice.
    view->window()->installEventFilter(this);
}

void TForm1::choosePickedInPopup()
{
    const QPersistentModelIndex picked = std::exchange(pickedInPopup_, QPersistentModelIndex());
    if (!picked.isValid())
        return;
    QTimer::singleShot(0, this, [this, picked] {
        if (!picked.isValid() || picked.row() == ComboBox1->currentIndex())
            return;  // the popup's own Return chose it
        ShowingExceptions([&] {
            ComboBox1->setCurrentIndex(picked.row());
            ComboBox1Change(ComboBox1);
        });
    });
}

// Once the list has settled: adding an entry to an empty list selects it
// for a moment, and entries that workers add or remove shift the selection
// and the choice one after the other. Neither is anybody's choice.
void TForm1::settleListSelection()
{
    if (settlingList_)
        return;
    settlingList_ = true;
    QTimer::singleShot(0, this, [this] {
        settlingList_ = false;
        ShowingExceptions([this] {
            QItemSelectionModel *selection = ComboBox1->view()->selectionModel();
            const QModelIndex chosen = ComboBox1->model()->index(ComboBox1->currentIndex(), ComboBox1->modelColumn());
            const QModelIndexList selected = selection->selectedIndexes();
            const QModelIndex marked = selected.isEmpty() ? QModelIndex() : selected.first();
            // A screen reader selects an entry without making it the list's
            // current one; the list itself moves both at once (its current
            // entry is kept clear here for that).
            const bool byScreenReader = marked.isValid() && marked != selection->currentIndex();
            if (chosen == shownChoice_ && marked != chosen && byScreenReader) {
                shownChoice_ = marked;
                ComboBox1->setCurrentIndex(marked.row());
                ComboBox1Change(ComboBox1);
            } else if (marked != chosen || selection->currentIndex().isValid()) {
                // The list's own choice changed, or the list moved its
                // selection by itself: show the choice.
                shownChoice_ = chosen;
                selection->clearCurrentIndex();
                if (chosen.isValid())
                    selection->select(chosen, QItemSelectionModel::ClearAndSelect);
                else
                    selection->clear();
            } else {
                shownChoice_ = chosen;
            }
        });
    });
}

void TForm1::FormCreate(QObject *)
{
    targetwidgets::BindTargets(Memo3, Memo1, ComboBox1);
    Listening = 0;
}

void TForm1::Button2Click(QObject *)
{
    close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Asked only when the operator chose so: the original closes at once.
    const bool ask = menus.askBeforeClosing && menus.askBeforeClosing->isChecked();
    if (ask && !MayClose(*this, ComboBox1->count(), recording && recording->active())) {
        event->ignore();
        return;
    }
    // From here on worker threads leave the controls alone; nothing waits for them.
    display::BeginClosing();
    event->accept();
}

void TForm1::Button1Click(QObject *)
{
    int port = 0;
    if (!parseInt(text::LocalText(Edit1->text()), port)) {
        display::AppendLine(StatusMemo, "port number error");
        display::AppendLine(StatusMemo, "Cannot construct server");
        return;
    }
    std::shared_ptr<const tls::Context> tls;
    if (!menus.tls->forListening(tls)) {
        display::AppendLine(StatusMemo, "Cannot construct server");
        return;
    }
    const int s = net::MakeListenSocket(port, std::move(tls));
    if (s == -1) {
        display::AppendLine(StatusMemo, "Cannot construct server");
        return;
    }
    try {
        WorkerThread::Start<TWaitClientThread>(s);
    } catch (...) {
        // Nobody would ever accept on it: give the port back before the error is shown.
        net::CloseListenSocket(s);
        throw;
    }
    Listening = 1;
    Memo2->setFocus();
}

int TForm1::CountLines(const std::string &text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return text.empty() ? n : n + 1;
}

void TForm1::Memo2KeyDown(QObject *, std::uint16_t &Key, Qt::KeyboardModifiers)
{
    if (Key != 13)
        return;
    const int s = selectedSocket();
    if (s == -1)
        return;
    if (const std::optional<std::string> line = lineToSend()) {
        sendTo(s, *line);
        if (sendTools)
            sendTools->sent(sendBoxLine());
    } else {
        Key = 0;
    }
}

QString TForm1::sendBoxLine() const
{
    // The last of CountLines(text) lines: what follows the last line break,
    // the whole text when it has none, nothing when it is empty.
    const QString text = textAsItStands(*Memo2);
    return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
}

std::optional<std::string> TForm1::lineToSend() const
{
    return bytesToSend(sendBoxLine());
}

std::optional<std::string> TForm1::bytesToSend(const QString &typed) const
{
    std::string why;
    std::optional<std::string> line = BytesOfLine(menus.send, typed, &why);
    if (!line)
        display::AppendLine(StatusMemo, "line not sent: " + why);
    return line;
}

void TForm1::sendTo(int socket, const std::string &line, const char *origin)
{
    net::SendShown(socket, line, origin);
    // Made whole, not with "%s": a line with escapes may hold zero bytes,
    // which the log shows as marks.
    display::AppendLine(StatusMemo, "send to " + std::to_string(socket) + " : |" + line + "|");
}

void TForm1::SendToAll()
{
    const std::optional<std::string> line = lineToSend();
    if (!line)
        return;
    for (int s : listedSockets())
        sendTo(s, *line, "all");
    if (sendTools && ComboBox1->count() > 0)
        sendTools->sent(sendBoxLine());
}

std::vector<int> TForm1::listedSockets() const
{
    std::vector<int> sockets;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        int s = -1;
        if (parseInt(text::LocalText(ComboBox1->itemText(i)), s))
            sockets.push_back(s);
    }
    return sockets;
}

void TForm1::ComboBox1Change(QObject *)
{
    Memo2->setFocus();
}

void TForm1::chooseSocket(int socket)
{
    const int position = ComboBox1->findText(QString::number(socket));
    if (position == -1)
        return;
    ComboBox1->setCurrentIndex(position);
    ComboBox1Change(ComboBox1);
}

void TForm1::Button3Click(QObject *)
{
    const int s = selectedSocket();
    if (s == -1) {
        // Nothing shows for it; a screen reader's user hears why nothing happened.
        targetwidgets::TellNews(tr("No socket chosen to disconnect"));
        return;
    }
    disconnectSocket(s, 0);
}

void TForm1::disconnectSocket(int socket, std::uint64_t id)
{
    if (id != 0 && net::ConnectionId(socket) != id)
        return;  // gone, its number another's now
    display::AppendLine(StatusMemo, text::Format("connection of socket %d is closed", socket));
    // Wakes the connection's thread, which logs, releases the socket and
    // removes the entry itself. A number that is no live connection of ours
    // is left alone.
    net::Disconnect(socket, id);
}

void TForm1::addConnectionsWindow()
{
    ConnectionActions actions;
    actions.choose = [this](int socket) { ShowingExceptions([&] { chooseSocket(socket); }); };
    actions.sendTo = [this](int socket) {
        ShowingExceptions([&] {
            chooseSocket(socket);
            raise();
            activateWindow();
            Memo2->setFocus();
        });
    };
    actions.disconnect = [this](int socket, std::uint64_t id) {
        ShowingExceptions([&] { disconnectSocket(socket, id); });
    };
    actions.onlyItsLines = [this](int socket) { ShowingExceptions([&] { logCommands_.finder->onlySocket(socket); }); };
    menus.connections = AddConnectionsItem(menus, *this, actions);
}

// Typing in the list completes the text to the first entry that begins with
// it and selects that entry, the completed part marked so that typing on
// replaces it; text that begins no entry, and erasing, select nothing.
void TForm1::completeTypedEntry(const QString &typed)
{
    typedInList_ = typed;
    QLineEdit *edit = ComboBox1->lineEdit();
    const int match = (erasingInComboBox_ || typed.isEmpty())
                          ? -1
                          : ComboBox1->findText(typed, Qt::MatchStartsWith);
    if (match == -1) {
        const int caret = edit->cursorPosition();
        ComboBox1->setCurrentIndex(-1);  // clears the text as well
        edit->setText(typed);
        edit->setCursorPosition(caret);
        return;
    }
    ComboBox1->setCurrentIndex(match);
    const QString entry = ComboBox1->itemText(match);
    edit->setText(entry);
    edit->setSelection(int(typed.size()), int(entry.size() - typed.size()));
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ComboBox1->view()->window() && event->type() == QEvent::Hide)
        choosePickedInPopup();
    const bool inList = watched == ComboBox1 || watched == ComboBox1->lineEdit();
    // A turn of the wheel that passes over the list would choose another
    // connection to send to without the operator seeing it.
    if (inList && event->type() == QEvent::Wheel)
        return true;
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (inList) {
        erasingInComboBox_ = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        if (isDigitKey(*key))
            listDigit_.start();
        else
            listDigit_.invalidate();
        return false;
    }
    if (watched == Memo2 && isDigitKey(*key) && listDigit_.isValid() && listDigit_.elapsed() < listDigitsMs) {
        // The first digit moved the focus here: this one belongs to the
        // number, and is typed in the list's field as if the focus were
        // there, replacing the completed part (whose mark went with the focus).
        QLineEdit *field = ComboBox1->lineEdit();
        if (field->text().startsWith(typedInList_))
            field->setSelection(int(typedInList_.size()), int(field->text().size() - typedInList_.size()));
        QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QApplication::sendEvent(field, &again);
        return true;
    }
    if (watched == Memo2)
        listDigit_.invalidate();
    if (watched == Memo2 && sendTools && sendTools->browse(*key))
        return true;
    if (watched == Memo2 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        std::uint16_t code = 13;
        ShowingExceptions([&] { Memo2KeyDown(Memo2, code, key->modifiers()); });
        if (code == 0)
            return true;
        // Then the key does what Enter does in the box, whatever the
        // modifiers: an ordinary line break where the caret is (the text
        // widget would make Shift+Enter a soft break and ignore Ctrl+Enter).
        Memo2->textCursor().insertText(QStringLiteral("\n"));
        Memo2->ensureCursorVisible();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
