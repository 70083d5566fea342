# Tovik Launcher: English messages. This is the reference catalogue: every
# other language falls back to it, so it must always define every message.

## Common buttons and dialog titles

common-ok = OK
common-cancel = Cancel
dialog-error = Error
dialog-attention = Attention
dialog-login = Login
dialog-unknown-error = Something went wrong. Please try again.

## Language picker

language-picker-title = Language

## Sign-in form

auth-login-title = Sign in
auth-register-title = Create account
auth-login-toggle = Don't have an account? Sign up
auth-register-toggle = Already have an account? Sign in
login-email-label = E-mail
login-email-placeholder = name@example.com
login-keep-session = Keep me signed in
login-keep-session-warning = This device will keep a session connected to the account without the need to sign in.
login-enter-as = Continue as
login-use-other-account = Use a different account
login-email-empty = Enter your e-mail
login-email-invalid = Invalid e-mail
login-email-bad-domain = Invalid domain
login-email-bad-domain-title = E-mail provider not accepted
login-email-bad-domain-help = E-mails from "@{ $domain }" can't be used to sign in or create an account.

    To protect accounts against spam and disposable e-mails, only these providers are accepted:

    { $domains }

    Use an e-mail from one of them and try again.

## Sign-in answers

login-code-sent = An access code was sent to your e-mail.
login-code-sent-to = An access code was sent to your e-mail: { $email }
login-email-not-registered-title = E-mail not registered
login-email-not-registered = The e-mail { $email } is not registered. Click "Don't have an account? Sign up" to create an account.
login-response-email-not-registered = E-mail not registered: { $email }
login-response-banned = This account is suspended and can't sign in.
login-response-session-refreshed = Previous session ended. A new code was sent to: { $email }
login-response-under-review = Your account is under review. You can sign in as soon as our team finishes the verification.

## Access code form

code-form-title = Confirmation
code-form-label = Code
code-form-submit = Sign in
code-incomplete = Please fill in all the code fields.
code-invalid-title = Invalid code

## Sign-up

register-dialog-title = Sign up
register-code-sent = A registration code was sent to your e-mail.
register-code-sent-to = A registration code was sent to your e-mail: { $email }
code-check-spam = Can't find it? Check your spam or junk folder.
register-email-registered-title = E-mail already registered
register-email-registered = The e-mail { $email } is already registered. Click "Already have an account? Sign in" to access it.

## Terms of Use and Privacy Policy

terms-title = Terms of Use and Privacy Policy
terms-accept = I have read and accept the Terms of Use and the Privacy Policy
terms-register = Sign up
terms-loading = Loading the Terms of Use and the Privacy Policy…
terms-error = Couldn't load the Terms of Use and the Privacy Policy. Close this window and try again.
terms-consent = By creating an account, you agree to the Terms of Use and the Privacy Policy above.

## Account panel

account-connected-as = Signed in as
account-sign-out = Sign out

## Session

session-expired-title = Session expired
session-expired = Your session has expired. Please sign in again.
session-ended-title = Session ended
session-connected-elsewhere = Your account was signed in on another computer, so this session was ended. Sign in again to continue here.

## Account review and server maintenance

review-title = Account under review
review-message = Your account is being verified by our team. Please wait for the process to finish to access the game.
maintenance-title = Server under maintenance
maintenance-default-message = We'll be back within a few hours.

## Penalties

penalty-title = Account suspended
penalty-date = Date
penalty-expires = Expires on
penalty-type = Type
penalty-reason = Reason
penalty-reason-missing = Reason not provided
penalty-evidence = Evidence
penalty-permanent = Permanent
penalty-date-format = { $month }/{ $day }/{ $year } ({ $hour }:{ $minute })
penalty-ack-disciplined = I'm sorry, I have become a disciplined person
penalty-ack-apology = I understand my mistake and apologize to the community
penalty-ack-new-person = I'm sorry, I have become a new person

## Penalty categories

penalty-cat-hack = Use of hacks or cheats
penalty-cat-offense = Offensive behavior
penalty-cat-prejudice = Prejudice
penalty-cat-racism = Racism
penalty-cat-xenophobia = Xenophobia
penalty-cat-sexism = Sexism
penalty-cat-fatphobia = Fatphobia
penalty-cat-religious = Religious intolerance
penalty-cat-spam = Spam
penalty-cat-bad-name = Inappropriate name
penalty-cat-forbidden-sale = Prohibited sales
penalty-cat-impersonation = Impersonation
penalty-cat-unspecified = Not specified

## Sign-in server errors

