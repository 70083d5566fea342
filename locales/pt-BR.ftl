# Tovik Launcher: mensagens em português do Brasil.

## Common buttons and dialog titles

common-ok = OK
common-cancel = Cancelar
dialog-error = Erro
dialog-attention = Atenção
dialog-login = Login
dialog-unknown-error = Algo deu errado. Tente novamente.

## Language picker

language-picker-title = Idioma

## Sign-in form

auth-login-title = Entrar
auth-register-title = Criar conta
auth-login-toggle = Não tem uma conta? Cadastre-se
auth-register-toggle = Já tem uma conta? Faça login
login-email-label = E-mail
login-email-placeholder = nome@exemplo.com
login-keep-session = Manter conectado
login-keep-session-warning = Este dispositivo vai manter uma sessão conectada à conta, sem precisar entrar novamente.
login-enter-as = Continuar como
login-use-other-account = Usar outra conta
login-email-empty = Informe seu e-mail
login-email-invalid = E-mail inválido
login-email-bad-domain = Domínio inválido
login-email-bad-domain-title = Provedor de e-mail não aceito
login-email-bad-domain-help = E-mails de "@{ $domain }" não podem ser usados para entrar ou criar uma conta.

    Para proteger as contas contra spam e e-mails descartáveis, só aceitamos estes provedores:

    { $domains }

    Use um e-mail de um deles e tente novamente.

## Sign-in answers

login-code-sent = Enviamos um código de acesso para o seu e-mail.
login-code-sent-to = Enviamos um código de acesso para o seu e-mail: { $email }
login-email-not-registered-title = E-mail não cadastrado
login-email-not-registered = O e-mail { $email } não está cadastrado. Clique em "Não tem uma conta? Cadastre-se" para criar uma conta.
login-response-email-not-registered = E-mail não cadastrado: { $email }
login-response-banned = Esta conta está suspensa e não pode entrar.
login-response-session-refreshed = A sessão anterior foi encerrada. Enviamos um novo código para: { $email }
login-response-under-review = Sua conta está em análise. Você poderá entrar assim que nossa equipe concluir a verificação.

## Access code form

code-form-title = Confirmação
code-form-label = Código
code-form-submit = Entrar
code-incomplete = Preencha todos os campos do código.
code-invalid-title = Código inválido

## Sign-up

register-dialog-title = Cadastro
register-code-sent = Enviamos um código de cadastro para o seu e-mail.
register-code-sent-to = Enviamos um código de cadastro para o seu e-mail: { $email }
code-check-spam = Não encontrou? Confira a caixa de spam ou de lixo eletrônico.
register-email-registered-title = E-mail já cadastrado
register-email-registered = O e-mail { $email } já está cadastrado. Clique em "Já tem uma conta? Faça login" para acessá-la.

## Terms of Use and Privacy Policy

terms-title = Termos de Uso e Política de Privacidade
terms-accept = Li e aceito os Termos de Uso e a Política de Privacidade
terms-register = Cadastrar
terms-loading = Carregando os Termos de Uso e a Política de Privacidade…
terms-error = Não foi possível carregar os Termos de Uso e a Política de Privacidade. Feche esta janela e tente novamente.
terms-consent = Ao criar uma conta, você concorda com os Termos de Uso e a Política de Privacidade acima.

## Account panel

account-connected-as = Conectado como
account-sign-out = Sair

## Session

session-expired-title = Sessão expirada
session-expired = Sua sessão expirou. Entre novamente.
session-ended-title = Sessão encerrada
session-connected-elsewhere = Houve um login na sua conta em outro computador, por isso esta sessão foi encerrada. Entre novamente para continuar aqui.

## Account review and server maintenance

review-title = Conta em análise
review-message = Sua conta está sendo verificada pela nossa equipe. Aguarde a conclusão do processo para acessar o jogo.
maintenance-title = Servidor em manutenção
maintenance-default-message = Voltamos em algumas horas.

## Penalties

