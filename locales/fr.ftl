# Tovik Launcher : messages en français.

## Common buttons and dialog titles

common-ok = OK
common-cancel = Annuler
dialog-error = Erreur
dialog-attention = Attention
dialog-login = Connexion
dialog-unknown-error = Une erreur s'est produite. Veuillez réessayer.

## Language picker

language-picker-title = Langue

## Sign-in form

auth-login-title = Se connecter
auth-register-title = Créer un compte
auth-login-toggle = Pas encore de compte ? Inscrivez-vous
auth-register-toggle = Déjà un compte ? Connectez-vous
login-email-label = E-mail
login-email-placeholder = nom@exemple.com
login-keep-session = Rester connecté
login-keep-session-warning = Vous resterez connecté sur cet appareil sans avoir à vous reconnecter.
login-enter-as = Continuer en tant que
login-use-other-account = Utiliser un autre compte
login-email-empty = Saisissez votre adresse e-mail
login-email-invalid = Adresse e-mail non valide
login-email-bad-domain = Domaine non valide
login-email-bad-domain-title = Fournisseur d'e-mail non accepté
login-email-bad-domain-help = Les adresses « @{ $domain } » ne permettent pas de se connecter ni de créer un compte.

    Pour protéger les comptes du spam et des adresses jetables, seuls ces fournisseurs sont acceptés :

    { $domains }

    Utilisez une adresse de l'un d'eux et réessayez.

## Sign-in answers

login-code-sent = Un code d'accès a été envoyé à votre adresse e-mail.
login-code-sent-to = Un code d'accès a été envoyé à votre adresse e-mail : { $email }
login-email-not-registered-title = Adresse e-mail non enregistrée
login-email-not-registered = L'adresse { $email } n'est pas enregistrée. Cliquez sur « Pas encore de compte ? Inscrivez-vous » pour créer un compte.
login-response-email-not-registered = Adresse e-mail non enregistrée : { $email }
login-response-banned = Ce compte est suspendu et ne peut pas se connecter.
login-response-session-refreshed = La session précédente a été fermée. Un nouveau code a été envoyé à : { $email }
login-response-under-review = Votre compte est en cours de vérification. Vous pourrez vous connecter dès que notre équipe aura terminé la vérification.

## Access code form

code-form-title = Confirmation
code-form-label = Code
code-form-submit = Se connecter
code-incomplete = Veuillez remplir toutes les cases du code.
code-invalid-title = Code non valide

## Sign-up

register-dialog-title = Inscription
register-code-sent = Un code d'inscription a été envoyé à votre adresse e-mail.
register-code-sent-to = Un code d'inscription a été envoyé à votre adresse e-mail : { $email }
code-check-spam = Vous ne le trouvez pas ? Regardez dans vos courriers indésirables.
register-email-registered-title = Adresse e-mail déjà enregistrée
register-email-registered = L'adresse { $email } est déjà enregistrée. Cliquez sur « Déjà un compte ? Connectez-vous » pour y accéder.

## Terms of Use and Privacy Policy

terms-title = Conditions d'utilisation et Politique de confidentialité
terms-accept = J'ai lu et j'accepte les Conditions d'utilisation et la Politique de confidentialité
terms-register = S'inscrire
terms-loading = Chargement des Conditions d'utilisation et de la Politique de confidentialité…
terms-error = Impossible de charger les Conditions d'utilisation et la Politique de confidentialité. Fermez cette fenêtre et réessayez.
terms-consent = En créant un compte, vous acceptez les Conditions d'utilisation et la Politique de confidentialité ci-dessus.

## Account panel

account-connected-as = Connecté en tant que
account-sign-out = Se déconnecter

## Session

session-expired-title = Session expirée
session-expired = Votre session a expiré. Veuillez vous reconnecter.
session-ended-title = Session fermée
session-connected-elsewhere = Une connexion à votre compte a eu lieu sur un autre ordinateur ; cette session a donc été fermée. Reconnectez-vous pour continuer ici.

## Account review and server maintenance

review-title = Compte en cours de vérification
review-message = Notre équipe vérifie actuellement votre compte. Veuillez attendre la fin de la vérification pour accéder au jeu.
maintenance-title = Serveur en maintenance
maintenance-default-message = Nous serons de retour d'ici quelques heures.

## Penalties

