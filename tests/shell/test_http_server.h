// A small HTTP/1.1 server on 127.0.0.1 for download tests, plain or over TLS, on its own thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QThread>
#include <mutex>
#include <utility>

class TestHttpServer {
  public:
    // How the answer goes out. Every pace but Whole keeps the connection open until the client
    // or the server goes.
    enum class Pace {
        Whole,    // head and body at once, then the connection closes
        Silent,   // no answer at all
        Stall,    // head and body, then nothing more
        Trickle,  // head, then one byte of the body every 100 ms, for ever
        Endless,  // head, then the body over and over as fast as the client reads
    };
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool with_length = true;  // false: no Content-Length, the body ends when the server closes
        Pace pace = Pace::Whole;
    };

    // With TLS, the server presents a certificate for 127.0.0.1 that this process trusts.
    explicit TestHttpServer(bool tls = false);
    ~TestHttpServer();

    void route(const QByteArray& path, Response response);
    QString url(const QString& path_and_query) const;
    // Request targets (path and query) in the order they came.
    QList<QByteArray> requests() const;

    // A loopback port where nothing listens.
    static int closed_port();

  private:
    friend class TestHttpServerThread;
    Response response_for(const QByteArray& target);

    mutable std::mutex mu_;
    QMap<QByteArray, Response> routes_;
    QList<QByteArray> requests_;
    bool tls_;
    int port_ = 0;
    QThread* thread_ = nullptr;
};
