# Tovik Launcher: 日本語のメッセージ。

## Common buttons and dialog titles

common-ok = OK
common-cancel = キャンセル
dialog-error = エラー
dialog-attention = 注意
dialog-login = ログイン
dialog-unknown-error = 問題が発生しました。再度お試しください。

## Language picker

language-picker-title = 言語

## Sign-in form

auth-login-title = ログイン
auth-register-title = アカウント作成
auth-login-toggle = アカウントをお持ちでない方は新規登録
auth-register-toggle = アカウントをお持ちの方はログイン
login-email-label = メールアドレス
login-email-placeholder = name@example.com
login-keep-session = ログインしたままにする
login-keep-session-warning = このデバイスでは、ログインし直さなくてもアカウントへの接続が保持されます。
login-enter-as = 次のアカウントで続行
login-use-other-account = 別のアカウントを使う
login-email-empty = メールアドレスを入力してください
login-email-invalid = メールアドレスが正しくありません
login-email-bad-domain = 使用できないドメインです
login-email-bad-domain-title = このメールサービスは使用できません
login-email-bad-domain-help = 「@{ $domain }」のメールアドレスでは、ログインやアカウント作成ができません。

    スパムや使い捨てメールからアカウントを守るため、次のメールサービスのみ受け付けています。

    { $domains }

    いずれかのメールアドレスを使って、再度お試しください。

## Sign-in answers

login-code-sent = アクセスコードをメールで送信しました。
login-code-sent-to = アクセスコードを { $email } に送信しました。
login-email-not-registered-title = 未登録のメールアドレス
login-email-not-registered = メールアドレス { $email } は未登録です。「アカウントをお持ちでない方は新規登録」をクリックしてアカウントを作成してください。
login-response-email-not-registered = 未登録のメールアドレスです: { $email }
login-response-banned = このアカウントは停止されているため、ログインできません。
login-response-session-refreshed = 前のセッションを終了しました。新しいコードを { $email } に送信しました。
login-response-under-review = アカウントは審査中です。運営チームの確認が終わりしだい、ログインできます。

## Access code form

code-form-title = 確認
code-form-label = コード
code-form-submit = ログイン
code-incomplete = コードの欄をすべて入力してください。
code-invalid-title = 無効なコード

## Sign-up

register-dialog-title = 新規登録
register-code-sent = 登録コードをメールで送信しました。
register-code-sent-to = 登録コードを { $email } に送信しました。
code-check-spam = メールが見つからない場合は、迷惑メールフォルダーもご確認ください。
register-email-registered-title = 登録済みのメールアドレス
register-email-registered = メールアドレス { $email } は登録済みです。「アカウントをお持ちの方はログイン」をクリックしてログインしてください。

## Terms of Use and Privacy Policy

terms-title = 利用規約とプライバシーポリシー
terms-accept = 利用規約とプライバシーポリシーを読み、同意します
terms-register = 登録する
terms-loading = 利用規約とプライバシーポリシーを読み込んでいます…
terms-error = 利用規約とプライバシーポリシーを読み込めませんでした。このウィンドウを閉じて、再度お試しください。
terms-consent = アカウントを作成すると、上記の利用規約とプライバシーポリシーに同意したことになります。

## Account panel

account-connected-as = ログイン中のアカウント
account-sign-out = ログアウト

## Session

session-expired-title = セッションの有効期限切れ
session-expired = セッションの有効期限が切れました。もう一度ログインしてください。
session-ended-title = セッション終了
session-connected-elsewhere = 別の PC でこのアカウントにログインされたため、このセッションは終了しました。続けるには再度ログインしてください。

## Account review and server maintenance

review-title = アカウント審査中
review-message = 現在、運営チームがアカウントを確認しています。確認が完了するとゲームをプレイできます。しばらくお待ちください。
maintenance-title = サーバーメンテナンス中
maintenance-default-message = 数時間以内に再開する予定です。

## Penalties

penalty-title = アカウント停止
penalty-date = 日時
penalty-expires = 期限
penalty-type = 種類
penalty-reason = 理由
penalty-reason-missing = 理由の記載なし
penalty-evidence = 証拠
penalty-permanent = 無期限
penalty-date-format = { $year }年{ $month }月{ $day }日 { $hour }:{ $minute }
penalty-ack-disciplined = 申し訳ありませんでした。規律を守る人間になりました
penalty-ack-apology = 自分の過ちを理解し、コミュニティにお詫びします
penalty-ack-new-person = 申し訳ありませんでした。生まれ変わりました

