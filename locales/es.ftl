# Tovik Launcher: mensajes en español.

## Common buttons and dialog titles

common-ok = Aceptar
common-cancel = Cancelar
dialog-error = Error
dialog-attention = Atención
dialog-login = Inicio de sesión
dialog-unknown-error = Algo salió mal. Inténtalo de nuevo.

## Language picker

language-picker-title = Idioma

## Sign-in form

auth-login-title = Iniciar sesión
auth-register-title = Crear cuenta
auth-login-toggle = ¿No tienes cuenta? Regístrate
auth-register-toggle = ¿Ya tienes cuenta? Inicia sesión
login-email-label = Correo electrónico
login-email-placeholder = nombre@ejemplo.com
login-keep-session = Mantener la sesión iniciada
login-keep-session-warning = Tu sesión seguirá iniciada en este dispositivo y no tendrás que volver a iniciar sesión.
login-enter-as = Continuar como
login-use-other-account = Usar otra cuenta
login-email-empty = Escribe tu correo
login-email-invalid = Correo no válido
login-email-bad-domain = Dominio no válido
login-email-bad-domain-title = Proveedor de correo no aceptado
login-email-bad-domain-help = Los correos de "@{ $domain }" no se pueden usar para iniciar sesión ni para crear una cuenta.

    Para proteger las cuentas del spam y de los correos desechables, solo aceptamos estos proveedores:

    { $domains }

    Usa un correo de alguno de ellos e inténtalo de nuevo.

## Sign-in answers

login-code-sent = Enviamos un código de acceso a tu correo.
login-code-sent-to = Enviamos un código de acceso a tu correo: { $email }
login-email-not-registered-title = Correo no registrado
login-email-not-registered = El correo { $email } no está registrado. Haz clic en "¿No tienes cuenta? Regístrate" para crear una cuenta.
login-response-email-not-registered = Correo no registrado: { $email }
login-response-banned = Esta cuenta está suspendida y no puede iniciar sesión.
login-response-session-refreshed = La sesión anterior se cerró. Enviamos un código nuevo a: { $email }
login-response-under-review = Tu cuenta está en revisión. Podrás iniciar sesión en cuanto nuestro equipo termine la verificación.

## Access code form

code-form-title = Confirmación
code-form-label = Código
code-form-submit = Iniciar sesión
code-incomplete = Completa todos los campos del código.
code-invalid-title = Código no válido

## Sign-up

register-dialog-title = Registro
register-code-sent = Enviamos un código de registro a tu correo.
register-code-sent-to = Enviamos un código de registro a tu correo: { $email }
code-check-spam = ¿No lo encuentras? Revisa la carpeta de spam o correo no deseado.
register-email-registered-title = Correo ya registrado
register-email-registered = El correo { $email } ya está registrado. Haz clic en "¿Ya tienes cuenta? Inicia sesión" para acceder.

## Terms of Use and Privacy Policy

terms-title = Términos de uso y Política de privacidad
terms-accept = He leído y acepto los Términos de uso y la Política de privacidad
terms-register = Registrarme
terms-loading = Cargando los Términos de uso y la Política de privacidad…
terms-error = No se pudieron cargar los Términos de uso y la Política de privacidad. Cierra esta ventana e inténtalo de nuevo.
terms-consent = Al crear una cuenta, aceptas los Términos de uso y la Política de privacidad anteriores.

## Account panel

account-connected-as = Sesión iniciada como
account-sign-out = Cerrar sesión

## Session

session-expired-title = Sesión expirada
session-expired = Tu sesión expiró. Vuelve a iniciar sesión.
session-ended-title = Sesión cerrada
session-connected-elsewhere = Se inició sesión con tu cuenta en otra computadora, así que esta sesión se cerró. Vuelve a iniciar sesión para seguir aquí.

## Account review and server maintenance

review-title = Cuenta en revisión
review-message = Nuestro equipo está verificando tu cuenta. Espera a que termine el proceso para acceder al juego.
maintenance-title = Servidor en mantenimiento
maintenance-default-message = Volveremos en unas horas.

## Penalties

