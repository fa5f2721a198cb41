<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Announcer</name>
    <message numerus="yes">
        <source>%n more lines</source>
        <translation>
            <numerusform>ほか %n 行</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>&apos;%1&apos; is not a port number (1 to 65535)</source>
        <translation>&apos;%1&apos; はポート番号ではありません (1〜65535)</translation>
    </message>
    <message>
        <source>no file named</source>
        <translation>ファイル名がありません</translation>
    </message>
    <message>
        <source>The port to listen on (1 to 65535), in the port field.</source>
        <translation>待ち受けるポート番号 (1〜65535)。ポート番号の欄に入ります。</translation>
    </message>
    <message>
        <source>Append every received line, with its arrival time, to FILE.</source>
        <translation>受信したすべての行を到着時刻付きで FILE に追記します。</translation>
    </message>
    <message>
        <source>Answer received lines by the rules in FILE.</source>
        <translation>FILE の規則に従って、受信した行に応答します。</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for the options.</source>
        <translation>オプションは &apos;%1 --help&apos; で確認できます。</translation>
    </message>
    <message>
        <source>A TCP server for line-oriented text, operated from a window.</source>
        <translation>ウィンドウから操作する、行単位のテキストのための TCP サーバーです。</translation>
    </message>
    <message>
        <source>Start listening once the window is up, as the start button does.</source>
        <translation>ウィンドウが開いたら、開始ボタンと同じように待ち受けを始めます。</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>予期しない引数 &apos;%1&apos;</translation>
    </message>
    <message>
        <source>given more than once</source>
        <translation>2 回以上指定されています</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no line end (lf, cr, any, or a delimiter): %2</source>
        <translation>&apos;%1&apos; は行末ではありません (lf、cr、any、または区切り): %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no line end (crlf, lf, cr or none)</source>
        <translation>&apos;%1&apos; は行末ではありません (crlf、lf、cr、none のいずれか)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no number of milliseconds (0 to 3600000)</source>
        <translation>&apos;%1&apos; はミリ秒数ではありません (0〜3600000)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no regular expression: %2</source>
        <translation>&apos;%1&apos; は正規表現ではありません: %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no number of seconds (more than 0, up to 86400)</source>
        <translation>&apos;%1&apos; は秒数ではありません (0 より大きく 86400 以下)</translation>
    </message>
    <message>
        <source>Where received lines end, for this run: lf (LF, less a CR before it; the default), cr, any (LF, CR or CR LF), or a delimiter&apos;s bytes, written with \r \n \t \0 \\ \xHH.</source>
        <translation>今回の実行で受信した行を区切る位置: lf (LF。直前の CR は除きます。既定)、cr、any (LF、CR、CR LF のいずれか)、または区切りのバイト列 (\r \n \t \0 \\ \xHH で書けます)。</translation>
    </message>
    <message>
        <source>For this run, show what has come of a line, marked as not ended, once MS milliseconds pass without a byte more or its client closes (0: never, the default).</source>
        <translation>今回の実行で、1 バイトも届かないまま MS ミリ秒が過ぎるか、クライアントが接続を閉じたら、そこまでに届いた行を行末なしの印を付けて表示します (0: 表示しない。既定)。</translation>
    </message>
    <message>
        <source>What every line sent to a client ends with, for this run: crlf (CR LF, the default), lf, cr or none.</source>
        <translation>今回の実行でクライアントに送るすべての行の行末: crlf (CR LF。既定)、lf、cr、none のいずれか。</translation>
    </message>
    <message>
        <source>With --headless: end with status 0 once a received line matching REGEX whole has been written.</source>
        <translation>--headless と共に使います: 全体が REGEX に一致する受信行を書き出したら、終了ステータス 0 で終了します。</translation>
    </message>
    <message>
        <source>With --headless: end after SECONDS, with status 1 if --expect saw no line by then, else 0.</source>
        <translation>--headless と共に使います: SECONDS 秒後に終了します。それまでに --expect に一致する行がなければ終了ステータスは 1、あれば 0 です。</translation>
    </message>
    <message>
        <source>The certificate (PEM) that TLS listeners show, with --key; without them, a self-signed one, made once and kept in the program&apos;s data folder.</source>
        <translation>TLS の待ち受けが提示する証明書 (PEM)。--key と共に指定します。どちらも指定しないときは、自己署名証明書を一度だけ作ってプログラムのデータフォルダーに保存し、それを使います。</translation>
    </message>
    <message>
        <source>The private key (PEM) of the --cert certificate.</source>
        <translation>--cert の証明書の秘密鍵 (PEM)。</translation>
    </message>
    <message>
        <source>Ask every TLS client for its certificate, and take only those signed by a certificate (PEM) in FILE.</source>
        <translation>すべての TLS クライアントに証明書を求め、FILE にある証明書 (PEM) で署名されたものだけを受け入れます。</translation>
    </message>
    <message>
        <source>For this run, decode received lines with the character set NAME, and encode the send box&apos;s text and the replies in it: any name iconv knows (UTF-8, Shift_JIS, EUC-JP, ISO-8859-1, CP932...; iconv -l lists them). Default: the locale&apos;s.</source>
        <translation>今回の実行で、受信した行を文字コード NAME で解釈し、送信欄のテキストと自動応答もこの文字コードで送ります。iconv が知っている名前ならどれでも使えます (UTF-8、Shift_JIS、EUC-JP、ISO-8859-1、CP932 など。一覧は iconv -l)。既定: ロケールの文字コード。</translation>
    </message>
    <message>
        <source>For this run, read \r \n \t \0 \\ \xHH in the send box as the bytes they stand for.</source>
        <translation>今回の実行で、送信欄の \r \n \t \0 \\ \xHH を、それぞれが表すバイトとして読みます。</translation>
    </message>
    <message>
        <source>For this run, read the send box&apos;s line as bytes in hex (41 54 0D 0A).</source>
        <translation>今回の実行で、送信欄の行を 16 進のバイト列 (41 54 0D 0A) として読みます。</translation>
    </message>
    <message>
        <source>No window: listen on --port at once, received lines on standard output, the status log on standard error, commands from standard input.</source>
        <translation>ウィンドウなしで動作します: すぐに --port で待ち受け、受信した行を標準出力に、状況ログを標準エラー出力に書き、コマンドを標準入力から読みます。</translation>
    </message>
    <message>
        <source>With --headless: received lines as JSON Lines.</source>
        <translation>--headless と共に使います: 受信した行を JSON Lines 形式で書きます。</translation>
    </message>
    <message>
        <source>Listen in TLS (1.2 or 1.3), as File &gt; TLS chosen: the start button&apos;s listening sockets speak TLS from the start.</source>
        <translation>TLS (1.2 または 1.3) で待ち受けます。ファイル &gt; TLS を選んだときと同じく、開始ボタンで作る待ち受けソケットは最初から TLS で通信します。</translation>
    </message>
    <message>
        <source>no --port given</source>
        <translation>--port が指定されていません</translation>
    </message>
    <message>
        <source>only with --headless</source>
        <translation>--headless と共にのみ指定できます</translation>
    </message>
    <message>
        <source>--cert and --key go together</source>
        <translation>--cert と --key は一緒に指定します</translation>
    </message>
    <message>
        <source>Offer the commands in FILE, the first nine on Ctrl+1 to Ctrl+9; with --headless, run them with &apos;run N NAME&apos; on standard input.</source>
        <translation>FILE のコマンドを使えるようにします。最初の 9 個は Ctrl+1〜Ctrl+9 で実行できます。--headless のときは、標準入力の &apos;run N NAME&apos; で実行します。</translation>
    </message>
    <message>
        <source>For this run, the time the received-text log shows before each line: off, arrival, before (since the line before) or sent (since the last line sent to its connection).</source>
        <translation>今回の実行で、受信文字列ログの各行の前に示す時刻: off (なし)、arrival (到着時刻)、before (前の行からの時間)、sent (その接続に最後に送った行からの時間) のいずれか。</translation>
    </message>
    <message>
        <source>For this run, show the lines sent to clients in the received-text log, as View &gt; Sent Lines does.</source>
        <translation>今回の実行で、表示 &gt; 送信した行 と同じく、クライアントに送った行を受信文字列ログに表示します。</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is none of off, arrival, before, sent</source>
        <translation>&apos;%1&apos; は off、arrival、before、sent のいずれでもありません</translation>
    </message>