penalty-title = Conta suspensa
penalty-date = Data
penalty-expires = Término
penalty-type = Tipo
penalty-reason = Motivo
penalty-reason-missing = Motivo não informado
penalty-evidence = Provas
penalty-permanent = Permanente
penalty-date-format = { $day }/{ $month }/{ $year } ({ $hour }h { $minute }m)
penalty-ack-disciplined = Peço desculpas, me tornei uma pessoa disciplinada
penalty-ack-apology = Entendo meu erro e peço desculpas à comunidade
penalty-ack-new-person = Peço desculpas, me tornei uma nova pessoa

## Penalty categories

penalty-cat-hack = Uso de hack ou trapaça
penalty-cat-offense = Comportamento ofensivo
penalty-cat-prejudice = Preconceito
penalty-cat-racism = Racismo
penalty-cat-xenophobia = Xenofobia
penalty-cat-sexism = Sexismo
penalty-cat-fatphobia = Gordofobia
penalty-cat-religious = Intolerância religiosa
penalty-cat-spam = Spam
penalty-cat-bad-name = Nome impróprio
penalty-cat-forbidden-sale = Venda proibida
penalty-cat-impersonation = Falsa identidade
penalty-cat-unspecified = Não especificado

## Sign-in server errors

auth-error-invalid-email = E-mail inválido.
auth-error-unauthorized-domain = Este provedor de e-mail não é aceito.
auth-error-email-registered = Este e-mail já está cadastrado.
auth-error-invalid-code = Código inválido. Confira e tente novamente.
auth-error-email-not-found = E-mail não encontrado.
auth-error-account-banned = Esta conta está suspensa.
auth-error-rate-limited = Muitas tentativas. Aguarde um pouco e tente novamente.
auth-error-email-send-failed = Não conseguimos enviar o e-mail. Tente novamente mais tarde.
auth-error-internal = Erro no servidor. Tente novamente mais tarde.
auth-error-connected-elsewhere = Esta conta já está conectada em outro computador.
auth-error-under-review = Sua conta está em análise.
auth-error-comm-banned = Esta conta está proibida de conversar com outros jogadores.
auth-error-maintenance = O servidor está em manutenção. Tente novamente mais tarde.
auth-error-account-locked = Muitos códigos incorretos. Tente novamente em { $minutes } min.
auth-error-retry-after = Muitas tentativas. Aguarde { $seconds } s e tente novamente.
auth-error-service-unavailable = O serviço está temporariamente indisponível. Tente novamente mais tarde.
auth-error-code-expired = Este código expirou. Peça um novo.
auth-error-generic = Não foi possível concluir a solicitação. Tente novamente.

## Connection to the server

network-error-title = Erro de conexão
network-not-connected = Sem conexão com o servidor.
network-server-full = O servidor está cheio. Tente novamente em alguns minutos.
network-connection-failed = Falha na conexão: { $error }
network-response-timeout = Tempo esgotado aguardando a resposta do servidor
network-logout-timeout = Tempo esgotado aguardando o servidor encerrar a sessão
network-server-not-configured = O servidor do Ulmora não está configurado.
network-invalid-address = Endereço de servidor inválido: { $host }
network-connect-timeout = Tempo esgotado ao conectar ao servidor
network-retrying = Sem conexão com o servidor. Tentando novamente em { $seconds } s.
network-message-too-large = Mensagem grande demais
network-server-closed = O servidor encerrou a conexão.
network-invalid-response = Resposta inválida do servidor
network-launcher-outdated = O launcher está desatualizado. Atualize-o para jogar Ulmora.
network-unexpected-response = Resposta inesperada do servidor
network-kicked-rate-limited = Muitas tentativas. Aguarde antes de tentar novamente.
network-kicked-banned = Acesso bloqueado pelo servidor.
network-kicked-shutdown = O servidor está reiniciando. Tente novamente em instantes.
network-kicked-timeout = Tempo de conexão com o servidor esgotado.

## Close prompt

close-prompt-title = Fechar o Tovik Launcher
close-prompt-close-label = Fechar:
close-prompt-close-help = fecha apenas o launcher. O jogo aberto continua rodando.
close-prompt-end-session-label = Encerrar sessão:
close-prompt-end-session-help = sai da conta, apaga a sessão salva neste computador e fecha o launcher e o jogo.
close-prompt-end-session = Encerrar sessão
close-prompt-close = Fechar

