# Tovik Launcher: Nederlandse berichten.

## Common buttons and dialog titles

common-ok = OK
common-cancel = Annuleren
dialog-error = Fout
dialog-attention = Let op
dialog-login = Inloggen
dialog-unknown-error = Er is iets misgegaan. Probeer het opnieuw.

## Language picker

language-picker-title = Taal

## Sign-in form

auth-login-title = Inloggen
auth-register-title = Account aanmaken
auth-login-toggle = Nog geen account? Registreer je
auth-register-toggle = Heb je al een account? Log in
login-email-label = E-mail
login-email-placeholder = naam@voorbeeld.nl
login-keep-session = Ingelogd blijven
login-keep-session-warning = Je blijft op dit apparaat ingelogd en hoeft niet opnieuw in te loggen.
login-enter-as = Doorgaan als
login-use-other-account = Een ander account gebruiken
login-email-empty = Vul je e-mailadres in
login-email-invalid = Ongeldig e-mailadres
login-email-bad-domain = Ongeldig domein
login-email-bad-domain-title = E-mailprovider niet toegestaan
login-email-bad-domain-help = E-mailadressen van "@{ $domain }" kun je niet gebruiken om in te loggen of een account aan te maken.

    Om accounts te beschermen tegen spam en wegwerpadressen, accepteren we alleen deze providers:

    { $domains }

    Gebruik een e-mailadres van een van deze providers en probeer het opnieuw.

## Sign-in answers

login-code-sent = We hebben een toegangscode naar je e-mailadres gestuurd.
login-code-sent-to = We hebben een toegangscode naar je e-mailadres gestuurd: { $email }
login-email-not-registered-title = E-mailadres niet geregistreerd
login-email-not-registered = Het e-mailadres { $email } is niet geregistreerd. Klik op "Nog geen account? Registreer je" om een account aan te maken.
login-response-email-not-registered = E-mailadres niet geregistreerd: { $email }
login-response-banned = Dit account is geschorst en kan niet inloggen.
login-response-session-refreshed = De vorige sessie is beëindigd. Er is een nieuwe code gestuurd naar: { $email }
login-response-under-review = Je account wordt gecontroleerd. Je kunt inloggen zodra ons team de controle heeft afgerond.

## Access code form

code-form-title = Bevestiging
code-form-label = Code
code-form-submit = Inloggen
code-incomplete = Vul alle vakjes van de code in.
code-invalid-title = Ongeldige code

## Sign-up

register-dialog-title = Registratie
register-code-sent = We hebben een registratiecode naar je e-mailadres gestuurd.
register-code-sent-to = We hebben een registratiecode naar je e-mailadres gestuurd: { $email }
code-check-spam = Niet gevonden? Kijk ook in je map met spam of ongewenste e-mail.
register-email-registered-title = E-mailadres al geregistreerd
register-email-registered = Het e-mailadres { $email } is al geregistreerd. Klik op "Heb je al een account? Log in" om verder te gaan.

## Terms of Use and Privacy Policy

terms-title = Gebruiksvoorwaarden en privacybeleid
terms-accept = Ik heb de gebruiksvoorwaarden en het privacybeleid gelezen en ga ermee akkoord
terms-register = Registreren
terms-loading = De gebruiksvoorwaarden en het privacybeleid worden geladen…
terms-error = De gebruiksvoorwaarden en het privacybeleid konden niet worden geladen. Sluit dit venster en probeer het opnieuw.
terms-consent = Door een account aan te maken, ga je akkoord met de gebruiksvoorwaarden en het privacybeleid hierboven.

## Account panel

account-connected-as = Ingelogd als
account-sign-out = Uitloggen

## Session

session-expired-title = Sessie verlopen
session-expired = Je sessie is verlopen. Log opnieuw in.
session-ended-title = Sessie beëindigd
session-connected-elsewhere = Er is op een andere computer met je account ingelogd, waardoor deze sessie is beëindigd. Log opnieuw in om hier verder te gaan.

## Account review and server maintenance

review-title = Account wordt gecontroleerd
review-message = Ons team controleert je account. Wacht tot de controle is afgerond om het spel te openen.
maintenance-title = Server in onderhoud
maintenance-default-message = Over een paar uur zijn we terug.

## Penalties

penalty-title = Account geschorst
penalty-date = Datum
penalty-expires = Einddatum
penalty-type = Type
penalty-reason = Reden
penalty-reason-missing = Geen reden opgegeven
penalty-evidence = Bewijs
penalty-permanent = Permanent
penalty-date-format = { $day }-{ $month }-{ $year } ({ $hour }:{ $minute })
penalty-ack-disciplined = Het spijt me, ik ben een gedisciplineerd persoon geworden
penalty-ack-apology = Ik begrijp mijn fout en bied de community mijn excuses aan
penalty-ack-new-person = Het spijt me, ik ben een nieuw mens geworden