penalty-title = Cuenta suspendida
penalty-date = Fecha
penalty-expires = Fin
penalty-type = Tipo
penalty-reason = Motivo
penalty-reason-missing = Motivo no indicado
penalty-evidence = Pruebas
penalty-permanent = Permanente
penalty-date-format = { $day }/{ $month }/{ $year } ({ $hour }:{ $minute })
penalty-ack-disciplined = Lo siento, me he convertido en una persona disciplinada
penalty-ack-apology = Entiendo mi error y pido disculpas a la comunidad
penalty-ack-new-person = Lo siento, me he convertido en una persona nueva

## Penalty categories

penalty-cat-hack = Uso de hacks o trampas
penalty-cat-offense = Conducta ofensiva
penalty-cat-prejudice = Discriminación
penalty-cat-racism = Racismo
penalty-cat-xenophobia = Xenofobia
penalty-cat-sexism = Sexismo
penalty-cat-fatphobia = Gordofobia
penalty-cat-religious = Intolerancia religiosa
penalty-cat-spam = Spam
penalty-cat-bad-name = Nombre inapropiado
penalty-cat-forbidden-sale = Venta prohibida
penalty-cat-impersonation = Suplantación de identidad
penalty-cat-unspecified = Sin especificar

## Sign-in server errors

auth-error-invalid-email = Correo no válido.
auth-error-unauthorized-domain = Este proveedor de correo no se acepta.
auth-error-email-registered = Este correo ya está registrado.
auth-error-invalid-code = Código no válido. Revísalo e inténtalo de nuevo.
auth-error-email-not-found = No se encontró el correo.
auth-error-account-banned = Esta cuenta está suspendida.
auth-error-rate-limited = Demasiados intentos. Espera un momento e inténtalo de nuevo.
auth-error-email-send-failed = No pudimos enviar el correo. Inténtalo de nuevo más tarde.
auth-error-internal = Error del servidor. Inténtalo de nuevo más tarde.
auth-error-connected-elsewhere = Esta cuenta ya está conectada en otra computadora.
auth-error-under-review = Tu cuenta está en revisión.
auth-error-comm-banned = Esta cuenta tiene prohibido chatear con otros jugadores.
auth-error-maintenance = El servidor está en mantenimiento. Inténtalo de nuevo más tarde.
auth-error-account-locked = Demasiados códigos incorrectos. Inténtalo de nuevo en { $minutes } min.
auth-error-retry-after = Demasiados intentos. Espera { $seconds } s e inténtalo de nuevo.
auth-error-service-unavailable = El servicio no está disponible en este momento. Inténtalo de nuevo más tarde.
auth-error-code-expired = Este código expiró. Solicita uno nuevo.
auth-error-generic = No se pudo completar la solicitud. Inténtalo de nuevo.

## Connection to the server

network-error-title = Error de conexión
network-not-connected = Sin conexión con el servidor.
network-server-full = El servidor está lleno. Inténtalo de nuevo en unos minutos.
network-connection-failed = Falló la conexión: { $error }
network-response-timeout = Se agotó el tiempo de espera de la respuesta del servidor
network-logout-timeout = Se agotó el tiempo de espera para que el servidor cerrara la sesión
network-server-not-configured = El servidor de Ulmora no está configurado.
network-invalid-address = Dirección de servidor no válida: { $host }
network-connect-timeout = Se agotó el tiempo de conexión con el servidor
network-retrying = Sin conexión con el servidor. Reintentando en { $seconds } s.
network-message-too-large = Mensaje demasiado grande
network-server-closed = El servidor cerró la conexión.
network-invalid-response = Respuesta no válida del servidor
network-launcher-outdated = El launcher está desactualizado. Actualízalo para jugar a Ulmora.
network-unexpected-response = Respuesta inesperada del servidor
network-kicked-rate-limited = Demasiados intentos. Espera antes de volver a intentarlo.
network-kicked-banned = El servidor bloqueó el acceso.
network-kicked-shutdown = El servidor se está reiniciando. Inténtalo de nuevo en breve.
network-kicked-timeout = Se agotó el tiempo de la conexión con el servidor.

## Close prompt

close-prompt-title = Cerrar Tovik Launcher
close-prompt-close-label = Cerrar:
close-prompt-close-help = cierra solo el launcher. El juego abierto sigue en ejecución.
close-prompt-end-session-label = Cerrar sesión y salir:
close-prompt-end-session-help = sale de la cuenta, borra la sesión guardada en esta computadora y cierra el launcher y el juego.
close-prompt-end-session = Cerrar sesión y salir
close-prompt-close = Cerrar

## Starting the game

