/*
 * Stands in for the HTTP channel and the position source so tests decide every answer.
 * SentRequests::sender() returns a callback that records each request while accept is true and
 * returns accept as the send result; answer() then builds an HttpResult for a recorded request by
 * its index. FakePositionSource always reports itself available, counts starts, and emits fixes or
 * a denial when the test calls fix() or deny().
 */
#pragma once

#include "location/AddressLookup.h"
#include "location/PositionSource.h"

#include <QList>

namespace taxi::location {

// Records the requests the location services queue; the test answers them.
struct SentRequests {
    struct Request {
        HttpKind kind;
        QString url;
        QString context;
    };
    QList<Request> sent;
    bool accept = true;

    HttpSend sender()
    {
        // The lambda captures this, so the SentRequests must outlive every copy of the sender it
        // hands out.
        return [this](HttpKind kind, const QString &url, const QString &context) {
            if (accept)
                sent.append({kind, url, context});
            return accept;
        };
    }
    [[nodiscard]] HttpResult answer(int index, const QString &body) const
    {
        HttpResult r;
        r.client = 1;
        // Kind and context are copied from the recorded request, so answering an older index
        // replays that request's identity, which is how tests deliver late or stale answers.
        r.kind = sent.at(index).kind;
        r.context = sent.at(index).context;
        r.body = body;
        return r;
    }
};

// A position source the test drives.
class FakePositionSource final : public PositionSource
{
public:
    bool running = false;
    int starts = 0;
    QList<KnownFix> known;

    [[nodiscard]] bool available() const override { return true; }
    void start() override
    {
        running = true;
        ++starts;
    }
    void stop() override { running = false; }
    [[nodiscard]] QList<KnownFix> lastKnownFixes() const override { return known; }
    void fix(double lat, double lon, double accuracy = 5) { Q_EMIT positionFix(lat, lon, accuracy); }
    void deny() { Q_EMIT accessDenied(); }
};

} // namespace taxi::location