## Penalty categories

penalty-cat-hack = Gebruik van hacks of cheats
penalty-cat-offense = Beledigend gedrag
penalty-cat-prejudice = Discriminatie
penalty-cat-racism = Racisme
penalty-cat-xenophobia = Vreemdelingenhaat
penalty-cat-sexism = Seksisme
penalty-cat-fatphobia = Discriminatie op gewicht
penalty-cat-religious = Religieuze intolerantie
penalty-cat-spam = Spam
penalty-cat-bad-name = Ongepaste naam
penalty-cat-forbidden-sale = Verboden verkoop
penalty-cat-impersonation = Identiteitsmisbruik
penalty-cat-unspecified = Niet opgegeven

## Sign-in server errors

auth-error-invalid-email = Ongeldig e-mailadres.
auth-error-unauthorized-domain = Deze e-mailprovider wordt niet geaccepteerd.
auth-error-email-registered = Dit e-mailadres is al geregistreerd.
auth-error-invalid-code = Ongeldige code. Controleer de code en probeer het opnieuw.
auth-error-email-not-found = E-mailadres niet gevonden.
auth-error-account-banned = Dit account is geschorst.
auth-error-rate-limited = Te veel pogingen. Wacht even en probeer het opnieuw.
auth-error-email-send-failed = We konden de e-mail niet versturen. Probeer het later opnieuw.
auth-error-internal = Serverfout. Probeer het later opnieuw.
auth-error-connected-elsewhere = Dit account is al ingelogd op een andere computer.
auth-error-under-review = Je account wordt gecontroleerd.
auth-error-comm-banned = Dit account mag niet meer chatten met andere spelers.
auth-error-maintenance = De server is in onderhoud. Probeer het later opnieuw.
auth-error-account-locked = Te veel foute codes. Probeer het over { $minutes } min opnieuw.
auth-error-retry-after = Te veel pogingen. Wacht { $seconds } s en probeer het opnieuw.
auth-error-service-unavailable = De dienst is tijdelijk niet beschikbaar. Probeer het later opnieuw.
auth-error-code-expired = Deze code is verlopen. Vraag een nieuwe aan.
auth-error-generic = Het verzoek kon niet worden afgerond. Probeer het opnieuw.

## Connection to the server

network-error-title = Verbindingsfout
network-not-connected = Geen verbinding met de server.
network-server-full = De server is vol. Probeer het over een paar minuten opnieuw.
network-connection-failed = Verbinding mislukt: { $error }
network-response-timeout = Time-out bij het wachten op het antwoord van de server
network-logout-timeout = Time-out bij het wachten tot de server de sessie beëindigde
network-server-not-configured = De server van Ulmora is niet ingesteld.
network-invalid-address = Ongeldig serveradres: { $host }
network-connect-timeout = Time-out bij het verbinden met de server
network-retrying = Geen verbinding met de server. Nieuwe poging over { $seconds } s.
network-message-too-large = Bericht te groot
network-server-closed = De server heeft de verbinding verbroken.
network-invalid-response = Ongeldig antwoord van de server
network-launcher-outdated = De launcher is verouderd. Werk hem bij om Ulmora te spelen.
network-unexpected-response = Onverwacht antwoord van de server
network-kicked-rate-limited = Te veel pogingen. Wacht even voordat je het opnieuw probeert.
network-kicked-banned = Toegang geblokkeerd door de server.
network-kicked-shutdown = De server wordt opnieuw opgestart. Probeer het zo opnieuw.
network-kicked-timeout = Er is een time-out opgetreden in de verbinding met de server.

## Close prompt

close-prompt-title = Tovik Launcher sluiten
close-prompt-close-label = Sluiten:
close-prompt-close-help = sluit alleen de launcher. Het geopende spel blijft draaien.
close-prompt-end-session-label = Sessie beëindigen:
close-prompt-end-session-help = logt je uit, verwijdert de sessie die op deze computer is opgeslagen en sluit de launcher en het spel.
close-prompt-end-session = Sessie beëindigen
close-prompt-close = Sluiten

## Starting the game