auth-error-invalid-email = Invalid e-mail.
auth-error-unauthorized-domain = This e-mail provider is not accepted.
auth-error-email-registered = This e-mail is already registered.
auth-error-invalid-code = Invalid code. Check it and try again.
auth-error-email-not-found = E-mail not found.
auth-error-account-banned = This account is suspended.
auth-error-rate-limited = Too many attempts. Please wait a moment and try again.
auth-error-email-send-failed = We couldn't send the e-mail. Please try again later.
auth-error-internal = Server error. Please try again later.
auth-error-connected-elsewhere = This account is already connected on another computer.
auth-error-under-review = Your account is under review.
auth-error-comm-banned = This account is banned from chatting with other players.
auth-error-maintenance = The server is under maintenance. Please try again later.
auth-error-account-locked = Too many wrong codes. Try again in { $minutes } min.
auth-error-retry-after = Too many attempts. Wait { $seconds } s and try again.
auth-error-service-unavailable = The service is temporarily unavailable. Please try again later.
auth-error-code-expired = This code has expired. Request a new one.
auth-error-generic = Couldn't complete the request. Please try again.

## Connection to the server

network-error-title = Connection error
network-not-connected = Not connected to the server.
network-server-full = The server is full. Try again in a few minutes.
network-connection-failed = Connection failed: { $error }
network-response-timeout = Timed out waiting for the server's response
network-logout-timeout = Timed out waiting for the server to end the session
network-server-not-configured = Ulmora server is not configured.
network-invalid-address = Invalid server address: { $host }
network-connect-timeout = Timed out connecting to the server
network-retrying = No connection to the server. Retrying in { $seconds } s.
network-message-too-large = Message too large
network-server-closed = The server closed the connection.
network-invalid-response = Invalid response from the server
network-launcher-outdated = The launcher is out of date. Update it to play Ulmora.
network-unexpected-response = Unexpected response from the server
network-kicked-rate-limited = Too many attempts. Please wait before trying again.
network-kicked-banned = Access blocked by the server.
network-kicked-shutdown = The server is restarting. Try again shortly.
network-kicked-timeout = The connection to the server timed out.

## Close prompt

close-prompt-title = Close Tovik Launcher
close-prompt-close-label = Close:
close-prompt-close-help = closes only the launcher. The open game keeps running.
close-prompt-end-session-label = End session:
close-prompt-end-session-help = signs out of the account, deletes the session saved on this computer and closes the launcher and the game.
close-prompt-end-session = End session
close-prompt-close = Close

## Starting the game

game-login-required-title = Sign-in required
game-login-required = Sign in to your account to play.
game-already-running-title = Game already open
game-already-running = Ulmora is already open on this computer.
login-blocked-game-running-title = Game open
login-blocked-game-running = Close the game before signing in with another account. Only one account can play per computer.
game-handoff-failed = Couldn't pass your session on to the game. Please try again.
game-launch-failed = Couldn't open the game: { $error }

## Game button

game-action-checking = Checking…
game-action-retry = Try again
game-action-coming-soon = Coming soon
game-action-download = Download
game-action-downloading = Downloading…
game-action-install = Install
game-action-installing = Installing…
game-action-opening = Opening…
game-action-play = Play
game-action-maintenance = Maintenance
game-action-maintenance-tooltip = The game is under maintenance. Please come back later.
game-action-update = Update
game-action-updating = Updating…
game-action-update-launcher = Update launcher
game-action-running = Running

## Game status

game-status-checking = Checking for updates…
game-status-unavailable = Not available yet
game-status-version-size = Version { $version } · { $size }
game-status-version = Version { $version }
game-status-downloading = Downloading… { $percent }%
game-status-ready-to-install = Download complete, ready to install
game-status-installing = Installing the game…
game-status-dev-build = Development — local build
game-status-installed = Version { $version } installed
game-status-update-available = New version { $remote } available (installed: { $installed })
launcher-update-available = New launcher version ({ $version }) — update to play
launcher-update-restarting = Restarting to finish the launcher update…
game-status-running = The game is running

## Download, installation and launcher update errors

