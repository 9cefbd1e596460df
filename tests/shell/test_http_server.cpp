// The test HTTP server: one request per connection, answered from the route table.
#include "test_http_server.h"

#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>

namespace {

struct Credentials {
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate for 127.0.0.1, made once per test process and trusted by it.
const Credentials& credentials() {
    static const Credentials made = [] {
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make a test certificate");
        QFile cert_file(cert), key_file(key);
        cert_file.open(QIODevice::ReadOnly);
        key_file.open(QIODevice::ReadOnly);
        Credentials c{QSslCertificate(cert_file.readAll()), QSslKey(key_file.readAll(), QSsl::Ec)};
        auto trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificate(c.certificate);
        QSslConfiguration::setDefaultConfiguration(trusted);
        return c;
    }();
    return made;
}

}  // namespace

class TestHttpServerThread : public QThread {
  public:
    TestHttpServerThread(TestHttpServer& owner, QSemaphore& ready) : owner_(owner), ready_(ready) {}

  protected:
    void run() override {
        std::unique_ptr<QTcpServer> server;
        if (owner_.tls_) {
            auto tls = std::make_unique<QSslServer>();
            auto config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(credentials().certificate);
            config.setPrivateKey(credentials().key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(config);
            server = std::move(tls);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(),
                         [this, s = server.get()] {
                             while (auto* socket = s->nextPendingConnection()) serve(socket);
                         });
        server->listen(QHostAddress::LocalHost, 0);
        owner_.port_ = server->serverPort();
        ready_.release();
        exec();
    }

  private:
    void serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& request = pending_[socket];
            request += socket->readAll();
            if (!request.contains("\r\n\r\n")) return;
            const QByteArray target = request.split(' ').value(1);
            pending_.remove(socket);
            const auto response = owner_.response_for(target);
            if (response.pace == TestHttpServer::Pace::Silent) return;
            QByteArray out =
                "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
            for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
            if (response.with_length)
                out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += "Connection: close\r\n\r\n";
            switch (response.pace) {
                case TestHttpServer::Pace::Whole:
                    socket->write(out + response.body);
                    socket->disconnectFromHost();
                    break;
                case TestHttpServer::Pace::Stall:
                    socket->write(out + response.body);
                    break;
                case TestHttpServer::Pace::Trickle: {
                    socket->write(out);
                    auto* timer = new QTimer(socket);
                    QObject::connect(timer, &QTimer::timeout, socket,
                                     [socket, body = response.body, at = qsizetype(0)]() mutable {
                                         socket->write(body.mid(at++ % body.size(), 1));
                                     });
                    timer->start(100);
                    break;
                }
                case TestHttpServer::Pace::Endless: {
                    socket->write(out + response.body);
                    // Topped up whenever the client has taken most of what is queued, the
                    // encrypted bytes included.
                    const auto top_up = [socket, body = response.body] {
                        auto* tls = qobject_cast<QSslSocket*>(socket);
                        const qint64 queued =
                            socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
                        if (queued < body.size()) socket->write(body);
                    };
                    if (auto* tls = qobject_cast<QSslSocket*>(socket))
                        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, top_up);
                    else
                        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, top_up);
                    break;
                }
                case TestHttpServer::Pace::Silent:
                    break;
            }
        });
    }

    TestHttpServer& owner_;
    QSemaphore& ready_;
    QMap<QTcpSocket*, QByteArray> pending_;
};

TestHttpServer::TestHttpServer(bool tls) : tls_(tls) {
    // A proxy named by the environment must not stand between the tests and this server.
    qputenv("no_proxy", "127.0.0.1");
    if (tls) credentials();
    QSemaphore ready;
    thread_ = new TestHttpServerThread(*this, ready);
    thread_->start();
    ready.acquire();
}

TestHttpServer::~TestHttpServer() {
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void TestHttpServer::route(const QByteArray& path, Response response) {
    std::lock_guard lock(mu_);
    routes_[path] = std::move(response);
}

QString TestHttpServer::url(const QString& path_and_query) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls_ ? "https" : "http")
        .arg(port_)
        .arg(path_and_query);
}

QList<QByteArray> TestHttpServer::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

TestHttpServer::Response TestHttpServer::response_for(const QByteArray& target) {
    std::lock_guard lock(mu_);
    requests_ << target;
    const QByteArray path = target.split('?').front();
    if (auto it = routes_.find(path); it != routes_.end()) return *it;
    return Response{404, "Not Found", {{"Content-Type", "text/plain"}}, "no route"};
}

int TestHttpServer::closed_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