</context>
<context>
    <name>CommandsWindow</name>
    <message>
        <source>Commands</source>
        <translation>コマンド</translation>
    </message>
    <message>
        <source>Commands file</source>
        <translation>コマンドファイル</translation>
    </message>
    <message>
        <source>hello =&gt; HELLO\x21
ticks =&gt; TICK every 100ms times 5</source>
        <translation>hello =&gt; HELLO\x21
ticks =&gt; TICK every 100ms times 5</translation>
    </message>
    <message>
        <source>Commands in force</source>
        <translation>有効なコマンド</translation>
    </message>
    <message>
        <source>&amp;Load...</source>
        <translation>読み込み(&amp;L)...</translation>
    </message>
    <message>
        <source>&amp;Save...</source>
        <translation>保存(&amp;S)...</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>適用(&amp;A)</translation>
    </message>
    <message>
        <source>R&amp;un</source>
        <translation>実行(&amp;U)</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>%1 行目: %2</translation>
    </message>
    <message>
        <source>1 command</source>
        <translation>コマンド 1 個</translation>
    </message>
    <message>
        <source>%1 commands</source>
        <translation>コマンド %1 個</translation>
    </message>
    <message>
        <source>Load commands</source>
        <translation>コマンドの読み込み</translation>
    </message>
    <message>
        <source>The commands were not loaded:
%1</source>
        <translation>コマンドは読み込まれませんでした:
%1</translation>
    </message>
    <message>
        <source>Save commands</source>
        <translation>コマンドの保存</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 に書き込めませんでした: %2</translation>
    </message>
    <message>
        <source>Commands (*.commands *.txt);;All files (*)</source>
        <translation>コマンド (*.commands *.txt);;すべてのファイル (*)</translation>
    </message>
</context>
<context>
    <name>ConnectionsModel</name>
    <message>
        <source>Socket</source>
        <translation>ソケット</translation>
    </message>
    <message>
        <source>Peer</source>
        <translation>接続元</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>ホスト名</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Since</source>
        <translation>開始時刻</translation>
    </message>
    <message>
        <source>For</source>
        <translation>接続時間</translation>
    </message>
    <message>
        <source>Lines in</source>
        <translation>受信行数</translation>
    </message>
    <message>
        <source>Bytes in</source>
        <translation>受信バイト数</translation>
    </message>
    <message>
        <source>Lines out</source>
        <translation>送信行数</translation>
    </message>
    <message>
        <source>Bytes out</source>
        <translation>送信バイト数</translation>
    </message>
    <message>
        <source>Lines/s</source>
        <translation>行/秒</translation>
    </message>
    <message>
        <source>Last minute</source>
        <translation>直近 1 分</translation>
    </message>
    <message>
        <source>Queued</source>
        <translation>送信待ち</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>no lines</source>
        <translation>行なし</translation>
    </message>
    <message>
        <source>at most %1 lines/s</source>
        <translation>最大 %1 行/秒</translation>
    </message>