game-login-required-title = Debes iniciar sesión
game-login-required = Inicia sesión en tu cuenta para jugar.
game-already-running-title = El juego ya está abierto
game-already-running = Ulmora ya está abierto en esta computadora.
login-blocked-game-running-title = Juego abierto
login-blocked-game-running = Cierra el juego antes de iniciar sesión con otra cuenta. Solo puede jugar una cuenta por computadora.
game-handoff-failed = No se pudo pasar tu sesión al juego. Inténtalo de nuevo.
game-launch-failed = No se pudo abrir el juego: { $error }

## Game button

game-action-checking = Comprobando…
game-action-retry = Reintentar
game-action-coming-soon = Próximamente
game-action-download = Descargar
game-action-downloading = Descargando…
game-action-install = Instalar
game-action-installing = Instalando…
game-action-opening = Abriendo…
game-action-play = Jugar
game-action-maintenance = Mantenimiento
game-action-maintenance-tooltip = El juego está en mantenimiento. Vuelve más tarde.
game-action-update = Actualizar
game-action-updating = Actualizando…
game-action-update-launcher = Actualizar launcher
game-action-running = En ejecución

## Game status

game-status-checking = Buscando actualizaciones…
game-status-unavailable = Aún no disponible
game-status-version-size = Versión { $version } · { $size }
game-status-version = Versión { $version }
game-status-downloading = Descargando… { $percent }%
game-status-ready-to-install = Descarga completa, listo para instalar
game-status-installing = Instalando el juego…
game-status-dev-build = Desarrollo — compilación local
game-status-installed = Versión { $version } instalada
game-status-update-available = Nueva versión { $remote } disponible (instalada: { $installed })
launcher-update-available = Nueva versión del launcher ({ $version }): actualízalo para jugar
launcher-update-restarting = Reiniciando para terminar la actualización del launcher…
game-status-running = El juego está en ejecución

## Download, installation and launcher update errors

install-error-downloads-dir = No se pudo crear la carpeta de descargas: { $error }
install-error-download = Falló la descarga: { $error }
install-error-write-download = No se pudo guardar la descarga: { $error }
install-error-connection-lost = Se perdió la conexión durante la descarga: { $error }
install-error-disk-full = No se pudo guardar la descarga (¿disco lleno?): { $error }
install-error-incomplete = Descarga incompleta ({ $received } de { $total } bytes). Inténtalo de nuevo.
install-error-corrupted = Archivo dañado (el SHA-256 no coincide). Inténtalo de nuevo.
install-error-signature = La firma del paquete no es válida. Es posible que la descarga se haya alterado; inténtalo de nuevo.
launcher-update-error-package = El paquete de actualización del launcher está incompleto. Inténtalo de nuevo.
launcher-update-error-start = No se pudo iniciar la actualización del launcher. Inténtalo de nuevo.
launcher-update-error-swap = No se pudieron reemplazar los archivos del launcher (código { $code }). Cierra cualquier programa que pueda estar usando la carpeta del launcher e inténtalo de nuevo; si sigue fallando, vuelve a instalarlo con el instalador.
install-error-release-mismatch = El paquete no corresponde a la versión esperada. Inténtalo de nuevo.
install-error-insecure-url = Dirección de descarga no permitida (solo HTTPS): { $url }
game-running-close-to-update = El juego está abierto. Ciérralo para instalar o actualizar.
install-error-decrypt = No se pudo descifrar el paquete. Inténtalo de nuevo o vuelve a instalar.
install-error-finish-download = No se pudo terminar la descarga: { $error }
install-error-game-dir = No se pudo crear la carpeta del juego: { $error }
install-error-package-missing = No se encontró el paquete: { $error }
install-error-package-invalid = Paquete no válido: { $error }
install-error-unsafe-path = Paquete rechazado: ruta no segura ({ $path })
install-error-create = No se pudo crear { $path }: { $error }
install-error-file-in-use = No se pudo escribir en { $path }: cierra el juego e inténtalo de nuevo ({ $error })
install-error-extract = No se pudo extraer { $path }: { $error }
install-error-missing-exe = Al paquete le falta el ejecutable { $exe }
install-error-register = No se pudo registrar la instalación: { $error }

## Update check

manifest-error-fetch = No se pudieron buscar actualizaciones: { $error }
manifest-error-invalid = Manifiesto no válido: { $error }
manifest-error-schema = Manifiesto en versión { $schema }: actualiza el launcher.