## Penalty categories

penalty-cat-hack = 不正ツール・チートの使用
penalty-cat-offense = 攻撃的な言動
penalty-cat-prejudice = 差別的言動
penalty-cat-racism = 人種差別
penalty-cat-xenophobia = 外国人差別
penalty-cat-sexism = 性差別
penalty-cat-fatphobia = 体型差別
penalty-cat-religious = 宗教的不寛容
penalty-cat-spam = スパム
penalty-cat-bad-name = 不適切な名前
penalty-cat-forbidden-sale = 禁止されている売買
penalty-cat-impersonation = なりすまし
penalty-cat-unspecified = 指定なし

## Sign-in server errors

auth-error-invalid-email = メールアドレスが正しくありません。
auth-error-unauthorized-domain = このメールサービスは受け付けていません。
auth-error-email-registered = このメールアドレスはすでに登録されています。
auth-error-invalid-code = コードが正しくありません。確認して、再度お試しください。
auth-error-email-not-found = メールアドレスが見つかりません。
auth-error-account-banned = このアカウントは停止されています。
auth-error-rate-limited = 試行回数が多すぎます。しばらく待ってから、再度お試しください。
auth-error-email-send-failed = メールを送信できませんでした。後ほど再度お試しください。
auth-error-internal = サーバーエラーが発生しました。後ほど再度お試しください。
auth-error-connected-elsewhere = このアカウントはすでに別の PC でログインしています。
auth-error-under-review = アカウントは審査中です。
auth-error-comm-banned = このアカウントは、他のプレイヤーとのチャットが禁止されています。
auth-error-maintenance = サーバーはメンテナンス中です。後ほど再度お試しください。
auth-error-account-locked = 誤ったコードの入力回数が多すぎます。{ $minutes } 分後に再度お試しください。
auth-error-retry-after = 試行回数が多すぎます。{ $seconds } 秒待ってから、再度お試しください。
auth-error-service-unavailable = サービスは一時的に利用できません。後ほど再度お試しください。
auth-error-code-expired = このコードは有効期限が切れています。新しいコードをリクエストしてください。
auth-error-generic = リクエストを完了できませんでした。再度お試しください。

## Connection to the server

network-error-title = 接続エラー
network-not-connected = サーバーに接続していません。
network-server-full = サーバーが満員です。数分後に再度お試しください。
network-connection-failed = 接続に失敗しました: { $error }
network-response-timeout = サーバーの応答待ちがタイムアウトしました
network-logout-timeout = サーバーのセッション終了待ちがタイムアウトしました
network-server-not-configured = Ulmora のサーバーが設定されていません。
network-invalid-address = サーバーのアドレスが正しくありません: { $host }
network-connect-timeout = サーバーへの接続がタイムアウトしました
network-retrying = サーバーに接続できません。{ $seconds } 秒後に再試行します。
network-message-too-large = メッセージが大きすぎます
network-server-closed = サーバーが接続を切断しました。
network-invalid-response = サーバーからの応答が正しくありません
network-launcher-outdated = ランチャーが古くなっています。更新してから Ulmora をプレイしてください。
network-unexpected-response = サーバーから予期しない応答がありました
network-kicked-rate-limited = 試行回数が多すぎます。しばらく待ってから、再度お試しください。
network-kicked-banned = サーバーによってアクセスがブロックされました。
network-kicked-shutdown = サーバーを再起動しています。後ほど再度お試しください。
network-kicked-timeout = サーバーとの接続がタイムアウトしました。

## Close prompt

close-prompt-title = Tovik Launcher を閉じる
close-prompt-close-label = 閉じる:
close-prompt-close-help = ランチャーだけを閉じます。起動中のゲームは終了しません。
close-prompt-end-session-label = セッションを終了:
close-prompt-end-session-help = アカウントからログアウトし、この PC に保存されたセッションを削除して、ランチャーとゲームを閉じます。
close-prompt-end-session = セッションを終了
close-prompt-close = 閉じる

## Starting the game