## Starting the game

game-login-required-title = Login necessário
game-login-required = Entre na sua conta para jogar.
game-already-running-title = Jogo já aberto
game-already-running = Ulmora já está aberto neste computador.
login-blocked-game-running-title = Jogo aberto
login-blocked-game-running = Feche o jogo antes de entrar com outra conta. Só uma conta pode jogar por computador.
game-handoff-failed = Não foi possível passar sua sessão para o jogo. Tente novamente.
game-launch-failed = Não foi possível abrir o jogo: { $error }

## Game button

game-action-checking = Verificando…
game-action-retry = Tentar novamente
game-action-coming-soon = Em breve
game-action-download = Baixar
game-action-downloading = Baixando…
game-action-install = Instalar
game-action-installing = Instalando…
game-action-opening = Abrindo…
game-action-play = Jogar
game-action-maintenance = Manutenção
game-action-maintenance-tooltip = O jogo está em manutenção. Volte mais tarde.
game-action-update = Atualizar
game-action-updating = Atualizando…
game-action-update-launcher = Atualizar launcher
game-action-running = Em execução

## Game status

game-status-checking = Procurando atualizações…
game-status-unavailable = Ainda não disponível
game-status-version-size = Versão { $version } · { $size }
game-status-version = Versão { $version }
game-status-downloading = Baixando… { $percent }%
game-status-ready-to-install = Download concluído, pronto para instalar
game-status-installing = Instalando o jogo…
game-status-dev-build = Desenvolvimento — build local
game-status-installed = Versão { $version } instalada
game-status-update-available = Nova versão { $remote } disponível (instalada: { $installed })
launcher-update-available = Nova versão do launcher ({ $version }) — atualize para jogar
launcher-update-restarting = Reiniciando para concluir a atualização do launcher…
game-status-running = O jogo está aberto

## Download, installation and launcher update errors

install-error-downloads-dir = Não foi possível criar a pasta de downloads: { $error }
install-error-download = Falha no download: { $error }
install-error-write-download = Não foi possível salvar o download: { $error }
install-error-connection-lost = A conexão caiu durante o download: { $error }
install-error-disk-full = Falha ao salvar o download (disco cheio?): { $error }
install-error-incomplete = Download incompleto ({ $received } de { $total } bytes). Tente novamente.
install-error-corrupted = Arquivo corrompido (o SHA-256 não confere). Tente novamente.
install-error-signature = Assinatura do pacote inválida. O download pode ter sido adulterado — tente novamente.
launcher-update-error-package = O pacote de atualização do launcher está incompleto. Tente novamente.
launcher-update-error-start = Não foi possível iniciar a atualização do launcher. Tente novamente.
launcher-update-error-swap = Não foi possível substituir os arquivos do launcher (código { $code }). Feche qualquer programa que possa estar usando a pasta do launcher e tente novamente; se continuar falhando, reinstale com o instalador.
install-error-release-mismatch = O pacote não corresponde à versão esperada. Tente novamente.
install-error-insecure-url = Endereço de download não permitido (apenas HTTPS): { $url }
game-running-close-to-update = O jogo está aberto. Feche-o para instalar ou atualizar.
install-error-decrypt = Não foi possível descriptografar o pacote. Tente novamente ou reinstale.
install-error-finish-download = Não foi possível concluir o download: { $error }
install-error-game-dir = Não foi possível criar a pasta do jogo: { $error }
install-error-package-missing = Pacote não encontrado: { $error }
install-error-package-invalid = Pacote inválido: { $error }
install-error-unsafe-path = Pacote recusado: caminho inseguro ({ $path })
install-error-create = Falha ao criar { $path }: { $error }
install-error-file-in-use = Não foi possível gravar { $path } — feche o jogo e tente novamente ({ $error })
install-error-extract = Falha ao extrair { $path }: { $error }
install-error-missing-exe = O pacote não contém o executável { $exe }
install-error-register = Falha ao registrar a instalação: { $error }

## Update check

manifest-error-fetch = Não foi possível procurar atualizações: { $error }
manifest-error-invalid = Manifesto inválido: { $error }
manifest-error-schema = Manifesto na versão { $schema } — atualize o launcher.

