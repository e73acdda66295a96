/*
 * Lets the real controller fetch news over HTTPS from a local server and checks when an update
 * notice appears and what is stored about it. OnQuarnConnectFinished starts the request, the reply
 * comes back through Qt's event loop, and the outcome shows in the dismissable warning, the two
 * lastVersionNotice settings and the log. The server has to exist and its address has to be in the
 * settings before a request starts, and each check has to wait until the reply was handled.
 */
#include "controlleractions.h"
#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/logcapture.h"
#include "tandril/tandril_api.h"
#include "vrcore/process.h"
#include "vrcore/version.h"

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace {

/// The store's news service on the loopback address, over HTTPS with a certificate of its own
/// that this process trusts. Each request gets the current reply.
class CNewsServer {
public:
    // Makes the key and certificate, gives them to the server, has the process trust them and only
    // then listens.
    explicit CNewsServer(const std::string& sFolder) {
        const std::string sKey = sFolder + "/news.key";
        const std::string sCertificate = sFolder + "/news.pem";
        std::string sOutput;
        // The certificate names the address itself, as a client checks the host that it connects
        // to against the certificate's names.
        const uint32_t unExit = GetCommandOutput(
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                sKey + " -out " + sCertificate,
            &sOutput);
        EXPECT_EQ(unExit, 0u) << sOutput;
        // A file without a certificate gives a null one here instead of an access past the list's
        // end.
        const QSslCertificate certificate =
            QSslCertificate::fromPath(QString::fromStdString(sCertificate)).value(0);
        QFile keyFile(QString::fromStdString(sKey));
        keyFile.open(QIODevice::ReadOnly);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        m_server.setSslConfiguration(configuration);

        // The default configuration holds for the whole process and is taken up by requests made
        // later, so this comes before the controller asks for news. The server's own
        // configuration, with the private key, stays apart from it.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);

        // One signal may stand for several waiting connections, so the loop takes them until
        // nextPendingConnection returns null.
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this] {
            while (auto* pSocket = static_cast<QSslSocket*>(m_server.nextPendingConnection()))
                Serve(pSocket);
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }

    // The port is the one that listen was given by the system, so the address is known only after
    // construction.
    QString Address() const {
        return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
    }
    void SetReply(std::string sBody) { m_sBody = std::move(sBody); }

private:
    void Serve(QSslSocket* pSocket) {
        QObject::connect(pSocket, &QSslSocket::readyRead, pSocket, [this, pSocket] {
            // A request head may arrive in pieces. Peeking leaves the bytes in the socket, so the
            // next readyRead sees the head from its start; only a head that ends in an empty line
            // is answered.
            if (!pSocket->peek(8192).contains("\r\n\r\n"))
                return;
            pSocket->readAll();
            pSocket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                           QByteArray::number(qsizetype(m_sBody.size())) +
                           "\r\nConnection: close\r\n\r\n" + QByteArray::fromStdString(m_sBody));
            // Closing waits for the bytes still to be written, so the reply goes out whole. The
            // socket then deletes itself through the disconnected signal.
            pSocket->disconnectFromHost();
        });
        QObject::connect(pSocket, &QSslSocket::disconnected, pSocket, &QObject::deleteLater);
    }

    QSslServer m_server;
    std::string m_sBody;
};

// Builds a reply with one event whose name holds the running version, so that it always matches
// this build. The post time goes in as a number and the id as a string.
std::string Announcement(uint64_t ulPostTime, const std::string& sGid) {
    return R"({"response":{"event_data":[{"event_type":12,"event_name":"Lumetra )" +
           GetRuntimeVersionString() + R"( is out","announcement_body":{"posttime":)" +
           std::to_string(ulPostTime) + R"(,"gid":")" + sGid + R"("}}]}})";
}

/// The controller made as the program makes it, so that replies reach it.
class NewsActions : public support::ControllerActions {
protected:
    void SetUp() override {
        ControllerActions::SetUp();
        ASSERT_TRUE(Controller().Init());
    }
};

