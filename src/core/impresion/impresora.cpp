/*
 * Delivers finished bytes to the receipt printer and reports whether they printed, with a reason
 * for the cashier when they did not. enviar_a_impresora chooses the road from the shape of the
 * destination: "host:puerto" goes over a non-blocking TCP socket, anything else becomes a raw CUPS
 * job that is polled until it ends. Both roads block the calling thread while they wait. The two
 * texto_error functions turn lpr's output and errno values into Spanish.
 */
#include "core/impresion/impresora.h"

#include "core/base/log.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <cups/cups.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace pos {

namespace {

EnvioImpresora no_impreso(const QString& motivo) { return {false, motivo}; }

// ---- a network printer, straight over TCP (port 9100 usually)

class Socket {
public:
    // Takes ownership of the descriptor, so the continue and break paths in enviar_por_red close
    // it without further code. A negative value means there is nothing to close.
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits for what is left of a budget shared by several calls, not for a fresh period: with
// espera_ms 5000 and 1200 ms gone, poll gets 3800. False covers a spent budget, a poll failure and
// a wake-up without the wanted event.
bool esperar(int fd, short eventos, QElapsedTimer& reloj, int espera_ms) {
    const qint64 resta = espera_ms - reloj.elapsed();
    if (resta <= 0) return false;
    pollfd p{fd, eventos, 0};
    return ::poll(&p, 1, static_cast<int>(resta)) == 1 && (p.revents & eventos);
}

// ESC/POS real-time status (DLE EOT n), answered by the printer at once, one byte each:
// n = 1 printer (bit 3: off line), n = 2 off-line cause (bit 2: cover open; bit 5: stopped
// for lack of paper; bit 6: an error), n = 4 roll paper sensor (bits 5 and 6: paper end).
const char CONSULTA_ESTADO[] = "\x10\x04\x01\x10\x04\x02\x10\x04\x04";
// One budget for sending the query and reading its three answers. It is separate from espera_ms
// and starts after the ticket has been sent.
constexpr int ESPERA_ESTADO_MS = 2000;

// Why the printer cannot have printed, from its answers; nullopt when it is on line, with
// paper and its cover closed.
std::optional<QString> problema_del_estado(const unsigned char r[3], const QString& destino) {
    // r holds the answers to n = 1, 2 and 4 in that order. Causes are tested before the plain
    // off-line bit, because an open cover also takes the printer off line: r[0] = 0x1A with r[1] =
    // 0x16 has both 0x08 and 0x04 set, and the cashier is told about the cover.
    if (r[1] & 0x04) return QStringLiteral("La impresora «%1» tiene la tapa abierta.").arg(destino);
    // Paper end is accepted from either source: the roll sensor's bits 5 and 6 (0x60) or the
    // off-line cause's bit 5 (0x20).
    if ((r[2] & 0x60) || (r[1] & 0x20))
        return QStringLiteral("A la impresora «%1» se le terminó el papel.").arg(destino);
    if (r[1] & 0x40) return QStringLiteral("La impresora «%1» informa un error.").arg(destino);
    if (r[0] & 0x08) return QStringLiteral("La impresora «%1» está fuera de línea.").arg(destino);
    return std::nullopt;
}

// Asks the printer how it is once the ticket is in; a printer that does not answer within
// two seconds (never reads, jammed, another device on that port) has not printed it.
std::optional<QString> consultar_estado(int fd, const QString& destino) {
    QElapsedTimer reloj;
    reloj.start();
    const QString sin_respuesta =
        QStringLiteral(
            "La impresora de red «%1» no confirmó el ticket: no respondió la consulta de estado. Si es una "
            "impresora que no responde consultas, marcalo en Configuración → Impresora.")
            .arg(destino);
    qsizetype enviados = 0;
    // The array's closing zero is left out, so nine bytes go out: three queries of three bytes.
    const qsizetype largo = sizeof CONSULTA_ESTADO - 1;
    while (enviados < largo) {
        const ssize_t n = ::send(fd, CONSULTA_ESTADO + enviados, static_cast<size_t>(largo - enviados), MSG_NOSIGNAL);
        if (n > 0) enviados += n;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && esperar(fd, POLLOUT, reloj, ESPERA_ESTADO_MS))
            continue;
        else return sin_respuesta;
    }
    unsigned char respuesta[3];
    size_t leidos = 0;
    // The three answers may arrive in separate reads, so they are gathered until the array is
    // full. A recv of 0 means the printer closed the connection and counts as no answer.
    while (leidos < sizeof respuesta) {
        if (!esperar(fd, POLLIN, reloj, ESPERA_ESTADO_MS)) return sin_respuesta;
        const ssize_t n = ::recv(fd, respuesta + leidos, sizeof respuesta - leidos, 0);
        if (n > 0) leidos += static_cast<size_t>(n);
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        else return sin_respuesta;
    }
    return problema_del_estado(respuesta, destino);
}

EnvioImpresora enviar_por_red(const QString& destino, const QByteArray& bytes, int espera_ms, bool pedir_estado) {
    // The caller has already matched destino with es_destino_de_red, so there is a colon to split
    // at.
    const qsizetype dos_puntos = destino.lastIndexOf(':');
    const QByteArray host = destino.left(dos_puntos).trimmed().toUtf8();
    const QByteArray puerto = destino.mid(dos_puntos + 1).trimmed().toUtf8();
    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    addrinfo* direcciones = nullptr;
    if (::getaddrinfo(host.constData(), puerto.constData(), &pista, &direcciones) != 0 || !direcciones)
        return no_impreso(QStringLiteral("No se encontró la impresora de red «%1».").arg(destino));
    // The clock starts once the name is resolved and is shared by all the addresses and by
    // connecting and sending. An address that uses up the budget leaves no waiting time for the
    // next one.
    QElapsedTimer reloj;
    reloj.start();
    QString motivo = QStringLiteral("La impresora de red «%1» no responde.").arg(destino);
    bool enviado = false;
    for (addrinfo* a = direcciones; a && !enviado; a = a->ai_next) {
        // Non-blocking, so that connect and send return at once and esperar sets the limit; a
        // blocking connect could hold the till for the system's own, much longer timeout.
        // SOCK_CLOEXEC keeps the descriptor out of programs started meanwhile.
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (s.fd() < 0) continue;
        if (::connect(s.fd(), a->ai_addr, a->ai_addrlen) != 0) {
            int error = errno;
            // Writable means the attempt has ended, not that it succeeded: SO_ERROR then gives the
            // outcome, 0 when connected.
            if (error == EINPROGRESS && esperar(s.fd(), POLLOUT, reloj, espera_ms)) {
                socklen_t largo = sizeof error;
                ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &largo);
            } else if (error == EINPROGRESS) {
                // Still in progress when the wait ended without success: reported as a timeout, so
                // the cashier reads that wording instead of one for EINPROGRESS.
                error = ETIMEDOUT;
            }
            if (error != 0) {
                motivo = QStringLiteral("No se pudo conectar con la impresora de red «%1»: %2.")
                             .arg(destino, texto_error_red(error));
                continue;
            }
        }
        // send may take part of the ticket, so writing resumes from escritos, and a full buffer is
        // waited out within the same budget. MSG_NOSIGNAL turns a connection closed by the printer
        // into an error return; otherwise SIGPIPE could end the program.
        qsizetype escritos = 0;
        while (escritos < bytes.size()) {
            const ssize_t n = ::send(s.fd(), bytes.constData() + escritos, static_cast<size_t>(bytes.size() - escritos),
                                     MSG_NOSIGNAL);
            if (n > 0) {
                escritos += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                       esperar(s.fd(), POLLOUT, reloj, espera_ms)) {
                continue;
            } else {
                break;
            }
        }
        if (escritos == bytes.size()) {
            // Handed to the kernel is not printed: the printer itself is asked, when it answers.
            const std::optional<QString> problema =
                pedir_estado ? consultar_estado(s.fd(), destino) : std::optional<QString>();
            ::shutdown(s.fd(), SHUT_WR);
            if (problema) {
                motivo = *problema;
                break;  // the ticket reached this printer: never sent again to another address
            }
            enviado = true;
        } else {
            // Unlike a status problem this does not leave the loop: if there is another address,
            // it gets the ticket from the first byte.
            motivo = QStringLiteral("La impresora de red «%1» no recibió el ticket completo.").arg(destino);
        }
    }
    ::freeaddrinfo(direcciones);
    return enviado ? EnvioImpresora{true, {}} : no_impreso(motivo);
}