install-error-downloads-dir = Couldn't create the downloads folder: { $error }
install-error-download = Download failed: { $error }
install-error-write-download = Couldn't save the download: { $error }
install-error-connection-lost = Connection lost during the download: { $error }
install-error-disk-full = Failed to save the download (disk full?): { $error }
install-error-incomplete = Incomplete download ({ $received } of { $total } bytes). Please try again.
install-error-corrupted = Corrupted file (SHA-256 doesn't match). Please try again.
install-error-signature = Invalid package signature. The download may have been tampered with — please try again.
launcher-update-error-package = The launcher update package is incomplete. Please try again.
launcher-update-error-start = Couldn't start the launcher update. Please try again.
launcher-update-error-swap = The launcher files could not be replaced (code { $code }). Close any program that may be using the launcher folder and try again; if it keeps failing, reinstall with the installer.
install-error-release-mismatch = The package doesn't match the expected release. Please try again.
install-error-insecure-url = Download address not allowed (HTTPS only): { $url }
game-running-close-to-update = The game is open. Close it to install or update.
install-error-decrypt = Could not decrypt the package. Please try again or reinstall.
install-error-finish-download = Couldn't finish the download: { $error }
install-error-game-dir = Couldn't create the game folder: { $error }
install-error-package-missing = Package not found: { $error }
install-error-package-invalid = Invalid package: { $error }
install-error-unsafe-path = Package rejected: unsafe path ({ $path })
install-error-create = Failed to create { $path }: { $error }
install-error-file-in-use = Couldn't write { $path } — close the game and try again ({ $error })
install-error-extract = Failed to extract { $path }: { $error }
install-error-missing-exe = Package is missing the executable { $exe }
install-error-register = Failed to register the installation: { $error }

## Update check

manifest-error-fetch = Couldn't check for updates: { $error }
manifest-error-invalid = Invalid manifest: { $error }
manifest-error-schema = Manifest version { $schema } — update the launcher.

## Passwords

login-password-label = Password
login-password-placeholder = Your password
login-password-empty = Enter your password
login-forgot-password = Forgot my password
password-rules = 8 to 64 characters. Avoid easy passwords, sequences (123456, abcdef) and your e-mail.
password-new-label = New password
password-new-placeholder = Create a password
password-confirm-label = Confirm password
password-confirm-placeholder = Type the password again
password-create-title = Create your password
password-create-submit = Create password and sign in
password-reset-title = Change password
password-reset-submit = Save new password
password-reset-code-sent = We sent a code to change your password to: { $email }
password-reset-done = Your password was changed. Sign in with your new password.
password-too-short = The password must have at least 8 characters.
password-too-long = The password can have at most 64 characters.
password-common = This password is too common. Choose another one.
password-repeated = The password can't be a single repeated character.
password-sequence = The password can't be a sequence (like 123456 or abcdef).
password-contains-email = The password can't contain your e-mail.
password-mismatch = The passwords don't match.

## Password and device server errors

auth-error-invalid-password = Wrong password. Check it and try again.
auth-error-weak-password = This password is too weak. Choose a stronger one.
auth-error-password-required = This account now needs a password. Sign in again with your e-mail to create one.
auth-error-registration-expired = Your sign-up took too long and has expired. Please start again.
auth-error-machine-in-use = Another account is already playing Ulmora on this computer. Close it to play with this account.
auth-error-hardware-under-review = This computer is under review by our team. Please try again later.

## Resending the code

code-resend = Resend code
code-resend-wait = Resend code in { $seconds } s
code-resent-to = We sent a new code to: { $email }

## Security notice on the first install

install-threat-title = Your antivirus may warn you
install-threat-body =
    Windows (SmartScreen, Defender or your antivirus) may flag the game as a threat and try to block it. This is expected — the program does not yet carry a recognized digital signature — and does NOT mean there is a virus.

    How to allow it, step by step:
    1) SmartScreen ("Windows protected your PC"): click "More info", then "Run anyway".
    2) Antivirus/Defender blocked or quarantined it: open "Windows Security" > "Virus & threat protection" > "Protection history", find the item and choose "Allow on device". Optional: add the folder C:\TovikTecnologia to the exclusions.
    3) Browser warning while downloading: choose "Keep" or "Keep anyway".
install-threat-body-linux =
    Your antivirus or another security tool may flag the game as a threat and try to block it. This is expected — the program does not yet carry a recognized digital signature — and does NOT mean there is a virus.

    How to allow it, step by step:
    1) If the tool blocked the game or put one of its files in quarantine, restore the file and mark it as allowed in that tool.
    2) Optional: add the game folder { $folder } to the tool's exclusions.

## Uninstalling the game

game-uninstall-title = Uninstall { $game }
game-uninstall-confirm =
    Remove { $game } from this computer?

    The folder { $folder } will be deleted. Your account and game settings are kept, and you can install it again from Tovik Launcher.
game-uninstall-running = { $game } is open. Close the game and try again.
game-uninstall-done = { $game } was removed. To play again, open Tovik Launcher and click "Download".
game-uninstall-failed =
    Could not remove every file: { $error }

    Close any program using the game folder and try again.