TEST_F(NewsActions, AnUpdateIsAnnouncedOncePerPostAndNeverOnTheFirstRun) {
    CNewsServer server(TempPath());
    vr::IVRSettings* pSettings = vr::VRSettings();
    ASSERT_TRUE(pSettings);
    pSettings->SetString("lumetra", "newsServerAddress", server.Address().toUtf8().constData());
    auto* pNews = Controller().findChild<QNetworkAccessManager*>();
    ASSERT_TRUE(pNews);
    int nHandled = 0;
    // Slots run in the order in which they were connected, so a handler that the controller
    // connected in Init has already run when this count rises.
    QObject::connect(pNews, &QNetworkAccessManager::finished, [&nHandled] { ++nHandled; });
    // Sends one request and returns once its reply was handled. The count is taken before the
    // request, so an earlier reply cannot end the wait.
    const auto Ask = [&](const std::string& sBody) {
        server.SetReply(sBody);
        const int nBefore = nHandled;
        Controller().OnQuarnConnectFinished(true);
        return WaitWithEvents([&] { return nHandled > nBefore; });
    };
    const auto Setting = [pSettings](const char* pchKey) {
        char rchValue[256] = {};
        pSettings->GetString("lumetra", pchKey, rchValue, sizeof(rchValue));
        return std::string(rchValue);
    };
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    support::CLogCapture log;

    // With no notice stored yet, the first post is only remembered: version and date are saved,
    // but no warning is shown.
    ASSERT_TRUE(Ask(Announcement(100, "7")));
    EXPECT_EQ(Setting("lastVersionNotice"), GetRuntimeVersionString());
    EXPECT_EQ(Setting("lastVersionNoticeDate"), "100");
    EXPECT_FALSE(pStatus->IsDismissableWarningActive(DismissableWarning_LumetraUpdated));

    // 200 is later than the stored 100, so this post of the same version is announced and its date
    // replaces the old one.
    ASSERT_TRUE(Ask(Announcement(200, "8")));
    EXPECT_TRUE(pStatus->IsDismissableWarningActive(DismissableWarning_LumetraUpdated));
    EXPECT_EQ(Setting("lastVersionNoticeDate"), "200");
    pStatus->RemoveDismissableWarning(DismissableWarning_LumetraUpdated);

    // The warning was removed above, so it would show again here if the same post counted twice.
    ASSERT_TRUE(Ask(Announcement(200, "8")));
    EXPECT_FALSE(pStatus->IsDismissableWarningActive(DismissableWarning_LumetraUpdated));
    // The first and the last match are at the same place, so the log has no second entry.
    EXPECT_EQ(log.Text().find("[Dismissable Warning Added]"),
              log.Text().rfind("[Dismissable Warning Added]"));

    // An id that is not a number never becomes part of a link.
    ASSERT_TRUE(Ask(Announcement(300, "9/../../phish")));
    EXPECT_FALSE(pStatus->IsDismissableWarningActive(DismissableWarning_LumetraUpdated));
    // The date stays at 200 although the refused post has 300: a post that is not announced is not
    // remembered either.
    EXPECT_EQ(Setting("lastVersionNoticeDate"), "200");
}

TEST_F(NewsActions, ANoticeOfANewerVersionIsNotFollowedByOneOfAnOlder) {
    CNewsServer server(TempPath());
    vr::IVRSettings* pSettings = vr::VRSettings();
    ASSERT_TRUE(pSettings);
    pSettings->SetString("lumetra", "newsServerAddress", server.Address().toUtf8().constData());
    // As 1.10.0 is to 1.2.3: newer by number, older as text.
    const Version_t ours = GetRuntimeVersion();
    // Puts a 1 and as many zeros as the minor number has digits in its place: 2.5.1 gives 2.10.0,
    // and 2.25.0 gives 2.100.0. The result is above the running version by number whatever the
    // minor number is.
    const std::string sNewer = std::to_string(ours.unMajor) + ".1" +
                               std::string(std::to_string(ours.unMinor).size(), '0') + ".0";
    // The test proves something only if comparing as text would give the wrong order, so it stops
    // here when that does not hold.
    ASSERT_LT(std::string_view(sNewer), std::string_view(GetRuntimeVersionString()));
    pSettings->SetString("lumetra", "lastVersionNotice", sNewer.c_str());
    server.SetReply(Announcement(100, "7"));
    support::CLogCapture log;
    Controller().OnQuarnConnectFinished(true);
    // No warning is expected, so the log line is the sign that the reply was handled; without this
    // wait the next check would pass too early.
    EXPECT_TRUE(WaitWithEvents([&] {
        return log.Contains("Skipping version update notice because we notified about " + sNewer);
    }));
    EXPECT_FALSE(CQVRStatusController::Instance()->IsDismissableWarningActive(
        DismissableWarning_LumetraUpdated));
    char rchNotice[64] = {};
    pSettings->GetString("lumetra", "lastVersionNotice", rchNotice, sizeof(rchNotice));
    EXPECT_EQ(rchNotice, sNewer) << "the newer notice stays";
}

} // namespace