penalty-title = Compte suspendu
penalty-date = Date
penalty-expires = Expiration
penalty-type = Type
penalty-reason = Motif
penalty-reason-missing = Motif non précisé
penalty-evidence = Preuves
penalty-permanent = Définitive
penalty-date-format = { $day }/{ $month }/{ $year } ({ $hour }h{ $minute })
penalty-ack-disciplined = Toutes mes excuses, je suis maintenant une personne disciplinée
penalty-ack-apology = Je reconnais mon erreur et m'excuse auprès de la communauté
penalty-ack-new-person = Toutes mes excuses, je ne suis plus la même personne

## Penalty categories

penalty-cat-hack = Triche ou utilisation de hacks
penalty-cat-offense = Comportement offensant
penalty-cat-prejudice = Discrimination
penalty-cat-racism = Racisme
penalty-cat-xenophobia = Xénophobie
penalty-cat-sexism = Sexisme
penalty-cat-fatphobia = Grossophobie
penalty-cat-religious = Intolérance religieuse
penalty-cat-spam = Spam
penalty-cat-bad-name = Nom inapproprié
penalty-cat-forbidden-sale = Vente interdite
penalty-cat-impersonation = Usurpation d'identité
penalty-cat-unspecified = Non précisé

## Sign-in server errors

auth-error-invalid-email = Adresse e-mail non valide.
auth-error-unauthorized-domain = Ce fournisseur d'e-mail n'est pas accepté.
auth-error-email-registered = Cette adresse e-mail est déjà enregistrée.
auth-error-invalid-code = Code non valide. Vérifiez-le et réessayez.
auth-error-email-not-found = Adresse e-mail introuvable.
auth-error-account-banned = Ce compte est suspendu.
auth-error-rate-limited = Trop de tentatives. Patientez un instant et réessayez.
auth-error-email-send-failed = Impossible d'envoyer l'e-mail. Veuillez réessayer plus tard.
auth-error-internal = Erreur du serveur. Veuillez réessayer plus tard.
auth-error-connected-elsewhere = Ce compte est déjà connecté sur un autre ordinateur.
auth-error-under-review = Votre compte est en cours de vérification.
auth-error-comm-banned = Ce compte n'a plus le droit de discuter avec les autres joueurs.
auth-error-maintenance = Le serveur est en maintenance. Veuillez réessayer plus tard.
auth-error-account-locked = Trop de codes erronés. Réessayez dans { $minutes } min.
auth-error-retry-after = Trop de tentatives. Patientez { $seconds } s et réessayez.
auth-error-service-unavailable = Le service est temporairement indisponible. Veuillez réessayer plus tard.
auth-error-code-expired = Ce code a expiré. Demandez-en un nouveau.
auth-error-generic = Impossible de traiter la demande. Veuillez réessayer.

## Connection to the server

network-error-title = Erreur de connexion
network-not-connected = Pas de connexion au serveur.
network-server-full = Le serveur est plein. Réessayez dans quelques minutes.
network-connection-failed = Échec de la connexion : { $error }
network-response-timeout = Le serveur n'a pas répondu à temps
network-logout-timeout = Le serveur n'a pas fermé la session à temps
network-server-not-configured = Le serveur d'Ulmora n'est pas configuré.
network-invalid-address = Adresse de serveur non valide : { $host }
network-connect-timeout = Délai de connexion au serveur dépassé
network-retrying = Pas de connexion au serveur. Nouvel essai dans { $seconds } s.
network-message-too-large = Message trop volumineux
network-server-closed = Le serveur a fermé la connexion.
network-invalid-response = Réponse du serveur non valide
network-launcher-outdated = Le launcher n'est pas à jour. Mettez-le à jour pour jouer à Ulmora.
network-unexpected-response = Réponse inattendue du serveur
network-kicked-rate-limited = Trop de tentatives. Patientez avant de réessayer.
network-kicked-banned = Accès bloqué par le serveur.
network-kicked-shutdown = Le serveur redémarre. Réessayez dans quelques instants.
network-kicked-timeout = La connexion au serveur a expiré.

## Close prompt

close-prompt-title = Fermer Tovik Launcher
close-prompt-close-label = Fermer :
close-prompt-close-help = ferme uniquement le launcher. Le jeu ouvert continue de tourner.
close-prompt-end-session-label = Fermer la session :
close-prompt-end-session-help = déconnecte le compte, supprime la session enregistrée sur cet ordinateur et ferme le launcher et le jeu.
close-prompt-end-session = Fermer la session
close-prompt-close = Fermer

## Starting the game

