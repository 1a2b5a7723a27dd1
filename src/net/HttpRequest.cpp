/*
 * Runs queued HTTP GETs for THttpRequestThread on a worker. Each cycle takes new descriptors
 * through takeOut(), appends them to whatever batch is left over, and performs the batch one
 * request at a time, splitting it at NUL characters. Each finished reply, whether it succeeded or
 * failed, becomes a result record passed to appendIn(). HttpShared holds the processing and error
 * flags that the worker sets and the thread object reads atomically. A success starts the next
 * descriptor straight from the finished handler, while a failure halts the batch until a later
 * cycle.
 */
#include "net/HttpRequest.h"

#include "core/DeploymentConfig.h"
#include "core/TextHelpers.h"
#include "net/WorkerCore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace taxi {

struct HttpShared : WorkerShared {
    std::atomic<bool> processing{false};
    std::atomic<bool> requestError{false};
};

namespace {

// Decodes a response body by the charset its Content-Type declares; UTF-8 when none is declared
// or the name is unknown.
QString DecodeBody(const QByteArray &body, const QByteArray &contentType)
{
    // The pattern is built once and shared by every call. It captures the charset name up to a
    // quote, semicolon or whitespace, so for `text/html; charset="ISO-8859-2"` the capture is
    // ISO-8859-2.
    static const QRegularExpression charsetPattern(QStringLiteral(R"(charset\s*=\s*["']?([^"';\s]+))"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charsetPattern.match(QString::fromLatin1(contentType));
    if (match.hasMatch()) {
        // An unknown name leaves the decoder invalid, and the body then falls through to UTF-8
        // below.
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(body);
}

// Builds one request's record: the body under tag 1001, descriptor fields 2 to 6 under tags 1002
// to 1006, then a 1007 tag and a NUL so that consecutive records can be told apart.
QString ResultRecord(const QString &body, const QString &descriptor)
{
    QString record = u"[1001]" + body;
    for (int field = 2; field <= 6; ++field)
        record += u'[' + QString::number(1000 + field) + u']' + TagField(field, descriptor);
    record += u"[1007]" + QString(QChar(u'\0'));
    return record;
}

struct HttpSettings {
    int connectTimeoutMs = 0;
    int responseTimeoutMs = 0;
    QString serviceAgent;
};

class HttpWorker final : public WorkerCore
{
public:
    // The same shared state goes to WorkerCore and, typed as HttpShared, to m_http for the two
    // flags.
    HttpWorker(std::shared_ptr<HttpShared> shared, int cycleMs, HttpSettings settings)
        : WorkerCore(shared, cycleMs)
        , m_http(std::move(shared))
        , m_settings(settings)
    {
    }

protected:
    void setUp() override
    {
        m_manager = new QNetworkAccessManager(this);
        // Redirects are followed, but not from HTTPS down to HTTP.
        m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

        // The transfer time-out only fires while no byte arrives; this one bounds a request that
        // trickles forever.
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        // Aborting makes the reply finish with an error, so onFinished writes an empty-body record
        // and raises the failure like any other.
        connect(m_deadline, &QTimer::timeout, this, [this] {
            if (m_reply)
                m_reply->abort();
        });
    }

    void cycle() override
    {
        // Only one request runs at a time; while a reply is open, new descriptors are not taken.
        if (m_reply)
            return;
        // New descriptors go after whatever a failed batch left over: every request gets its
        // one answer, so no caller waits for a result that never comes.
        const QString fresh = takeOut();
        if (!fresh.isEmpty()) {
            m_batch += fresh;
            m_http->processing.store(true);
            // A new batch clears the error left by an earlier failed GET.
            m_http->requestError.store(false);
        }
        startNext();
    }

    int nextCycleMs() const override
    {
        // With nothing under way the worker sleeps until wake() brings new requests.
        return m_reply || !m_batch.isEmpty() ? cycleMs() : -1;
    }

