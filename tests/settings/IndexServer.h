#pragma once

#include <memory>

#include <QHostAddress>
#include <QMap>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Stands in for the version server: an HTTP server on loopback that answers
// GET with the body stored for the path (index pages as nginx writes them,
// made by indexPage()), 404 otherwise. A path in `cut` gets its full length
// announced and half its body before the connection drops; `silent` accepts
// connections and never answers. Runs on the test's event loop.
class IndexServer : public QObject {
public:
    QMap<QString, QByteArray> bodies;
    QSet<QString> cut;
    bool silent = false;
    // A path in `trickle` is sent in chunks of chunk_bytes every chunk_ms (a
    // slow link); with `stallAfterHalf` it stops sending after the half and
    // keeps the connection open.
    QSet<QString> trickle;
    int chunk_bytes = 4096;
    int chunk_ms = 50;
    bool stallAfterHalf = false;

    IndexServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, &IndexServer::accept);
        server_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_.serverPort(); }

    // A directory index in the common server form.
    static QByteArray indexPage(const QString& path, const QStringList& directories, const QStringList& files)
    {
        QByteArray page = "<html>\r\n<head><title>Index of " + path.toUtf8()
            + "</title></head>\r\n<body>\r\n<h1>Index of " + path.toUtf8()
            + "</h1><hr><pre><a href=\"../\">../</a>\r\n";
        auto line = [&page](const QString& name, const QByteArray& size) {
            page += "<a href=\"" + name.toUtf8() + "\">" + name.toUtf8() + "</a>"
                + QByteArray(std::max(1, 51 - int(name.size())), ' ') + "14-Mar-2025 09:26"
                + QByteArray(20 - size.size(), ' ') + size + "\r\n";
        };
        for (const QString& directory : directories)
            line(directory + QLatin1Char('/'), "-");
        for (const QString& file : files)
            line(file, "1234567");
        return page + "</pre><hr></body>\r\n</html>\r\n";
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    }

    void answer(QTcpSocket* socket)
    {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n") || silent)
            return;
        const QString path = QString::fromUtf8(request.split(' ').value(1));
        pending_.remove(socket);
        if (!bodies.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const QByteArray body = bodies.value(path);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        if (trickle.contains(path)) {
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<int>(0);
            connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent, body] {
                const int limit = stallAfterHalf ? body.size() / 2 : body.size();
                if (*sent >= limit) {
                    timer->stop();
                    if (!stallAfterHalf)
                        socket->disconnectFromHost();
                    return;
                }
                const QByteArray chunk = body.mid(*sent, std::min(chunk_bytes, limit - *sent));
                socket->write(chunk);
                *sent += chunk.size();
            });
            timer->start(chunk_ms);
            return;
        }
        if (cut.contains(path)) {
            // Closed after the half: fewer bytes than announced.
            socket->write(body.left(body.size() / 2));
            socket->disconnectFromHost();
            return;
        }
        socket->write(body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QTcpSocket*, QByteArray> pending_;
};