// ---- a CUPS queue, as a raw job

// CUPS's own text is English: the cashier gets what it means, the log gets the text.
QString error_cups() {
    // The text and the code both come from CUPS's last error, so this has to run right after the
    // failed request, before another CUPS call replaces it. Logging first is also what makes the
    // default message's mention of pos.log true.
    log_line(QStringLiteral("[impresora] CUPS: %1").arg(QString::fromUtf8(cupsLastErrorString())));
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("la impresora no existe en el sistema de impresión");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return QStringLiteral("el sistema de impresión (CUPS) no responde");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        return QStringLiteral("el sistema de impresión no permite imprimir a este usuario");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("la impresora no está aceptando trabajos");
    default:
        return QStringLiteral("el sistema de impresión informó un error (el detalle quedó en pos.log)");
    }
}

EnvioImpresora enviar_por_cups(const QString& cola, const QByteArray& bytes, int espera_ms) {
    const QByteArray nombre = cola.toUtf8();
    // A null result has two causes worth telling apart: the print system cannot be reached, or it
    // has no queue by that name.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nombre.constData(), nullptr);
    if (!dest) {
        if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
            return no_impreso(QStringLiteral("No se pudo conectar con el sistema de impresión (CUPS)."));
        return no_impreso(QStringLiteral("La impresora «%1» no existe en el sistema de impresión.").arg(cola));
    }
    // Both options are copied into QStrings before cupsFreeDests releases the memory they point
    // to. An option the queue does not report gives an empty string, which matches neither test
    // below, so the job is still tried.
    const QString estado = QString::fromUtf8(cupsGetOption("printer-state", dest->num_options, dest->options));
    const QString acepta =
        QString::fromUtf8(cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options));
    cupsFreeDests(1, dest);
    // 5 is IPP's "stopped" printer state. Checking it now avoids leaving a job in a paused queue.
    if (estado == QLatin1String("5"))
        return no_impreso(QStringLiteral("La impresora «%1» está detenida (pausada).").arg(cola));
    if (acepta == QLatin1String("false"))
        return no_impreso(QStringLiteral("La impresora «%1» no está aceptando trabajos.").arg(cola));

    // CUPS returns job number 0 when it could not create the job; the number is needed later to
    // find the job and to cancel it.
    const int trabajo = cupsCreateJob(CUPS_HTTP_DEFAULT, nombre.constData(), "Ticket", 0, nullptr);
    if (trabajo == 0)
        return no_impreso(QStringLiteral("La impresora «%1» rechazó el ticket: %2").arg(cola, error_cups()));
    // Opening the document, writing it and finishing it must run in this order, and the || stops
    // at the first that fails, so error_cups describes that one. CUPS_FORMAT_RAW asks for the
    // ESC/POS bytes to be passed on unconverted.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, nombre.constData(), trabajo, "ticket", CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), static_cast<size_t>(bytes.size())) !=
            HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(CUPS_HTTP_DEFAULT, nombre.constData()) != IPP_STATUS_OK) {
        return no_impreso(QStringLiteral("No se pudo enviar el ticket a «%1»: %2").arg(cola, error_cups()));
    }

    // Counts the wait for printing alone; the requests above are not part of espera_ms.
    QElapsedTimer reloj;
    reloj.start();
    for (;;) {
        cups_job_t* trabajos = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabajos, nombre.constData(), 0, CUPS_WHICHJOBS_ALL);
        // The starting value also serves when the job is not listed or the list could not be read:
        // it counts as pending and is asked about again until time runs out.
        ipp_jstate_t estado_trabajo = IPP_JSTATE_PENDING;
        for (int i = 0; i < n; ++i)
            if (trabajos[i].id == trabajo) estado_trabajo = trabajos[i].state;
        cupsFreeJobs(n, trabajos);
        // This test must come before the next one: IPP numbers the states stopped 6, cancelled 7,
        // aborted 8 and completed 9, so ">= stopped" alone would take a finished job for a failed
        // one.
        if (estado_trabajo == IPP_JSTATE_COMPLETED) return {true, {}};
        // A job given up here is cancelled, so it never comes out later beside its reprint.
        if (estado_trabajo >= IPP_JSTATE_STOPPED) {
            cupsCancelJob2(CUPS_HTTP_DEFAULT, nombre.constData(), trabajo, 0);
            return no_impreso(
                QStringLiteral("La impresora «%1» no imprimió el ticket (trabajo %2 cancelado o detenido).")
                    .arg(cola)
                    .arg(trabajo));
        }
        // Checked after reading the state, so a job found complete on the last round still counts
        // as printed, however late it is.
        if (reloj.elapsed() >= espera_ms) {
            cupsCancelJob2(CUPS_HTTP_DEFAULT, nombre.constData(), trabajo, 0);
            return no_impreso(QStringLiteral("La impresora «%1» no terminó el ticket en %2 segundos.")
                                  .arg(cola)
                                  .arg(espera_ms / 1000));
        }
        // Ten looks a second at most, so the default 5000 ms allows about fifty requests to CUPS.
        QThread::msleep(100);
    }
}

}  // namespace