</context>
<context>
    <name>ConnectionsWindow</name>
    <message>
        <source>Connections</source>
        <translation>接続の一覧</translation>
    </message>
    <message>
        <source>Listening sockets</source>
        <translation>待ち受けソケット</translation>
    </message>
    <message>
        <source>&amp;Stop Listening</source>
        <translation>待ち受けを停止(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Connections:</source>
        <translation>接続(&amp;C):</translation>
    </message>
    <message>
        <source>&amp;Listening sockets:</source>
        <translation>待ち受けソケット(&amp;L):</translation>
    </message>
    <message>
        <source>%1 open, %2 closed in the last five minutes</source>
        <translation>開いている接続 %1 個、直近 5 分間に閉じた接続 %2 個</translation>
    </message>
    <message>
        <source>Send to Socket %1</source>
        <translation>ソケット %1 に送信</translation>
    </message>
    <message>
        <source>Disconnect Socket %1</source>
        <translation>ソケット %1 を切断</translation>
    </message>
    <message>
        <source>Show Only Its Lines</source>
        <translation>この接続の行のみ表示</translation>
    </message>
    <message>
        <source>Stop Listening on Port %1</source>
        <translation>ポート %1 での待ち受けを停止</translation>
    </message>
</context>
<context>
    <name>FileSendDialog</name>
    <message>
        <source>Send %1</source>
        <translation>%1 の送信</translation>
    </message>
    <message>
        <source>Its &amp;lines, one by one</source>
        <translation>1 行ずつ送る(&amp;L)</translation>
    </message>
    <message>
        <source>Its &amp;bytes as they are</source>
        <translation>バイト列をそのまま送る(&amp;B)</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ミリ秒</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>&amp;Pause between lines:</source>
        <translation>行の間隔(&amp;P):</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>Find</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Close the find bar (Esc)</source>
        <translation>検索バーを閉じる (Esc)</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>大文字と小文字を区別</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>正規表現</translation>
    </message>
    <message>
        <source>Only socket</source>
        <translation>ソケットで絞り込み</translation>
    </message>
    <message>
        <source>Only matching lines</source>
        <translation>一致する行のみ</translation>
    </message>
    <message>
        <source>Show all</source>
        <translation>すべて表示</translation>
    </message>
    <message>
        <source>Invalid pattern: %1</source>
        <translation>無効なパターン: %1</translation>
    </message>
    <message>
        <source>Close the find bar</source>
        <translation>検索バーを閉じる</translation>
    </message>
</context>
<context>
    <name>Finder</name>
    <message>
        <source>wrapped to the top</source>
        <translation>先頭に戻りました</translation>
    </message>
    <message>
        <source>wrapped to the bottom</source>
        <translation>末尾に戻りました</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>見つかりません</translation>
    </message>
    <message>
        <source>pattern too complex for 1 line</source>
        <translation>1 行でパターンが複雑すぎます</translation>
    </message>
    <message>
        <source>pattern too complex for %1 lines</source>
        <translation>%1 行でパターンが複雑すぎます</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 / %2 件</translation>
    </message>
    <message>
        <source>1 match</source>
        <translation>1 件一致</translation>
    </message>
    <message>
        <source>%1 matches</source>
        <translation>%1 件一致</translation>
    </message>
    <message>
        <source>only socket %1, matching “%2”</source>
        <translation>ソケット %1 のうち「%2」に一致する行のみ</translation>
    </message>
    <message>
        <source>only socket %1</source>
        <translation>ソケット %1 の行のみ</translation>
    </message>
    <message>
        <source>only lines matching “%1”</source>
        <translation>「%1」に一致する行のみ</translation>
    </message>
    <message>
        <source>%1: %2 of %3 lines</source>
        <translation>%1: %3 行中 %2 行</translation>
    </message>
    <message>
        <source>Invalid pattern: %1</source>
        <translation>無効なパターン: %1</translation>
    </message>
    <message>
        <source>“%1” not found</source>
        <translation>“%1” は見つかりません</translation>
    </message>
    <message>
        <source>all %1 lines shown</source>
        <translation>全 %1 行を表示</translation>
    </message>
</context>
<context>
    <name>HexPane</name>
    <message>
        <source>Hex pane</source>
        <translation>16 進表示欄</translation>
    </message>
    <message>
        <source>Bytes in hex</source>
        <translation>16 進のバイト列</translation>
    </message>
    <message>
        <source>No line</source>
        <translation>行がありません</translation>
    </message>
    <message>
        <source>The selection: %1</source>
        <translation>選択範囲: %1</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>%1 行目: %2</translation>
    </message>
    <message>
        <source>Line %1, from socket %2: %3</source>
        <translation>%1 行目 (ソケット %2 から): %3</translation>
    </message>
</context>
<context>
    <name>HistoryList</name>
    <message>
        <source>Sent lines</source>
        <translation>送信した行</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Type to search</source>
        <translation>入力して検索</translation>
    </message>
    <message>
        <source>&amp;Choose</source>
        <translation>選択(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Search:</source>
        <translation>検索(&amp;S):</translation>
    </message>
</context>
<context>
    <name>ListenersModel</name>
    <message>
        <source>Socket</source>
        <translation>ソケット</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Addresses</source>
        <translation>アドレス</translation>
    </message>
    <message>
        <source>Connections taken</source>
        <translation>受け付けた接続</translation>
    </message>
    <message>
        <source>IPv6 and IPv4</source>
        <translation>IPv6 と IPv4</translation>
    </message>
</context>
<context>
    <name>LogSaver</name>
    <message>
        <source>All lines (%1)</source>
        <translation>すべての行 (%1)</translation>
    </message>
    <message>
        <source>The lines shown (%1)</source>
        <translation>表示中の行 (%1)</translation>
    </message>
    <message>
        <source>Selected lines (%1)</source>
        <translation>選択した行 (%1)</translation>
    </message>
    <message>
        <source>With arrival &amp;times</source>
        <translation>到着時刻を付ける(&amp;T)</translation>
    </message>
    <message>
        <source>Text files (*.txt *.log)</source>
        <translation>テキストファイル (*.txt *.log)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>Cu&amp;t</source>
        <translation>切り取り(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>貼り付け(&amp;P)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>すべて選択</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>コマンドラインオプションのヘルプを表示します。</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Qt 固有のオプションを含むヘルプを表示します。</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>バージョン情報を表示します。</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>&apos;%1&apos; は未知のオプションです。</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>未知のオプション: %1。</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>&apos;%1&apos; の後に値がありません。</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>&apos;%1&apos; の後に予期しない値があります。</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>使い方: %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[オプション]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>オプション:</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Clear received lines</source>
        <translation>受信した行の消去</translation>
    </message>
    <message>
        <source>Clear all %1 received lines? They cannot be brought back.</source>
        <translation>受信した %1 行をすべて消去しますか? 元に戻すことはできません。</translation>
    </message>
    <message>
        <source>1 connection is live</source>
        <translation>接続が 1 つ開いています</translation>
    </message>
    <message>
        <source>%1 connections are live</source>
        <translation>接続が %1 個開いています</translation>
    </message>
    <message>
        <source>a recording is running</source>
        <translation>記録中です</translation>
    </message>
    <message>
        <source>Close the window although %1?</source>
        <translation>%1。それでもウィンドウを閉じますか?</translation>
    </message>
    <message>
        <source> and </source>
        <translation>。また、</translation>
    </message>
    <message>
        <source>Close the window</source>
        <translation>ウィンドウを閉じる</translation>
    </message>
    <message>
        <source>&amp;Find...</source>
        <translation>検索(&amp;F)...</translation>
    </message>
    <message>
        <source>Find &amp;Next</source>
        <translation>次を検索(&amp;N)</translation>
    </message>
    <message>
        <source>Find Pre&amp;vious</source>
        <translation>前を検索(&amp;V)</translation>
    </message>
    <message>
        <source>Only &amp;Socket...</source>
        <translation>ソケットで絞り込み(&amp;S)...</translation>
    </message>
    <message>
        <source>Only &amp;Matching Lines</source>
        <translation>一致する行のみ(&amp;M)</translation>
    </message>
    <message>
        <source>Show &amp;All Lines</source>
        <translation>すべての行を表示(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Save Received Lines...</source>
        <translation>受信した行を保存(&amp;S)...</translation>
    </message>
    <message>
        <source>Save Status &amp;Log...</source>
        <translation>状況ログを保存(&amp;L)...</translation>
    </message>
    <message>
        <source>Cl&amp;ear Received Lines</source>
        <translation>受信した行を消去(&amp;E)</translation>
    </message>
    <message>
        <source>Save received lines</source>
        <translation>受信した行の保存</translation>
    </message>
    <message>
        <source>Save status log</source>
        <translation>状況ログの保存</translation>
    </message>
    <message>
        <source>Only Socket %1</source>
        <translation>ソケット %1 のみ表示</translation>
    </message>
    <message>
        <source>Choose Socket %1</source>
        <translation>ソケット %1 を送信先に選ぶ</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Record Received Lines...</source>
        <translation>受信した行を記録(&amp;R)...</translation>
    </message>
    <message>
        <source>Record received lines</source>
        <translation>受信した行の記録</translation>
    </message>
    <message>
        <source>As&amp;k Before Closing with Live Connections</source>
        <translation>接続中は閉じる前に確認(&amp;K)</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>終了(&amp;X)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>すべて選択(&amp;A)</translation>
    </message>
    <message>
        <source>Sen&amp;d to All Connections</source>
        <translation>すべての接続に送信(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Replies...</source>
        <translation>自動応答(&amp;R)...</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>Arrival &amp;Times</source>
        <translation>到着時刻(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;About %1</source>
        <translation>%1 について(&amp;A)</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>%1 について</translation>
    </message>
    <message>
        <source>%1 %2
A TCP server for line-oriented text.

Qt %3

Copyright (c) 2027 The lineserver developers
Released under the MIT License.</source>
        <translation>%1 %2
行単位のテキストのための TCP サーバーです。

Qt %3

Copyright (c) 2027 The lineserver developers
MIT ライセンスで配布しています。</translation>
    </message>
    <message>
        <source>Reset settings</source>
        <translation>設定のリセット</translation>
    </message>
    <message>
        <source>&amp;Other: %1...</source>
        <translation>その他: %1(&amp;O)...</translation>
    </message>
    <message>
        <source>&amp;Other...</source>
        <translation>その他(&amp;O)...</translation>
    </message>
    <message>
        <source>Character set</source>
        <translation>文字コード</translation>
    </message>
    <message>
        <source>The name of a character set that iconv knows (KOI8-R, CP932, GB18030...):</source>
        <translation>iconv が知っている文字コードの名前 (KOI8-R、CP932、GB18030 など):</translation>
    </message>
    <message>
        <source>%1.</source>
        <translation>%1。</translation>
    </message>
    <message>
        <source>&amp;Character Set</source>
        <translation>文字コード(&amp;C)</translation>
    </message>
    <message>
        <source>The &amp;Locale&apos;s (%1)</source>
        <translation>ロケールの文字コード (%1)(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Hex Pane</source>
        <translation>16 進表示欄(&amp;H)</translation>
    </message>
    <message>
        <source>Hex &amp;Rows</source>
        <translation>行を 16 進で表示(&amp;R)</translation>
    </message>
    <message>
        <source>Lines end at a delimiter</source>
        <translation>区切りで行を分ける</translation>
    </message>
    <message>
        <source>The bytes that end a line (\r \n \t \0 \\ \xHH stand for theirs):</source>
        <translation>行の終わりを示すバイト列 (\r \n \t \0 \\ \xHH はそれぞれのバイトを表します):</translation>
    </message>
    <message>
        <source>Line ends</source>
        <translation>行末</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no delimiter: %2.</source>
        <translation>&apos;%1&apos; は区切りとして使えません: %2。</translation>
    </message>
    <message>
        <source>A line left unended</source>
        <translation>行末のない行</translation>
    </message>
    <message>
        <source>Show what has come of a line after this many milliseconds without a byte more:</source>
        <translation>1 バイトも届かないままこのミリ秒数が過ぎたら、そこまでに届いた行を表示します:</translation>
    </message>
    <message>
        <source>Lines End with CR &amp;LF</source>
        <translation>行末に CR LF を付ける(&amp;L)</translation>
    </message>
    <message>
        <source>Lines End with L&amp;F</source>
        <translation>行末に LF を付ける(&amp;F)</translation>
    </message>
    <message>
        <source>Lines End with &amp;CR</source>
        <translation>行末に CR を付ける(&amp;C)</translation>
    </message>
    <message>
        <source>Lines End with &amp;Nothing</source>
        <translation>行末に何も付けない(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Escapes in the Send Box (\r \n \t \0 \\ \xHH)</source>
        <translation>送信欄でエスケープを使う (\r \n \t \0 \\ \xHH)(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Hex Input in the Send Box (41 54 0D 0A)</source>
        <translation>送信欄で 16 進入力 (41 54 0D 0A)(&amp;H)</translation>
    </message>
    <message>
        <source>Bytes Enter sends</source>
        <translation>Enter で送るバイト列</translation>
    </message>
    <message>
        <source>Nothing goes: %1</source>
        <translation>何も送られません: %1</translation>
    </message>
    <message>
        <source>Nothing goes: %1 bytes, more than a line may have (9998)</source>
        <translation>何も送られません: %1 バイトは 1 行の上限 (9998) を超えています</translation>
    </message>
    <message>
        <source>1 byte</source>
        <translation>1 バイト</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 バイト</translation>
    </message>
    <message>
        <source> and %1 more</source>
        <translation> ほか %1 バイト</translation>
    </message>
    <message>
        <source>Sending %1</source>
        <translation>%1 を送信しています</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Sending %1: waiting for the client to read</source>
        <translation>%1 を送信しています: クライアントの読み取りを待っています</translation>
    </message>
    <message>
        <source>step %1: %2</source>
        <translation>手順 %1: %2</translation>
    </message>
    <message>
        <source>%1 of %2 bytes read%3</source>
        <translation>%2 バイト中 %1 バイト読み取り済み%3</translation>
    </message>
    <message>
        <source>, waiting for the client</source>
        <translation>、クライアントを待っています</translation>
    </message>
    <message>
        <source>round %1 of %2</source>
        <translation>%2 回中 %1 回目</translation>
    </message>
    <message>
        <source>round %1</source>
        <translation>%1 回目</translation>
    </message>
    <message>
        <source>Lines End at a &amp;Delimiter: %1...</source>
        <translation>区切りで行を分ける: %1(&amp;D)...</translation>
    </message>
    <message>
        <source>Lines End at a &amp;Delimiter...</source>
        <translation>区切りで行を分ける(&amp;D)...</translation>
    </message>
    <message>
        <source>Show a Line Left &amp;Unended After %1 ms...</source>
        <translation>行末のない行を %1 ミリ秒後に表示(&amp;U)...</translation>
    </message>
    <message>
        <source>Show a Line Left &amp;Unended After a Pause...</source>
        <translation>行末のない行を一定時間後に表示(&amp;U)...</translation>
    </message>
    <message>
        <source>Line &amp;Ends</source>
        <translation>行末(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Show Line Ends</source>
        <translation>行末を表示(&amp;S)</translation>
    </message>
    <message>
        <source>Lines End at &amp;LF</source>
        <translation>LF で行を分ける(&amp;L)</translation>
    </message>
    <message>
        <source>Lines End at &amp;CR</source>
        <translation>CR で行を分ける(&amp;C)</translation>
    </message>
    <message>
        <source>Lines End at LF, CR or CR LF (&amp;Any)</source>
        <translation>LF、CR、CR LF のいずれかで行を分ける(&amp;A)</translation>
    </message>
    <message>
        <source>Sto&amp;p Recording</source>
        <translation>記録を停止(&amp;P)</translation>
    </message>
    <message>
        <source>Reset Settin&amp;gs...</source>
        <translation>設定をリセット(&amp;G)...</translation>
    </message>
    <message>
        <source>&amp;Sending</source>
        <translation>送信の設定(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;TLS</source>
        <translation>TLS(&amp;T)</translation>
    </message>
    <message>
        <source>Co&amp;nnections...</source>
        <translation>接続の一覧(&amp;N)...</translation>
    </message>
    <message>
        <source>&amp;Fit to Window</source>
        <translation>ウィンドウに合わせる(&amp;F)</translation>
    </message>
    <message>
        <source>Forget every setting (the window&apos;s size and place, the menus&apos; choices, the find bar&apos;s options, the last folders and files) and start as at first? The lines sent are kept.</source>
        <translation>すべての設定 (ウィンドウの大きさと位置、メニューでの選択、検索バーのオプション、最後に使ったフォルダーとファイル) を忘れて、最初の状態に戻しますか? 送信した行の履歴は残ります。</translation>
    </message>
    <message>
        <source>Arrival times shown</source>
        <translation>受信時刻を表示</translation>
    </message>
    <message>
        <source>Arrival times hidden</source>
        <translation>受信時刻を非表示</translation>
    </message>
    <message>
        <source>S&amp;peak Received Lines</source>
        <translation>受信行の読み上げ(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Off</source>
        <translation>オフ(&amp;O)</translation>
    </message>
    <message>
        <source>From &amp;All Sockets</source>
        <translation>すべてのソケットから(&amp;A)</translation>
    </message>
    <message>
        <source>From the &amp;Chosen Socket</source>
        <translation>選択中のソケットから(&amp;C)</translation>
    </message>
    <message>
        <source>Spea&amp;k Last Received Line</source>
        <translation>最後の受信行を読み上げ(&amp;K)</translation>
    </message>
    <message>
        <source>No line received</source>
        <translation>受信した行はありません</translation>
    </message>
    <message>
        <source>Sent &amp;Lines</source>
        <translation>送信した行(&amp;L)</translation>
    </message>
    <message>
        <source>T&amp;imes</source>
        <translation>時刻(&amp;I)</translation>
    </message>
    <message>
        <source>&amp;Arrival</source>
        <translation>到着時刻(&amp;A)</translation>
    </message>
    <message>
        <source>Since the Line &amp;Before</source>
        <translation>前の行から(&amp;B)</translation>
    </message>
    <message>
        <source>Since the Last &amp;Sent Line</source>
        <translation>最後に送った行から(&amp;S)</translation>
    </message>
</context>
<context>
    <name>RepeatDialog</name>
    <message>
        <source>Repeat last line</source>
        <translation>最後の行の繰り返し送信</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ミリ秒</translation>
    </message>
    <message>
        <source>until stopped</source>
        <translation>停止するまで</translation>
    </message>
    <message>
        <source>&amp;Every:</source>
        <translation>間隔(&amp;E):</translation>
    </message>
    <message>
        <source>&amp;Times:</source>
        <translation>回数(&amp;T):</translation>
    </message>
</context>
<context>
    <name>RepliesWindow</name>
    <message>
        <source>Reply rules (*.rules *.txt);;All files (*)</source>
        <translation>応答規則 (*.rules *.txt);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>Replies</source>
        <translation>自動応答</translation>
    </message>
    <message>
        <source>Rules</source>
        <translation>規則</translation>
    </message>
    <message>
        <source>On</source>
        <translation>有効</translation>
    </message>
    <message>
        <source>Pattern</source>
        <translation>パターン</translation>
    </message>
    <message>
        <source>Reply</source>
        <translation>応答</translation>
    </message>
    <message>
        <source>Delay</source>
        <translation>遅延</translation>
    </message>
    <message>
        <source>Once</source>
        <translation>1 回のみ</translation>
    </message>
    <message>
        <source>Hits</source>
        <translation>回数</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>追加(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>削除(&amp;R)</translation>
    </message>
    <message>
        <source>Move &amp;Up</source>
        <translation>上へ(&amp;U)</translation>
    </message>
    <message>
        <source>Move &amp;Down</source>
        <translation>下へ(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Load...</source>
        <translation>読み込み(&amp;L)...</translation>
    </message>
    <message>
        <source>&amp;Save...</source>
        <translation>保存(&amp;S)...</translation>
    </message>
    <message>
        <source>&amp;Echo every line no rule above answers</source>
        <translation>上の規則が応答しない行をすべてそのまま返す(&amp;E)</translation>
    </message>
    <message>
        <source>Line to try</source>
        <translation>試す行</translation>
    </message>
    <message>
        <source>&amp;Try a line:</source>
        <translation>行を試す(&amp;T):</translation>
    </message>
    <message>
        <source>bad delay &apos;%1&apos;</source>
        <translation>遅延 &apos;%1&apos; が正しくありません</translation>
    </message>
    <message>
        <source>missing pattern</source>
        <translation>パターンがありません</translation>
    </message>
    <message>
        <source>Load reply rules</source>
        <translation>応答規則の読み込み</translation>
    </message>
    <message>
        <source>The rules were not loaded:
%1</source>
        <translation>規則は読み込まれませんでした:
%1</translation>
    </message>
    <message>
        <source>Save reply rules</source>
        <translation>応答規則の保存</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 に書き込めませんでした: %2</translation>
    </message>
    <message>
        <source>this line would get no reply</source>
        <translation>この行には応答しません</translation>
    </message>
    <message>
        <source>this line would get, after %1: %2</source>
        <translation>この行には %1 後にこう応答します: %2</translation>
    </message>
    <message>
        <source>this line would get: %1</source>
        <translation>この行にはこう応答します: %1</translation>
    </message>
    <message>
        <source>The rules have been changed.</source>
        <translation>規則が変更されています。</translation>
    </message>
    <message>
        <source>Do you want to save your changes?</source>
        <translation>変更を保存しますか?</translation>
    </message>
    <message>
        <source>rule %1: %2</source>
        <translation>規則 %1: %2</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>ほか %1 件</translation>
    </message>
    <message>
        <source>The rules were not saved, since a file with these would not load:
%1</source>
        <translation>これらを含むファイルは読み込めなくなるため、規則は保存されませんでした:
%1</translation>
    </message>
    <message>
        <source>At most</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>bad rate &apos;%1&apos;</source>
        <translation>上限 &apos;%1&apos; が正しくありません</translation>
    </message>
    <message>
        <source>The rule on now would be turned off.</source>
        <translation>いま有効な規則が無効になります。</translation>
    </message>
    <message>
        <source>The %1 rules on now would be turned off.</source>
        <translation>いま有効な %1 個の規則が無効になります。</translation>
    </message>
    <message>
        <source>No rule of the table would be on.</source>
        <translation>表の規則はどれも有効になりません。</translation>
    </message>
    <message>
        <source> (rule %1: pattern too complex for it)</source>
        <translation> (規則 %1: この行にはパターンが複雑すぎます)</translation>
    </message>
    <message>
        <source>checked</source>
        <translation>チェックあり</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>チェックなし</translation>
    </message>
    <message>
        <source>rule %1 removed, %2 left</source>
        <translation>規則 %1 を削除しました (残り %2)</translation>
    </message>
    <message>
        <source>rule %1 moved to %2</source>
        <translation>規則 %1 を %2 番目に移動しました</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>rule %1: %2, not in force</source>
        <translation>規則 %1: %2、適用されません</translation>
    </message>
    <message>
        <source>rule %1: nothing wrong</source>
        <translation>規則 %1: 問題はありません</translation>
    </message>
</context>
<context>
    <name>RunningWindow</name>
    <message>
        <source>Running</source>
        <translation>実行中</translation>
    </message>
    <message>
        <source>Running repeats, sequences and files</source>
        <translation>実行中の繰り返し、シーケンス、ファイル送信</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>To</source>
        <translation>送信先</translation>
    </message>
    <message>
        <source>Doing</source>
        <translation>進行状況</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>件数</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Stop &amp;All</source>
        <translation>すべて停止(&amp;A)</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>socket %1</source>
        <translation>ソケット %1</translation>
    </message>
    <message>
        <source>%1 connections</source>
        <translation>%1 個の接続</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 バイト</translation>
    </message>
    <message>
        <source>%1 bytes/s</source>
        <translation>%1 バイト/秒</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/秒</translation>
    </message>
</context>
<context>
    <name>SaveJob</name>
    <message>
        <source>Saving %1 lines to %2</source>
        <translation>%1 行を %2 に保存しています</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>The log was cleared while it was being saved.</source>
        <translation>保存中にログが消去されました。</translation>
    </message>
    <message>
        <source>The disk had no room: the oldest lines were given up before they were saved.</source>
        <translation>ディスクに空きがなく、保存する前に最も古い行が破棄されました。</translation>
    </message>
    <message>
        <source>The lines were gone before they were all saved.</source>
        <translation>すべて保存する前に行がなくなりました。</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>The lines could not be saved to %1.</source>
        <translation>行を %1 に保存できませんでした。</translation>
    </message>
    <message>
        <source>1 line saved to %1</source>
        <translation>1 行を %1 に保存しました</translation>
    </message>
    <message>
        <source>%1 lines saved to %2</source>
        <translation>%1 行を %2 に保存しました</translation>
    </message>
    <message>
        <source>Save to %1 cancelled</source>
        <translation>%1 への保存を取り消しました</translation>
    </message>
</context>
<context>
    <name>SendTools</name>
    <message>
        <source>&amp;Commands</source>
        <translation>コマンド(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Commands...</source>
        <translation>コマンド(&amp;C)...</translation>
    </message>
    <message>
        <source>&amp;Running...</source>
        <translation>実行中(&amp;R)...</translation>
    </message>
    <message>
        <source>C&amp;onnection</source>
        <translation>接続(&amp;O)</translation>
    </message>
    <message>
        <source>Send &amp;All Lines</source>
        <translation>すべての行を送信(&amp;A)</translation>
    </message>
    <message>
        <source>Send &amp;File...</source>
        <translation>ファイルを送信(&amp;F)...</translation>
    </message>
    <message>
        <source>&amp;Repeat Last Line...</source>
        <translation>最後の行を繰り返し送信(&amp;R)...</translation>
    </message>
    <message>
        <source>Sent &amp;History...</source>
        <translation>送信履歴(&amp;H)...</translation>
    </message>
    <message>
        <source>Send file</source>
        <translation>ファイルの送信</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 を読み込めません: %2</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>cannot open the window (no display, or a -platform that does not work)</source>
        <translation>ウィンドウを開けません (ディスプレイがないか、-platform が動作しません)</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>No socket chosen to disconnect</source>
        <translation>切断するソケットが選択されていません</translation>
    </message>
</context>
</TS>
