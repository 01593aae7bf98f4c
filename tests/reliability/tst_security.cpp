// Input from servers that must not reach further than it should: certificates that do not
// verify, image names that try to leave the course folder, and HTML in the course page's and
// exam panel's labels that names local files.
#include "app/Startup.h"
#include "base/Configs.h"
#include "exams/MExam.h"
#include "library/Icon.h"
#include "library/SCourse.h"
#include "library/WExam.h"
#include "player/MImage.h"
#include "window/WMain.h"
#include "window/Win.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QStringList Tree(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

} // namespace

class TestSecurity : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    std::unique_ptr<Win> win;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QNetworkReply*>();
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        win = std::make_unique<Win>();
    }

    void cleanupTestCase() { win.reset(); }

    // An HTTPS server whose certificate does not verify (self-signed): the window's requests
    // to it fail with a handshake error and deliver no bytes.
    void unverifiedCertificateFailsTheRequest()
    {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert}),
                 0);
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("openssl"),
                     {"s_server", "-quiet", "-accept", QStringLiteral("127.0.0.1:%1").arg(port),
                      "-cert", cert, "-key", key, "-www"});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                return socket.waitForConnected(100);
            }(),
            10000);

        const QUrl url(QStringLiteral("https://127.0.0.1:%1/?p=2&v=33").arg(port));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/octet-stream"));
        for (const bool post : {false, true}) {
            QNetworkReply* reply = post ? win->network.post(request, QByteArray(34, 'x'))
                                        : win->network.get(QNetworkRequest(url));
            QSignalSpy finished(reply, &QNetworkReply::finished);
            QVERIFY(finished.wait(20000));
            QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
            QVERIFY(reply->readAll().isEmpty());
        }
        server.kill();
        server.waitForFinished();
    }

    // Image names from the course document are plain file names in the course's data folder:
    // anything else is neither fetched nor written.
    void imageNamesStayInTheCourseFolder_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"../escape.png", "..", ".", "a/b.png", "/tmp/abs.png", "..\\x.png",
                                 "data/../../x.png", ""})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void imageNamesStayInTheCourseFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("course/data"))));
        const QStringList before = Tree(root.path());
        win->folder = QDir(root.filePath(QStringLiteral("course")));
        bool done = false;
        QSignalSpy requests(&win->network, &QNetworkAccessManager::finished);
        win->Image(name, [&done] { done = true; });
        QVERIFY(done); // answered at once: no request was made
        QTest::qWait(50);
        QCOMPARE(requests.count(), 0);
        QCOMPARE(Tree(root.path()), before);
    }

    // Picture names from the course document are shown from the course's picture folder only:
    // a name that leaves it shows nothing, even when the file it names is a real picture.
    void pictureNamesAreShownFromTheCourseFolderOnly()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("course/data"))));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(root.filePath(QStringLiteral("outside.png"))));
        QVERIFY(image.save(root.filePath(QStringLiteral("course/data/inside.png"))));
        MImage* picture = win->area->picture;
        picture->folder = QDir(root.filePath(QStringLiteral("course/data")));
        picture->Show(QStringLiteral("inside.png"));
        QVERIFY(!picture->isHidden()); // the fixture can show a picture
        for (const QString& name :
             {QStringLiteral("../../outside.png"), root.filePath(QStringLiteral("outside.png")),
              QStringLiteral("..\\..\\outside.png"), QStringLiteral("..")}) {
            picture->Show(QStringLiteral("inside.png"));
            picture->Show(name);
            QVERIFY2(picture->isHidden(), qPrintable(name));
        }
    }

    // Every SQL statement of the program and the tools is constant text: values travel as
    // bound parameters, never spliced into the statement (+, arg, number).
    void sqlStatementsBindTheirValues()
    {
        const QRegularExpression call(
            QStringLiteral("(\\.prepare|\\.exec|QSqlQuery\\s*\\w*)\\s*\\("));
        const QRegularExpression literal(QStringLiteral("\"(?:\\\\.|[^\"\\\\])*\""));
        const QRegularExpression splice(QStringLiteral("\\+|\\.arg\\(|number\\(|%"));
        int statements = 0;
        QStringList spliced;
        for (const char* area : {"app", "window", "library", "downloads", "exams", "settings",
                                 "player", "media", "tools"}) {
            QDirIterator it(QStringLiteral(QUILLON_SOURCE_DIR "/") + QLatin1String(area), {"*.cpp"},
                            QDir::Files);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                for (auto match = call.globalMatch(text); match.hasNext();) {
                    const auto m = match.next();
                    // The argument list, up to its closing parenthesis.
                    int depth = 1;
                    int end = m.capturedEnd();
                    bool quoted = false;
                    for (; end < text.size() && depth > 0; ++end) {
                        const QChar c = text[end];
                        if (c == QLatin1Char('"') && text[end - 1] != QLatin1Char('\\'))
                            quoted = !quoted;
                        else if (!quoted && c == QLatin1Char('('))
                            ++depth;
                        else if (!quoted && c == QLatin1Char(')'))
                            --depth;
                    }
                    QString argument = text.mid(m.capturedEnd(), end - m.capturedEnd() - 1);
                    if (!argument.contains(QLatin1Char('"')))
                        continue; // no statement text here (exec(), a database argument)
                    ++statements;
                    argument.remove(literal);
                    if (argument.contains(splice))
                        spliced.append(file.fileName() + QLatin1String(": ")
                                       + text.mid(m.capturedStart(), end - m.capturedStart()));
                }
            }
        }
        QVERIFY(statements > 20);
        QVERIFY2(spliced.isEmpty(), qPrintable(spliced.join(QLatin1Char('\n'))));
    }

    // HTML from the server in the course page's and the exam panel's labels names local files
    // as pictures and as links: no label loads the picture, and no label opens links itself.
    void labelsDoNotOpenLocalFiles()
    {
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("big.png"));
        QImage image(600, 600, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const QString html
            = QStringLiteral(
                  "<img src=\"%1\"><img src=\"file://%1\"><a href=\"file://%1\">open</a>")
                  .arg(picture);
        const QString hex = QStringLiteral("00000000000000000000000%1");
        const QJsonArray items {
            QJsonObject {{"type", "seg"},
                         {"name", QString(QStringLiteral("Part ") + html)},
                         {"stat", 1},
                         {"desc", html}},
            QJsonObject {{"_id", hex.arg(1)},
                         {"type", "vid"},
                         {"name", html},
                         {"stat", 1},
                         {"time", 60},
                         {"desc", html},
                         {"size", QJsonArray {1000, 0}},
                         {"cdn", QJsonArray {1, 0}}},
            QJsonObject {
                {"_id", hex.arg(2)},
                {"type", "exm"},
                {"name", html},
                {"stat", 1},
                {"desc", html},
                {"exam", QJsonObject {{"preq", 0}, {"mark", 50}, {"time", 5}, {"wait", 0}}},
                {"items",
                 QJsonArray {QJsonObject {
                     {"_id", hex.arg(9)}, {"desc", html}, {"opts", QJsonArray {html, html}}}}}},
        };
        SCourse page;
        page.resize(500, 800);
        page.Course(QDir(dir.path()), QJsonObject {{"name", html}, {"desc", html}}, items,
                    QJsonObject {});
        page.show();
        MExam* panel = win->area->exam;
        const QList<WExam*> exams = page.findChildren<WExam*>();
        QCOMPARE(exams.size(), 1);
        panel->Show(exams[0]);
        // Every label: a name is elided before the picture's path, and must not load it either.
        QList<QLabel*> labels = page.findChildren<QLabel*>() + panel->findChildren<QLabel*>();
        int rich = 0;
        QStringList loading;
        for (QLabel* label : labels) {
            if (label->text().isEmpty())
                continue;
            rich += label->text().contains(picture);
            QVERIFY2(!label->openExternalLinks(), qPrintable(label->objectName()));
            // A loaded 600-pixel picture makes the label at least that tall.
            if (label->sizeHint().height() >= 300 || label->heightForWidth(400) >= 300)
                loading.append(label->objectName());
        }
        QVERIFY(rich > 0);
        QCOMPARE(loading, QStringList());
        panel->Show(nullptr);
    }
};

QTEST_MAIN(TestSecurity)
#include "tst_security.moc"