## Passwords

login-password-label = Senha
login-password-placeholder = Sua senha
login-password-empty = Informe sua senha
login-forgot-password = Esqueci minha senha
password-rules = De 8 a 64 caracteres. Evite senhas fáceis, sequências (123456, abcdef) e o seu e-mail.
password-new-label = Nova senha
password-new-placeholder = Crie uma senha
password-confirm-label = Confirmar senha
password-confirm-placeholder = Digite a senha novamente
password-create-title = Crie sua senha
password-create-submit = Criar senha e entrar
password-reset-title = Alterar senha
password-reset-submit = Salvar nova senha
password-reset-code-sent = Enviamos para { $email } um código para alterar sua senha.
password-reset-done = Sua senha foi alterada. Entre com a nova senha.
password-too-short = A senha precisa ter pelo menos 8 caracteres.
password-too-long = A senha pode ter no máximo 64 caracteres.
password-common = Esta senha é muito comum. Escolha outra.
password-repeated = A senha não pode ser um único caractere repetido.
password-sequence = A senha não pode ser uma sequência (como 123456 ou abcdef).
password-contains-email = A senha não pode conter o seu e-mail.
password-mismatch = As senhas não coincidem.

## Password and device server errors

auth-error-invalid-password = Senha incorreta. Confira e tente novamente.
auth-error-weak-password = Esta senha é fraca demais. Escolha uma mais forte.
auth-error-password-required = Agora esta conta precisa de uma senha. Entre novamente com seu e-mail para criar uma.
auth-error-registration-expired = Seu cadastro demorou demais e expirou. Comece novamente.
auth-error-machine-in-use = Outra conta já está jogando Ulmora neste computador. Feche o jogo para jogar com esta conta.
auth-error-hardware-under-review = Este computador está em análise pela nossa equipe. Tente novamente mais tarde.

## Resending the code

code-resend = Reenviar código
code-resend-wait = Reenviar código em { $seconds } s
code-resent-to = Enviamos um novo código para: { $email }

## Security notice on the first install

install-threat-title = Seu antivírus pode dar um alerta
install-threat-body =
    O Windows (SmartScreen, Defender ou seu antivírus) pode apontar o jogo como ameaça e tentar bloqueá-lo. Isso é esperado — o programa ainda não tem uma assinatura digital reconhecida — e NÃO significa que haja vírus.

    Como liberar, passo a passo:
    1) SmartScreen ("O Windows protegeu o computador"): clique em "Mais informações" e depois em "Executar assim mesmo".
    2) O antivírus/Defender bloqueou ou pôs em quarentena: abra "Segurança do Windows" > "Proteção contra vírus e ameaças" > "Histórico de proteção", encontre o item e escolha "Permitir no dispositivo". Opcional: adicione a pasta C:\TovikTecnologia às exclusões.
    3) Aviso do navegador durante o download: escolha "Manter" ou "Manter mesmo assim".
install-threat-body-linux =
    Seu antivírus ou outra ferramenta de segurança pode apontar o jogo como ameaça e tentar bloqueá-lo. Isso é esperado — o programa ainda não tem uma assinatura digital reconhecida — e NÃO significa que haja vírus.

    Como liberar, passo a passo:
    1) Se a ferramenta bloqueou o jogo ou pôs um arquivo dele em quarentena, restaure o arquivo e marque-o como permitido nessa ferramenta.
    2) Opcional: adicione a pasta do jogo { $folder } às exclusões da ferramenta.

## Uninstalling the game

game-uninstall-title = Desinstalar { $game }
game-uninstall-confirm =
    Remover { $game } deste computador?

    A pasta { $folder } será apagada. Sua conta e as configurações do jogo são mantidas, e você pode instalá-lo novamente pelo Tovik Launcher.
game-uninstall-running = { $game } está aberto. Feche o jogo e tente novamente.
game-uninstall-done = { $game } foi removido. Para jogar novamente, abra o Tovik Launcher e clique em "Baixar".
game-uninstall-failed =
    Não foi possível remover todos os arquivos: { $error }

    Feche qualquer programa que esteja usando a pasta do jogo e tente novamente.