game-login-required-title = ログインが必要です
game-login-required = プレイするにはアカウントにログインしてください。
game-already-running-title = ゲームはすでに起動しています
game-already-running = Ulmora はこの PC ですでに起動しています。
login-blocked-game-running-title = ゲームをプレイ中
login-blocked-game-running = 別のアカウントでログインする前に、ゲームを閉じてください。1 台の PC でプレイできるアカウントは 1 つだけです。
game-handoff-failed = セッションをゲームに引き継げませんでした。再度お試しください。
game-launch-failed = ゲームを起動できませんでした: { $error }

## Game button

game-action-checking = 確認中…
game-action-retry = 再試行
game-action-coming-soon = 近日公開
game-action-download = ダウンロード
game-action-downloading = ダウンロード中…
game-action-install = インストール
game-action-installing = インストール中…
game-action-opening = 起動中…
game-action-play = プレイ
game-action-maintenance = メンテナンス中
game-action-maintenance-tooltip = ゲームはメンテナンス中です。しばらくしてから再度お試しください。
game-action-update = 更新
game-action-updating = 更新中…
game-action-update-launcher = ランチャーを更新
game-action-running = プレイ中

## Game status

game-status-checking = 更新を確認しています…
game-status-unavailable = まだ利用できません
game-status-version-size = バージョン { $version } · { $size }
game-status-version = バージョン { $version }
game-status-downloading = ダウンロード中… { $percent }%
game-status-ready-to-install = ダウンロード完了、インストールできます
game-status-installing = ゲームをインストールしています…
game-status-dev-build = 開発版 — ローカルビルド
game-status-installed = バージョン { $version } がインストール済み
game-status-update-available = 新しいバージョン { $remote } があります (インストール済み: { $installed })
launcher-update-available = ランチャーの新バージョン ({ $version }) — プレイするには更新してください
launcher-update-restarting = ランチャーの更新を完了するために再起動しています…
game-status-running = ゲームをプレイ中です

## Download, installation and launcher update errors

install-error-downloads-dir = ダウンロードフォルダーを作成できませんでした: { $error }
install-error-download = ダウンロードに失敗しました: { $error }
install-error-write-download = ダウンロードを保存できませんでした: { $error }
install-error-connection-lost = ダウンロード中に接続が切れました: { $error }
install-error-disk-full = ダウンロードの保存に失敗しました (ディスクの空き不足?): { $error }
install-error-incomplete = ダウンロードが不完全です ({ $received } / { $total } バイト)。再度お試しください。
install-error-corrupted = ファイルが破損しています (SHA-256 が一致しません)。再度お試しください。
install-error-signature = パッケージの署名が無効です。ダウンロードが改ざんされた可能性があります。再度お試しください。
launcher-update-error-package = ランチャーの更新パッケージが不完全です。再度お試しください。
launcher-update-error-start = ランチャーの更新を開始できませんでした。再度お試しください。
launcher-update-error-swap = ランチャーのファイルを置き換えられませんでした (コード { $code })。ランチャーのフォルダーを使用している可能性のあるプログラムを閉じて、再度お試しください。解決しない場合は、インストーラーで再インストールしてください。
install-error-release-mismatch = パッケージが想定されたバージョンと一致しません。再度お試しください。
install-error-insecure-url = このダウンロードアドレスは許可されていません (HTTPS のみ): { $url }
game-running-close-to-update = ゲームが起動しています。インストールや更新の前にゲームを閉じてください。
install-error-decrypt = パッケージを復号できませんでした。もう一度試すか、再インストールしてください。
install-error-finish-download = ダウンロードを完了できませんでした: { $error }
install-error-game-dir = ゲームフォルダーを作成できませんでした: { $error }
install-error-package-missing = パッケージが見つかりません: { $error }
install-error-package-invalid = パッケージが正しくありません: { $error }
install-error-unsafe-path = パッケージを拒否しました: 安全でないパス ({ $path })
install-error-create = { $path } を作成できませんでした: { $error }
install-error-file-in-use = { $path } に書き込めませんでした。ゲームを閉じて、再度お試しください ({ $error })
install-error-extract = { $path } を展開できませんでした: { $error }
install-error-missing-exe = パッケージに実行ファイル { $exe } がありません
install-error-register = インストールを登録できませんでした: { $error }

## Update check

manifest-error-fetch = 更新を確認できませんでした: { $error }
manifest-error-invalid = マニフェストが正しくありません: { $error }
manifest-error-schema = マニフェストのバージョン { $schema } — ランチャーを更新してください。