bool es_destino_de_red(const QString& destino) {
    // Anything outside this shape is taken as a queue name: "cocina:9100" is a network printer,
    // while "Tickets" or "caja_1:9100" (an underscore is not accepted in the host) goes to CUPS.
    static const QRegularExpression forma(QStringLiteral("^[A-Za-z0-9.\\-]+:[0-9]{1,5}$"));
    return forma.match(destino.trimmed()).hasMatch();
}

EnvioImpresora enviar_a_impresora(const QString& destino, const QByteArray& bytes, int espera_ms, bool pedir_estado) {
    const QString d = destino.trimmed();
    if (d.isEmpty())
        return no_impreso(QStringLiteral("No hay una impresora de tickets elegida en Configuración → Impresora."));
    // pedir_estado matters for the direct connection alone; with a queue, the state of the job
    // gives the answer.
    return es_destino_de_red(d) ? enviar_por_red(d, bytes, espera_ms, pedir_estado)
                                : enviar_por_cups(d, bytes, espera_ms);
}

QString texto_error_lpr(const QString& salida) {
    struct Caso {
        const char* contiene;
        const char* texto;
    };
    // lpr (CUPS's) says these in English whatever the desktop's language.
    static const Caso casos[] = {
        {"No default destination",
         "La computadora no tiene una impresora predeterminada. Elegila en la configuración de impresoras del "
         "sistema, o elegí la impresora de tickets en Configuración → Impresora."},
        {"does not exist", "La impresora indicada no existe en el sistema de impresión."},
        {"scheduler is not running", "El sistema de impresión (CUPS) no está funcionando."},
        {"Unable to connect", "El sistema de impresión (CUPS) no está funcionando."},
        {"not accepting jobs", "La impresora no está aceptando trabajos (está pausada o detenida)."},
        {"Forbidden", "El sistema de impresión no permite imprimir a este usuario."},
    };
    if (!salida.trimmed().isEmpty()) log_line(QStringLiteral("[impresora] lpr: %1").arg(salida.trimmed()));
    // The first match wins and case is ignored, so "lpr: Error - No default destination
    // available." gives the first text. Output that matches no row gets the general message, and
    // its own words are already in the log.
    for (const Caso& c : casos)
        if (salida.contains(QLatin1String(c.contiene), Qt::CaseInsensitive)) return QString::fromUtf8(c.texto);
    return QStringLiteral("El sistema de impresión no aceptó el ticket (el detalle quedó en pos.log).");
}

// These are sentence endings, in lower case and without a full stop, because enviar_por_red puts
// them after "No se pudo conectar con la impresora de red «…»: " and adds the stop itself.
QString texto_error_red(int error) {
    switch (error) {
    case ECONNREFUSED:
        return QStringLiteral("rechazó la conexión (¿está encendida? ¿es ese el puerto?)");
    case ETIMEDOUT:
        return QStringLiteral("no contestó a tiempo (¿está encendida y conectada a la red?)");
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return QStringLiteral("no se llega a esa dirección por la red");
    case ECONNRESET:
        return QStringLiteral("cortó la conexión");
    default:
        return QStringLiteral("error de red %1 (el detalle quedó en pos.log)").arg(error);
    }
}

}  // namespace pos