## Passwords

login-password-label = Contraseña
login-password-placeholder = Tu contraseña
login-password-empty = Escribe tu contraseña
login-forgot-password = Olvidé mi contraseña
password-rules = De 8 a 64 caracteres. Evita contraseñas fáciles, secuencias (123456, abcdef) y tu correo.
password-new-label = Nueva contraseña
password-new-placeholder = Crea una contraseña
password-confirm-label = Confirmar contraseña
password-confirm-placeholder = Vuelve a escribir la contraseña
password-create-title = Crea tu contraseña
password-create-submit = Crear contraseña e iniciar sesión
password-reset-title = Cambiar contraseña
password-reset-submit = Guardar nueva contraseña
password-reset-code-sent = Enviamos a { $email } un código para cambiar tu contraseña.
password-reset-done = Tu contraseña se cambió. Inicia sesión con la nueva contraseña.
password-too-short = La contraseña debe tener al menos 8 caracteres.
password-too-long = La contraseña puede tener como máximo 64 caracteres.
password-common = Esta contraseña es demasiado común. Elige otra.
password-repeated = La contraseña no puede ser un solo carácter repetido.
password-sequence = La contraseña no puede ser una secuencia (como 123456 o abcdef).
password-contains-email = La contraseña no puede contener tu correo.
password-mismatch = Las contraseñas no coinciden.

## Password and device server errors

auth-error-invalid-password = Contraseña incorrecta. Revísala e inténtalo de nuevo.
auth-error-weak-password = Esta contraseña es demasiado débil. Elige una más segura.
auth-error-password-required = Ahora esta cuenta necesita una contraseña. Vuelve a iniciar sesión con tu correo para crearla.
auth-error-registration-expired = Tu registro tardó demasiado y expiró. Empieza de nuevo.
auth-error-machine-in-use = Otra cuenta ya está jugando a Ulmora en esta computadora. Cierra el juego para jugar con esta cuenta.
auth-error-hardware-under-review = Nuestro equipo está revisando esta computadora. Inténtalo de nuevo más tarde.

## Resending the code

code-resend = Reenviar código
code-resend-wait = Reenviar código en { $seconds } s
code-resent-to = Enviamos un código nuevo a: { $email }

## Security notice on the first install

install-threat-title = Tu antivirus podría mostrar una alerta
install-threat-body =
    Windows (SmartScreen, Defender o tu antivirus) puede marcar el juego como una amenaza e intentar bloquearlo. Es normal —el programa todavía no tiene una firma digital reconocida— y NO significa que haya un virus.

    Cómo permitirlo, paso a paso:
    1) SmartScreen ("Windows protegió su PC"): haz clic en "Más información" y luego en "Ejecutar de todas formas".
    2) El antivirus o Defender lo bloqueó o lo puso en cuarentena: abre "Seguridad de Windows" > "Protección antivirus y contra amenazas" > "Historial de protección", busca el elemento y elige "Permitir en el dispositivo". Opcional: agrega la carpeta C:\TovikTecnologia a las exclusiones.
    3) Aviso del navegador durante la descarga: elige "Conservar" o "Conservar de todos modos".
install-threat-body-linux =
    Tu antivirus u otra herramienta de seguridad puede marcar el juego como una amenaza e intentar bloquearlo. Es normal —el programa todavía no tiene una firma digital reconocida— y NO significa que haya un virus.

    Cómo permitirlo, paso a paso:
    1) Si la herramienta bloqueó el juego o puso uno de sus archivos en cuarentena, restaura el archivo y márcalo como permitido en esa herramienta.
    2) Opcional: agrega la carpeta del juego { $folder } a las exclusiones de la herramienta.

## Uninstalling the game

game-uninstall-title = Desinstalar { $game }
game-uninstall-confirm =
    ¿Quitar { $game } de esta computadora?

    Se borrará la carpeta { $folder }. Tu cuenta y la configuración del juego se conservan, y puedes volver a instalarlo desde Tovik Launcher.
game-uninstall-running = { $game } está abierto. Cierra el juego e inténtalo de nuevo.
game-uninstall-done = Se quitó { $game }. Para volver a jugar, abre Tovik Launcher y haz clic en "Descargar".
game-uninstall-failed =
    No se pudieron eliminar todos los archivos: { $error }

    Cierra cualquier programa que esté usando la carpeta del juego e inténtalo de nuevo.