game-login-required-title = Connexion requise
game-login-required = Connectez-vous à votre compte pour jouer.
game-already-running-title = Jeu déjà ouvert
game-already-running = Ulmora est déjà ouvert sur cet ordinateur.
login-blocked-game-running-title = Jeu ouvert
login-blocked-game-running = Fermez le jeu avant de vous connecter avec un autre compte. Un seul compte peut jouer par ordinateur.
game-handoff-failed = Impossible de transmettre votre session au jeu. Veuillez réessayer.
game-launch-failed = Impossible d'ouvrir le jeu : { $error }

## Game button

game-action-checking = Vérification…
game-action-retry = Réessayer
game-action-coming-soon = Bientôt disponible
game-action-download = Télécharger
game-action-downloading = Téléchargement…
game-action-install = Installer
game-action-installing = Installation…
game-action-opening = Ouverture…
game-action-play = Jouer
game-action-maintenance = Maintenance
game-action-maintenance-tooltip = Le jeu est en maintenance. Revenez plus tard.
game-action-update = Mettre à jour
game-action-updating = Mise à jour…
game-action-update-launcher = Mettre à jour le launcher
game-action-running = En jeu

## Game status

game-status-checking = Recherche de mises à jour…
game-status-unavailable = Pas encore disponible
game-status-version-size = Version { $version } · { $size }
game-status-version = Version { $version }
game-status-downloading = Téléchargement… { $percent } %
game-status-ready-to-install = Téléchargement terminé, prêt à être installé
game-status-installing = Installation du jeu…
game-status-dev-build = Développement — build local
game-status-installed = Version { $version } installée
game-status-update-available = Nouvelle version { $remote } disponible (installée : { $installed })
launcher-update-available = Nouvelle version du launcher ({ $version }) — mettez-le à jour pour jouer
launcher-update-restarting = Redémarrage pour terminer la mise à jour du launcher…
game-status-running = Le jeu est en cours d'exécution

## Download, installation and launcher update errors

install-error-downloads-dir = Impossible de créer le dossier des téléchargements : { $error }
install-error-download = Échec du téléchargement : { $error }
install-error-write-download = Impossible d'enregistrer le téléchargement : { $error }
install-error-connection-lost = Connexion perdue pendant le téléchargement : { $error }
install-error-disk-full = Échec de l'enregistrement du téléchargement (disque plein ?) : { $error }
install-error-incomplete = Téléchargement incomplet ({ $received } sur { $total } octets). Veuillez réessayer.
install-error-corrupted = Fichier endommagé (le SHA-256 ne correspond pas). Veuillez réessayer.
install-error-signature = Signature du paquet non valide. Le téléchargement a peut-être été altéré — veuillez réessayer.
launcher-update-error-package = Le paquet de mise à jour du launcher est incomplet. Veuillez réessayer.
launcher-update-error-start = Impossible de lancer la mise à jour du launcher. Veuillez réessayer.
launcher-update-error-swap = Les fichiers du launcher n'ont pas pu être remplacés (code { $code }). Fermez tout programme susceptible d'utiliser le dossier du launcher et réessayez ; si l'échec persiste, réinstallez-le avec le programme d'installation.
install-error-release-mismatch = Le paquet ne correspond pas à la version attendue. Veuillez réessayer.
install-error-insecure-url = Adresse de téléchargement non autorisée (HTTPS uniquement) : { $url }
game-running-close-to-update = Le jeu est ouvert. Fermez-le pour l'installer ou le mettre à jour.
install-error-decrypt = Impossible de déchiffrer le paquet. Réessayez ou réinstallez.
install-error-finish-download = Impossible de terminer le téléchargement : { $error }
install-error-game-dir = Impossible de créer le dossier du jeu : { $error }
install-error-package-missing = Paquet introuvable : { $error }
install-error-package-invalid = Paquet non valide : { $error }
install-error-unsafe-path = Paquet refusé : chemin non sûr ({ $path })
install-error-create = Échec de la création de { $path } : { $error }
install-error-file-in-use = Impossible d'écrire { $path } — fermez le jeu et réessayez ({ $error })
install-error-extract = Échec de l'extraction de { $path } : { $error }
install-error-missing-exe = Il manque l'exécutable { $exe } dans le paquet
install-error-register = Échec de l'enregistrement de l'installation : { $error }

## Update check

manifest-error-fetch = Impossible de rechercher les mises à jour : { $error }
manifest-error-invalid = Manifeste non valide : { $error }
manifest-error-schema = Manifeste en version { $schema } — mettez à jour le launcher.

## Passwords

