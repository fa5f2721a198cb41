/*
 * Carries parsed options into a running program, through the window's fields and menus or, without
 * a window, straight to the socket and text layers. Apart from the TLS choice, an option that was
 * not given is skipped, leaving the setting already in force. Failures go to the status log and
 * the later steps still run, so the caller gets no result to test.
 */
#include "startoptions.h"

#include "charset.h"
#include "commandline.h"
#include "display.h"
#include "lineends.h"
#include "recording.h"
#include "replies.h"
#include "sendend.h"
#include "sendtools.h"
#include "tlsmenu.h"
#include "viewtimes.h"
#include "Unit1.h"

void StartAsAsked(TForm1 &form, const Options &options)
{
    if (options.port)
        form.Edit1->setText(QString::number(*options.port));
    // Read once already; a set the machine no longer knows is said.
    if (!options.charset.isEmpty() && !UseCharset(form.menus.charset, options.charset.toStdString()))
        display::AppendLine(StatusMemo, "--charset: " + options.charset.toStdString() + " is not usable");
    // The result can be dropped: start() itself logs why a recording did not begin.
    if (!options.record.isEmpty())
        form.recording->start(options.record);
    // Read once already; a file changed since is said, not obeyed in part.
    if (QString error; !options.replies.isEmpty() && !LoadRepliesFile(options.replies, &error))
        display::AppendLine(StatusMemo, error.toLocal8Bit().toStdString());
    if (options.lineEnds)
        UseLineEnds(form.menus.lineEnds, *options.lineEnds);
    // Tests that a value was given, not its size: a given 0 is still passed on.
    if (options.idleFlushMs)
        UseIdleFlush(form.menus.lineEnds, *options.idleFlushMs);
    if (options.sendEnd)
        UseSendEnd(form.menus.send, *options.sendEnd);
    // This switch and the two below can only turn a setting on; without them the menu's present
    // state stands.
    if (options.escapes)
        UseEscapes(form.menus.send, true);
    if (options.hexInput)
        UseHexInput(form.menus.send, true);
    if (options.showSent)
        UseSentLines(form.menus.times, true);
    if (options.times)
        UseTimes(form.menus.times, *options.times);
    if (QString error; !options.commands.isEmpty() && !form.sendTools->loadCommands(options.commands, &error))
        display::AppendLine(StatusMemo, error.toLocal8Bit().toStdString());
    // Passed on even when TLS is off, and before the click below, which may start listening at
    // once.
    form.menus.tls->use(options.tls.on, options.tls.credentials, options.tls.context);
    if (options.listen)
        form.Button1->click();
}

void StartHeadlessAsAsked(Recording &recording, const Options &options)
{
    if (!options.record.isEmpty())
        recording.start(options.record);
    if (QString error; !options.replies.isEmpty() && !LoadRepliesFile(options.replies, &error))
        display::AppendLine(StatusMemo, error.toLocal8Bit().toStdString());
    // No menus to remember them: the run's own choices go straight to the
    // socket layer.
    if (options.lineEnds)
        net::SetLineEnds(*options.lineEnds);
    if (options.idleFlushMs)
        net::SetIdleFlush(*options.idleFlushMs);
    if (options.sendEnd)
        net::SetSendEnd(*options.sendEnd);
    if (!options.charset.isEmpty() && !text::SetCharset(options.charset.toStdString()))
        display::AppendLine(StatusMemo, "--charset: " + options.charset.toStdString() + " is not usable");
}
