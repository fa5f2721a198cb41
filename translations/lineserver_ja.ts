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
        <source>S&amp;top Recording</source>
        <translation>記録を停止(&amp;T)</translation>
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
        <source>&amp;Reset Settings...</source>
        <translation>設定をリセット(&amp;R)...</translation>
    </message>
    <message>
        <source>Reset settings</source>
        <translation>設定のリセット</translation>
    </message>
    <message>
        <source>Forget every setting (the window&apos;s size and place, the find bar&apos;s options, the last folders and files, the view&apos;s choices) and start as at first?</source>
        <translation>すべての設定 (ウィンドウの大きさと位置、検索バーのオプション、最後に使ったフォルダーとファイル、表示の選択) を忘れて、最初の状態に戻しますか?</translation>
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
</context>
<context>
    <name>Startup</name>
    <message>
        <source>cannot open the window (no display, or a -platform that does not work)</source>
        <translation>ウィンドウを開けません (ディスプレイがないか、-platform が動作しません)</translation>
    </message>
</context>
</TS>
