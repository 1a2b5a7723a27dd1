// Message framing and classification: received bytes cut at arbitrary read boundaries.
#include "FuzzSupport.h"
#include "protocol/Framing.h"

#include <QStringDecoder>

using namespace taxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the read size, the rest is what the peer sent.
    const size_t step = 1 + data[0] % 64;
    const QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
    QStringDecoder decoder(QStringDecoder::Utf8);
    MessageSplitter splitter;
    QStringList pieces;
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(step))
        pieces += splitter.feed(decoder(bytes.mid(at, qsizetype(step))));
    TAXI_FUZZ_CHECK(splitter.tailSize() <= MessageSplitter::MaxTail + 1);

    // Without an oversized message, reading in pieces gives what one read of it all gives.
    if (!splitter.isSkipping() && bytes.size() < MessageSplitter::MaxTail) {
        const QString whole = QString::fromUtf8(bytes);
        if (whole.toUtf8() == bytes)
            TAXI_FUZZ_CHECK(pieces == MessageSplitter::splitComplete(whole));
    }
    for (const QString &piece : pieces) {
        TAXI_FUZZ_CHECK(piece.endsWith(u"^E"));
        TAXI_FUZZ_CHECK(!piece.chopped(2).contains(u"^E"));
        (void)ClassifyInbound(piece);
        const OutboundKind kind = ClassifyOutbound(piece);
        TAXI_FUZZ_CHECK((kind == OutboundKind::Unknown) || !MessageName(piece).isEmpty());
    }
    return 0;
}