game-login-required-title = Inloggen vereist
game-login-required = Log in op je account om te spelen.
game-already-running-title = Spel al geopend
game-already-running = Ulmora is al geopend op deze computer.
login-blocked-game-running-title = Spel geopend
login-blocked-game-running = Sluit het spel voordat je met een ander account inlogt. Er kan maar één account per computer spelen.
game-handoff-failed = Je sessie kon niet aan het spel worden doorgegeven. Probeer het opnieuw.
game-launch-failed = Het spel kon niet worden geopend: { $error }

## Game button

game-action-checking = Controleren…
game-action-retry = Opnieuw proberen
game-action-coming-soon = Binnenkort
game-action-download = Downloaden
game-action-downloading = Downloaden…
game-action-install = Installeren
game-action-installing = Installeren…
game-action-opening = Openen…
game-action-play = Spelen
game-action-maintenance = Onderhoud
game-action-maintenance-tooltip = Het spel is in onderhoud. Kom later terug.
game-action-update = Bijwerken
game-action-updating = Bijwerken…
game-action-update-launcher = Launcher bijwerken
game-action-running = Actief

## Game status

game-status-checking = Zoeken naar updates…
game-status-unavailable = Nog niet beschikbaar
game-status-version-size = Versie { $version } · { $size }
game-status-version = Versie { $version }
game-status-downloading = Downloaden… { $percent }%
game-status-ready-to-install = Download voltooid, klaar om te installeren
game-status-installing = Het spel wordt geïnstalleerd…
game-status-dev-build = Ontwikkeling — lokale build
game-status-installed = Versie { $version } geïnstalleerd
game-status-update-available = Nieuwe versie { $remote } beschikbaar (geïnstalleerd: { $installed })
launcher-update-available = Nieuwe versie van de launcher ({ $version }) — werk de launcher bij om te spelen
launcher-update-restarting = Opnieuw starten om de update van de launcher af te ronden…
game-status-running = Het spel is actief

## Download, installation and launcher update errors

install-error-downloads-dir = De downloadmap kon niet worden aangemaakt: { $error }
install-error-download = Downloaden mislukt: { $error }
install-error-write-download = De download kon niet worden opgeslagen: { $error }
install-error-connection-lost = Verbinding verbroken tijdens het downloaden: { $error }
install-error-disk-full = Opslaan van de download mislukt (schijf vol?): { $error }
install-error-incomplete = Onvolledige download ({ $received } van { $total } bytes). Probeer het opnieuw.
install-error-corrupted = Beschadigd bestand (SHA-256 komt niet overeen). Probeer het opnieuw.
install-error-signature = Ongeldige handtekening van het pakket. Er is mogelijk met de download geknoeid — probeer het opnieuw.
launcher-update-error-package = Het updatepakket van de launcher is onvolledig. Probeer het opnieuw.
launcher-update-error-start = De update van de launcher kon niet worden gestart. Probeer het opnieuw.
launcher-update-error-swap = De bestanden van de launcher konden niet worden vervangen (code { $code }). Sluit alle programma's die de map van de launcher mogelijk gebruiken en probeer het opnieuw; lukt het nog steeds niet, installeer dan opnieuw met het installatieprogramma.
install-error-release-mismatch = Het pakket komt niet overeen met de verwachte versie. Probeer het opnieuw.
install-error-insecure-url = Downloadadres niet toegestaan (alleen HTTPS): { $url }
game-running-close-to-update = Het spel is geopend. Sluit het om te installeren of bij te werken.
install-error-decrypt = Het pakket kon niet worden ontsleuteld. Probeer het opnieuw of installeer het spel opnieuw.
install-error-finish-download = De download kon niet worden afgerond: { $error }
install-error-game-dir = De map van het spel kon niet worden aangemaakt: { $error }
install-error-package-missing = Pakket niet gevonden: { $error }
install-error-package-invalid = Ongeldig pakket: { $error }
install-error-unsafe-path = Pakket geweigerd: onveilig pad ({ $path })
install-error-create = Aanmaken van { $path } mislukt: { $error }
install-error-file-in-use = Kan niet naar { $path } schrijven — sluit het spel en probeer het opnieuw ({ $error })
install-error-extract = Uitpakken van { $path } mislukt: { $error }
install-error-missing-exe = Het programmabestand { $exe } ontbreekt in het pakket
install-error-register = Registreren van de installatie mislukt: { $error }

## Update check

manifest-error-fetch = Kan niet controleren op updates: { $error }
manifest-error-invalid = Ongeldig manifest: { $error }
manifest-error-schema = Manifestversie { $schema } — werk de launcher bij.

## Passwords