    void tearDown() override
    {
        m_deadline->stop();
        if (m_reply) {
            // No result for a request cut short by the stop.
            m_reply->disconnect(this);
            m_reply->abort();
            delete m_reply;
            m_reply = nullptr;
        }
        delete m_manager;
        m_manager = nullptr;
    }

private:
    // Starts the first non-empty descriptor in the batch and skips empty pieces. For "A\0\0B" it
    // starts A; once A succeeds it drops the empty piece and starts B. When the batch runs out,
    // processing is cleared.
    void startNext()
    {
        while (!m_batch.isEmpty()) {
            const qsizetype nul = m_batch.indexOf(QChar(u'\0'));
            // Without a NUL, the whole remainder is the last descriptor.
            m_current = nul < 0 ? m_batch : m_batch.left(nul);
            m_batch.remove(0, nul < 0 ? m_batch.size() : nul + 1);
            if (!m_current.isEmpty()) {
                // Field 1 is the URL and field 2 the kind. A kind that is not a number reads as 0
                // and so counts as a public-service request.
                startGet(TagField(1, m_current), TagField(2, m_current).trimmed().toInt());
                return;
            }
        }
        m_http->processing.store(false);
    }

    void startGet(const QString &url, int kind)
    {
        QNetworkRequest request{QUrl(url.trimmed())};
        const bool dispatch = kind == THttpRequestThread::DispatchKind;
        request.setHeader(QNetworkRequest::UserAgentHeader,
                          dispatch ? QString::fromLatin1(THttpRequestThread::UserAgent) : m_settings.serviceAgent);
        request.setMaximumRedirectsAllowed(THttpRequestThread::MaxRedirects);
        // This bounds only silence between bytes; the deadline below bounds the total time.
        request.setTransferTimeout(m_settings.responseTimeoutMs);
        m_reply = m_manager->get(request);
        connect(m_reply, &QNetworkReply::finished, this, &HttpWorker::onFinished);
        // With the defaults, 3000 + 3000 gives at most 6000 ms per request.
        m_deadline->start(m_settings.connectTimeoutMs + m_settings.responseTimeoutMs);
    }

    void onFinished()
    {
        m_deadline->stop();
        // Taking the reply out clears the mark that cycle() checks; a call made with no reply open
        // does nothing.
        QNetworkReply *reply = std::exchange(m_reply, nullptr);
        if (!reply)
            return;
        // The reply is deleted later because this runs inside its own finished signal.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An error page arrives without a network error, so a status of 400 or higher also counts
        // as a failure.
        const bool failed = reply->error() != QNetworkReply::NoError || status >= 400;
        const QString body = failed ? QString() : DecodeBody(reply->readAll(), reply->rawHeader("Content-Type"));
        // m_current still holds this request's descriptor, because it changes only when the next
        // request starts.
        appendIn(ResultRecord(body, m_current));
        if (failed) {
            // The rest of the batch waits for the next cycle.
            m_http->requestError.store(true);
            m_http->processing.store(false);
            setEvent(QStringLiteral("ERROR"));
            return;
        }
        startNext();
    }

    std::shared_ptr<HttpShared> m_http;
    const HttpSettings m_settings;
    QNetworkAccessManager *m_manager = nullptr;
    QTimer *m_deadline = nullptr;
    QNetworkReply *m_reply = nullptr;
    QString m_batch;
    QString m_current;
};

} // namespace

// The shared state is created here and kept typed as HttpShared, so that Processing and
// RequestError can read the worker's flags.
THttpRequestThread::THttpRequestThread(QObject *parent)
    : WorkerThread(std::make_shared<HttpShared>(), DefaultCycleMs, parent)
    , m_http(std::static_pointer_cast<HttpShared>(shared()))
    , m_serviceAgent(DeploymentConfig::defaultServiceUserAgent())
{
}

THttpRequestThread::~THttpRequestThread() = default;

bool THttpRequestThread::Processing() const
{
    return m_http->processing.load();
}

bool THttpRequestThread::RequestError() const
{
    return m_http->requestError.load();
}

// The settings are copied when the worker is made, so later setter calls reach only the next
// worker created.
std::unique_ptr<WorkerCore> THttpRequestThread::createWorker()
{
    HttpSettings settings;
    settings.connectTimeoutMs = m_connectTimeoutMs;
    settings.responseTimeoutMs = m_responseTimeoutMs;
    settings.serviceAgent = m_serviceAgent;
    return std::make_unique<HttpWorker>(m_http, CycleInterval(), settings);
}

} // namespace taxi
