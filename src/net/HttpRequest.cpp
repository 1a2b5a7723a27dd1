#include "net/HttpRequest.h"

#include "net/WorkerCore.h"
#include "core/TextHelpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace taxi {

struct HttpShared : WorkerShared
{
    std::atomic<bool> processing{false};
    std::atomic<bool> requestError{false};
};

namespace {

// Decodes a response body by the charset its Content-Type declares; UTF-8 when none is declared
// or the name is unknown.
QString DecodeBody(const QByteArray &body, const QByteArray &contentType)
{
    static const QRegularExpression charsetPattern(QStringLiteral(R"(charset\s*=\s*["']?([^"';\s]+))"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charsetPattern.match(QString::fromLatin1(contentType));
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(body);
}

QString ResultRecord(const QString &body, const QString &descriptor)
{
    QString record = u"[1001]" + body;
    for (int field = 2; field <= 6; ++field)
        record += u'[' + QString::number(1000 + field) + u']' + TagField(field, descriptor);
    record += u"[1007]" + QString(QChar(u'\0'));
    return record;
}

struct HttpSettings
{
    int connectTimeoutMs = 0;
    int responseTimeoutMs = 0;
};

class HttpWorker final : public WorkerCore
{
public:
    HttpWorker(std::shared_ptr<HttpShared> shared, int cycleMs, HttpSettings settings)
        : WorkerCore(shared, cycleMs)
        , http_(std::move(shared))
        , settings_(settings)
    {
    }

protected:
    void setUp() override
    {
        manager_ = new QNetworkAccessManager(this);
        manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

        // The transfer time-out only fires while no byte arrives; this one bounds a request that
        // trickles forever.
        deadline_ = new QTimer(this);
        deadline_->setSingleShot(true);
        connect(deadline_, &QTimer::timeout, this, [this] {
            if (reply_)
                reply_->abort();
        });
    }

    void cycle() override
    {
        if (reply_)
            return;
        // New descriptors replace whatever a failed batch left over.
        const QString fresh = takeOut();
        if (!fresh.isEmpty()) {
            batch_ = fresh;
            http_->processing.store(true);
            http_->requestError.store(false);
        }
        startNext();
    }

    void tearDown() override
    {
        deadline_->stop();
        if (reply_) {
            // No result for a request cut short by the stop.
            reply_->disconnect(this);
            reply_->abort();
            delete reply_;
            reply_ = nullptr;
        }
        delete manager_;
        manager_ = nullptr;
    }

private:
    void startNext()
    {
        while (!batch_.isEmpty()) {
            const qsizetype nul = batch_.indexOf(QChar(u'\0'));
            current_ = nul < 0 ? batch_ : batch_.left(nul);
            batch_.remove(0, nul < 0 ? batch_.size() : nul + 1);
            if (!current_.isEmpty()) {
                startGet(TagField(1, current_));
                return;
            }
        }
        http_->processing.store(false);
    }

    void startGet(const QString &url)
    {
        QNetworkRequest request{QUrl(url.trimmed())};
        request.setHeader(QNetworkRequest::UserAgentHeader,
                          QString::fromLatin1(THttpRequestThread::UserAgent));
        request.setMaximumRedirectsAllowed(THttpRequestThread::MaxRedirects);
        request.setTransferTimeout(settings_.responseTimeoutMs);
        reply_ = manager_->get(request);
        connect(reply_, &QNetworkReply::finished, this, &HttpWorker::onFinished);
        deadline_->start(settings_.connectTimeoutMs + settings_.responseTimeoutMs);
    }

    void onFinished()
    {
        deadline_->stop();
        QNetworkReply *reply = std::exchange(reply_, nullptr);
        if (!reply)
            return;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool failed = reply->error() != QNetworkReply::NoError || status >= 400;
        const QString body =
            failed ? QString() : DecodeBody(reply->readAll(), reply->rawHeader("Content-Type"));
        appendIn(ResultRecord(body, current_));
        if (failed) {
            // The rest of the batch waits for the next cycle.
            http_->requestError.store(true);
            http_->processing.store(false);
            setEvent(QStringLiteral("ERROR"));
            return;
        }
        startNext();
    }

    std::shared_ptr<HttpShared> http_;
    const HttpSettings settings_;
    QNetworkAccessManager *manager_ = nullptr;
    QTimer *deadline_ = nullptr;
    QNetworkReply *reply_ = nullptr;
    QString batch_;
    QString current_;
};

} // namespace

THttpRequestThread::THttpRequestThread(QObject *parent)
    : WorkerThread(std::make_shared<HttpShared>(), DefaultCycleMs, parent)
    , http_(std::static_pointer_cast<HttpShared>(shared()))
{
}

THttpRequestThread::~THttpRequestThread() = default;

bool THttpRequestThread::Processing() const
{
    return http_->processing.load();
}

bool THttpRequestThread::RequestError() const
{
    return http_->requestError.load();
}

std::unique_ptr<WorkerCore> THttpRequestThread::createWorker()
{
    HttpSettings settings;
    settings.connectTimeoutMs = connectTimeoutMs_;
    settings.responseTimeoutMs = responseTimeoutMs_;
    return std::make_unique<HttpWorker>(http_, CycleInterval(), settings);
}

} // namespace taxi