login-password-label = Mot de passe
login-password-placeholder = Votre mot de passe
login-password-empty = Saisissez votre mot de passe
login-forgot-password = Mot de passe oublié
password-rules = De 8 à 64 caractères. Évitez les mots de passe faciles, les suites (123456, abcdef) et votre adresse e-mail.
password-new-label = Nouveau mot de passe
password-new-placeholder = Créez un mot de passe
password-confirm-label = Confirmer le mot de passe
password-confirm-placeholder = Saisissez à nouveau le mot de passe
password-create-title = Créez votre mot de passe
password-create-submit = Créer et se connecter
password-reset-title = Changer de mot de passe
password-reset-submit = Enregistrer
password-reset-code-sent = Nous avons envoyé à { $email } un code pour changer votre mot de passe.
password-reset-done = Votre mot de passe a été changé. Connectez-vous avec le nouveau mot de passe.
password-too-short = Le mot de passe doit contenir au moins 8 caractères.
password-too-long = Le mot de passe peut contenir au maximum 64 caractères.
password-common = Ce mot de passe est trop courant. Choisissez-en un autre.
password-repeated = Le mot de passe ne peut pas être un seul caractère répété.
password-sequence = Le mot de passe ne peut pas être une suite (comme 123456 ou abcdef).
password-contains-email = Le mot de passe ne peut pas contenir votre adresse e-mail.
password-mismatch = Les mots de passe ne correspondent pas.

## Password and device server errors

auth-error-invalid-password = Mot de passe incorrect. Vérifiez-le et réessayez.
auth-error-weak-password = Ce mot de passe est trop faible. Choisissez-en un plus solide.
auth-error-password-required = Ce compte doit désormais avoir un mot de passe. Reconnectez-vous avec votre adresse e-mail pour en créer un.
auth-error-registration-expired = Votre inscription a pris trop de temps et a expiré. Veuillez recommencer.
auth-error-machine-in-use = Un autre compte joue déjà à Ulmora sur cet ordinateur. Fermez le jeu pour jouer avec ce compte.
auth-error-hardware-under-review = Cet ordinateur est en cours de vérification par notre équipe. Veuillez réessayer plus tard.

## Resending the code

code-resend = Renvoyer le code
code-resend-wait = Renvoyer le code dans { $seconds } s
code-resent-to = Nous avons envoyé un nouveau code à : { $email }

## Security notice on the first install

install-threat-title = Votre antivirus peut afficher une alerte
install-threat-body =
    Windows (SmartScreen, Defender ou votre antivirus) peut signaler le jeu comme une menace et tenter de le bloquer. C'est normal — le programme n'a pas encore de signature numérique reconnue — et cela ne signifie PAS qu'il contient un virus.

    Comment l'autoriser, étape par étape :
    1) SmartScreen (« Windows a protégé votre ordinateur ») : cliquez sur « Informations complémentaires », puis sur « Exécuter quand même ».
    2) L'antivirus ou Defender l'a bloqué ou mis en quarantaine : ouvrez « Sécurité Windows » > « Protection contre les virus et menaces » > « Historique de protection », trouvez l'élément et choisissez « Autoriser sur l'appareil ». Facultatif : ajoutez le dossier C:\TovikTecnologia aux exclusions.
    3) Avertissement du navigateur pendant le téléchargement : choisissez « Conserver » ou « Conserver quand même ».
install-threat-body-linux =
    Votre antivirus ou un autre outil de sécurité peut signaler le jeu comme une menace et tenter de le bloquer. C'est normal — le programme n'a pas encore de signature numérique reconnue — et cela ne signifie PAS qu'il contient un virus.

    Comment l'autoriser, étape par étape :
    1) Si l'outil a bloqué le jeu ou mis l'un de ses fichiers en quarantaine, restaurez le fichier et marquez-le comme autorisé dans cet outil.
    2) Facultatif : ajoutez le dossier du jeu { $folder } aux exclusions de l'outil.

## Uninstalling the game

game-uninstall-title = Désinstaller { $game }
game-uninstall-confirm =
    Supprimer { $game } de cet ordinateur ?

    Le dossier { $folder } sera supprimé. Votre compte et les paramètres du jeu sont conservés, et vous pourrez le réinstaller depuis Tovik Launcher.
game-uninstall-running = { $game } est ouvert. Fermez le jeu et réessayez.
game-uninstall-done = { $game } a été supprimé. Pour jouer à nouveau, ouvrez Tovik Launcher et cliquez sur « Télécharger ».
game-uninstall-failed =
    Impossible de supprimer tous les fichiers : { $error }

    Fermez tout programme qui utilise le dossier du jeu et réessayez.