## Passwords

login-password-label = パスワード
login-password-placeholder = パスワードを入力
login-password-empty = パスワードを入力してください
login-forgot-password = パスワードをお忘れの方
password-rules = 8〜64 文字。推測されやすいパスワード、連続した文字 (123456、abcdef)、メールアドレスは避けてください。
password-new-label = 新しいパスワード
password-new-placeholder = パスワードを作成
password-confirm-label = パスワードの確認
password-confirm-placeholder = もう一度パスワードを入力
password-create-title = パスワードの作成
password-create-submit = パスワードを作成してログイン
password-reset-title = パスワードの変更
password-reset-submit = 新しいパスワードを保存
password-reset-code-sent = パスワード変更用のコードを { $email } に送信しました。
password-reset-done = パスワードを変更しました。新しいパスワードでログインしてください。
password-too-short = パスワードは 8 文字以上にしてください。
password-too-long = パスワードは 64 文字以内にしてください。
password-common = このパスワードはよく使われています。別のパスワードを選んでください。
password-repeated = 同じ文字を繰り返しただけのパスワードは使用できません。
password-sequence = 連続した文字 (123456 や abcdef など) のパスワードは使用できません。
password-contains-email = メールアドレスを含むパスワードは使用できません。
password-mismatch = パスワードが一致しません。

## Password and device server errors

auth-error-invalid-password = パスワードが正しくありません。確認して、再度お試しください。
auth-error-weak-password = このパスワードは弱すぎます。より安全なパスワードを選んでください。
auth-error-password-required = このアカウントにはパスワードが必要になりました。メールアドレスで再度ログインし、パスワードを作成してください。
auth-error-registration-expired = 登録の有効期限が切れました。最初からやり直してください。
auth-error-machine-in-use = この PC では別のアカウントが Ulmora をプレイ中です。このアカウントでプレイするには、起動中のゲームを終了してください。
auth-error-hardware-under-review = 現在、運営チームがこの PC を確認しています。しばらくしてから再度お試しください。

## Resending the code

code-resend = コードを再送信
code-resend-wait = 再送信まで { $seconds } 秒
code-resent-to = 新しいコードを { $email } に送信しました。

## Security notice on the first install

install-threat-title = ウイルス対策ソフトの警告について
install-threat-body =
    Windows (SmartScreen、Defender、ウイルス対策ソフト) がゲームを脅威と判定し、ブロックしようとすることがあります。これは想定どおりの動作で、プログラムにまだ認定済みのデジタル署名がないためです。ウイルスが含まれているわけではありません。

    許可する手順:
    1) SmartScreen (「Windows によって PC が保護されました」): 「詳細情報」をクリックし、「実行」をクリックします。
    2) ウイルス対策ソフトや Defender がブロック・検疫した場合: 「Windows セキュリティ」>「ウイルスと脅威の防止」>「保護の履歴」を開き、該当する項目を探して「デバイスで許可」を選びます。任意: フォルダー C:\TovikTecnologia を除外に追加します。
    3) ダウンロード中にブラウザーが警告した場合: 「保存」または「保持する」を選びます。
install-threat-body-linux =
    ウイルス対策ソフトなどのセキュリティツールがゲームを脅威と判定し、ブロックしようとすることがあります。これは想定どおりの動作で、プログラムにまだ認定済みのデジタル署名がないためです。ウイルスが含まれているわけではありません。

    許可する手順:
    1) ツールがゲームをブロックした場合や、ゲームのファイルを検疫した場合は、そのファイルを復元し、ツールで許可済みに設定します。
    2) 任意: ゲームのフォルダー { $folder } をツールの除外に追加します。

## Uninstalling the game

game-uninstall-title = { $game } のアンインストール
game-uninstall-confirm =
    { $game } をこの PC から削除しますか?

    フォルダー { $folder } が削除されます。アカウントとゲームの設定は残るので、Tovik Launcher からいつでも再インストールできます。
game-uninstall-running = { $game } が起動しています。ゲームを閉じて、再度お試しください。
game-uninstall-done = { $game } を削除しました。もう一度プレイするには、Tovik Launcher を開いて「ダウンロード」をクリックしてください。
game-uninstall-failed =
    一部のファイルを削除できませんでした: { $error }

    ゲームフォルダーを使用しているプログラムを閉じて、再度お試しください。