login-password-label = Wachtwoord
login-password-placeholder = Je wachtwoord
login-password-empty = Vul je wachtwoord in
login-forgot-password = Wachtwoord vergeten
password-rules = 8 tot 64 tekens. Vermijd makkelijke wachtwoorden, reeksen (123456, abcdef) en je e-mailadres.
password-new-label = Nieuw wachtwoord
password-new-placeholder = Kies een wachtwoord
password-confirm-label = Wachtwoord bevestigen
password-confirm-placeholder = Typ het wachtwoord nog een keer
password-create-title = Maak je wachtwoord aan
password-create-submit = Aanmaken en inloggen
password-reset-title = Wachtwoord wijzigen
password-reset-submit = Nieuw wachtwoord opslaan
password-reset-code-sent = We hebben een code om je wachtwoord te wijzigen gestuurd naar: { $email }
password-reset-done = Je wachtwoord is gewijzigd. Log in met je nieuwe wachtwoord.
password-too-short = Het wachtwoord moet minimaal 8 tekens lang zijn.
password-too-long = Het wachtwoord mag maximaal 64 tekens lang zijn.
password-common = Dit wachtwoord komt te vaak voor. Kies een ander.
password-repeated = Het wachtwoord mag niet uit één herhaald teken bestaan.
password-sequence = Het wachtwoord mag geen reeks zijn (zoals 123456 of abcdef).
password-contains-email = Het wachtwoord mag je e-mailadres niet bevatten.
password-mismatch = De wachtwoorden komen niet overeen.

## Password and device server errors

auth-error-invalid-password = Onjuist wachtwoord. Controleer het en probeer het opnieuw.
auth-error-weak-password = Dit wachtwoord is te zwak. Kies een sterker wachtwoord.
auth-error-password-required = Dit account heeft nu een wachtwoord nodig. Log opnieuw in met je e-mailadres om er een aan te maken.
auth-error-registration-expired = Je registratie duurde te lang en is verlopen. Begin opnieuw.
auth-error-machine-in-use = Er speelt al een ander account Ulmora op deze computer. Sluit het spel af om met dit account te spelen.
auth-error-hardware-under-review = Deze computer wordt door ons team gecontroleerd. Probeer het later opnieuw.

## Resending the code

code-resend = Opnieuw sturen
code-resend-wait = Opnieuw sturen over { $seconds } s
code-resent-to = We hebben een nieuwe code gestuurd naar: { $email }

## Security notice on the first install

install-threat-title = Je antivirusprogramma kan een waarschuwing geven
install-threat-body =
    Windows (SmartScreen, Defender of je antivirusprogramma) kan het spel als bedreiging aanmerken en proberen het te blokkeren. Dat is te verwachten — het programma heeft nog geen erkende digitale handtekening — en betekent NIET dat er een virus in zit.

    Zo sta je het toe, stap voor stap:
    1) SmartScreen ("Uw pc is beschermd door Windows"): klik op "Meer informatie" en daarna op "Toch uitvoeren".
    2) Je antivirusprogramma of Defender heeft het geblokkeerd of in quarantaine gezet: open "Windows-beveiliging" > "Virus- en bedreigingsbeveiliging" > "Beveiligingsgeschiedenis", zoek het item en kies "Toestaan op apparaat". Optioneel: voeg de map C:\TovikTecnologia toe aan de uitsluitingen.
    3) Waarschuwing van de browser tijdens het downloaden: kies "Behouden" of "Toch behouden".
install-threat-body-linux =
    Je antivirusprogramma of een ander beveiligingsprogramma kan het spel als bedreiging aanmerken en proberen het te blokkeren. Dat is te verwachten — het programma heeft nog geen erkende digitale handtekening — en betekent NIET dat er een virus in zit.

    Zo sta je het toe, stap voor stap:
    1) Heeft het programma het spel geblokkeerd of een bestand ervan in quarantaine gezet, zet het bestand dan terug en markeer het daar als toegestaan.
    2) Optioneel: voeg de spelmap { $folder } toe aan de uitsluitingen van het programma.

## Uninstalling the game

game-uninstall-title = { $game } verwijderen
game-uninstall-confirm =
    { $game } van deze computer verwijderen?

    De map { $folder } wordt verwijderd. Je account en de instellingen van het spel blijven bewaard, en je kunt het opnieuw installeren via Tovik Launcher.
game-uninstall-running = { $game } is geopend. Sluit het spel en probeer het opnieuw.
game-uninstall-done = { $game } is verwijderd. Open Tovik Launcher en klik op "Downloaden" om weer te spelen.
game-uninstall-failed =
    Niet alle bestanden konden worden verwijderd: { $error }

    Sluit alle programma's die de map van het spel gebruiken en probeer het opnieuw.
